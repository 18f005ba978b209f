#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

/** Opens every settings file of the program. JUCE's XML reader over-reads the heap or
    loops for ever on some damaged files, so the text is checked first: a size limit,
    valid UTF-8, and nothing but what a properties file holds (an XML declaration, one
    PROPERTIES element and its VALUE elements). A file that fails is kept aside as
    ".damaged" (DamagedFile) and the settings start from their defaults. */
namespace SettingsLoader
{
    constexpr juce::int64 maxBytes = 1024 * 1024;

    /** The settings named @p name (DataFolder::settingsOptions) read from @p file. A
        Korean message for the user lands in @p problem when the file was damaged. */
    std::unique_ptr<juce::PropertiesFile> open (const juce::File& file, const juce::String& name, juce::String& problem);

    /** True when @p bytes are text that JUCE's reader may be given: at most maxBytes of
        valid UTF-8 holding only a properties file's elements. */
    bool looksLikeProperties (const juce::MemoryBlock& bytes);
}
