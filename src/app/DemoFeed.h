#pragma once

#include <juce_core/juce_core.h>

class MainComponent;

namespace Demo
{
    /** Fills the panels of @p main with the demonstration car, feeds the analysers pink
        noise through the cabin filters, writes "demo-report.pdf" into @p folder and appends
        the keys of the two panels that show the result best to @p keys. Message thread;
        closes the audio device first, since nothing else may feed the analysers meanwhile. */
    void load (MainComponent& main, const juce::File& folder, juce::StringArray& keys);
}
