/*
 * Turns a juce::var tree into JSON text by walking it recursively and appending to one
 * std::string, which becomes a juce::String at the end. Strings, shortest or rounded numbers and
 * the fifteen-decimal form each have one routine, shared by the tree writer and the public
 * functions, so a value has the same text either way. writeFifteenDecimals works in the caller's
 * memory and allocates nothing, which suits writing long lists of numbers.
 */
#include "model/JsonWriter.h"

#include <algorithm>
#include <charconv>
#include "model/Utf8Append.h"

#include <cstring>
#include <cmath>
#include <limits>
#include <string>

namespace
{

    // Works on decoded characters rather than bytes, encoding each again as UTF-8 unless it needs
    // an escape.
    void appendQuoted (std::string& out, const juce::String& text)
    {
        static const char hex[] = "0123456789abcdef";
        out += '"';
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            switch (c)
            {
                case '"':  out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default:
                    if (c < 0x20 || c == 0x7f)
                    {
                        out += "\\u00";
                        out += hex[(c >> 4) & 0xf];
                        out += hex[c & 0xf];
                    }
                    else
                    {
                        appendUtf8 (out, c);
                    }
            }
        }
        out += '"';
    }

    std::string numberText (double value, int maxDecimalPlaces)
    {
        if (! std::isfinite (value))
            return "null";

        char buffer[512];
        std::to_chars_result r;
        // Values from 1e15 up ignore the decimal limit and take one of the forms below. Fixed text
        // thus has at most 15 digits before the point and 20 after it, well within the buffer.
        const bool fixed = maxDecimalPlaces >= 0 && std::abs (value) < 1.0e15;
        if (fixed)
            r = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::fixed,
                               juce::jmin (maxDecimalPlaces, 20));
        else if (std::abs (value) >= 0x1p63)
            // The shortest text of such a whole number is all digits, which readers sum in
            // 64 bits and so refuse: the exponent form reads back as the same double.
            r = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::scientific);
        else
            r = std::to_chars (buffer, buffer + sizeof (buffer), value);

        std::string text (buffer, r.ec == std::errc() ? r.ptr : buffer);
        // Trims only behind a point: "2.50" becomes "2.5" and "3.00" becomes "3", while "100",
        // written with no decimals, must keep its zeros.
        if (fixed && text.find ('.') != std::string::npos)
        {
            while (text.back() == '0')
                text.pop_back();
            if (text.back() == '.')
                text.pop_back();
        }
        // Rounding can leave a bare sign: -0.001 with two decimals gives "-0.00", trimmed to "-0".
        if (text == "-0")
            text = "0";
        return text.empty() ? std::string ("null") : text;
    }

    /** Drops trailing zeros of [text, text + size), keeping one digit after the point. */
    size_t dropTrailingZeros (const char* text, size_t size)
    {
        // "2.500" shrinks to "2.5"; "2.000" stops at "2.0", because the character before its last
        // zero is the point.
        while (size > 2 && text[size - 1] == '0' && text[size - 2] != '.')
            --size;
        return size;
    }

    std::string fifteenDecimalsText (double value)
    {
        char text[64];
        return std::string (text, JsonWriter::writeFifteenDecimals (value, text));
    }

    // State of one toText call. The options are held by reference and must outlive the writer.
    struct Writer
    {
        const JsonWriter::Options& options;
        std::string out;
        std::string newLine;

        void lineBreak (int indent)
        {
            if (! options.multiLine)
                return;
            out += newLine;
            out.append ((size_t) juce::jmax (0, indent), ' ');
        }

        // On a single line the items are parted by a comma and a space, otherwise by a comma and a
        // new line.
        void separator (int indent)
        {
            out += ',';
            if (options.multiLine)
                lineBreak (indent);
            else
                out += ' ';
        }

        void write (const juce::var& v, int indent)
        {
            // Items are indented by inner, the closing bracket by indent, so it lines up with the
            // line its value began on.
            const int inner = indent + options.indentSize;

            if (v.isString())
            {
                appendQuoted (out, v.toString());
            }
            else if (v.isBool())
            {
                out += (bool) v ? "true" : "false";
            }
            else if (v.isInt() || v.isInt64())
            {
                const auto integer = (juce::int64) v;
                // The one 64-bit integer whose digits a reader cannot sum in 64 bits.
                if (integer == std::numeric_limits<juce::int64>::min())
                    out += numberText ((double) integer, -1);
                else
                    out += std::to_string (integer);
            }
            else if (v.isDouble())
            {
                out += options.fifteenDecimals ? fifteenDecimalsText ((double) v)
                                               : numberText ((double) v, options.maxDecimalPlaces);
            }
            else if (const auto* array = v.getArray())
            {
                out += '[';
                for (int i = 0; i < array->size(); ++i)
                {
                    if (i == 0)
                        lineBreak (inner);
                    else
                        separator (inner);
                    write (array->getReference (i), inner);
                }
                // Skipped for an empty array, which stays "[]".
                if (! array->isEmpty())
                    lineBreak (indent);
                out += ']';
            }
            else if (auto* object = v.getDynamicObject())
            {
                const auto& properties = object->getProperties();
                out += '{';
                for (int i = 0; i < properties.size(); ++i)
                {
                    if (i == 0)
                        lineBreak (inner);
                    else
                        separator (inner);
                    appendQuoted (out, properties.getName (i).toString());
                    out += ": ";
                    write (properties.getValueAt (i), inner);
                }
                // JUCE breaks the line inside an empty object too
                if (properties.size() > 0 || options.multiLine)
                    lineBreak (indent);
                out += '}';
            }
            else
            {
                out += "null";
            }
        }
    };
}

namespace JsonWriter
{
    juce::String toText (const juce::var& value, const Options& options)
    {
        // The line end is converted once here instead of at every break.
        Writer writer { options, {}, options.newLine.toStdString() };
        writer.write (value, 0);
        return juce::String::fromUTF8 (writer.out.data(), (int) writer.out.size());
    }

    juce::String quoted (const juce::String& text)
    {
        std::string out;
        appendQuoted (out, text);
        return juce::String::fromUTF8 (out.data(), (int) out.size());
    }

    juce::String formatNumber (double value, int maxDecimalPlaces)
    {
        return numberText (value, maxDecimalPlaces);
    }

    juce::String formatFifteenDecimals (double value)
    {
        return fifteenDecimalsText (value);
    }

    // Both forms need at most 23 characters: a sign, six digits, the point and 15 decimals in
    // fixed form, or a sign, 17 mantissa characters and an exponent such as "e-100".
    size_t writeFifteenDecimals (double value, char* out) noexcept
    {
        if (! std::isfinite (value))
        {
            std::memcpy (out, "null", 4);
            return 4;
        }

        const double magnitude = std::abs (value);
        // Both bounds are exclusive: 1e6 comes out as "1.0e6" and 1e-5 as "1.0e-5". Zero fails the
        // lower bound and takes the exponent path too.
        if (magnitude > 1.0e-5 && magnitude < 1.0e6)
        {
            // A whole value needs just its one decimal, "48000.0"; the others are rounded to 15
            // and trimmed.
            const bool whole = value == std::trunc (value);
            const auto r = std::to_chars (out, out + 64, value, std::chars_format::fixed, whole ? 1 : 15);
            return dropTrailingZeros (out, (size_t) (r.ptr - out));
        }

        // "d.ddddddddddddddde-XX": the mantissa loses its trailing zeros, the exponent its
        // plus sign and leading zeros, and an exponent of 0 disappears.
        char scientific[64];
        const auto r = std::to_chars (scientific, scientific + sizeof (scientific), value, std::chars_format::scientific, 15);
        const auto* e = std::find (scientific, r.ptr, 'e');
        const auto mantissa = dropTrailingZeros (scientific, (size_t) (e - scientific));
        std::memcpy (out, scientific, mantissa);

        int exponent = 0;
        // from_chars accepts a minus sign but no plus, so a plus is stepped over. It also reads
        // past leading zeros: "1.500000000000000e-07" gives the mantissa "1.5" and the exponent
        // -7, hence "1.5e-7".
        std::from_chars (e + (e[1] == '+' ? 2 : 1), r.ptr, exponent);
        // Only zero gets here with exponent 0, since other values of that size were written in
        // fixed form; the result is "0.0".
        if (exponent == 0)
            return mantissa;
        out[mantissa] = 'e';
        const auto end = std::to_chars (out + mantissa + 1, out + 64, exponent);
        return (size_t) (end.ptr - out);
    }
}
