#include "model/SettingsLoader.h"

#include "model/BoundedFile.h"
#include "model/DamagedFile.h"
#include "model/TextBytes.h"

namespace SettingsLoader
{
namespace
{
    bool read (const juce::MemoryBlock& bytes, juce::StringPairArray& values)
    {
        // An empty file (what a crash during a save or a full disk leaves) is damaged too;
        // an empty block has no data pointer at all.
        const auto size = bytes.getSize();
        if (size == 0 || (juce::int64) size > maxBytes)
            return false;
        const auto* text = static_cast<const char*> (bytes.getData());
        return TextBytes::isValidUtf8 (text, size) && SettingsFile::parse (text, size, values);
    }
}

bool looksLikeProperties (const juce::MemoryBlock& bytes)
{
    juce::StringPairArray values;
    return read (bytes, values);
}

std::unique_ptr<SettingsFile> open (const juce::File& file, juce::String& problem)
{
    problem.clear();
    juce::StringPairArray values (false);
    if (file.existsAsFile())
    {
        juce::MemoryBlock bytes;
        if (BoundedFile::read (file, maxBytes, bytes) != BoundedFile::Result::ok || ! read (bytes, values))
        {
            bool kept = false;
            problem = DamagedFile::keepAside (file, kept);
            // When the damaged file cannot be moved, the settings live in memory only, so
            // nothing is written over it.
            if (! kept)
                return std::make_unique<SettingsFile> (juce::File());
            values.clear();
        }
    }

    auto settings = std::make_unique<SettingsFile> (file);
    settings->getAllProperties() = values;
    return settings;
}
}
