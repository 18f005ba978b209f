#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** One row per panel: its key, its Korean title and its help text. The information card
    shows the row of the current panel and the manual builds its chapters from the rows.

    Help texts: sections separated by one empty line, each opened by a "[heading]" line
    ("[개요]" first; "[개요]", "[측정법]" and "[사용법]" stand alone on their line, "[팁]"
    carries its first sentence), numbered steps "1) ", lists "- " or "· ", no tabs, no
    carriage returns, no line break at the end. The manual's parser relies on this. */
namespace MenuInfo
{
    struct Entry
    {
        juce::String key;
        juce::String title;
        juce::String description;
    };

    /** All 30 rows in menu order, built once on first use. */
    const std::vector<Entry>& entries();

    /** The first row whose key equals @p key exactly, or null. */
    const Entry* find (const juce::String& key);
}
