/*
 * Reads JSON step by step, from text in memory or through a window refilled from a source. Callers
 * open a container, then alternate nextMember or nextElement with reading or skipping the value,
 * while a stack of levels tracks the nesting and the commas. Parsing works on the pointers pos and
 * end, which fetch moves when it refills the window, so code that may fetch keeps offsets instead
 * of pointers. Errors go through fail, and hasFailed then stops further fetching.
 */
#include "model/JsonPullReader.h"

#include "model/SafeNumbers.h"

#include <charconv>
#include "model/Utf8Append.h"

#include <cstring>

namespace
{
    bool isDigit (char c) noexcept               { return c >= '0' && c <= '9'; }

    bool isNumberChar (char c) noexcept
    {
        return isDigit (c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
    }

    int hexValue (char c) noexcept
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

}

// The text is not copied, so it must outlive the reader and the views taken from it.
JsonPullReader::JsonPullReader (const char* begin, const char* finish, int limit)
    : start (begin), pos (begin), end (finish), depthLimit (limit)
{
}

// The window is at least one byte because fetch grows it by doubling, and zero would stay zero. It
// starts out empty, so the first access fetches.
JsonPullReader::JsonPullReader (Source textSource, size_t windowBytes, int limit)
    : depthLimit (limit), source (std::move (textSource)), windowSize (juce::jmax (windowBytes, (size_t) 1)),
      sourceEnded (false)
{
    window.malloc (windowSize);
    start = pos = end = window.getData();
}

// Returns true only when new bytes arrived. Any earlier pointer or view into the window is invalid
// after a call that gets past the first check.
bool JsonPullReader::fetch()
{
    if (sourceEnded || hasFailed)
        return false;

    // The unread text moves to the front; a token as long as the window doubles it.
    const auto kept = (size_t) (end - pos);
    discarded += (size_t) (pos - start);
    if (kept > 0 && pos != window.getData())
        std::memmove (window.getData(), pos, kept);
    // Happens when nothing in a full window has been consumed; without more room the source would
    // be asked for zero bytes. With 8 unread bytes in a window of 8, it grows to 16 and 8 more are
    // requested.
    if (kept == windowSize)
    {
        windowSize *= 2;
        window.realloc (windowSize);
    }
    // Set again only after the realloc, which may have moved the block.
    start = pos = window.getData();
    end = start + kept;

    const auto got = source (window.getData() + kept, windowSize - kept);
    // A negative count is a failed source and fails the reader; zero is the ordinary end of the
    // text and leaves the unread bytes usable.
    if (got < 0)
    {
        fail();
        return false;
    }
    if (got == 0)
    {
        sourceEnded = true;
        return false;
    }
    end += got;
    return true;
}

bool JsonPullReader::available (size_t bytes)
{
    while ((size_t) (end - pos) < bytes)
        if (! fetch())
            return false;
    return true;
}

// Measures the run of number characters at pos without consuming it. The length is an offset, so
// it stays right when fetch moves the text, and a number cut by the window's edge is followed into
// the next refill.
size_t JsonPullReader::numberLength()
{
    size_t length = 0;
    for (;;)
    {
        while (pos + length < end && isNumberChar (pos[length]))
            ++length;
        if (pos + length < end || ! fetch())
            return length;
    }
}

// Expects pos just after the opening quote. It consumes nothing, and if the text ends first it
// simply returns, leaving readString to find that the closing quote is absent.
void JsonPullReader::completeString (char quote)
{
    // Up to the closing quote that no backslash escapes, or to the end of the text.
    size_t at = 0;
    for (;;)
    {
        while (at < (size_t) (end - pos))
        {
            const auto* from = pos + at;
            const auto* close = static_cast<const char*> (std::memchr (from, quote, (size_t) (end - from)));
            const auto* until = close != nullptr ? close : end;
            const auto* backslash = static_cast<const char*> (std::memchr (from, '\\', (size_t) (until - from)));
            if (backslash == nullptr && close != nullptr)
                return;
            // Steps over the backslash and the character it escapes, so an escaped quote does not
            // end the string: with a backslash at offset 1 the search resumes at 3. If the
            // backslash is the last byte loaded, the offset lies past the end and the loop fetches
            // until it is covered.
            at = backslash != nullptr ? (size_t) (backslash - pos) + 2 : (size_t) (end - pos);
        }
        if (! fetch())
            return;
    }
}

void JsonPullReader::skipWhitespace()
{
    for (;;)
    {
        // Codes 9 to 13 include vertical tab and form feed, which is wider than the JSON
        // standard's whitespace.
        while (pos < end && (*pos == ' ' || (*pos >= 9 && *pos <= 13)))
            ++pos;
        if (pos < end || ! fetch())
            return;
    }
}

// Consumes whitespace only. Words are judged by their first letter, so a misspelt one comes to
// light when it is read. The result is none at the end of the text, after a failure or at a
// character that starts no value.
JsonPullReader::Kind JsonPullReader::peek()
{
    skipWhitespace();
    if (hasFailed || pos == end)
        return Kind::none;

    switch (*pos)
    {
        case '{':   return Kind::object;
        case '[':   return Kind::array;
        case '"':
        case '\'':  return Kind::string;
        case 't':
        case 'f':   return Kind::boolean;
        case 'n':   return Kind::null;
        default:    break;
    }

    if (*pos != '-' && ! isDigit (*pos))
        return Kind::none;
    // Telling integer from real needs the whole run, as in "12e3". This may fetch, so pos is read
    // again for the loop below.
    const auto length = numberLength();
    for (auto* p = pos; p < pos + length; ++p)
        if (*p == '.' || *p == 'e' || *p == 'E')
            return Kind::real;
    return Kind::integer;
}

bool JsonPullReader::enter (bool object)
{
    // Checked before the push: with a limit of 2, two containers may be open and a third fails.
    if ((int) levels.size() >= depthLimit)
    {
        fail();
        return false;
    }
    levels.push_back ({ object, true });
    return true;
}

bool JsonPullReader::beginObject()
{
    skipWhitespace();
    if (hasFailed || pos == end || *pos != '{')
    {
        fail();
        return false;
    }
    ++pos;
    return enter (true);
}

bool JsonPullReader::beginArray()
{
    skipWhitespace();
    if (hasFailed || pos == end || *pos != '[')
    {
        fail();
        return false;
    }
    ++pos;
    return enter (false);
}

// On true, pos is just past the colon and the caller must read or skip the value before the next
// call. False means either that the object closed, with its level popped, or that reading failed;
// hasFailed tells which.
bool JsonPullReader::nextMember (std::string_view& key)
{
    if (hasFailed || levels.empty() || ! levels.back().object)
    {
        fail();
        return false;
    }

    auto& level = levels.back();
    skipWhitespace();
    if (! level.first)
    {
        // After a value: a comma, or the closing brace.
        if (pos < end && *pos == ',')
        {
            ++pos;
            skipWhitespace();
        }
        else if (pos < end && *pos == '}')
        {
            ++pos;
            levels.pop_back();
            return false;
        }
        else
        {
            fail();
            return false;
        }
    }
    // Only the first member may come without a comma before it. A comma in front of the first
    // member fails below, where a quote is expected.
    level.first = false;

    // The brace may close the object here too, after a trailing comma.
    if (pos < end && *pos == '}')
    {
        ++pos;
        levels.pop_back();
        return false;
    }
    if (pos == end || *pos != '"')
    {
        fail();
        return false;
    }
    ++pos;
    if (! readString ('"', key) || key.empty())
    {
        fail();
        return false;
    }
    // The window may move before the caller looks at the key.
    if (source)
    {
        // Copied here because skipWhitespace below may already fetch.
        keyText.assign (key.data(), key.size());
        key = keyText;
    }

    skipWhitespace();
    if (pos == end || *pos != ':')
    {
        fail();
        return false;
    }
    ++pos;
    return true;
}

// Leaves pos on the element's first character for the caller to read. As with members, a trailing
// comma is accepted, so "[1,]" holds one element; in "[,1]" the comma is handed over as an element
// and read fails on it.
bool JsonPullReader::nextElement()
{
    if (hasFailed || levels.empty() || levels.back().object)
    {
        fail();
        return false;
    }

    auto& level = levels.back();
    skipWhitespace();
    if (! level.first)
    {
        if (pos < end && *pos == ',')
        {
            ++pos;
            skipWhitespace();
        }
        else if (pos < end && *pos == ']')
        {
            ++pos;
            levels.pop_back();
            return false;
        }
        else
        {
            fail();
            return false;
        }
    }
    level.first = false;

    if (pos < end && *pos == ']')
    {
        ++pos;
        levels.pop_back();
        return false;
    }
    if (pos == end)
    {
        fail();
        return false;
    }
    return true;
}

// Expects the opening quote to be consumed already. It returns false without calling fail, which
// is left to the callers.
bool JsonPullReader::readString (char quote, std::string_view& out)
{
    // Brings the whole string into the window first, so nothing after this fetches and the raw
    // pointers below stay valid.
    if (source)
        completeString (quote);

    // Most strings have no escape: a view between the quotes.
    const auto* close = static_cast<const char*> (std::memchr (pos, quote, (size_t) (end - pos)));
    if (close == nullptr)
        return false;
    // The quote found may itself be an escaped one, but then a backslash stands before it and the
    // slow path takes over.
    const auto* backslash = static_cast<const char*> (std::memchr (pos, '\\', (size_t) (close - pos)));
    if (backslash == nullptr)
    {
        out = std::string_view (pos, (size_t) (close - pos));
        pos = close + 1;
        return true;
    }

    // The slow path copies the plain part so far, then decodes character by character until an
    // unescaped quote.
    scratch.assign (pos, backslash);
    const auto* p = backslash;
    for (;;)
    {
        if (p == end)
            return false;
        const char c = *p++;
        if (c == quote)
            break;
        if (c != '\\')
        {
            scratch += c;
            continue;
        }

        if (p == end)
            return false;
        const char e = *p++;
        switch (e)
        {
            case 'a':   scratch += '\a'; break;
            case 'b':   scratch += '\b'; break;
            case 'f':   scratch += '\f'; break;
            case 'n':   scratch += '\n'; break;
            case 'r':   scratch += '\r'; break;
            case 't':   scratch += '\t'; break;
            case 'u':
            {
                const auto hex4 = [&] (juce::uint32& value)
                {
                    if (end - p < 4)
                        return false;
                    value = 0;
                    for (int i = 0; i < 4; ++i)
                    {
                        const int digit = hexValue (*p++);
                        if (digit < 0)
                            return false;
                        value = (value << 4) | (juce::uint32) digit;
                    }
                    return true;
                };

                juce::uint32 code;
                // An escaped NUL is refused unless the call came through readKeepingNul.
                if (! hex4 (code) || (code == 0 && ! nulKept))
                    return false;

                // A surrogate pair is one character; a surrogate alone is no character.
                if (code >= 0xd800 && code < 0xdc00 && end - p >= 6 && p[0] == '\\' && p[1] == 'u')
                {
                    // If the second escape is not a low surrogate, p returns to its backslash and
                    // the main loop decodes it separately.
                    const auto* back = p;
                    p += 2;
                    juce::uint32 low;
                    // For d83d followed by de00 this gives 10000 + f400 + 200, which is 1f600 in
                    // hexadecimal.
                    if (hex4 (low) && low >= 0xdc00 && low < 0xe000)
                        code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
                    else
                        p = back;
                }
                appendUtf8 (scratch, code >= 0xd800 && code < 0xe000 ? 0xfffdu : code);
                break;
            }
            default:    scratch += e; break;   // quotes, backslash, slash and any other character stand for themselves
        }
    }

    // pos moves only once the string is complete.
    pos = p;
    // This view is into scratch, which the next string with an escape overwrites.
    out = scratch;
    return true;
}

bool JsonPullReader::readNumber (Scalar& out)
{
    // Measuring the run may refill the window and move the text: take the pointers after.
    const auto length = numberLength();
    const auto* first = pos;
    const auto* last = pos + length;
    if (! SafeNumbers::jsonLiteralReadable (first, last))
        return false;

    // -? digits (. digits*)? ([eE] [+-]? digits)?, the whole run of number characters.
    const auto* p = first;
    // There is at least one character here, since read comes this way only on a minus or a digit.
    const bool negative = *p == '-';
    if (negative)
        ++p;
    if (p == last || ! isDigit (*p))
        return false;
    const auto* digits = p;
    while (p < last && isDigit (*p))
        ++p;
    const auto* digitsEnd = p;
    bool real = false;
    // Digits after the point are optional, so "2." is a real, while an exponent without digits, as
    // in "2e", is refused.
    if (p < last && *p == '.')
    {
        real = true;
        for (++p; p < last && isDigit (*p);)
            ++p;
    }
    if (p < last && (*p == 'e' || *p == 'E'))
    {
        real = true;
        ++p;
        if (p < last && (*p == '+' || *p == '-'))
            ++p;
        if (p == last || ! isDigit (*p))
            return false;
        while (p < last && isDigit (*p))
            ++p;
    }
    // A run such as "1-2" is refused as a whole instead of being read as 1.
    if (p != last)
        return false;
    pos = last;

    if (! real)
    {
        // At most 9223372036854775807, as jsonLiteralReadable made sure.
        juce::uint64 value = 0;
        for (auto* d = digits; d < digitsEnd; ++d)
            value = value * 10 + (juce::uint64) (*d - '0');
        out.kind = Kind::integer;
        out.integer = negative ? -(juce::int64) value : (juce::int64) value;
        // An integer fills both fields, but above 2 to the power of 53 the double may be rounded.
        out.real = (double) out.integer;
        return true;
    }

    out.kind = Kind::real;
    // When the value is out of range, from_chars leaves its target untouched, so the number then
    // comes from leadingOr, with 0.0 as the fallback, and the read still succeeds.
    const auto r = std::from_chars (first, last, out.real);
    if (r.ec == std::errc::result_out_of_range)
        out.real = SafeNumbers::leadingOr (juce::String::fromUTF8 (first, (int) (last - first)), 0.0);
    else if (r.ec != std::errc() || r.ptr != last)
        return false;
    return true;
}

bool JsonPullReader::matchWord (const char* word)
{
    const auto length = std::strlen (word);
    // The word may be split by the window's edge, so all its bytes are made available before the
    // comparison.
    if (! available (length) || std::memcmp (pos, word, length) != 0)
        return false;
    pos += length;
    return true;
}

// Recurses through skip and read for nested containers; enter bounds the depth, so deep nesting
// fails the reader instead of exhausting the stack. The loops end when the closing bracket pops
// the level or reading fails.
void JsonPullReader::skipContainer()
{
    const bool object = *pos == '{';
    ++pos;
    if (! enter (object))
        return;

    if (object)
    {
        std::string_view key;
        while (nextMember (key))
            skip();
    }
    else
    {
        while (nextElement())
            skip();
    }
}

JsonPullReader::Scalar JsonPullReader::readKeepingNul()
{
    // The flag covers the whole call, including strings nested in a container that is read past.
    nulKept = true;
    const auto value = read();
    nulKept = false;
    return value;
}

// Consumes one whole value. For an object or array only the kind comes back and the contents are
// parsed and dropped; callers who want them use beginObject or beginArray instead. On failure the
// result is a default Scalar.
JsonPullReader::Scalar JsonPullReader::read()
{
    Scalar value;
    skipWhitespace();
    if (hasFailed || pos == end)
    {
        fail();
        return value;
    }

    bool ok = true;
    switch (*pos)
    {
        case '{':
        case '[':
            value.kind = *pos == '{' ? Kind::object : Kind::array;
            skipContainer();
            ok = ! hasFailed;
            break;

        case '"':
        case '\'':
        {
            // The string must close with the quote that opened it, so a single-quoted value may
            // contain double quotes. Member names accept double quotes only.
            const char quote = *pos++;
            value.kind = Kind::string;
            ok = readString (quote, value.text);
            break;
        }

        case 't':
        case 'f':
            value.kind = Kind::boolean;
            value.boolean = *pos == 't';
            ok = matchWord (value.boolean ? "true" : "false");
            break;

        case 'n':
            value.kind = Kind::null;
            ok = matchWord ("null");
            break;

        default:
            ok = (*pos == '-' || isDigit (*pos)) && readNumber (value);
            break;
    }

    if (! ok)
    {
        fail();
        return {};
    }
    return value;
}

void JsonPullReader::skip()
{
    // Goes through read, so skipped values meet the same syntax checks as used ones.
    read();
}
