#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

/** Reads JSON text value by value, in order, without building a tree: the caller asks for
    the members of an object and the elements of an array as they come and reads or skips
    each value. Strings without escapes come back as views into the text (a megabyte of
    base64 is never copied), numbers are read once with from_chars.

    It takes what JUCE's JSON reader takes, so files written for it read the same: a comma
    before a closing bracket, single-quoted string values, JUCE's escapes ("\a", any other
    escaped character standing for itself), text after the top-level value ignored, and a
    repeated key left to the caller (JUCE keeps the later value). It refuses, as SafeJson
    does, nesting deeper than a limit and number literals JUCE's reader would overflow on
    (a plain integer beyond 64 bits, an exponent of ten or more digits); a literal merely
    beyond a double reads as infinity or zero. An empty key, "\u0000" and a NUL byte in a
    string are refused too, as JUCE refuses them.

    Every failure is sticky: after one, every call returns false, none or an empty value,
    and failed() is true.

    The text can also come from a source piece by piece (a file read through a window of
    fixed size, so a large file never sits in memory whole): each token is made whole in the
    window before it is read, and the window grows only for a token longer than itself. */
class JsonPullReader
{
public:
    enum class Kind { none, null, boolean, integer, real, string, array, object };

    /** A value as read. Views stay valid until the next call on the reader. */
    struct Scalar
    {
        Kind kind = Kind::none;
        bool boolean = false;
        juce::int64 integer = 0;
        double real = 0.0;
        std::string_view text;      // a string's characters, escapes decoded (raw UTF-8)
    };

    JsonPullReader (const char* begin, const char* end, int depthLimit);

    /** Fills up to @p size bytes of @p buffer with the text that follows; returns how many,
        0 at the end of the text, or a negative number to refuse the text. */
    using Source = std::function<std::ptrdiff_t (char* buffer, size_t size)>;

    JsonPullReader (Source source, size_t windowBytes, int depthLimit);

    bool failed() const noexcept                 { return hasFailed; }

    /** How many bytes of the text lie before the reading position. */
    size_t position() const noexcept             { return discarded + (size_t) (pos - start); }

    /** The kind of the next value (none at the end of the text or after a failure). */
    Kind peek();

    /** Consumes "{"; then nextMember gives each member's key until the closing brace. */
    bool beginObject();

    /** The next member's key (the value follows and must be read or skipped); false after
        the closing brace, which it consumes, or on failure. */
    bool nextMember (std::string_view& key);

    /** Consumes "["; then nextElement tells whether another element follows. */
    bool beginArray();
    bool nextElement();

    /** Reads the next value; an array or object is skipped and only its kind returned. */
    Scalar read();

    /** As read, but a "\u0000" in a string value comes back as a NUL byte for the caller to
        judge (one damaged entry of a list), instead of refusing the whole text. */
    Scalar readKeepingNul();

    /** Skips the next value, checking it as thoroughly as reading would. */
    void skip();

    /** Marks the text as refused (for a caller's own checks). */
    void fail() noexcept                         { hasFailed = true; pos = end; }

private:
    const char* start;
    const char* pos;
    const char* end;
    int depthLimit;
    bool hasFailed = false;
    bool nulKept = false;        // readKeepingNul is reading: "\u0000" decodes to a NUL byte

    struct Level
    {
        bool object;
        bool first;
    };
    std::vector<Level> levels;
    std::string scratch, keyText;

    Source source;
    juce::HeapBlock<char> window;
    size_t windowSize = 0;
    size_t discarded = 0;        // bytes of the text before the window
    bool sourceEnded = true;

    bool fetch();
    bool available (size_t bytes);
    size_t numberLength();
    void completeString (char quote);
    void skipWhitespace();
    bool enter (bool object);
    bool readString (char quote, std::string_view& out);
    bool readNumber (Scalar& out);
    bool matchWord (const char* word);
    void skipContainer();
};
