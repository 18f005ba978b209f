#pragma once

#include <juce_core/juce_core.h>

/** A fresh folder under the system temp folder, deleted with everything in it when the
    object goes. */
class TempFolder
{
public:
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }

    juce::File getChildFile (const juce::String& name) const { return folder.getChildFile (name); }

    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getNonexistentChildFile ("sorvex-test", "", false);

    JUCE_DECLARE_NON_COPYABLE (TempFolder)
};
