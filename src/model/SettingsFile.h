#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** One settings file of the program, in the layout JUCE's PropertiesFile writes (an XML
    declaration, one PROPERTIES element, a VALUE element with "name" and "val" per key),
    so files of earlier versions read as before. It is written by our own writer: JUCE's
    PropertiesFile::save parses every value as XML first, so a value that looks like XML
    (a user's path can) hangs the save, becomes a child element that the next start
    refuses, or makes its reader run past its buffer. Here every value is an escaped
    attribute and the file is pure ASCII, so no value can change the file's structure.
    Changes are saved after a delay (as PropertiesFile does), by saveIfNeeded, or when the
    object is destroyed. Open files through SettingsLoader::open. */
class SettingsFile : public juce::PropertySet,
                     private juce::Timer
{
public:
    /** Values for @p file, saved @p millisecondsBeforeSaving after a change (0: at once,
        negative: only by save calls). With File() nothing is ever written. */
    explicit SettingsFile (const juce::File& file, int millisecondsBeforeSaving = 3000);
    ~SettingsFile() override;

    /** Writes the file when anything changed since the last write; true when nothing
        needed writing or the write succeeded. */
    bool saveIfNeeded();

    /** Writes the file now; false when it could not be written (or there is no file). */
    bool save();

    bool needsToBeSaved() const;
    const juce::File& getFile() const noexcept { return file; }

    /** The whole text of a file holding @p values, keys in their order. */
    static juce::String toText (const juce::StringPairArray& values);

    /** Reads the text of a settings file into @p values; false (and @p values partly
        filled) when it is anything but the layout above: only an XML declaration, the
        PROPERTIES element, VALUE elements with attributes whose values hold no markup and
        only the escapes JUCE writes (&amp; &lt; &gt; &quot; &apos; &#N; &#xN;). The text
        must be valid UTF-8 already. */
    static bool parse (const char* text, size_t size, juce::StringPairArray& values);

private:
    void propertyChanged() override;
    void timerCallback() override;

    const juce::File file;
    const int delayMs;
    bool needsWriting = false;

    JUCE_DECLARE_NON_COPYABLE (SettingsFile)
};
