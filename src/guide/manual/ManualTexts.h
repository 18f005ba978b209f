#pragma once

#include "guide/manual/ManualPanel.h"

/** The manual's own texts: the introductory chapters, the trouble-shooting chapter's
    blocks, the button callouts of the panel pictures and the example boxes. */
namespace ManualTexts
{
    /** The seven introductory chapters, numbered in their titles. */
    std::vector<ManualPanel::Chapter> introChapters();

    /** The blocks of the closing trouble-shooting chapter. */
    std::vector<ManualPanel::Block> troubleBlocks();

    ManualPanel::Callouts callouts (const juce::String& key);
    juce::String example (const juce::String& key);
}
