#include "model/SessionFile.h"

#include "model/AtomicFile.h"
#include "model/Base64Floats.h"
#include "model/JsonPullReader.h"
#include "model/JsonStreamWriter.h"
#include "model/JsonWriter.h"
#include "model/SessionFileReading.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace
{
    const char* const saveFailedText = "파일을 저장할 수 없습니다. 경로와 쓰기 권한을 확인하세요.";
    const char* const notFoundText = "파일을 찾을 수 없습니다.";
    const char* const notSessionText = "측정 파일 형식이 아닙니다.";

    juce::String korean (const char* text)    { return juce::String::fromUTF8 (text); }

    juce::String megabytes (juce::int64 bytes)     { return juce::String ((bytes + (1 << 20) - 1) >> 20); }

    juce::String tooLargeFileText()
    {
        return korean ("측정 파일이 너무 큽니다 (최대 ") + megabytes (Session::maxFileBytes) + " MiB).";
    }

    void report (std::atomic<float>* progress, float value)
    {
        if (progress != nullptr)
            progress->store (value);
    }

    // -- writing ------------------------------------------------------------------------

    void writeChannel (JsonStreamWriter& out, const ChannelMeasurement& m)
    {
        out.beginObject();
        out.key ("id");                 out.string (m.id);
        out.key ("name");               out.string (m.name);
        out.key ("colour");             out.string (juce::String::toHexString ((juce::int64) m.colour));
        out.key ("sampleRate");         out.fifteenDecimals (m.sampleRate);
        out.key ("delayMs");            out.fifteenDecimals (m.delayMs);
        if (m.peakLagMs != 0.0f)
        {
            out.key ("peakLagMs");      out.fifteenDecimals (m.peakLagMs);
        }
        // Which time the delay is: files written before this key held peak delays.
        out.key ("delayKind");          out.string (MeasuredTimes::keyText (m.delayKind));
        out.key ("snrDb");              out.fifteenDecimals (m.snrDb);
        // The noise allowances are written only when known, so older readers see the old layout.
        if (m.arrivalUncertaintyMs > 0.0f)
        {
            out.key ("arrivalUncertaintyMs"); out.fifteenDecimals (m.arrivalUncertaintyMs);
        }
        if (! m.noiseDoubtDb.empty())
        {
            out.key ("noiseDoubtDb");   out.base64Floats (m.noiseDoubtDb);
        }
        if (! m.noiseShare.empty())
        {
            out.key ("noiseShare");     out.base64Floats (m.noiseShare);
        }
        // Written only when known, so a record without it keeps its old layout.
        if (m.levelDb != 0.0f)
        {
            out.key ("levelDb");        out.fifteenDecimals (m.levelDb);
        }
        out.key ("polarityPositive");   out.boolean (m.polarityPositive);
        out.key ("polarityCertain");    out.boolean (m.polarityCertain);
        out.key ("clipped");            out.boolean (m.clipped);
        // Written when set, and when a record without it would be read as noise (older files
        // kept channels measured from noise without the mark).
        if (m.noSignal || ChannelMeasurement::looksLikeNoSignal (m.snrDb, m.polarityCertain))
        {
            out.key ("noSignal");       out.boolean (m.noSignal);
        }
        // Written only when known or set, so a record without them keeps its old layout.
        if (m.noSignal && m.noiseBuried)
        {
            out.key ("noiseBuried");    out.boolean (true);
        }
        if (m.noiseDbfs != 0.0f && std::isfinite (m.noiseDbfs))
        {
            out.key ("noiseDbfs");      out.fifteenDecimals (m.noiseDbfs);
        }
        out.key ("ir");                 out.base64Floats (m.ir);
        out.key ("magDb");              out.base64Floats (m.magDb);
        out.key ("phaseDeg");           out.base64Floats (m.phaseDeg);
        out.endObject();
    }

    void writeChannels (JsonStreamWriter& out, const std::vector<ChannelMeasurement>& list,
                        std::atomic<float>* progress, float& done, float share)
    {
        out.beginArray();
        for (const auto& m : list)
        {
            writeChannel (out, m);
            report (progress, done += share);
        }
        out.endArray();
    }

    void writeCrossover (JsonStreamWriter& out, const XoverChannelSettings& x)
    {
        out.beginObject();
        out.key ("channel");    out.string (x.channel);
        out.key ("hpfHz");      out.fifteenDecimals (x.hpfHz);
        out.key ("hpfSlope");   out.integer (x.hpfSlope);
        out.key ("hpfType");    out.integer (x.hpfType);
        out.key ("lpfHz");      out.fifteenDecimals (x.lpfHz);
        out.key ("lpfSlope");   out.integer (x.lpfSlope);
        out.key ("lpfType");    out.integer (x.lpfType);
        out.key ("peqs");
        out.beginArray();
        for (const auto& band : x.peqs)
        {
            out.beginObject();
            out.key ("hz");         out.fifteenDecimals (band.hz);
            out.key ("gainDb");     out.fifteenDecimals (band.gainDb);
            out.key ("q");          out.fifteenDecimals (band.q);
            out.endObject();
        }
        out.endArray();
        out.endObject();
    }

    void writeCorrections (JsonStreamWriter& out, const Session::Corrections& c)
    {
        out.beginObject();
        out.key ("liveEq");
        out.beginArray();
        for (const auto& e : c.liveEq)
        {
            out.beginObject();
            out.key ("channel");    out.string (e.channel);
            out.key ("gains");      out.numbers (e.gains);
            out.endObject();
        }
        out.endArray();
        out.key ("liveEqOn");       out.boolean (c.liveEqOn);
        out.key ("recommend");
        out.beginArray();
        for (const auto& r : c.recommend)
        {
            out.beginObject();
            out.key ("key");        out.string (r.key);
            out.key ("gains");      out.numbers (r.gains);
            out.key ("round");      out.integer (r.round);
            out.endObject();
        }
        out.endArray();
        out.key ("crossover");
        out.beginArray();
        for (const auto& x : c.crossover)
            writeCrossover (out, x);
        out.endArray();
        out.endObject();
    }

    void writeAuto (JsonStreamWriter& out, const Session::AutoState& a)
    {
        // One member per step id, in first-seen order with the last state; no step has an
        // empty id, and a JSON key needs one.
        std::vector<std::pair<juce::String, int>> states;
        std::unordered_map<std::string, size_t> places;
        for (const auto& [id, state] : a.states)
        {
            if (id.isEmpty())
                continue;
            const auto [place, added] = places.emplace (id.toStdString(), states.size());
            if (added)
                states.emplace_back (id, state);
            else
                states[place->second].second = state;
        }

        out.beginObject();
        out.key ("step");
        out.integer (a.step);
        out.key ("states");
        out.beginObject();
        for (const auto& [id, state] : states)
        {
            out.key (id);
            out.integer (state);
        }
        out.endObject();
        out.endObject();
    }

    void writeDistortion (JsonStreamWriter& out, const Session::Distortion& s)
    {
        out.beginObject();
        out.key ("channelName");    out.string (s.channelName);
        if (! s.channels.isEmpty())
        {
            out.key ("channels");
            out.beginArray();
            for (const auto& id : s.channels)
                out.string (id);
            out.endArray();
        }
        if (s.levelDbfs.has_value())
        {
            out.key ("levelDbfs");  out.fifteenDecimals (*s.levelDbfs);
        }
        out.key ("freqs");          out.numbers (s.freqs);
        out.key ("thdPct");         out.numbers (s.thdPct);
        out.key ("rubBuzzPct");     out.numbers (s.rubBuzzPct);
        out.key ("worstThdPct");    out.fifteenDecimals (s.worstThdPct);
        out.key ("worstThdHz");     out.fifteenDecimals (s.worstThdHz);
        out.key ("worstRubPct");    out.fifteenDecimals (s.worstRubPct);
        out.key ("worstRubHz");     out.fifteenDecimals (s.worstRubHz);
        out.key ("noiseFloorPct");  out.fifteenDecimals (s.noiseFloorPct);
        if (s.sweepOverNoiseDb.has_value() && std::isfinite (*s.sweepOverNoiseDb))
        {
            out.key ("sweepOverNoiseDb"); out.fifteenDecimals (*s.sweepOverNoiseDb);
        }
        out.endObject();
    }

    void writeAcoustics (JsonStreamWriter& out, const Session::Acoustics& a)
    {
        out.beginObject();
        out.key ("edtMs");          out.fifteenDecimals (a.edtMs);
        out.key ("t20Ms");          out.fifteenDecimals (a.t20Ms);
        out.key ("t30Ms");          out.fifteenDecimals (a.t30Ms);
        out.key ("c50Db");          out.fifteenDecimals (a.c50Db);
        out.key ("c80Db");          out.fifteenDecimals (a.c80Db);
        out.key ("d50Pct");         out.fifteenDecimals (a.d50Pct);
        out.key ("tsMs");           out.fifteenDecimals (a.tsMs);
        out.key ("sti");            out.fifteenDecimals (a.sti);
        out.key ("bandCentres");    out.numbers (a.bandCentres);
        out.key ("bandT20Ms");      out.numbers (a.bandT20Ms);
        out.endObject();
    }

    /** The whole file, in the order and layout of the format. The channel lists, nearly all
        of the file, carry the progress up to @p upTo. */
    void writeSession (JsonStreamWriter& out, const Session::Data& d, std::atomic<float>* progress, float upTo)
    {
        const auto channelCount = d.baseline.size() + d.channels.size();
        const float share = channelCount > 0 ? upTo / (float) channelCount : 0.0f;
        float done = 0.0f;

        out.beginObject();
        out.key ("format");         out.integer (2);
        out.key ("app");            out.string (d.app);
        out.key ("createdAt");      out.string (Session::isoTimestamp (juce::Time::getCurrentTime()));
        out.key ("title");          out.string (d.title);
        out.key ("vehicle");        out.string (d.vehicle);
        out.key ("engineer");       out.string (d.engineer);
        out.key ("notes");          out.string (d.notes);

        out.key ("reference");
        out.beginObject();
        out.key ("outputRefDBFS");      out.fifteenDecimals (d.outputRefDBFS);
        out.key ("targetSPL");          out.fifteenDecimals (d.targetSPL);
        out.key ("inputTargetDBFS");    out.fifteenDecimals (d.inputTargetDBFS);
        out.key ("micCalOffset");       out.fifteenDecimals (d.micCalOffset);
        out.key ("micCalibrated");      out.boolean (d.micCalibrated);
        out.key ("micCalFile");         out.string (d.micCalFile);
        out.endObject();

        out.key ("baseline");
        writeChannels (out, d.baseline, progress, done, share);
        out.key ("corrections");
        writeCorrections (out, d.corrections);
        if (d.autoState.step >= 0)
        {
            out.key ("auto");
            writeAuto (out, d.autoState);
        }
        out.key ("channels");
        writeChannels (out, d.channels, progress, done, share);
        if (d.distortion.present)
        {
            out.key ("distortion");
            writeDistortion (out, d.distortion);
        }
        if (d.acoustics.present)
        {
            out.key ("acoustics");
            writeAcoustics (out, d.acoustics);
        }
        out.endObject();
    }

    // -- reading ------------------------------------------------------------------------

    bool isBlank (char c) noexcept     { return c == ' ' || (c >= 9 && c <= 13); }

    /** The text of a session file: UTF-8 with its byte-order mark removed, or UTF-16 with
        one turned into UTF-8 (as JUCE reads text files), cut at a NUL character, where
        JUCE's text ends. */
    std::string_view decodeText (juce::MemoryBlock& bytes)
    {
        const auto* b = static_cast<const unsigned char*> (bytes.getData());
        const auto size = bytes.getSize();
        std::string_view text (static_cast<const char*> (bytes.getData()), size);

        if (size >= 2 && ((b[0] == 0xff && b[1] == 0xfe) || (b[0] == 0xfe && b[1] == 0xff)))
        {
            const bool littleEndian = b[0] == 0xff;
            const auto unit = [&] (size_t at)
            {
                return littleEndian ? (juce::uint32) (b[at] | (b[at + 1] << 8)) : (juce::uint32) ((b[at] << 8) | b[at + 1]);
            };

            juce::MemoryOutputStream out;
            for (size_t i = 2; i + 1 < size; i += 2)
            {
                auto c = unit (i);
                if (c >= 0xd800 && c < 0xdc00 && i + 3 < size && unit (i + 2) >= 0xdc00 && unit (i + 2) < 0xe000)
                {
                    c = 0x10000 + ((c - 0xd800) << 10) + (unit (i + 2) - 0xdc00);
                    i += 2;
                }
                else if (c >= 0xd800 && c < 0xe000)
                {
                    c = 0xfffd;   // a surrogate alone is no character
                }
                if (c == 0)
                    break;
                out.appendUTF8Char ((juce::juce_wchar) c);
            }
            bytes = out.getMemoryBlock();
            text = std::string_view (static_cast<const char*> (bytes.getData()), bytes.getSize());
        }
        else if (size >= 3 && b[0] == 0xef && b[1] == 0xbb && b[2] == 0xbf)
        {
            text.remove_prefix (3);
        }

        if (const auto nul = text.find ('\0'); nul != std::string_view::npos)
            text = text.substr (0, nul);
        return text;
    }

    /** Whether the first bytes can begin a session: after an optional byte-order mark and
        white space, an object's brace, then white space and a key's quote or the closing
        brace. False only when they cannot; the parser judges the rest. */
    bool mayBeSession (const char* data, size_t size)
    {
        const auto* b = reinterpret_cast<const unsigned char*> (data);

        // The characters the check looks at are ASCII: in UTF-16, one unit each.
        std::string head;
        if (size >= 2 && ((b[0] == 0xff && b[1] == 0xfe) || (b[0] == 0xfe && b[1] == 0xff)))
        {
            const bool littleEndian = b[0] == 0xff;
            for (size_t i = 2; i + 1 < size; i += 2)
            {
                const auto low = littleEndian ? b[i] : b[i + 1], high = littleEndian ? b[i + 1] : b[i];
                head += high == 0 && low < 0x80 ? (char) low : '\x80';
            }
        }
        else
        {
            const size_t bom = size >= 3 && b[0] == 0xef && b[1] == 0xbb && b[2] == 0xbf ? 3 : 0;
            head.assign (data + bom, size - bom);
        }

        size_t i = 0;
        const auto skipBlanks = [&]
        {
            while (i < head.size() && isBlank (head[i]))
                ++i;
        };
        skipBlanks();
        if (i == head.size())
            return size > 0 && i > 0;   // blanks so far: undecided; nothing at all: no session
        if (head[i++] != '{')
            return false;
        skipBlanks();
        return i == head.size() || head[i] == '"' || head[i] == '}';
    }

    enum class ReadResult { ok, notSession, tooLarge, tooManyChannels, listTooLong, stopped };

    ReadResult refusal (SessionReading::Excess excess)
    {
        switch (excess)
        {
            case SessionReading::Excess::channels:  return ReadResult::tooManyChannels;
            case SessionReading::Excess::values:
            case SessionReading::Excess::entries:   return ReadResult::listTooLong;
            case SessionReading::Excess::none:
            default:                                return ReadResult::notSession;
        }
    }

    /** Reads the whole file in pieces, deciding from its first bytes whether to go on, and
        reading at most one byte beyond the size limit, in case the file grows meanwhile. */
    ReadResult readFile (const juce::File& source, juce::MemoryBlock& bytes, std::atomic<float>* progress, float upTo)
    {
        juce::FileInputStream in (source);
        const auto expected = in.getTotalLength();
        if (! in.openedOk())
            return ReadResult::notSession;
        if (expected > Session::maxFileBytes)
            return ReadResult::tooLarge;

        constexpr size_t headBytes = 4096, pieceBytes = 4 << 20;
        const auto limit = (size_t) Session::maxFileBytes + 1;
        bytes.setSize (juce::jmin ((size_t) expected + 1, limit), false);
        size_t filled = 0;

        for (;;)
        {
            if (filled == bytes.getSize())
            {
                if (filled >= limit)
                    return ReadResult::tooLarge;
                bytes.setSize (juce::jmin (2 * filled, limit), false);
            }

            const auto want = juce::jmin (filled == 0 ? headBytes : pieceBytes, bytes.getSize() - filled);
            const auto got = in.read (static_cast<char*> (bytes.getData()) + filled, (int) want);
            if (got < 0)
                return ReadResult::notSession;
            if (got == 0)
                break;

            const bool first = filled == 0;
            filled += (size_t) got;
            if (first && ! mayBeSession (static_cast<const char*> (bytes.getData()), filled))
                return ReadResult::notSession;
            if (expected > 0)
                report (progress, upTo * (float) juce::jmin (1.0, (double) filled / (double) expected));
        }

        bytes.setSize (filled);
        return ReadResult::ok;
    }

    /** A UTF-16 file (rare: only an editor writes one), converted whole. */
    ReadResult readWholeText (const juce::File& source, Session::Data& loaded, int& format, std::atomic<float>* progress,
                              const std::atomic<bool>* stop)
    {
        constexpr float readShare = 0.3f;
        juce::MemoryBlock bytes;
        if (const auto result = readFile (source, bytes, progress, readShare); result != ReadResult::ok)
            return result;

        if (stop != nullptr && stop->load())
            return ReadResult::stopped;
        const auto text = decodeText (bytes);
        JsonPullReader reader (text.data(), text.data() + text.size(), Session::maxNesting);
        auto excess = SessionReading::Excess::none;
        return SessionReading::root (reader, loaded, format, progress, readShare, text.size(), &excess)
                   ? ReadResult::ok
                   : refusal (excess);
    }

    /** Parses the file as it is read, through a window of fixed size, so a large file never
        sits in memory whole (fresh memory is what costs most on a large load). The first
        bytes decide whether to go on; a NUL ends the text, as it ends JUCE's; a file that
        grows beyond the size limit meanwhile is refused. */
    ReadResult readSession (const juce::File& source, Session::Data& loaded, int& format, std::atomic<float>* progress,
                            const std::atomic<bool>* stop)
    {
        juce::FileInputStream in (source);
        const auto expected = in.getTotalLength();
        if (! in.openedOk())
            return ReadResult::notSession;
        if (expected > Session::maxFileBytes)
            return ReadResult::tooLarge;

        char head[4096];
        const auto headRead = in.read (head, (int) sizeof (head));
        if (headRead < 0 || ! mayBeSession (head, (size_t) headRead))
            return ReadResult::notSession;
        const auto headSize = (size_t) headRead;

        const auto* b = reinterpret_cast<const unsigned char*> (head);
        if (headSize >= 2 && ((b[0] == 0xff && b[1] == 0xfe) || (b[0] == 0xfe && b[1] == 0xff)))
            return readWholeText (source, loaded, format, progress, stop);

        size_t headTaken = headSize >= 3 && b[0] == 0xef && b[1] == 0xbb && b[2] == 0xbf ? 3 : 0;
        size_t fileBytes = headSize;
        bool textEnded = false, grewTooLarge = false, stopped = false;
        const auto nextPiece = [&] (char* buffer, size_t size) -> std::ptrdiff_t
        {
            if (textEnded || size == 0)
                return 0;
            // Asked between pieces of a megabyte: a stop ends a large load within milliseconds.
            if (stop != nullptr && stop->load())
            {
                stopped = true;
                return -1;
            }

            size_t got = 0;
            if (headTaken < headSize)
            {
                got = juce::jmin (size, headSize - headTaken);
                std::memcpy (buffer, head + headTaken, got);
                headTaken += got;
            }
            else
            {
                const auto read = in.read (buffer, (int) juce::jmin (size, (size_t) 1 << 30));
                if (read < 0)
                    return -1;
                got = (size_t) read;
                fileBytes += got;
                if (fileBytes > (size_t) Session::maxFileBytes)
                {
                    grewTooLarge = true;
                    return -1;
                }
            }

            if (const auto* nul = static_cast<const char*> (std::memchr (buffer, 0, got)))
            {
                got = (size_t) (nul - buffer);
                textEnded = true;
            }
            return (std::ptrdiff_t) got;
        };

        JsonPullReader reader (nextPiece, (size_t) 1 << 20, Session::maxNesting);
        auto excess = SessionReading::Excess::none;
        if (SessionReading::root (reader, loaded, format, progress, 0.0f, (size_t) expected, &excess))
            return ReadResult::ok;
        return stopped ? ReadResult::stopped : grewTooLarge ? ReadResult::tooLarge : refusal (excess);
    }

    juce::String twoDigits (int n)             { return juce::String (n).paddedLeft ('0', 2); }
}

namespace Session
{
    juce::String tooLargeToSave (const Data& d)
    {
        const auto refuse = [] (const juce::String& what)
        {
            return korean ("세션이 너무 커서 저장하지 않았습니다: ") + what
                 + korean (". 이 프로그램이 다시 열 수 있는 크기를 넘습니다.");
        };

        if (d.channels.size() > maxChannels || d.baseline.size() > maxChannels)
            return refuse (korean ("측정 채널이 ") + juce::String ((juce::int64) std::max (d.channels.size(), d.baseline.size()))
                           + korean ("개 (최대 ") + juce::String ((int) maxChannels) + korean ("개)"));

        // A bound on the file's size from what each part can take at most: strings six bytes
        // per byte (\u escapes), a number 96 with its line, a curve its base64 and a line.
        juce::int64 bytes = 64 * 1024;
        size_t longest = 0, entries = 0;
        const auto text = [&] (const juce::String& t)  { bytes += 6 * (juce::int64) t.getNumBytesAsUTF8() + 96; };
        const auto list = [&] (const std::vector<float>& v)
        {
            longest = std::max (longest, v.size());
            bytes += 96 * (juce::int64) v.size() + 96;
        };
        const auto curve = [&] (const std::vector<float>& v)
        {
            longest = std::max (longest, v.size());
            bytes += (juce::int64) Base64Floats::encodedSize (v.size()) + 96;
        };

        for (const auto* t : { &d.title, &d.vehicle, &d.engineer, &d.notes, &d.micCalFile, &d.app })
            text (*t);
        for (const auto* channelList : { &d.channels, &d.baseline })
            for (const auto& m : *channelList)
            {
                text (m.id);
                text (m.name);
                curve (m.ir);
                curve (m.magDb);
                curve (m.phaseDeg);
                bytes += 1024;
            }
        const auto& c = d.corrections;
        for (const auto& e : c.liveEq)
        {
            text (e.channel);
            list (e.gains);
        }
        for (const auto& r : c.recommend)
        {
            text (r.key);
            list (r.gains);
        }
        for (const auto& x : c.crossover)
        {
            text (x.channel);
            entries = std::max (entries, x.peqs.size());
            bytes += 1024 + 512 * (juce::int64) x.peqs.size();
        }
        for (const auto& [id, state] : d.autoState.states)
            text (id);
        text (d.distortion.channelName);
        for (const auto& id : d.distortion.channels)
            text (id);
        entries = std::max (entries, (size_t) d.distortion.channels.size());
        for (const auto* v : { &d.distortion.freqs, &d.distortion.thdPct, &d.distortion.rubBuzzPct,
                               &d.acoustics.bandCentres, &d.acoustics.bandT20Ms })
            list (*v);
        entries = std::max ({ entries, c.liveEq.size(), c.recommend.size(), c.crossover.size(), d.autoState.states.size() });

        if (longest > maxValues)
            return refuse (korean ("곡선 하나가 값 ") + juce::String ((juce::int64) longest)
                           + korean ("개 (최대 ") + juce::String ((juce::int64) maxValues) + korean ("개)"));
        if (entries > maxEntries)
            return refuse (korean ("목록 하나가 항목 ") + juce::String ((juce::int64) entries)
                           + korean ("개 (최대 ") + juce::String ((juce::int64) maxEntries) + korean ("개)"));
        if (bytes > maxFileBytes)
            return refuse (korean ("파일이 약 ") + megabytes (bytes) + korean (" MiB (최대 ")
                           + megabytes (maxFileBytes) + " MiB)");
        return {};
    }

    bool save (const Data& data, const juce::File& target, juce::String& error, std::atomic<float>* progress)
    {
        report (progress, 0.0f);

        // Refused before anything is written: a file the load would refuse is no save.
        if (const auto tooLarge = tooLargeToSave (data); tooLarge.isNotEmpty())
        {
            error = tooLarge;
            return false;
        }

        // Straight into the temporary file through a buffer of fixed size: a file of tens of
        // megabytes is never built whole in memory first.
        const auto writeText = [&] (juce::OutputStream& stream)
        {
            JsonStreamWriter out (stream, "\r\n");
            writeSession (out, data, progress, 0.95f);
            out.flush();
            return out.ok();
        };

        juce::String failure;
        auto why = AtomicFile::Failure::none;
        if (AtomicFile::write (target, writeText, failure, &why))
        {
            report (progress, 1.0f);
            return true;
        }

        error = AtomicFile::explains (why) ? failure : korean (saveFailedText);
        return false;
    }

    bool load (Data& data, const juce::File& source, juce::String& error, std::atomic<float>* progress,
               const std::atomic<bool>* stop)
    {
        report (progress, 0.0f);
        if (! source.existsAsFile())
        {
            error = korean (notFoundText);
            return false;
        }

        if (source.getSize() > maxFileBytes)
        {
            error = tooLargeFileText();
            return false;
        }

        // Refused as a whole when it is not JSON, not an object, nested deeper than a
        // session needs, or holds a number literal that cannot be read, text that is not
        // UTF-8, or more channels or values than a session holds.
        Data loaded;
        int format = 0;
        switch (readSession (source, loaded, format, progress, stop))
        {
            case ReadResult::ok:
                break;
            case ReadResult::stopped:
                error = korean ("불러오기를 멈췄습니다.");
                return false;
            case ReadResult::tooLarge:
                error = tooLargeFileText();
                return false;
            case ReadResult::tooManyChannels:
                error = korean ("측정 채널이 너무 많은 파일입니다 (목록마다 최대 ") + juce::String ((int) maxChannels)
                      + korean ("개). 이 프로그램이 저장한 파일이 아닙니다.");
                return false;
            case ReadResult::listTooLong:
                error = korean ("측정 파일의 목록이 너무 깁니다 (곡선은 최대 ") + juce::String ((juce::int64) maxValues)
                      + korean ("개 값, 그 밖의 목록은 최대 ") + juce::String ((int) maxEntries)
                      + korean ("개 항목). 이 프로그램이 저장한 파일이 아닙니다.");
                return false;
            case ReadResult::notSession:
            default:
                error = korean (notSessionText);
                return false;
        }

        if (format != 1 && format != 2)
        {
            error = korean ("이 버전에서 열 수 없는 측정 파일입니다 (형식 ") + juce::String (format) + ").";
            return false;
        }

        data = std::move (loaded);
        report (progress, 1.0f);
        return true;
    }

    juce::var channelToJson (const ChannelMeasurement& m)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("id", m.id);
        o->setProperty ("name", m.name);
        o->setProperty ("colour", juce::String::toHexString ((juce::int64) m.colour));
        o->setProperty ("sampleRate", m.sampleRate);
        o->setProperty ("delayMs", (double) m.delayMs);
        if (m.peakLagMs != 0.0f)
            o->setProperty ("peakLagMs", (double) m.peakLagMs);
        o->setProperty ("delayKind", juce::String (MeasuredTimes::keyText (m.delayKind)));
        o->setProperty ("snrDb", (double) m.snrDb);
        if (m.arrivalUncertaintyMs > 0.0f)
            o->setProperty ("arrivalUncertaintyMs", (double) m.arrivalUncertaintyMs);
        if (! m.noiseDoubtDb.empty())
            o->setProperty ("noiseDoubtDb", floatsToBase64 (m.noiseDoubtDb));
        if (! m.noiseShare.empty())
            o->setProperty ("noiseShare", floatsToBase64 (m.noiseShare));
        if (m.levelDb != 0.0f)
            o->setProperty ("levelDb", (double) m.levelDb);
        o->setProperty ("polarityPositive", m.polarityPositive);
        o->setProperty ("polarityCertain", m.polarityCertain);
        o->setProperty ("clipped", m.clipped);
        if (m.noSignal || ChannelMeasurement::looksLikeNoSignal (m.snrDb, m.polarityCertain))
            o->setProperty ("noSignal", m.noSignal);
        if (m.noSignal && m.noiseBuried)
            o->setProperty ("noiseBuried", true);
        if (m.noiseDbfs != 0.0f && std::isfinite (m.noiseDbfs))
            o->setProperty ("noiseDbfs", (double) m.noiseDbfs);
        o->setProperty ("ir", floatsToBase64 (m.ir));
        o->setProperty ("magDb", floatsToBase64 (m.magDb));
        o->setProperty ("phaseDeg", floatsToBase64 (m.phaseDeg));
        return juce::var (o);
    }

    ChannelMeasurement channelFromJson (const juce::var& v)
    {
        // Through the file's own reader, so both take the same conversions (doubles
        // written in their shortest exact form).
        const auto text = JsonWriter::toText (v, { false });
        JsonPullReader reader (text.toRawUTF8(), text.toRawUTF8() + text.getNumBytesAsUTF8(), maxNesting);
        return SessionReading::channel (reader);
    }

    juce::var numbersToJson (const std::vector<float>& values)
    {
        juce::Array<juce::var> array;
        array.ensureStorageAllocated ((int) values.size());
        for (float v : values)
            array.add ((double) v);
        return array;
    }

    std::vector<float> numbersFromJson (const juce::var& v)
    {
        const auto text = JsonWriter::toText (v, { false });
        JsonPullReader reader (text.toRawUTF8(), text.toRawUTF8() + text.getNumBytesAsUTF8(), maxNesting);
        return SessionReading::numbers (reader);
    }

    juce::String floatsToBase64 (const std::vector<float>& values)
    {
        std::string text (Base64Floats::encodedSize (values.size()), '\0');
        Base64Floats::encode (values.data(), values.size(), text.data());
        return juce::String::fromUTF8 (text.data(), (int) text.size());
    }

    std::vector<float> floatsFromBase64 (const juce::String& text)
    {
        // Byte-wise: any byte of a non-ASCII character is outside the alphabet.
        return Base64Floats::decode (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    juce::String isoTimestamp (juce::Time time)
    {
        auto text = juce::String (time.getYear()).paddedLeft ('0', 4) + "-" + twoDigits (time.getMonth() + 1)
                  + "-" + twoDigits (time.getDayOfMonth()) + "T" + twoDigits (time.getHours())
                  + ":" + twoDigits (time.getMinutes()) + ":" + twoDigits (time.getSeconds())
                  + "." + juce::String (time.getMilliseconds()).paddedLeft ('0', 3);

        const int offsetMinutes = time.getUTCOffsetSeconds() / 60;
        if (offsetMinutes == 0)
            return text + "Z";

        // The sign belongs to the whole offset, so -00:30 keeps its minus.
        const int magnitude = std::abs (offsetMinutes);
        return text + (offsetMinutes < 0 ? "-" : "+") + twoDigits (magnitude / 60) + ":" + twoDigits (magnitude % 60);
    }
}
