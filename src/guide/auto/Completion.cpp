#include "guide/auto/AutoChecks.h"

namespace AutoFlow
{
    std::vector<OpenStep> openSteps (const Context& context, const std::vector<bool>& skipped)
    {
        // Every step that is not green now, the preparation list and the steps with nothing
        // to measure included: the box must agree with the step list's colours. A skipped
        // step is named as skipped, even where what was measured elsewhere would pass it.
        std::vector<OpenStep> open;
        const auto& table = steps();
        for (size_t i = 0; i < table.size(); ++i)
        {
            auto verdict = evaluate (table[i], context);
            const bool wasSkipped = i < skipped.size() && skipped[i];
            if (verdict.state != Verdict::State::good || wasSkipped)
                open.push_back ({ (int) i, std::move (verdict), wasSkipped });
        }
        return open;
    }

    juce::String completionText (const std::vector<OpenStep>& open)
    {
        using Checks::ko;
        if (open.empty())
            return ko ("모든 단계를 마쳤습니다. 리포트 › 저장 · 리포트에서 세션과 PDF 리포트를 저장해 두면 다음 작업 때 오늘과 비교할 수 있습니다.");

        std::vector<const OpenStep*> judged, unchecked, skipped;
        for (const auto& step : open)
            (step.skipped ? skipped : steps()[(size_t) step.index].checkKind == CheckKind::none ? unchecked : judged).push_back (&step);

        juce::String text;
        if (! judged.empty())
            text << ko ("마지막 단계까지 왔지만 아래 ") << juce::String ((int) judged.size())
                 << ko ("개 단계가 아직 통과하지 못했습니다. 그 단계로 돌아가 안내대로 고친 뒤 다시 확인하세요.\n");
        else if (! skipped.empty())
            text << ko ("통과하지 못한 단계는 없지만, 건너뛴 단계가 있습니다 (아래).\n");
        else
            text << ko ("판정하는 단계는 모두 통과했습니다.\n");

        for (const auto* step : judged)
        {
            text << "\n" << juce::String (step->index + 1) << ". " << steps()[(size_t) step->index].title << " — "
                 << (step->verdict.headline.isNotEmpty() ? step->verdict.headline : ko ("아직 판정할 측정이 없습니다."));
            for (int i = 0; i < std::min (step->verdict.lines.size(), 3); ++i)
                text << "\n    " << step->verdict.lines[i];
            if (step->verdict.lines.size() > 3)
                text << "\n    " << ko ("… 외 ") << juce::String (step->verdict.lines.size() - 3) << ko ("줄은 그 단계에서 보입니다.");
        }

        // Steps that only ask for a look have no green to reach: named, so the count above
        // and the step list agree, without reading as failures.
        if (! unchecked.empty())
        {
            text << (judged.empty() ? "" : "\n\n") << ko ("자동 판정이 없는 ") << juce::String ((int) unchecked.size())
                 << ko ("개 단계는 직접 확인했는지 보세요:");
            for (const auto* step : unchecked)
                text << "\n" << juce::String (step->index + 1) << ". " << steps()[(size_t) step->index].title;
        }

        // Skipped steps were never looked at: each is named so, with what a check would say
        // of the measurements made elsewhere.
        if (! skipped.empty())
        {
            text << "\n\n" << ko ("건너뛴 ") << juce::String ((int) skipped.size())
                 << ko ("개 단계 — 필요하면 그 화면에서 마저 하세요:");
            for (const auto* step : skipped)
            {
                const auto& s = steps()[(size_t) step->index];
                text << "\n" << juce::String (step->index + 1) << ". " << s.title << ko (" — 건너뜀");
                if (s.checkKind != CheckKind::none && step->verdict.state != Verdict::State::notJudged
                    && step->verdict.headline.isNotEmpty())
                    text << ko (" (지금 측정으로는: ") << step->verdict.headline << ")";
            }
        }

        text << "\n\n" << ko ("리포트 › 저장 · 리포트에서 세션을 저장해 두면 다음 작업 때 이어서 비교할 수 있습니다.");
        return text;
    }
}
