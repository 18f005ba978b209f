#pragma once

#include "model/SessionData.h"

#include <juce_graphics/juce_graphics.h>

#include <utility>
#include <vector>

/** The report's later pages as a flat list of blocks (headings, paragraphs, table rows,
    text lines) that are cut into pages: the notes that did not fit on the result pages,
    the DSP input sheet and one EQ table per channel. Sizes are points of an A4 page at
    scale 1, with 503 points of text width. */
namespace Report
{
    struct Block
    {
        enum Kind { heading = 0, paragraph = 1, headerRow = 2, row = 3, textLine = 4 };

        int kind = heading;
        juce::StringArray cells;                // the text, or a row's cell texts
        std::vector<float> proportions;         // rows: each column's share of the width
        std::vector<juce::Colour> colours;      // rows: one text colour per cell, or empty
        bool keepWithNext = false;              // stays on the page of the block after it
        float height = 0.0f;
    };

    /** (first block, one past the last block) of each page. */
    using PageRanges = std::vector<std::pair<int, int>>;

    /** The regular or bold face the report prints in: the Hangul face when it is
        installed, else the default sans-serif face. */
    juce::Font reportFont (float size, bool bold = false);

    /** The notes (when the result pages do not hold them), the DSP input sheet and the EQ
        tables of @p data. */
    std::vector<Block> buildDspSheet (const Session::Data& data, bool notesOnResultPages);

    /** What the DSP input sheet's values are relative to: the settings in force when the
        channels were measured. The PDF and the HTML page print the same paragraph. */
    juce::String dspSheetIntro();

    /** Pages of at most 750 points from y 46; a block and the chain of blocks it keeps
        with move to a new page together. */
    PageRanges paginate (const std::vector<Block>& blocks);

    /** Height of a paragraph of @p text at @p size points over the full text width, with
        the paragraph's 9 points of spacing. */
    float measureTextHeight (const juce::String& text, float size);

    /** @p text wrapped at @p width, one entry per line without trailing blanks, and the
        height each line takes. */
    std::vector<juce::String> wrapLines (const juce::String& text, float size, float width, float& lineHeight);

    /** 20, 31.5, 1k, 1.25k, 12.5k …: the label of an EQ band's centre frequency. */
    juce::String bandLabel (float hz);

    /** Gains of 0.05 dB or more in magnitude. */
    int countActiveBands (const std::vector<float>& gains);
}
