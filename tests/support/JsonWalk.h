#pragma once

#include "model/JsonPullReader.h"
#include "model/SessionFileReading.h"
#include "support/SessionDigest.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

/** Reads text whole and through a window, so tests and the fuzz target can ask whether
    the window's edges change anything. */
namespace JsonWalk
{
    /** Everything a reader reports for a whole document, as text: keys, values with their
        kinds, the ends of containers, and whether the text was refused. */
    inline std::string walk (JsonPullReader& in)
    {
        std::string log;
        const std::function<void()> value = [&]
        {
            const auto kind = in.peek();
            if (kind == JsonPullReader::Kind::object)
            {
                in.beginObject();
                log += "{";
                std::string_view key;
                while (in.nextMember (key))
                {
                    log += "k:" + std::string (key) + " ";
                    value();
                }
                log += "}";
                return;
            }
            if (kind == JsonPullReader::Kind::array)
            {
                in.beginArray();
                log += "[";
                while (in.nextElement())
                    value();
                log += "]";
                return;
            }
            const auto s = in.read();
            char real[32];
            std::snprintf (real, sizeof (real), "%a", s.real);
            log += std::to_string ((int) s.kind) + "(" + std::string (s.text) + "|" + std::to_string (s.integer) + "|"
                 + real + "|" + (s.boolean ? "t" : "f") + ") ";
        };
        value();
        return log + (in.failed() ? " refused" : " read up to " + std::to_string (in.position()));
    }

    /** A source handing out @p text at most @p step bytes at a time. */
    inline JsonPullReader::Source pieces (const std::string& text, size_t step)
    {
        auto given = std::make_shared<size_t> (0);
        return [&text, step, given] (char* buffer, size_t size) -> std::ptrdiff_t
        {
            const auto n = std::min ({ step, size, text.size() - *given });
            std::memcpy (buffer, text.data() + *given, n);
            *given += n;
            return (std::ptrdiff_t) n;
        };
    }

    inline std::string whole (const std::string& text)
    {
        JsonPullReader in (text.data(), text.data() + text.size(), 8);
        return walk (in);
    }

    /** The same text handed out @p step bytes at a time through a window of @p window bytes. */
    inline std::string windowed (const std::string& text, size_t step, size_t window)
    {
        JsonPullReader in (pieces (text, step), window, 8);
        return walk (in);
    }

    /** The session reader's verdict and record, as text. */
    inline std::string session (JsonPullReader& in)
    {
        Session::Data d;
        int format = 0;
        const bool ok = SessionReading::root (in, d, format);
        return ok ? "format " + std::to_string (format) + "\n" + SessionDigest::of (d) : std::string ("refused");
    }

    inline std::string sessionWhole (const std::string& text)
    {
        JsonPullReader in (text.data(), text.data() + text.size(), 8);
        return session (in);
    }

    inline std::string sessionWindowed (const std::string& text, size_t step, size_t window)
    {
        JsonPullReader in (pieces (text, step), window, 8);
        return session (in);
    }
}
