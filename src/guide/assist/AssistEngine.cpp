/*
 * Runs a fixed table of rules over one context and collects what they find in a single list,
 * highest priority first. Before that, measurements without usable values are filtered out of a
 * copy; most rules see this copy, while the two that judge the recordings see the context as
 * given. The rules share nothing but the list they append to. Since the sort is stable, the order
 * of the table decides between findings of equal priority.
 */
#include "guide/assist/AssistRules.h"

#include <algorithm>
#include <cstring>

namespace Assist
{
    namespace
    {
        // The row order is the tie order of the final list. The names matter too: run compares
        // them as text to pick the rules that get the unfiltered context, so renaming "overload"
        // or "quality_ok" here has to be matched there.
        std::vector<std::pair<const char*, Rule>> buildTable()
        {
            using namespace Rules;
            return {
                { "device_closed",      deviceClosed },
                { "xover_unset",        xoverUnset },
                { "not_measured",       notMeasured },
                { "target_unset",       targetUnset },
                { "mic_curve",          micCurve },
                { "mic_spl",            micSpl },
                { "noise_high",         noiseHigh },
                { "overload",           overload },
                { "polarity_inverted",  polarityInverted },
                { "polarity_uncertain", polarityUncertain },
                { "low_snr",            lowSnr },
                { "quality_ok",         qualityOk },
                { "reference_channel",  referenceChannel },
                { "lr_arrival",         lrArrival },
                { "sub_late",           subLate },
                { "delay_outlier",      delayOutlier },
                { "xover_polarity",     xoverPolarity },
                { "narrow_dip",         narrowDip },
                { "broad_peak",         broadPeak },
                { "broad_dip",          broadDip },
                { "lr_level",           lrLevel },
                { "tweeter_hpf_low",    tweeterHpfLow },
                { "sub_lpf_high",       subLpfHigh },
                { "xover_gap",          xoverGap },
                { "xover_overlap",      xoverOverlap },
                { "eq_boost_big",       eqBoostBig },
                { "eq_rail",            eqRail },
                { "after_vs_before",    afterVsBefore },
                { "lr_tonal",           lrTonal },
                { "reverb_long",        reverbLong },
                { "reverb_lf",          reverbLf },
                { "clarity_low",        clarityLow },
                { "thd_high",           thdHigh },
                { "rubbuzz",            rubBuzz },
                { "distortion_floor",   distortionFloor },
            };
        }
    }

    const std::vector<std::pair<const char*, Rule>>& rules()
    {
        // Built on the first call and kept for the life of the program, so references to it stay
        // valid; C++ makes this initialisation thread safe.
        static const auto table = buildTable();
        return table;
    }

    std::vector<Item> run (const AutoFlow::Context& context)
    {
        // A recording of noise or an overload holds no delay, level or response: no rule
        // may count it as a measurement.
        const auto withValues = [] (const ChannelMeasurement& m) { return m.hasValues(); };
        const auto& channels = context.session.channels;
        // The baseline is checked as well, since the filtering applies to both lists. An empty
        // list passes, so a session with no channels needs no filtering.
        const bool allUsable = std::all_of (channels.begin(), channels.end(), withValues)
                            && std::all_of (context.session.baseline.begin(), context.session.baseline.end(), withValues);
        // The context is copied only when something has to be removed; in the usual case an empty
        // one stands in and is not read.
        auto usable = allUsable ? AutoFlow::Context() : context;
        if (! allUsable)
        {
            auto& c = usable.session.channels;
            c.erase (std::remove_if (c.begin(), c.end(), [&] (const ChannelMeasurement& m) { return ! withValues (m); }), c.end());
            auto& b = usable.session.baseline;
            b.erase (std::remove_if (b.begin(), b.end(), [&] (const ChannelMeasurement& m) { return ! withValues (m); }), b.end());
        }
        // Refers to one of the two contexts without another copy. The local copy lives until the
        // function returns, which covers the loop below.
        const auto& judged = allUsable ? context : usable;

        // These two judge the recordings themselves, so they see the overloads and the
        // recordings of noise the others must not count.
        const auto judgesRecordings = [] (const char* id)
        { return std::strcmp (id, "overload") == 0 || std::strcmp (id, "quality_ok") == 0; };

        std::vector<Item> items;
        for (const auto& row : rules())
            row.second (judgesRecordings (row.first) ? context : judged, items);
        sortByPriority (items);
        return items;
    }

    void sortByPriority (std::vector<Item>& items)
    {
        // Priorities 3, 5, 3 come out as 5, then the two 3s in the order they were added. A plain
        // sort could swap them between runs of different length.
        std::stable_sort (items.begin(), items.end(),
                          [] (const Item& a, const Item& b) { return a.priority > b.priority; });
    }

    Item makeItem (const char* id, int priority, const juce::String& title, const juce::String& text,
                   std::vector<Evidence> evidence, const char* actionLabelUtf8, const char* panelId)
    {
        Item item;
        item.id = id;
        item.title = title;
        item.text = text;
        item.evidence = std::move (evidence);
        // The label may hold Korean text, so it is decoded as UTF-8 explicitly; the id and panel
        // id are assigned as they come.
        item.actionLabel = juce::String::fromUTF8 (actionLabelUtf8);
        item.panelId = panelId;
        item.priority = priority;
        return item;
    }

    namespace Rules
    {
        // Takes the list by value because both steps below reorder it; the caller's data keeps its
        // order. No finite value at all gives nullopt.
        std::optional<double> median (std::vector<double> values)
        {
            values.erase (std::remove_if (values.begin(), values.end(), [] (double v) { return ! std::isfinite (v); }),
                          values.end());
            if (values.empty())
                return std::nullopt;

            // With an even count this is the upper of the two middle values, not their mean: 1, 2,
            // 3, 4 gives 3. The result is thus always a value that occurs in the list.
            const auto middle = values.begin() + (std::ptrdiff_t) (values.size() / 2);
            std::nth_element (values.begin(), middle, values.end());
            return *middle;
        }
    }
}
