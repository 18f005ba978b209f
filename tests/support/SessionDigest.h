/*
 * Flattens a session record into one string through a set of add overloads, picked by the type of
 * the value, that append to the same buffer. The top function visits the fields in a fixed order
 * with hardly any labels, so a digest is for comparing with another digest, not for parsing. Order
 * within lists counts. The string can hold zero bytes, so compare it as a std::string, not as a C
 * string.
 */
#pragma once

#include "model/SessionData.h"

#include <cstring>
#include <string>

/** Every field of a session record as text, floats by their bits (NaN and -0 included), so
    two records compare equal exactly when a reader gave back the same values. */
namespace SessionDigest
{
    /* The closing separator keeps neighbouring texts apart: "ab" then "c" differs from "a" then
       "bc". */
    inline void add (std::string& out, const juce::String& text)   { out += text.toStdString(); out += '\x1f'; }
    inline void add (std::string& out, double value)
    {
        juce::uint64 bits;
        std::memcpy (&bits, &value, sizeof (bits));
        out += std::to_string (bits) + ',';
    }
    /* Bits tell apart values that == treats as equal, and let a NaN match itself: 0.0f gives "0,"
       and -0.0f gives "2147483648,". Using memcpy reads them without breaking the aliasing rules. */
    inline void add (std::string& out, float value)
    {
        juce::uint32 bits;
        std::memcpy (&bits, &value, sizeof (bits));
        out += std::to_string (bits) + ',';
    }
    inline void add (std::string& out, int value)                  { out += std::to_string (value) + ','; }
    /* Without this overload a bool would promote to int and look the same as 0 or 1. */
    inline void add (std::string& out, bool value)                 { out += value ? "T," : "F,"; }
    /* The count comes first because the raw bytes may themselves contain a bracket or a comma. An
       empty list still leaves "[0:]". */
    inline void add (std::string& out, const std::vector<float>& values)
    {
        out += '[' + std::to_string (values.size()) + ':';
        out.append (reinterpret_cast<const char*> (values.data()), values.size() * sizeof (float));
        out += ']';
    }

    inline void add (std::string& out, const std::vector<ChannelMeasurement>& list)
    {
        out += "channels " + std::to_string (list.size()) + '\n';
        for (const auto& m : list)
        {
            /* The cast selects the int overload, since an unsigned argument would fit several
               overloads equally well. Distinct colours stay distinct: 0xff1592c8 becomes
               -15363384. */
            add (out, m.id); add (out, m.name); add (out, (int) m.colour);
            add (out, m.ir); add (out, m.magDb); add (out, m.phaseDeg);
            add (out, m.levelDb); add (out, m.sampleRate); add (out, m.delayMs); add (out, m.snrDb);
            add (out, m.polarityPositive); add (out, m.polarityCertain); add (out, m.clipped); add (out, m.noSignal);
            add (out, m.peakLagMs); add (out, m.arrivalUncertaintyMs); add (out, m.noiseDoubtDb); add (out, m.noiseDoubtDamaged);
            out += '\n';
        }
    }

    inline std::string of (const Session::Data& d)
    {
        std::string out;
        add (out, d.title); add (out, d.vehicle); add (out, d.engineer); add (out, d.notes); add (out, d.createdAt);
        add (out, d.outputRefDBFS); add (out, d.targetSPL); add (out, d.inputTargetDBFS); add (out, d.micCalOffset);
        add (out, d.micCalibrated); add (out, d.micCalFile);
        add (out, d.channels);
        add (out, d.baseline);

        const auto& c = d.corrections;
        for (const auto& e : c.liveEq)
        {
            add (out, e.channel); add (out, e.gains);
        }
        add (out, c.liveEqOn);
        for (const auto& r : c.recommend)
        {
            add (out, r.key); add (out, r.gains); add (out, r.round);
        }
        for (const auto& x : c.crossover)
        {
            add (out, x.channel); add (out, x.hpfHz); add (out, x.hpfSlope); add (out, x.hpfType);
            add (out, x.lpfHz); add (out, x.lpfSlope); add (out, x.lpfType);
            for (const auto& b : x.peqs)
            {
                add (out, b.hz); add (out, b.gainDb); add (out, b.q);
            }
            /* Ends the variable run of PEQ bands, whose numbers cannot contain a semicolon. */
            out += ';';
        }
        add (out, d.autoState.step);
        for (const auto& [id, state] : d.autoState.states)
        {
            add (out, id); add (out, state);
        }
        add (out, d.format);

        const auto& s = d.distortion;
        add (out, s.present); add (out, s.channelName); add (out, s.freqs); add (out, s.thdPct); add (out, s.rubBuzzPct);
        add (out, s.worstThdPct); add (out, s.worstThdHz); add (out, s.worstRubPct); add (out, s.worstRubHz); add (out, s.noiseFloorPct);
        /* The presence flag separates an absent level, "F,0,", from a stored zero, "T,0,". */
        add (out, s.levelDbfs.has_value()); add (out, s.levelDbfs.value_or (0.0f));
        add (out, s.sweepOverNoiseDb.has_value()); add (out, s.sweepOverNoiseDb.value_or (0.0f));
        for (const auto& id : s.channels)
            add (out, id);
        out += ';';

        const auto& a = d.acoustics;
        add (out, a.present); add (out, a.edtMs); add (out, a.t20Ms); add (out, a.t30Ms); add (out, a.c50Db); add (out, a.c80Db);
        add (out, a.d50Pct); add (out, a.tsMs); add (out, a.sti); add (out, a.bandCentres); add (out, a.bandT20Ms);
        add (out, d.app);
        /* These lines count too, so records with equal values but different damage lists give
           different digests. */
        for (const auto& line : d.damaged)
            add (out, line);
        return out;
    }
}
