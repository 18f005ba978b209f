#pragma once

#include "model/SettingsFile.h"

#include <memory>

/** Opens every settings file of the program. The text is checked and read by our own
    reader (SettingsFile::parse), never by JUCE's XML reader, which over-reads the heap,
    overflows or loops for ever on some damaged files: a size limit, valid UTF-8, and
    nothing but what a properties file holds (an XML declaration, one PROPERTIES element
    and its VALUE elements). A file that fails (an empty one included) is kept aside as
    ".damaged" (DamagedFile) and the settings start from their defaults. */
namespace SettingsLoader
{
    constexpr juce::int64 maxBytes = 1024 * 1024;

    /** The settings read from @p file (in the data folder, DataFolder::settingsFile). A
        Korean message for the user lands in @p problem when the file was damaged. */
    std::unique_ptr<SettingsFile> open (const juce::File& file, juce::String& problem);

    /** True when @p bytes are a settings file we can read: at most maxBytes of valid
        UTF-8 holding only a properties file's elements. */
    bool looksLikeProperties (const juce::MemoryBlock& bytes);
}
