#include "model/SessionFileReading.h"

#include "model/Base64Floats.h"
#include "model/SafeNumbers.h"
#include "model/SessionFile.h"
#include "model/StrictUtf8.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>

namespace
{
    using Kind = JsonPullReader::Kind;

    /** Reads values with the conversions JUCE's var makes, without making one for numbers
        and strings. */
    struct Reader
    {
        JsonPullReader& in;
        std::atomic<float>* progress = nullptr;
        float progressFrom = 0.0f;
        size_t textSize = 0;
        SessionReading::Excess excess = SessionReading::Excess::none;
        juce::StringArray damaged;   // what was left out, for the load's message
        int damagedShares = 0;       // noise shares that could not be read

        /** Refuses the text as holding more than a session can: a list past its bound. */
        bool exceeds (size_t count, size_t limit, SessionReading::Excess kind)
        {
            if (count <= limit)
                return false;
            excess = kind;
            in.fail();
            return true;
        }

        /** The value as the var JUCE's parser would have made (arrays and objects empty). */
        juce::var asVar (const JsonPullReader::Scalar& s)
        {
            switch (s.kind)
            {
                case Kind::boolean:  return s.boolean;
                case Kind::integer:  return s.integer == (int) s.integer ? juce::var ((int) s.integer) : juce::var (s.integer);
                case Kind::real:     return s.real;
                case Kind::string:   return textOf (s.text);
                case Kind::array:    return juce::Array<juce::var>();
                case Kind::object:   return new juce::DynamicObject();
                case Kind::null:
                case Kind::none:
                default:             return {};
            }
        }

        juce::String textOf (std::string_view utf8)
        {
            if (! isStrictUtf8 (utf8.data(), utf8.size()))
            {
                in.fail();
                return {};
            }
            return juce::String::fromUTF8 (utf8.data(), (int) utf8.size());
        }

        /** A finite double, else 0. */
        double numberOf (const JsonPullReader::Scalar& s)
        {
            double d;
            switch (s.kind)
            {
                case Kind::integer:  d = (double) s.integer; break;
                case Kind::real:     d = s.real; break;
                // JUCE's own string reader overflows on a long exponent: read it safely.
                case Kind::string:   d = SafeNumbers::leadingOr (textOf (s.text), 0.0); break;
                default:             d = (double) asVar (s); break;
            }
            return std::isfinite (d) ? d : 0.0;
        }

        double number()                 { return numberOf (in.read()); }

        /** A float that is finite after narrowing, else 0. */
        float real()
        {
            const double d = number();
            return std::abs (d) <= (double) std::numeric_limits<float>::max() ? (float) d : 0.0f;
        }

        /** The integer part, without the undefined conversion of a huge double. */
        int integer()
        {
            const auto s = in.read();
            const double d = s.kind == Kind::integer ? (double) s.integer : numberOf (s);
            return (int) juce::jlimit ((double) std::numeric_limits<int>::min(),
                                       (double) std::numeric_limits<int>::max(), std::trunc (d));
        }

        bool flag()                     { return (bool) asVar (in.read()); }

        juce::String text()
        {
            const auto s = in.read();
            // JUCE's text of an object is its address in memory: no text of the file's.
            if (s.kind == Kind::object)
                return {};
            return s.kind == Kind::string ? textOf (s.text) : asVar (s).toString();
        }

        /** A channel id: text without control characters; empty for anything else (a
            number, a list, a NUL), which the caller counts as damaged. */
        juce::String channelId()
        {
            const auto s = in.readKeepingNul();
            if (s.kind != Kind::string || s.text.empty() || ! isStrictUtf8 (s.text.data(), s.text.size())
                || std::any_of (s.text.begin(), s.text.end(), [] (char c) { return (unsigned char) c < 0x20; }))
                return {};
            return juce::String::fromUTF8 (s.text.data(), (int) s.text.size());
        }

        /** A base64 float list, decoded straight from the file's bytes. */
        std::vector<float> curve()
        {
            const auto s = in.read();
            if (s.kind == Kind::string)
            {
                if (exceeds (s.text.size(), Base64Floats::encodedSize (Session::maxValues), SessionReading::Excess::values))
                    return {};
                return Base64Floats::decode (s.text.data(), s.text.size());
            }
            return Session::floatsFromBase64 (asVar (s).toString());
        }

        std::vector<float> numbers()
        {
            std::vector<float> values;
            elements ([&] { values.push_back (real()); }, Session::maxValues, SessionReading::Excess::values);
            return values;
        }

        /** Calls @p member with each key of the object that comes next; a member returns
            false for a key it does not read, whose value is then skipped. False, the value
            skipped, when no object comes next. */
        template <typename Member>
        bool members (Member&& member)
        {
            if (in.peek() != Kind::object)
            {
                in.skip();
                return false;
            }
            in.beginObject();
            std::string_view key;
            while (in.nextMember (key))
                if (! member (key))
                    in.skip();
            return true;
        }

        /** Calls @p element for each element of the array that comes next, refusing the
            text at the element past @p limit. */
        template <typename Element>
        bool elements (Element&& element, size_t limit = Session::maxEntries,
                       SessionReading::Excess kind = SessionReading::Excess::entries)
        {
            if (in.peek() != Kind::array)
            {
                in.skip();
                return false;
            }
            in.beginArray();
            for (size_t count = 1; in.nextElement(); ++count)
            {
                if (exceeds (count, limit, kind))
                    return false;
                element();
            }
            return true;
        }

        void reportProgress()
        {
            if (progress != nullptr && textSize > 0)
                progress->store (progressFrom + (1.0f - progressFrom) * (float) in.position() / (float) textSize);
        }

        //==============================================================================
        static float gainInEditorRange (float dB)   { return juce::jlimit (-12.0f, 12.0f, dB); }
        static float cornerHz (float hz)            { return juce::jlimit (0.0f, 24000.0f, hz); }

        std::vector<float> gains()
        {
            auto values = numbers();
            for (auto& g : values)
                g = gainInEditorRange (g);
            return values;
        }

        static juce::uint32 colourFrom (const juce::String& text)
        {
            juce::uint32 colour = 0;
            for (auto p = text.getCharPointer(); ! p.isEmpty();)
            {
                const int digit = juce::CharacterFunctions::getHexDigitValue (p.getAndAdvance());
                if (digit >= 0)
                    colour = (colour << 4) | (juce::uint32) digit;   // only the last eight digits stay
            }
            return colour;
        }

        /** @p kindUnsaid: set when the channel does not say which delay it holds;
            @p lagKept: set when it kept the filters' hold beside its delay. */
        ChannelMeasurement channel (bool* kindUnsaid = nullptr, bool* lagKept = nullptr)
        {
            ChannelMeasurement m;
            bool markSeen = false, lagSeen = false;
            std::optional<DelayKind> kind;
            members ([&] (std::string_view key)
            {
                if (key == "id")                    m.id = text();
                else if (key == "name")             m.name = text();
                else if (key == "colour")           m.colour = colourFrom (text());
                else if (key == "sampleRate")
                {
                    // A rate outside what any device runs at would reach bin-frequency divisions.
                    const double rate = number();
                    m.sampleRate = rate >= 8000.0 && rate <= 384000.0 ? rate : 48000.0;
                }
                else if (key == "delayMs")          m.delayMs = real();
                else if (key == "delayKind")        kind = MeasuredTimes::fromKeyText (text());
                else if (key == "peakLagMs")
                {
                    lagSeen = true;
                    // What a crossover holds a peak back is milliseconds; beyond a second it is damage.
                    const float lag = real();
                    m.peakLagMs = std::abs (lag) <= 1000.0f ? lag : 0.0f;
                }
                else if (key == "snrDb")            m.snrDb = real();
                else if (key == "arrivalUncertaintyMs")
                {
                    // Milliseconds of doubt on an arrival; a damaged value reads as not known.
                    const float u = real();
                    m.arrivalUncertaintyMs = u > 0.0f && u <= 1000.0f ? u : 0.0f;
                }
                else if (key == "noiseDoubtDb")
                {
                    // One finite allowance per third-octave band. Anything else is a damaged
                    // file, not a noisy sweep: marked as such, so no band is held for noise.
                    const bool absent = in.peek() == Kind::null;   // null reads as no value, as elsewhere
                    auto doubt = curve();
                    const bool readable = doubt.size() == ChannelMeasurement::noiseBands
                                       && std::all_of (doubt.begin(), doubt.end(), [] (float d) { return std::isfinite (d); });
                    m.noiseDoubtDb.clear();
                    m.noiseDoubtDamaged = ! readable && ! absent;
                    if (readable)
                    {
                        for (auto& d : doubt)
                            d = juce::jlimit (0.0f, 60.0f, d);
                        m.noiseDoubtDb = std::move (doubt);
                    }
                }
                else if (key == "noiseShare")
                {
                    // The noise's share of each third-octave band, 0 ... 1. A damaged list reads
                    // as not known (levels then read with the noise in, as in older sessions).
                    const bool absent = in.peek() == Kind::null;
                    auto share = curve();
                    const bool readable = share.size() == ChannelMeasurement::noiseBands
                                       && std::all_of (share.begin(), share.end(), [] (float v) { return std::isfinite (v); });
                    m.noiseShare.clear();
                    if (readable)
                    {
                        for (auto& v : share)
                            v = juce::jlimit (0.0f, 1.0f, v);
                        m.noiseShare = std::move (share);
                    }
                    else if (! absent)
                        ++damagedShares;
                }
                else if (key == "levelDb")
                {
                    // Levels are compared across channels: one far beyond what a recording gives
                    // (a converter spans some 150 dB) reads as unknown, not as a channel that
                    // drowns the rest.
                    const float level = real();
                    m.levelDb = std::abs (level) <= 300.0f ? level : 0.0f;
                }
                else if (key == "polarityPositive") m.polarityPositive = flag();
                else if (key == "polarityCertain")  m.polarityCertain = flag();
                else if (key == "clipped")          m.clipped = flag();
                else if (key == "noSignal")         { m.noSignal = flag(); markSeen = true; }
                else if (key == "noiseBuried")      m.noiseBuried = flag();
                else if (key == "noiseDbfs")
                {
                    // A background beyond what a converter spans reads as unknown.
                    const float level = real();
                    m.noiseDbfs = level >= -200.0f && level <= 20.0f ? level : 0.0f;
                }
                else if (key == "ir")               m.ir = curve();
                else if (key == "magDb")            m.magDb = curve();
                else if (key == "phaseDeg")         m.phaseDeg = curve();
                else                                return false;
                return true;
            });
            // Older files kept channels measured from noise without the mark.
            if (! markSeen)
                m.noSignal = ChannelMeasurement::looksLikeNoSignal (m.snrDb, m.polarityCertain);
            m.noiseBuried = m.noiseBuried && m.noSignal;
            // A file that does not say which delay it holds was written before the arrival
            // was read apart from the peak: its delay is where the impulse peaked, unless it
            // kept the filters' hold beside it, which only a writer that took the hold out did.
            m.delayKind = kind ? *kind : lagSeen ? DelayKind::pathArrival : DelayKind::impulsePeak;
            if (kindUnsaid != nullptr)
                *kindUnsaid = ! kind.has_value();
            if (lagKept != nullptr)
                *lagKept = lagSeen;
            return m;
        }

        std::vector<ChannelMeasurement> channels()
        {
            std::vector<ChannelMeasurement> list;
            std::vector<bool> unsaid;
            bool anyLag = false;
            elements ([&]
            {
                bool kindUnsaid = false, lagKept = false;
                list.push_back (channel (&kindUnsaid, &lagKept));
                unsaid.push_back (kindUnsaid);
                anyLag = anyLag || (kindUnsaid && lagKept);
                reportProgress();
            }, Session::maxChannels, SessionReading::Excess::channels);
            // That writer wrote the hold only where it was not 0: a channel beside one that kept
            // it holds an arrival too (read as a peak, it turned the whole plan to peaks and a
            // subwoofer's arrival some 20 ms late).
            if (anyLag)
                for (size_t i = 0; i < list.size(); ++i)
                    if (unsaid[i])
                        list[i].delayKind = DelayKind::pathArrival;
            return list;
        }

        XoverChannelSettings crossover()
        {
            XoverChannelSettings x;
            int hpfSlope = 24, hpfType = 0, lpfSlope = 24, lpfType = 0;
            members ([&] (std::string_view key)
            {
                if (key == "channel")           x.channel = text();
                else if (key == "hpfHz")        x.hpfHz = cornerHz (real());
                else if (key == "hpfSlope")     hpfSlope = integer();
                else if (key == "hpfType")      hpfType = integer();
                else if (key == "lpfHz")        x.lpfHz = cornerHz (real());
                else if (key == "lpfSlope")     lpfSlope = integer();
                else if (key == "lpfType")      lpfType = integer();
                else if (key == "peqs")
                {
                    x.peqs.clear();
                    elements ([&]
                    {
                        PeqBand band;
                        float hz = 1000.0f, gainDb = 0.0f, q = 1.0f;
                        members ([&] (std::string_view k)
                        {
                            if (k == "hz")              hz = real();
                            else if (k == "gainDb")     gainDb = real();
                            else if (k == "q")          q = real();
                            else                        return false;
                            return true;
                        });
                        band.hz = cornerHz (hz);
                        band.gainDb = gainInEditorRange (gainDb);
                        band.q = q > 0.0f ? q : 1.0f;
                        x.peqs.push_back (band);
                    });
                }
                else                            return false;
                return true;
            });
            x.hpfSlope = XoverLimits::slope (hpfSlope);
            x.hpfType = XoverLimits::type (hpfType);
            x.lpfSlope = XoverLimits::slope (lpfSlope);
            x.lpfType = XoverLimits::type (lpfType);
            return x;
        }

        Session::Corrections corrections()
        {
            Session::Corrections c;
            members ([&] (std::string_view key)
            {
                if (key == "liveEqOn")
                {
                    c.liveEqOn = flag();
                }
                else if (key == "liveEq")
                {
                    c.liveEq.clear();
                    elements ([&]
                    {
                        LiveEqEntry e;
                        members ([&] (std::string_view k)
                        {
                            if (k == "channel")         e.channel = text();
                            else if (k == "gains")      e.gains = gains();
                            else                        return false;
                            return true;
                        });
                        c.liveEq.push_back (std::move (e));
                    });
                }
                else if (key == "recommend")
                {
                    c.recommend.clear();
                    elements ([&]
                    {
                        Session::Recommendation r;
                        members ([&] (std::string_view k)
                        {
                            if (k == "key")             r.key = text();
                            else if (k == "gains")      r.gains = gains();
                            else if (k == "round")      r.round = integer();
                            else                        return false;
                            return true;
                        });
                        c.recommend.push_back (std::move (r));
                    });
                }
                else if (key == "crossover")
                {
                    c.crossover.clear();
                    elements ([&]
                    {
                        auto x = crossover();
                        if (x.channel.isNotEmpty())
                            c.crossover.push_back (std::move (x));
                    });
                }
                else
                {
                    return false;
                }
                return true;
            });
            return c;
        }

        Session::AutoState autoState()
        {
            Session::AutoState a;
            members ([&] (std::string_view key)
            {
                if (key == "step")
                {
                    a.step = integer();
                }
                else if (key == "states")
                {
                    // A repeated step id keeps its first place and takes the later state.
                    a.states.clear();
                    std::unordered_map<std::string, size_t> places;
                    members ([&] (std::string_view id)
                    {
                        if (exceeds (a.states.size() + 1, Session::maxEntries, SessionReading::Excess::entries))
                            return true;
                        const std::string name (id);
                        const auto idText = textOf (id);
                        const int state = integer();
                        if (const auto place = places.find (name); place != places.end())
                        {
                            a.states[place->second].second = state;
                        }
                        else
                        {
                            places.emplace (name, a.states.size());
                            a.states.emplace_back (idText, state);
                        }
                        return true;
                    });
                }
                else
                {
                    return false;
                }
                return true;
            });
            return a;
        }

        Session::Distortion distortion()
        {
            Session::Distortion s;
            s.present = members ([&] (std::string_view key)
            {
                if (key == "channelName")           s.channelName = text();
                else if (key == "channels")
                {
                    // One damaged id costs that id, not the session; the load names it.
                    int unreadable = 0;
                    elements ([&]
                    {
                        if (const auto id = channelId(); id.isNotEmpty())
                            s.channels.add (id);
                        else
                            ++unreadable;
                    });
                    if (unreadable > 0)
                        damaged.add (juce::String::fromUTF8 ("왜곡 측정의 채널 id ") + juce::String (unreadable)
                                     + juce::String::fromUTF8 ("개를 읽을 수 없어 뺐습니다"));
                }
                else if (key == "levelDbfs")
                {
                    // A level no output can play is no level: the report leaves it blank.
                    const float level = real();
                    if (std::isfinite (level) && level >= -120.0f && level <= 0.0f)
                        s.levelDbfs = level;
                }
                else if (key == "freqs")            s.freqs = numbers();
                else if (key == "thdPct")           s.thdPct = numbers();
                else if (key == "rubBuzzPct")       s.rubBuzzPct = numbers();
                else if (key == "worstThdPct")      s.worstThdPct = real();
                else if (key == "worstThdHz")       s.worstThdHz = real();
                else if (key == "worstRubPct")      s.worstRubPct = real();
                else if (key == "worstRubHz")       s.worstRubHz = real();
                else if (key == "noiseFloorPct")    s.noiseFloorPct = real();
                else if (key == "sweepOverNoiseDb")
                {
                    // Out of what a recording can hold: not known, as in files from before it.
                    const float over = real();
                    if (std::isfinite (over) && over >= -200.0f && over <= 400.0f)
                        s.sweepOverNoiseDb = over;
                }
                else                                return false;
                return true;
            });
            return s;
        }

        Session::Acoustics acoustics()
        {
            Session::Acoustics a;
            a.present = members ([&] (std::string_view key)
            {
                if (key == "edtMs")                 a.edtMs = real();
                else if (key == "t20Ms")            a.t20Ms = real();
                else if (key == "t30Ms")            a.t30Ms = real();
                else if (key == "c50Db")            a.c50Db = real();
                else if (key == "c80Db")            a.c80Db = real();
                else if (key == "d50Pct")           a.d50Pct = real();
                else if (key == "tsMs")             a.tsMs = real();
                else if (key == "sti")              a.sti = real();
                else if (key == "bandCentres")      a.bandCentres = numbers();
                else if (key == "bandT20Ms")        a.bandT20Ms = numbers();
                else                                return false;
                return true;
            });
            return a;
        }

        void reference (Session::Data& d)
        {
            d.outputRefDBFS = d.targetSPL = d.inputTargetDBFS = d.micCalOffset = 0.0f;
            d.micCalibrated = false;
            d.micCalFile.clear();
            members ([&] (std::string_view key)
            {
                if (key == "outputRefDBFS")         d.outputRefDBFS = real();
                else if (key == "targetSPL")        d.targetSPL = real();
                else if (key == "inputTargetDBFS")  d.inputTargetDBFS = real();
                else if (key == "micCalOffset")     d.micCalOffset = real();
                else if (key == "micCalibrated")    d.micCalibrated = flag();
                else if (key == "micCalFile")       d.micCalFile = text();
                else                                return false;
                return true;
            });
        }

        bool root (Session::Data& d, int& format)
        {
            format = 0;
            if (in.peek() != Kind::object)
                return false;

            members ([&] (std::string_view key)
            {
                if (key == "format")                format = integer();
                else if (key == "app")              d.app = text();
                else if (key == "createdAt")        d.createdAt = text();
                else if (key == "title")            d.title = text();
                else if (key == "vehicle")          d.vehicle = text();
                else if (key == "engineer")         d.engineer = text();
                else if (key == "notes")            d.notes = text();
                else if (key == "reference")        reference (d);
                else if (key == "channels")         d.channels = channels();
                else if (key == "baseline")         d.baseline = channels();
                else if (key == "auto")             d.autoState = autoState();
                else if (key == "corrections")      d.corrections = corrections();
                else if (key == "distortion")       d.distortion = distortion();
                else if (key == "acoustics")        d.acoustics = acoustics();
                else                                return false;
                return true;
            });
            d.format = format;

            int allowances = damagedShares;
            for (const auto* list : { &d.channels, &d.baseline })
                for (const auto& m : *list)
                    allowances += m.noiseDoubtDamaged ? 1 : 0;
            if (allowances > 0)
                damaged.add (juce::String::fromUTF8 ("소음 허용치를 읽을 수 없는 측정 ") + juce::String (allowances)
                             + juce::String::fromUTF8 ("개 (다시 측정하세요)"));
            d.damaged = damaged;
            return ! in.failed();
        }
    };
}

namespace SessionReading
{
    bool root (JsonPullReader& in, Session::Data& data, int& format, std::atomic<float>* progress,
               float progressFrom, size_t textSize, Excess* excess)
    {
        Reader reader { in, progress, progressFrom, textSize };
        const bool ok = reader.root (data, format);
        if (excess != nullptr)
            *excess = reader.excess;
        return ok;
    }

    ChannelMeasurement channel (JsonPullReader& in)
    {
        Reader reader { in };
        return reader.channel();
    }

    std::vector<float> numbers (JsonPullReader& in)
    {
        Reader reader { in };
        return reader.numbers();
    }
}
