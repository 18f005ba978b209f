#include "model/SessionFile.h"

#include "model/AtomicFile.h"
#include "model/JsonWriter.h"
#include "model/SafeJson.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    const char* const saveFailedText = "파일을 저장할 수 없습니다. 경로와 쓰기 권한을 확인하세요.";
    const char* const notFoundText = "파일을 찾을 수 없습니다.";
    const char* const notSessionText = "측정 파일 형식이 아닙니다.";

    juce::String korean (const char* text)    { return juce::String::fromUTF8 (text); }

    // -- writing ------------------------------------------------------------------------

    juce::var newObject()                      { return juce::var (new juce::DynamicObject()); }

    void set (juce::var& object, const char* key, const juce::var& value)
    {
        object.getDynamicObject()->setProperty (key, value);
    }

    juce::var crossoverToJson (const XoverChannelSettings& x)
    {
        auto o = newObject();
        set (o, "channel", x.channel);
        set (o, "hpfHz", (double) x.hpfHz);
        set (o, "hpfSlope", x.hpfSlope);
        set (o, "hpfType", x.hpfType);
        set (o, "lpfHz", (double) x.lpfHz);
        set (o, "lpfSlope", x.lpfSlope);
        set (o, "lpfType", x.lpfType);

        juce::Array<juce::var> peqs;
        for (const auto& band : x.peqs)
        {
            auto b = newObject();
            set (b, "hz", (double) band.hz);
            set (b, "gainDb", (double) band.gainDb);
            set (b, "q", (double) band.q);
            peqs.add (b);
        }
        set (o, "peqs", peqs);
        return o;
    }

    juce::var channelsToJson (const std::vector<ChannelMeasurement>& list)
    {
        juce::Array<juce::var> array;
        for (const auto& m : list)
            array.add (Session::channelToJson (m));
        return array;
    }

    juce::var toJson (const Session::Data& d)
    {
        auto root = newObject();
        set (root, "format", 2);
        set (root, "app", d.app);
        set (root, "createdAt", Session::isoTimestamp (juce::Time::getCurrentTime()));
        set (root, "title", d.title);
        set (root, "vehicle", d.vehicle);
        set (root, "engineer", d.engineer);
        set (root, "notes", d.notes);

        auto reference = newObject();
        set (reference, "outputRefDBFS", (double) d.outputRefDBFS);
        set (reference, "targetSPL", (double) d.targetSPL);
        set (reference, "inputTargetDBFS", (double) d.inputTargetDBFS);
        set (reference, "micCalOffset", (double) d.micCalOffset);
        set (reference, "micCalibrated", d.micCalibrated);
        set (reference, "micCalFile", d.micCalFile);
        set (root, "reference", reference);

        set (root, "baseline", channelsToJson (d.baseline));

        auto corrections = newObject();
        juce::Array<juce::var> liveEq, recommend, crossover;
        for (const auto& e : d.corrections.liveEq)
        {
            auto o = newObject();
            set (o, "channel", e.channel);
            set (o, "gains", Session::numbersToJson (e.gains));
            liveEq.add (o);
        }
        for (const auto& r : d.corrections.recommend)
        {
            auto o = newObject();
            set (o, "key", r.key);
            set (o, "gains", Session::numbersToJson (r.gains));
            set (o, "round", r.round);
            recommend.add (o);
        }
        for (const auto& x : d.corrections.crossover)
            crossover.add (crossoverToJson (x));
        set (corrections, "liveEq", liveEq);
        set (corrections, "liveEqOn", d.corrections.liveEqOn);
        set (corrections, "recommend", recommend);
        set (corrections, "crossover", crossover);
        set (root, "corrections", corrections);

        if (d.autoState.step >= 0)
        {
            auto autoObject = newObject();
            set (autoObject, "step", d.autoState.step);
            auto states = newObject();
            for (const auto& [id, state] : d.autoState.states)
                if (id.isNotEmpty())   // no step has an empty id, and a JSON key needs one
                    states.getDynamicObject()->setProperty (id, state);
            set (autoObject, "states", states);
            set (root, "auto", autoObject);
        }

        set (root, "channels", channelsToJson (d.channels));

        if (d.distortion.present)
        {
            const auto& s = d.distortion;
            auto o = newObject();
            set (o, "channelName", s.channelName);
            set (o, "freqs", Session::numbersToJson (s.freqs));
            set (o, "thdPct", Session::numbersToJson (s.thdPct));
            set (o, "rubBuzzPct", Session::numbersToJson (s.rubBuzzPct));
            set (o, "worstThdPct", (double) s.worstThdPct);
            set (o, "worstThdHz", (double) s.worstThdHz);
            set (o, "worstRubPct", (double) s.worstRubPct);
            set (o, "worstRubHz", (double) s.worstRubHz);
            set (o, "noiseFloorPct", (double) s.noiseFloorPct);
            set (root, "distortion", o);
        }

        if (d.acoustics.present)
        {
            const auto& a = d.acoustics;
            auto o = newObject();
            set (o, "edtMs", (double) a.edtMs);
            set (o, "t20Ms", (double) a.t20Ms);
            set (o, "t30Ms", (double) a.t30Ms);
            set (o, "c50Db", (double) a.c50Db);
            set (o, "c80Db", (double) a.c80Db);
            set (o, "d50Pct", (double) a.d50Pct);
            set (o, "tsMs", (double) a.tsMs);
            set (o, "sti", (double) a.sti);
            set (o, "bandCentres", Session::numbersToJson (a.bandCentres));
            set (o, "bandT20Ms", Session::numbersToJson (a.bandT20Ms));
            set (root, "acoustics", o);
        }

        return root;
    }

    // -- reading ------------------------------------------------------------------------

    double toDouble (const juce::var& v)
    {
        const double d = (double) v;
        return std::isfinite (d) ? d : 0.0;
    }

    /** A float that is finite after narrowing, else 0. */
    float toFloat (const juce::var& v)
    {
        const double d = toDouble (v);
        return std::abs (d) <= (double) std::numeric_limits<float>::max() ? (float) d : 0.0f;
    }

    /** The integer part, without the undefined conversion of a huge double. */
    int toInt (const juce::var& v)
    {
        const double d = (v.isInt() || v.isInt64()) ? (double) (juce::int64) v : toDouble (v);
        return (int) juce::jlimit ((double) std::numeric_limits<int>::min(),
                                   (double) std::numeric_limits<int>::max(), std::trunc (d));
    }

    /** The members of one JSON object: a missing key keeps the caller's default, a present
        one (null included) goes through the usual conversions. */
    struct Fields
    {
        const juce::var& value;

        bool has (const char* key) const
        {
            const auto* o = value.getDynamicObject();
            return o != nullptr && o->hasProperty (key);
        }

        juce::var get (const char* key) const        { return value.getProperty (key, {}); }

        juce::String text (const char* key, const juce::String& fallback = {}) const
        {
            return has (key) ? get (key).toString() : fallback;
        }

        float real (const char* key, float fallback = 0.0f) const   { return has (key) ? toFloat (get (key)) : fallback; }
        double number (const char* key, double fallback) const      { return has (key) ? toDouble (get (key)) : fallback; }
        int integer (const char* key, int fallback = 0) const       { return has (key) ? toInt (get (key)) : fallback; }
        bool flag (const char* key, bool fallback = false) const    { return has (key) ? (bool) get (key) : fallback; }
    };

    float gainInEditorRange (float dB)        { return juce::jlimit (-12.0f, 12.0f, dB); }

    std::vector<float> gainsFromJson (const juce::var& v)
    {
        auto gains = Session::numbersFromJson (v);
        for (auto& g : gains)
            g = gainInEditorRange (g);
        return gains;
    }

    float cornerHz (float hz)                 { return juce::jlimit (0.0f, 24000.0f, hz); }

    XoverChannelSettings crossoverFromJson (const juce::var& v)
    {
        const Fields f { v };
        XoverChannelSettings x;
        x.channel = f.text ("channel");
        x.hpfHz = cornerHz (f.real ("hpfHz"));
        x.hpfSlope = XoverLimits::slope (f.integer ("hpfSlope", 24));
        x.hpfType = XoverLimits::type (f.integer ("hpfType"));
        x.lpfHz = cornerHz (f.real ("lpfHz"));
        x.lpfSlope = XoverLimits::slope (f.integer ("lpfSlope", 24));
        x.lpfType = XoverLimits::type (f.integer ("lpfType"));

        if (const auto* peqs = f.get ("peqs").getArray())
        {
            for (const auto& p : *peqs)
            {
                const Fields b { p };
                PeqBand band;
                band.hz = cornerHz (b.real ("hz", 1000.0f));
                band.gainDb = gainInEditorRange (b.real ("gainDb"));
                band.q = b.real ("q", 1.0f);
                if (! (band.q > 0.0f))
                    band.q = 1.0f;
                x.peqs.push_back (band);
            }
        }
        return x;
    }

    std::vector<ChannelMeasurement> channelsFromJson (const juce::var& v)
    {
        std::vector<ChannelMeasurement> list;
        if (const auto* array = v.getArray())
            for (const auto& element : *array)
                list.push_back (Session::channelFromJson (element));
        return list;
    }

    void readInto (Session::Data& d, const juce::var& root, int format)
    {
        const Fields f { root };
        d.app = f.text ("app");
        d.createdAt = f.text ("createdAt");
        d.title = f.text ("title");
        d.vehicle = f.text ("vehicle");
        d.engineer = f.text ("engineer");
        d.notes = f.text ("notes");

        if (const auto reference = f.get ("reference"); reference.getDynamicObject() != nullptr)
        {
            const Fields r { reference };
            d.outputRefDBFS = r.real ("outputRefDBFS");
            d.targetSPL = r.real ("targetSPL");
            d.inputTargetDBFS = r.real ("inputTargetDBFS");
            d.micCalOffset = r.real ("micCalOffset");
            d.micCalibrated = r.flag ("micCalibrated");
            d.micCalFile = r.text ("micCalFile");
        }

        d.format = format;
        d.channels = channelsFromJson (f.get ("channels"));
        d.baseline = channelsFromJson (f.get ("baseline"));

        if (const auto autoObject = f.get ("auto"); autoObject.getDynamicObject() != nullptr)
        {
            const Fields a { autoObject };
            d.autoState.step = a.integer ("step", -1);
            if (auto* states = a.get ("states").getDynamicObject())
            {
                const auto& properties = states->getProperties();
                for (int i = 0; i < properties.size(); ++i)
                    d.autoState.states.emplace_back (properties.getName (i).toString(), toInt (properties.getValueAt (i)));
            }
        }

        if (const auto corrections = f.get ("corrections"); corrections.getDynamicObject() != nullptr)
        {
            const Fields c { corrections };
            auto& out = d.corrections;
            out.liveEqOn = c.flag ("liveEqOn");

            if (const auto* liveEq = c.get ("liveEq").getArray())
                for (const auto& e : *liveEq)
                    out.liveEq.push_back ({ e.getProperty ("channel", {}).toString(), gainsFromJson (e.getProperty ("gains", {})) });

            if (const auto* recommend = c.get ("recommend").getArray())
            {
                for (const auto& e : *recommend)
                {
                    const Fields r { e };
                    out.recommend.push_back ({ r.text ("key"), gainsFromJson (r.get ("gains")), r.integer ("round") });
                }
            }

            if (const auto* crossover = c.get ("crossover").getArray())
            {
                for (const auto& e : *crossover)
                {
                    auto x = crossoverFromJson (e);
                    if (x.channel.isNotEmpty())
                        out.crossover.push_back (std::move (x));
                }
            }
        }

        if (const auto distortion = f.get ("distortion"); distortion.getDynamicObject() != nullptr)
        {
            const Fields s { distortion };
            auto& out = d.distortion;
            out.present = true;
            out.channelName = s.text ("channelName");
            out.freqs = Session::numbersFromJson (s.get ("freqs"));
            out.thdPct = Session::numbersFromJson (s.get ("thdPct"));
            out.rubBuzzPct = Session::numbersFromJson (s.get ("rubBuzzPct"));
            out.worstThdPct = s.real ("worstThdPct");
            out.worstThdHz = s.real ("worstThdHz");
            out.worstRubPct = s.real ("worstRubPct");
            out.worstRubHz = s.real ("worstRubHz");
            out.noiseFloorPct = s.real ("noiseFloorPct");
        }

        if (const auto acoustics = f.get ("acoustics"); acoustics.getDynamicObject() != nullptr)
        {
            const Fields a { acoustics };
            auto& out = d.acoustics;
            out.present = true;
            out.edtMs = a.real ("edtMs");
            out.t20Ms = a.real ("t20Ms");
            out.t30Ms = a.real ("t30Ms");
            out.c50Db = a.real ("c50Db");
            out.c80Db = a.real ("c80Db");
            out.d50Pct = a.real ("d50Pct");
            out.tsMs = a.real ("tsMs");
            out.sti = a.real ("sti");
            out.bandCentres = Session::numbersFromJson (a.get ("bandCentres"));
            out.bandT20Ms = Session::numbersFromJson (a.get ("bandT20Ms"));
        }
    }

    int base64Value (char c)
    {
        if (c >= 'A' && c <= 'Z') return (int) (c - 'A');
        if (c >= 'a' && c <= 'z') return (int) (c - 'a') + 26;
        if (c >= '0' && c <= '9') return (int) (c - '0') + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    }

    juce::String twoDigits (int n)             { return juce::String (n).paddedLeft ('0', 2); }
}

namespace Session
{
    bool save (const Data& data, const juce::File& target, juce::String& error)
    {
        JsonWriter::Options layout;
        layout.newLine = "\r\n";
        layout.fifteenDecimals = true;

        juce::String failure;
        if (AtomicFile::writeText (target, JsonWriter::toText (toJson (data), layout), false, failure))
            return true;

        error = korean (saveFailedText);
        return false;
    }

    bool load (Data& data, const juce::File& source, juce::String& error)
    {
        if (! source.existsAsFile())
        {
            error = korean (notFoundText);
            return false;
        }

        if (source.getSize() > maxFileBytes)
        {
            error = korean (notSessionText);
            return false;
        }

        // Refused unparsed when nested deeper than a session needs or holding a number
        // literal that would overflow JUCE's parser.
        juce::var root;
        juce::String refusal;
        if (! SafeJson::parse (source.loadFileAsString(), root, refusal, maxFileBytes, maxNesting)
            || root.getDynamicObject() == nullptr)
        {
            error = korean (notSessionText);
            return false;
        }

        const int format = Fields { root }.integer ("format");
        if (format != 1 && format != 2)
        {
            error = korean ("이 버전에서 열 수 없는 측정 파일입니다 (형식 ") + juce::String (format) + ").";
            return false;
        }

        Data loaded;
        readInto (loaded, root, format);
        data = std::move (loaded);
        return true;
    }

    juce::var channelToJson (const ChannelMeasurement& m)
    {
        auto o = newObject();
        set (o, "id", m.id);
        set (o, "name", m.name);
        set (o, "colour", juce::String::toHexString ((juce::int64) m.colour));
        set (o, "sampleRate", m.sampleRate);
        set (o, "delayMs", (double) m.delayMs);
        set (o, "snrDb", (double) m.snrDb);
        // Written only when known, so a record without it keeps its old layout.
        if (m.levelDb != 0.0f)
            set (o, "levelDb", (double) m.levelDb);
        set (o, "polarityPositive", m.polarityPositive);
        set (o, "polarityCertain", m.polarityCertain);
        set (o, "clipped", m.clipped);
        // Written when set, and when a record without it would be read as noise (older files
        // kept channels measured from noise without the mark).
        if (m.noSignal || ChannelMeasurement::looksLikeNoSignal (m.snrDb, m.polarityCertain))
            set (o, "noSignal", m.noSignal);
        set (o, "ir", floatsToBase64 (m.ir));
        set (o, "magDb", floatsToBase64 (m.magDb));
        set (o, "phaseDeg", floatsToBase64 (m.phaseDeg));
        return o;
    }

    ChannelMeasurement channelFromJson (const juce::var& v)
    {
        const Fields f { v };
        ChannelMeasurement m;
        m.id = f.text ("id");
        m.name = f.text ("name");

        if (f.has ("colour"))
        {
            juce::uint32 colour = 0;
            for (auto p = f.get ("colour").toString().getCharPointer(); ! p.isEmpty();)
            {
                const auto c = p.getAndAdvance();
                const int digit = juce::CharacterFunctions::getHexDigitValue (c);
                if (digit >= 0)
                    colour = (colour << 4) | (juce::uint32) digit;   // only the last eight digits stay
            }
            m.colour = colour;
        }

        // A rate outside what any device runs at would reach bin-frequency divisions.
        const double rate = f.number ("sampleRate", 48000.0);
        m.sampleRate = rate >= 8000.0 && rate <= 384000.0 ? rate : 48000.0;
        m.delayMs = f.real ("delayMs");
        m.snrDb = f.real ("snrDb");
        // Levels are compared across channels: one far beyond what a recording gives (a
        // converter spans some 150 dB) reads as unknown, not as a channel that drowns the rest.
        const float level = f.real ("levelDb");
        m.levelDb = std::abs (level) <= 300.0f ? level : 0.0f;
        m.polarityPositive = f.flag ("polarityPositive", true);
        m.polarityCertain = f.flag ("polarityCertain", true);
        m.clipped = f.flag ("clipped", false);
        m.noSignal = f.has ("noSignal") ? f.flag ("noSignal", false)
                                        : ChannelMeasurement::looksLikeNoSignal (m.snrDb, m.polarityCertain);
        m.ir = floatsFromBase64 (f.text ("ir"));
        m.magDb = floatsFromBase64 (f.text ("magDb"));
        m.phaseDeg = floatsFromBase64 (f.text ("phaseDeg"));
        return m;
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
        std::vector<float> values;
        if (const auto* array = v.getArray())
        {
            values.reserve ((size_t) array->size());
            for (const auto& element : *array)
                values.push_back (toFloat (element));
        }
        return values;
    }

    juce::String floatsToBase64 (const std::vector<float>& values)
    {
        if (values.empty())
            return {};

        juce::MemoryBlock bytes (values.size() * 4);
        auto* out = static_cast<char*> (bytes.getData());
        for (size_t i = 0; i < values.size(); ++i)
        {
            juce::uint32 bits;
            std::memcpy (&bits, &values[i], 4);
            bits = juce::ByteOrder::swapIfBigEndian (bits);
            std::memcpy (out + 4 * i, &bits, 4);
        }
        return juce::Base64::toBase64 (bytes.getData(), bytes.getSize());
    }

    std::vector<float> floatsFromBase64 (const juce::String& text)
    {
        // Byte-wise: any byte of a non-ASCII character is outside the alphabet.
        const auto* p = text.toRawUTF8();
        const size_t size = text.getNumBytesAsUTF8();
        if (size % 4 != 0)
            return {};   // the text ends inside a group

        std::vector<juce::uint8> bytes (size / 4 * 3);
        size_t count = 0;

        for (size_t g = 0; g < size; g += 4)
        {
            int c[4];
            bool padded[4] = {};
            for (int k = 0; k < 4; ++k)
            {
                const char ch = p[g + (size_t) k];
                padded[k] = ch == '=' && k >= 2;
                c[k] = padded[k] ? 0 : base64Value (ch);
                if (c[k] < 0)
                    return {};
            }

            bytes[count++] = (juce::uint8) (c[0] * 4 + c[1] / 16);
            if (! padded[2])
                bytes[count++] = (juce::uint8) ((c[1] * 16 + c[2] / 4) % 256);
            if (! padded[3])
                bytes[count++] = (juce::uint8) ((c[2] * 64 + c[3]) % 256);
        }

        std::vector<float> values (count / 4);
        for (size_t i = 0; i < values.size(); ++i)
        {
            juce::uint32 bits;
            std::memcpy (&bits, bytes.data() + 4 * i, 4);
            bits = juce::ByteOrder::swapIfBigEndian (bits);
            std::memcpy (&values[i], &bits, 4);
        }
        return values;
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
