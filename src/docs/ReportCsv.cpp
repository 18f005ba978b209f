#include "docs/ReportCsv.h"

#include "docs/ReportFormat.h"
#include "model/AtomicFile.h"
#include "model/DelayPlan.h"
#include "model/DspChange.h"
#include "model/MeasuredOutputName.h"

namespace
{
    juce::String korean (const char* text)   { return juce::String::fromUTF8 (text); }

    float valueAt (const std::vector<float>& list, size_t i)   { return i < list.size() ? list[i] : 0.0f; }
}

namespace Report
{
    juce::String csvTextCell (const juce::String& text)
    {
        const auto first = text[0];
        const bool formula = first == '=' || first == '+' || first == '-' || first == '@';
        return "\"" + juce::String (formula ? "'" : "") + text.replace ("\"", "\"\"") + "\"";
    }

    juce::String csvText (const Session::Data& data)
    {
        juce::MemoryOutputStream text;
        text << juce::String::charToString (0xfeff)
             << korean ("채널,도달시간(ms),지연변경(ms),SNR(dB),극성,극성변경,비고") << "\n";

        const auto plan = DelayPlan::make (data.channels, data.baseline);
        for (size_t i = 0; i < data.channels.size(); ++i)
        {
            const auto& c = data.channels[i];
            const auto& e = plan.entries[i];
            const char* polarity = ! c.polarityCertain ? "판정불가" : c.polarityPositive ? "정상" : "역상";
            if (! c.hasValues())
            {
                // Empty cells: a spreadsheet must not read noise as an arrival, nor the
                // noise's own SNR as the channel's.
                text << csvTextCell (c.name) << ",,," << (c.noSignal ? juce::String() : fixed (c.snrDb, 1)) << ","
                     << withoutValuesText (c) << ",,\n";
                continue;
            }
            // Measured through the DSP's settings: changes to them, 0.00 where the delay stays.
            // The note names the reference and, as the screen does, an arrival's doubt.
            const double change = juce::jmax (0.0, e.changeMs);
            juce::StringArray note;
            if (e.isReference)
                note.add (korean ("기준 (지연 유지)"));
            // A row copied elsewhere still says its time is a peak, not an arrival.
            if (plan.kind == DelayKind::impulsePeak)
                note.add (korean ("임펄스 피크"));
            // A change inside its doubt is no value: its cell stays empty, as a channel
            // without an arrival's does, and the note says why.
            if (e.withheld)
                note.add (DelayPlan::withheldLine (e));
            else if (e.doubtful)
                note.add (korean ("도달 시간 ") + DelayPlan::doubtText (e));
            text << csvTextCell (c.name) << "," << fixed (e.timeMs, 2) << ","
                 << (e.withheld ? juce::String() : fixed (e.keeps ? 0.0 : change, 2)) << ","
                 << fixed (c.snrDb, 1) << "," << korean (polarity) << ","
                 << DspChange::polarityText (c.polarityCertain, c.polarityPositive) << ","
                 << note.joinIntoString ("; ") << "\n";
        }
        if (! data.channels.empty())
            text << "\n" << csvTextCell (korean ("지연변경과 극성변경은 측정할 때 DSP에 들어 있던 설정에 대한 변경입니다: "
                                                  "지연변경은 지금 지연에 더할 값(0.00은 유지, 측정 정밀도 0.05 ms), "
                                                  "극성변경 '반대로'는 지금 극성 설정을 뒤집으라는 뜻입니다.")
                                     + (plan.kind == DelayKind::impulsePeak ? " " + DelayPlan::peakSessionLine() : juce::String()))
                 << "\n";

        const auto& d = data.distortion;
        if (d.present && ! d.freqs.empty())
        {
            // Every row names what was measured and how loud, so rows copied elsewhere keep it.
            const auto channel = csvTextCell (distortionChannelName (d.channelName, d.channels));
            const auto level = d.levelDbfs.has_value() ? fixed (*d.levelDbfs, 1) : juce::String();
            text << "\n" << korean ("주파수(Hz),THD(%),RubBuzz(%),채널,레벨(dBFS)") << "\n";
            for (size_t i = 0; i < d.freqs.size(); ++i)
                text << integerPart (d.freqs[i]) << "," << fixed (valueAt (d.thdPct, i), 3) << ","
                     << fixed (valueAt (d.rubBuzzPct, i), 3) << "," << channel << "," << level << "\n";
        }
        return text.toUTF8();
    }

    bool writeCsv (const Session::Data& data, const juce::File& target, juce::String& error)
    {
        juce::String failure;
        auto why = AtomicFile::Failure::none;
        if (AtomicFile::writeText (target, AtomicFile::withCrLf (csvText (data)), false, failure, &why))
            return true;

        error = AtomicFile::explains (why) ? failure : korean ("CSV를 저장할 수 없습니다. 경로와 쓰기 권한을 확인하세요.");
        return false;
    }
}
