#include "panels/timealign/SweepTable.h"

#include "ui/Theme.h"

namespace SweepTable
{
    Table build (const std::map<juce::String, SweepChannelDetail>& details, const NameOf& nameOf,
                 const ColourOf& colourOf, const juce::String& referenceKey)
    {
        Table table;
        for (const auto& [key, detail] : details)
        {
            table.referenceKeys.add (key);
            table.referenceNames.add (nameOf (key));
        }

        const int found = table.referenceKeys.indexOf (referenceKey);
        if (referenceKey.isNotEmpty() && found >= 0)
        {
            table.selectedReferenceId = found + 2;
            table.referenceKey = referenceKey;
        }

        if (details.empty())
            return table;

        // Earliest and latest: the first in key order on ties.
        auto earliest = details.begin(), latest = details.begin();
        for (auto it = details.begin(); it != details.end(); ++it)
        {
            if (it->second.delayMs < earliest->second.delayMs)
                earliest = it;
            if (it->second.delayMs > latest->second.delayMs)
                latest = it;
        }

        const auto reference = table.referenceKey.isEmpty() ? earliest : details.find (table.referenceKey);
        const float refDelay = reference->second.delayMs, maxDelay = latest->second.delayMs;

        juce::String advice;
        for (const auto& [key, d] : details)
        {
            SweepTableRow row;
            row.key = key;
            row.name = nameOf (key);
            row.delayText = SweepAnalysis::fixed (d.delayMs, 2) + " ms";
            row.isReference = key == reference->first;
            const float difference = d.delayMs - refDelay;
            row.relativeText = row.isReference ? juce::String::fromUTF8 ("기준")
                                               : (difference >= 0.0f ? "+" : "") + SweepAnalysis::fixed (difference, 2) + " ms";
            row.snrText = SweepAnalysis::fixed (d.snrDb, 1);
            row.polarityPositive = d.polarityPositive;
            row.polarityCertain = d.polarityCertainty > 0.25f;
            row.polarityText = ! row.polarityCertain ? juce::String::fromUTF8 ("판정 불가")
                             : d.polarityPositive   ? juce::String::fromUTF8 ("정상")
                                                    : juce::String::fromUTF8 ("역상");
            row.colour = colourOf (key);
            row.clipped = d.clipped;
            table.rows.push_back (row);

            if (maxDelay - d.delayMs > 0.1f)
                advice << row.name << juce::String::fromUTF8 (": DSP 지연 +") << SweepAnalysis::fixed (maxDelay - d.delayMs, 2) << " ms\n";
        }

        if (advice.isNotEmpty())
            advice << "(" << nameOf (latest->first) << juce::String::fromUTF8 (": 가장 멀리 있음 — 지연 0 ms 그대로)");
        table.dspText = advice.trimEnd();
        return table;
    }

    juce::String cellText (const SweepTableRow& row, int columnId)
    {
        switch (columnId)
        {
            case channelColumn:  return row.name;
            case delayColumn:    return row.delayText;
            case relativeColumn: return row.relativeText;
            case snrColumn:      return row.clipped ? juce::String::fromUTF8 ("과부하") : row.snrText;
            case polarityColumn: return row.polarityText;
            default:             return {};
        }
    }

    juce::uint32 snrColour (float snrDb)
    {
        return snrDb > 15.0f ? Theme::good.getARGB() : snrDb > 5.0f ? Theme::caution.getARGB() : Theme::bad.getARGB();
    }

    juce::uint32 cellColour (const SweepTableRow& row, int columnId)
    {
        switch (columnId)
        {
            case channelColumn:  return row.colour;
            case delayColumn:    return Theme::measuring.getARGB();
            case relativeColumn: return row.isReference ? Theme::good.getARGB()
                                      : row.relativeText.startsWith ("+") ? Theme::caution.getARGB() : Theme::bad.getARGB();
            case snrColumn:      return row.clipped ? Theme::bad.getARGB() : snrColour (row.snrText.getFloatValue());
            case polarityColumn: return ! row.polarityCertain ? Theme::caution.getARGB()
                                      : row.polarityPositive ? Theme::good.getARGB() : Theme::bad.getARGB();
            default:             return Theme::bodyText.getARGB();
        }
    }
}
