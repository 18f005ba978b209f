#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Korean forms of the texts JUCE's own dialogs build without a translation key: the file
    list's sizes and dates, and the device selector's buffer sizes ("512 samples (10.7 ms)"). */
namespace DialogTexts
{
    /** "812 바이트", "12.3 KB", "4.5 MB", "1.2 GB". */
    juce::String fileSize (juce::int64 bytes);

    /** "2026-12-14 09:05" (no month names). */
    juce::String fileTime (juce::Time time);

    /** "512 samples (10.7 ms)" → "512 샘플 (10.7 ms)"; any other text is returned as it is. */
    juce::String bufferSize (const juce::String& text);

    /** Rewrites the buffer-size items of every combo box under root, the shown one included. */
    void translateBufferSizes (juce::Component& root);
}
