/*
 * Builds JSON text piece by piece in one byte buffer and, when a stream is given, empties that
 * buffer into it whenever the next piece does not fit. The value writers first go through
 * beforeValue, which places the comma, line end and indentation from the stack of open levels, and
 * then append their text. key does the same for a member and sets afterKey, so the value that
 * follows stays on its line. Begin and end calls must pair up, and with a stream the last bytes go
 * out only on flush.
 */
#include "model/JsonStreamWriter.h"

#include "model/Base64Floats.h"
#include "model/JsonWriter.h"
#include "model/StrictUtf8.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace
{
    // The parameter is unsigned so that the bytes of multi-byte UTF-8 characters, 0x80 and up, do
    // not compare as negative and below 0x20; they pass through unescaped.
    bool needsEscape (unsigned char c) noexcept
    {
        return c < 0x20 || c == '"' || c == '\\' || c == 0x7f;
    }
}

JsonStreamWriter::JsonStreamWriter (std::string_view lineEnd, size_t expectedBytes)
    : newLine (lineEnd)
{
    if (expectedBytes > 0)
        reserve (expectedBytes);
}

JsonStreamWriter::JsonStreamWriter (juce::OutputStream& stream, std::string_view lineEnd, size_t bufferBytes)
    : sink (&stream), newLine (lineEnd)
{
    reserve (juce::jmax (bufferBytes, (size_t) 4096));
}

void JsonStreamWriter::flush()
{
    if (sink == nullptr || used == 0)
        return;
    if (! sinkFailed && ! sink->write (buffer.getData(), used))
        sinkFailed = true;
    // Emptied even after a failed write, so a dead stream does not make the buffer grow.
    used = 0;
}

// Returns room for that many bytes at the end of the text without counting them: the caller writes
// there and then adds to used. The pointer holds only until the next reserve, which may move or
// empty the buffer.
char* JsonStreamWriter::reserve (size_t bytes)
{
    if (used + bytes > capacity)
    {
        flush();
        // Still too small when there is no stream (flush did nothing) or when this one piece
        // exceeds the whole buffer. Growing by at least half keeps the repeated copying of a long
        // text cheap.
        if (used + bytes > capacity)
        {
            capacity = juce::jmax (used + bytes, capacity + capacity / 2, (size_t) 4096);
            buffer.realloc (capacity);
        }
    }
    return buffer.getData() + used;
}

void JsonStreamWriter::append (const char* text, size_t bytes)
{
    // A long run (a large note) goes to the stream as it is, not through the buffer.
    if (sink != nullptr && bytes > capacity / 2)
    {
        // What is buffered precedes this run in the text, so it must reach the stream first.
        flush();
        if (! sinkFailed && ! sink->write (text, bytes))
            sinkFailed = true;
        return;
    }
    std::memcpy (reserve (bytes), text, bytes);
    used += bytes;
}

void JsonStreamWriter::lineBreak()
{
    // The depth is taken from the open levels, so a level must be pushed before its items are
    // written and popped before its closing bracket is placed.
    const auto indent = 2 * levels.size();
    auto* out = reserve (newLine.size() + indent);
    std::memcpy (out, newLine.data(), newLine.size());
    std::memset (out + newLine.size(), ' ', indent);
    used += newLine.size() + indent;
}

void JsonStreamWriter::beforeValue()
{
    if (afterKey)
    {
        afterKey = false;
        return;
    }
    if (levels.empty())
        return;

    auto& level = levels.back();
    // The count rises with each item, but only the second and later ones get a comma in front.
    if (level.items++ > 0)
        append (",", 1);
    lineBreak();
}

void JsonStreamWriter::key (const char* name)
{
    jassert (! levels.empty() && levels.back().object);
    beforeValue();
    quoted (name, std::strlen (name));
    append (": ", 2);
    // Set after the name is written: the value's own beforeValue then only clears the flag, and
    // name and value count as one item.
    afterKey = true;
}

void JsonStreamWriter::key (const juce::String& name)
{
    jassert (! levels.empty() && levels.back().object);
    beforeValue();
    quoted (name);
    append (": ", 2);
    afterKey = true;
}

void JsonStreamWriter::beginObject()
{
    beforeValue();
    append ("{", 1);
    levels.push_back ({ true, 0 });
}

void JsonStreamWriter::beginArray()
{
    beforeValue();
    append ("[", 1);
    levels.push_back ({ false, 0 });
}

void JsonStreamWriter::close (char bracket)
{
    // Needs an open level, as back() on an empty vector is undefined. The level is copied because
    // the pop that sets the outer indentation destroys it.
    const auto level = levels.back();
    levels.pop_back();
    // JUCE's layout breaks the line inside an empty object too, but not inside an empty array.
    if (level.items > 0 || level.object)
        lineBreak();
    append (&bracket, 1);
}

void JsonStreamWriter::endObject()     { close ('}'); }
void JsonStreamWriter::endArray()      { close (']'); }

void JsonStreamWriter::quoted (const char* utf8, size_t bytes)
{
    static const char hex[] = "0123456789abcdef";
    const auto* p = reinterpret_cast<const unsigned char*> (utf8);

    append ("\"", 1);
    size_t runStart = 0;
    for (size_t i = 0; i < bytes; ++i)
    {
        const auto c = p[i];
        if (! needsEscape (c))
            continue;

        // Copies the plain run before the escaped byte in one go. For a, line feed, b: the run "a"
        // goes out, then \n, runStart becomes 2, and the last append after the loop writes "b".
        append (utf8 + runStart, i - runStart);
        runStart = i + 1;
        switch (c)
        {
            case '"':  append ("\\\"", 2); break;
            case '\\': append ("\\\\", 2); break;
            case '\b': append ("\\b", 2); break;
            case '\f': append ("\\f", 2); break;
            case '\n': append ("\\n", 2); break;
            case '\r': append ("\\r", 2); break;
            case '\t': append ("\\t", 2); break;
            default:
            {
                const char escape[] = { '\\', 'u', '0', '0', hex[c >> 4], hex[c & 15] };
                append (escape, sizeof (escape));
            }
        }
    }
    append (utf8 + runStart, bytes - runStart);
    append ("\"", 1);
}

void JsonStreamWriter::quoted (const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    const auto size = text.getNumBytesAsUTF8();
    if (isStrictUtf8 (bytes, size))
    {
        quoted (bytes, size);
        return;
    }

    // Text that is not strict UTF-8 goes through the character-wise writer, which writes
    // every character as it decodes.
    const auto written = JsonWriter::quoted (text);
    append (written.toRawUTF8(), written.getNumBytesAsUTF8());
}

void JsonStreamWriter::string (const juce::String& text)
{
    beforeValue();
    quoted (text);
}

void JsonStreamWriter::integer (juce::int64 value)
{
    beforeValue();
    // The longest 64-bit integer takes 20 characters, sign included.
    char digits[24];
    const auto r = std::to_chars (digits, digits + sizeof (digits), value);
    append (digits, (size_t) (r.ptr - digits));
}

void JsonStreamWriter::boolean (bool value)
{
    beforeValue();
    append (value ? std::string_view ("true") : std::string_view ("false"));
}

void JsonStreamWriter::null()
{
    beforeValue();
    append ("null", 4);
}

void JsonStreamWriter::fifteenDecimals (double value)
{
    beforeValue();
    char text[64];
    append (text, JsonWriter::writeFifteenDecimals (value, text));
}

void JsonStreamWriter::numbers (const std::vector<float>& values)
{
    beginArray();
    for (float v : values)
        fifteenDecimals ((double) v);
    endArray();
}

void JsonStreamWriter::base64Floats (const std::vector<float>& values)
{
    beforeValue();
    append ("\"", 1);
    // In pieces of a multiple of three floats (twelve bytes, sixteen characters): only the
    // last piece can end in padding, so the pieces join into the encoding of the whole.
    constexpr size_t pieceFloats = 3 * 4096;
    for (size_t first = 0; first < values.size(); first += pieceFloats)
    {
        const auto count = juce::jmin (pieceFloats, values.size() - first);
        const auto size = Base64Floats::encodedSize (count);
        // Encoded straight into the buffer, so used may only be raised afterwards. 30,000 floats
        // go in pieces of 12,288, 12,288 and 5,424.
        Base64Floats::encode (values.data() + first, count, reserve (size));
        used += size;
    }
    append ("\"", 1);
}
