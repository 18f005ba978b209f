#pragma once

#include <juce_core/juce_core.h>

/** Korean texts for JUCE's own dialogs and device selector; the program's own texts are
    Korean already. */
namespace KoreanTranslations
{
    /** The table in JUCE's LocalisedStrings text format. */
    juce::String table();

    /** Makes the table the process's current translations, replacing any earlier set. */
    void install();
}
