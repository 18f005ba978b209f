#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <string_view>
#include <vector>

/** Writes JSON straight into a byte buffer in JsonWriter's multi-line layout (two-space
    indentation, one member or element per line, empty arrays as [], an empty object as a
    brace, a line break, the indentation and the closing brace), without building a value
    tree first. Strings are raw UTF-8 with JsonWriter's escapes, doubles in its
    fifteen-decimal form, and float lists can go in as base64 of their bytes, so a file of
    tens of megabytes is written at memory speed.

    Given a stream, the text goes to it through a buffer of fixed size, so a large file
    never exists whole in memory (fresh memory is what costs most on a large save).

    The caller keeps the structure right: inside an object every value follows key(). */
class JsonStreamWriter
{
public:
    explicit JsonStreamWriter (std::string_view newLine = "\r\n", size_t expectedBytes = 0);

    /** Writes to @p sink in pieces of about @p bufferBytes; call flush() at the end. */
    JsonStreamWriter (juce::OutputStream& sink, std::string_view newLine, size_t bufferBytes = (size_t) 1 << 20);

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();

    /** The next member's name; its value follows. */
    void key (const char* name);
    void key (const juce::String& name);

    void string (const juce::String& text);
    void integer (juce::int64 value);
    void boolean (bool value);
    void null();

    /** JsonWriter::formatFifteenDecimals, "null" when not finite. */
    void fifteenDecimals (double value);

    /** An array with one fifteen-decimal number per float. */
    void numbers (const std::vector<float>& values);

    /** A string of the floats' base64 (see Base64Floats). */
    void base64Floats (const std::vector<float>& values);

    /** Hands what is buffered to the stream. */
    void flush();

    /** False once a write to the stream has failed (what follows is then dropped). */
    bool ok() const noexcept                { return ! sinkFailed; }

    /** The text so far (without a stream: all of it). */
    const char* data() const noexcept       { return buffer.getData(); }
    size_t size() const noexcept            { return used; }

private:
    struct Level
    {
        bool object;
        int items;
    };

    juce::HeapBlock<char> buffer;
    size_t used = 0, capacity = 0;
    juce::OutputStream* sink = nullptr;
    bool sinkFailed = false;
    std::string newLine;
    std::vector<Level> levels;
    bool afterKey = false;

    char* reserve (size_t bytes);
    void append (const char* text, size_t bytes);
    void append (std::string_view text)     { append (text.data(), text.size()); }
    void lineBreak();
    void beforeValue();
    void close (char bracket);
    void quoted (const char* utf8, size_t bytes);
    void quoted (const juce::String& text);
};
