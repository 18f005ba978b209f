/*
 * Builds the description of a simulated car from built-in tables or from JSON, and turns one
 * speaker's DSP settings into JSON and back. Loading is an overlay: a base car is filled first,
 * and the readers leave a value alone when its member is absent. fromEnvironment finds the file,
 * limits its size, decodes it and hands the text to fromJson, which works on a local copy and
 * assigns the result after the last check. A failed check fills an error text and its false
 * travels up through the readers. Files number outputs from 1, the structures from 0.
 */
#include "engine/SimulatedCarScenario.h"

#include "model/BoundedFile.h"
#include "model/ChannelCatalogue.h"
#include "model/SafeJson.h"
#include "model/SafeNumbers.h"
#include "model/TextBytes.h"

namespace
{
    using Speaker = SimulatedCarScenario::Speaker;

    Speaker makeSpeaker (const char* name, double distance, double gainDb, int driverType)
    {
        Speaker s;
        s.name = juce::String::fromUTF8 (name);
        s.distanceMetres = distance;
        s.gainDb = gainDb;
        s.driverType = driverType;
        return s;
    }

    // Accepts a number or a name. A name's place in the table is the driver type, so the table
    // must keep the numbering of Speaker::driverType. Case and outer spaces do not matter: "
    // Woofer " gives 3. Unknown text returns the fallback without an error, unlike the members
    // read through readNumber.
    int driverTypeFromVar (const juce::var& v, int fallback)
    {
        if (v.isInt() || v.isInt64() || v.isDouble())
            return SafeNumbers::toInt ((double) v, 0, 5, fallback);  // 1e10 has no int

        const auto s = v.toString().trim().toLowerCase();
        const char* names[] = { "tweeter", "midrange", "midwoofer", "woofer", "subwoofer", "fullrange" };
        for (int i = 0; i < 6; ++i)
            if (s == names[i])
                return i;
        return fallback;
    }

    // An absent member counts as success and leaves target as it was, which is how defaults
    // survive loading. Both limits are allowed values. On failure target is unchanged and error
    // names the key, so callers can chain calls with || and stop at the first bad member.
    bool readNumber (const juce::var& obj, const char* key, double lo, double hi, double& target, juce::String& error)
    {
        const auto v = obj.getProperty (key, juce::var());
        if (v.isVoid())
            return true;

        if (! (v.isInt() || v.isInt64() || v.isDouble()))
        {
            error = juce::String::fromUTF8 ("숫자가 아닌 값: ") + key;
            return false;
        }

        const double d = (double) v;
        // NaN compares false against both limits, so the range test alone would let it through.
        if (! std::isfinite (d) || d < lo || d > hi)
        {
            error = juce::String::fromUTF8 ("범위를 벗어난 값: ") + key + " = " + juce::String (d);
            return false;
        }

        target = d;
        return true;
    }
}

namespace
{
    /** One crossover filter ("hpfHz", "hpfSlope", "hpfType"); missing members keep their
        values, so files written before the car had a crossover still load. */
    bool readFilter (const juce::var& obj, const char* prefix, double& hz, int& slope, int& type, juce::String& error)
    {
        // The key strings built from this prefix are temporaries that live until the whole
        // condition below has been evaluated, so the raw pointers stay valid inside readNumber.
        const juce::String p (prefix);
        // Slope and type pass through doubles because readNumber writes doubles. Starting from the
        // current values lets an absent member pass the step check below unchanged.
        double slopeValue = slope, typeValue = type;
        if (! readNumber (obj, (p + "Hz").toRawUTF8(), 0.0, 24000.0, hz, error)
            || ! readNumber (obj, (p + "Slope").toRawUTF8(), 6.0, 48.0, slopeValue, error)
            || ! readNumber (obj, (p + "Type").toRawUTF8(), 0.0, 2.0, typeValue, error))
            return false;
        // The range check alone would accept a slope of 20: 20 / 6 rounds to 3, and 6 * 3 = 18
        // differs from 20, so it is refused, while 24 gives 6 * 4 and passes. By this point hz may
        // already hold the new value, so a caller must discard the result on failure.
        if (slopeValue != 6.0 * std::round (slopeValue / 6.0) || typeValue != std::round (typeValue))
        {
            error = juce::String::fromUTF8 ("범위를 벗어난 값: ") + p
                  + (typeValue != std::round (typeValue) ? "Type = " + juce::String (typeValue)
                                                         : "Slope = " + juce::String (slopeValue));
            return false;
        }
        slope = (int) slopeValue;
        type = (int) typeValue;
        return true;
    }

    // Lays the members of obj over dsp in place. A void obj keeps the whole stage as it was.
    // Members are written as they are read, so after a failure dsp holds a mixture of new and old
    // values.
    bool readDsp (const juce::var& obj, SimulatedCarScenario::OutputDsp& dsp, juce::String& error)
    {
        if (obj.isVoid())
            return true;
        if (obj.getDynamicObject() == nullptr)
        {
            error = juce::String::fromUTF8 ("\"dsp\"가 객체가 아닙니다.");
            return false;
        }

        dsp.inverted = (bool) obj.getProperty ("inverted", dsp.inverted);
        dsp.on = (bool) obj.getProperty ("on", dsp.on);

        const auto input = obj.getProperty ("input", juce::var());
        // The text form is tested first, because readNumber would refuse "1+2" as not being a
        // number.
        if (input.toString() == "1+2")
        {
            dsp.input = SimulatedCarScenario::frontPair;
        }
        else if (! input.isVoid())
        {
            double number = 1.0;
            if (! readNumber (obj, "input", 1.0, SimulatedCarScenario::numOutputs, number, error))
                return false;
            // The file's 1 to 8 become 0 to 7. Without an "input" member neither branch runs, and
            // dsp.input keeps what the caller put there, such as ownOutput.
            dsp.input = (int) number - 1;
        }

        if (! readNumber (obj, "delayMs", 0.0, SimulatedCarScenario::maxDspDelayMs, dsp.delayMs, error)
            || ! readNumber (obj, "gainDb", -60.0, 24.0, dsp.gainDb, error)
            || ! readFilter (obj, "hpf", dsp.hpfHz, dsp.hpfSlope, dsp.hpfType, error)
            || ! readFilter (obj, "lpf", dsp.lpfHz, dsp.lpfSlope, dsp.lpfType, error))
            return false;

        const auto eq = obj.getProperty ("eq", juce::var());
        if (eq.isVoid())
            return true;
        if (! eq.isArray() || eq.size() > 64)
        {
            error = juce::String::fromUTF8 ("\"eq\"는 64개 이하의 배열이어야 합니다.");
            return false;
        }

        // A given list replaces the earlier bands instead of adding to them, so an empty array
        // removes them all. An absent "eq" has already returned above with the old bands kept.
        dsp.eq.clear();
        for (int i = 0; i < eq.size(); ++i)
        {
            // Declared inside the loop so that a member missing from one band falls back to 1000
            // Hz, 0 dB or Q 1, and not to the previous band's value.
            double hz = 1000.0, gainDb = 0.0, q = 1.0;
            if (eq[i].getDynamicObject() == nullptr)
            {
                error = juce::String::fromUTF8 ("EQ 밴드가 객체가 아닙니다: ") + juce::String (i + 1);
                return false;
            }
            if (! readNumber (eq[i], "hz", 10.0, 24000.0, hz, error)
                || ! readNumber (eq[i], "gainDb", -30.0, 30.0, gainDb, error)
                || ! readNumber (eq[i], "q", 0.1, 20.0, q, error))
                return false;
            dsp.eq.push_back ({ (float) hz, (float) gainDb, (float) q });
        }
        return true;
    }
}

// Uses the same reader as the "dsp" member in fromJson, so both paths accept the same ranges.
bool SimulatedCarScenario::dspFromJson (const juce::var& json, OutputDsp& dsp, juce::String& error)
{
    return readDsp (json, dsp, error);
}

// Writes the member names that readDsp reads; a member renamed or added here needs the same change
// there.
juce::var SimulatedCarScenario::dspToJson (const OutputDsp& dsp)
{
    auto* obj = new juce::DynamicObject();
    // ownOutput matches neither branch and is left out of the object. Reading it back then leaves
    // the target's input alone, so it returns as ownOutput only into a dsp that already holds that
    // value.
    if (dsp.input == frontPair)
        obj->setProperty ("input", "1+2");
    else if (dsp.input >= 0)
        obj->setProperty ("input", dsp.input + 1);
    obj->setProperty ("on", dsp.on);
    obj->setProperty ("delayMs", dsp.delayMs);
    obj->setProperty ("inverted", dsp.inverted);
    obj->setProperty ("gainDb", dsp.gainDb);
    juce::Array<juce::var> bands;
    for (const auto& band : dsp.eq)
    {
        auto* b = new juce::DynamicObject();
        b->setProperty ("hz", (double) band.hz);
        b->setProperty ("gainDb", (double) band.gainDb);
        b->setProperty ("q", (double) band.q);
        bands.add (juce::var (b));
    }
    obj->setProperty ("eq", bands);
    obj->setProperty ("hpfHz", dsp.hpfHz);
    obj->setProperty ("hpfSlope", dsp.hpfSlope);
    obj->setProperty ("hpfType", dsp.hpfType);
    obj->setProperty ("lpfHz", dsp.lpfHz);
    obj->setProperty ("lpfSlope", dsp.lpfSlope);
    obj->setProperty ("lpfType", dsp.lpfType);
    // The var takes a reference to the counted object, which from here on is released with its
    // last var.
    return juce::var (obj);
}

// Adds the coil's resistance and inductance to the motional branch. At hz equal to fsHz the
// bracket in the last line is zero and the branch reaches its peak: the default values give 6 * 4
// / 0.5 = 48, so 54 ohms of resistance plus about 0.17 ohm of reactance from the coil.
std::complex<double> SimulatedCarScenario::ImpedanceJig::driverImpedance (double hz) const noexcept
{
    const double w = 2.0 * juce::MathConstants<double>::pi * hz;
    const std::complex<double> electrical (reOhms, w * leHenry);
    // These values would divide by zero or have no meaning in the resonance formula. At 0 Hz the
    // inductive part is zero too, so the result is plain reOhms.
    if (hz <= 0.0 || fsHz <= 0.0 || qes <= 0.0)
        return electrical;

    // The motional branch is a parallel resonance of peak Res = Re * Qms / Qes.
    const double res = reOhms * qms / qes;
    return electrical + res / std::complex<double> (1.0, qms * (hz / fsHz - fsHz / hz));
}

SimulatedCarScenario SimulatedCarScenario::defaultCar()
{
    SimulatedCarScenario s;
    // The order is part of the contract: the index is the speaker's output, builtInCar assigns
    // channel ids by the same index, and fromJson lays entry i of a file over entry i here.
    s.speakers = { makeSpeaker ("앞 왼쪽", 0.92, 0.0, 5),
                   makeSpeaker ("앞 오른쪽", 1.38, -0.8, 5),
                   makeSpeaker ("뒤 왼쪽", 1.55, -3.0, 3),
                   makeSpeaker ("뒤 오른쪽", 1.82, -3.5, 3),
                   makeSpeaker ("서브우퍼", 2.35, -2.0, 4),
                   makeSpeaker ("센터", 0.98, -2.0, 1),
                   makeSpeaker ("앞 왼쪽 트위터", 0.84, -1.5, 0),
                   makeSpeaker ("앞 오른쪽 트위터", 1.21, -2.0, 0) };
    // A little of what real installs show: a touch of distortion on the woofers.
    s.speakers[2].a2 = 0.01;
    s.speakers[3].a3 = 0.01;
    s.speakers[4].a2 = 0.02;
    return s;
}

SimulatedCarScenario SimulatedCarScenario::builtInCar()
{
    auto s = defaultCar();
    s.virtualDsp = true;
    // Runs parallel to the speakers of defaultCar and needs one id for each of the numOutputs
    // entries.
    const char* const channels[] = { "fl_mw", "fr_mw", "rl_wf", "rr_wf", "sub_c", "ce_wf", "fl_tw", "fr_tw" };
    for (int i = 0; i < numOutputs; ++i)
    {
        auto& speaker = s.speakers[(size_t) i];
        speaker.channel = channels[i];
        speaker.dsp.input = inputForChannel (speaker.channel);
    }
    // A fault an installer meets often: one tweeter connected the wrong way round.
    s.speakers[7].inverted = true;
    return s;
}

// Looks the id up in the catalogue's defaults: side 0 takes output index 0, side 1 index 1, and
// other sides the mixed pair. An empty or unknown id also ends at frontPair, so a speaker without
// a channel still gets a signal source.
int SimulatedCarScenario::inputForChannel (const juce::String& channelId)
{
    for (const auto& def : ChannelCatalogue::defaults())
        if (def.id == channelId)
            return def.side == 0 ? 0 : def.side == 1 ? 1 : frontPair;
    return frontPair;
}

// The channel id wins over the position, so settings follow a speaker that moves to another index.
// Without an id the key counts from 1: index 2 gives "speaker3".
juce::String SimulatedCarScenario::Speaker::settingsKey (int index) const
{
    return channel.isNotEmpty() ? channel : "speaker" + juce::String (index + 1);
}

SimulatedCarScenario SimulatedCarScenario::anechoic()
{
    SimulatedCarScenario s;
    for (int i = 0; i < numOutputs; ++i)
        s.speakers[(size_t) i] = makeSpeaker ((juce::String::fromUTF8 ("스피커 ") + juce::String (i + 1)).toRawUTF8(), 1.0, 0.0, 5);
    // The engine's level needs no change here, because the background stays at its default,
    // parked.
    s.t60Seconds = 0.0;
    s.reverbLevelDb = -200.0;
    s.noiseDbfs = -200.0;
    return s;
}

juce::String SimulatedCarScenario::backgroundName (Background which)
{
    return which == Background::engineIdling ? "engineIdling" : "parked";
}

// Compares with the output of backgroundName, so each spelling exists once. A new Background value
// has to be added to this list and to that function. The match is exact, and which is unchanged
// when nothing matches.
bool SimulatedCarScenario::backgroundFromName (const juce::String& name, Background& which)
{
    for (const auto b : { Background::parked, Background::engineIdling })
    {
        if (name == backgroundName (b))
        {
            which = b;
            return true;
        }
    }
    return false;
}

bool SimulatedCarScenario::fromJson (const juce::String& json, SimulatedCarScenario& out, juce::String& error)
{
    juce::var root;
    juce::String refusal;
    if (! SafeJson::parse (json, root, refusal) || root.getDynamicObject() == nullptr)
    {
        error = juce::String::fromUTF8 ("가상 차량 시나리오가 JSON 객체가 아닙니다.");
        return false;
    }

    const auto speakers = root.getProperty ("speakers", juce::var());
    // The presence of "speakers" chooses the base car, and with it the default for virtualDsp:
    // true for the built-in car, false for the default car.
    SimulatedCarScenario s = speakers.isVoid() ? builtInCar() : defaultCar();
    // Has to be known before the speaker loop, which uses it to decide on each speaker's routing.
    s.virtualDsp = (bool) root.getProperty ("virtualDsp", s.virtualDsp);

    if (! readNumber (root, "t60", 0.0, 5.0, s.t60Seconds, error)
        || ! readNumber (root, "reverbDb", -200.0, 0.0, s.reverbLevelDb, error)
        || ! readNumber (root, "noiseDbfs", -200.0, 0.0, s.noiseDbfs, error)
        || ! readNumber (root, "engineNoiseDbfs", -200.0, 0.0, s.engineNoiseDbfs, error)
        || ! readNumber (root, "speedOfSound", 200.0, 400.0, s.speedOfSound, error)
        || ! readNumber (root, "inputGainDb", minInputGainDb, maxInputGainDb, s.inputGainDb, error))
        return false;

    const auto backgroundValue = root.getProperty ("background", juce::var());
    if (! backgroundValue.isVoid() && ! backgroundFromName (backgroundValue.toString(), s.background))
    {
        error = juce::String::fromUTF8 ("알 수 없는 값: background = ") + backgroundValue.toString();
        return false;
    }

    // The whole-number members also go through doubles. The seed's limit of 9.0e15 lies below
    // 2^53, so every whole seed in range is held exactly.
    double inLat = s.inputLatencySamples, outLat = s.outputLatencySamples, seed = (double) s.seed;
    if (! readNumber (root, "inputLatency", 0.0, 48000.0, inLat, error)
        || ! readNumber (root, "outputLatency", 0.0, 48000.0, outLat, error)
        || ! readNumber (root, "seed", 0.0, 9.0e15, seed, error))
        return false;
    s.inputLatencySamples = (int) inLat;
    s.outputLatencySamples = (int) outLat;
    s.seed = (juce::int64) seed;

    if (! speakers.isVoid())
    {
        if (! speakers.isArray() || speakers.size() > numOutputs)
        {
            error = juce::String::fromUTF8 ("\"speakers\"는 8개 이하의 배열이어야 합니다.");
            return false;
        }

        // A shorter array is allowed: with three entries, speakers 3 to 7 keep the values of the
        // default car.
        for (int i = 0; i < speakers.size(); ++i)
        {
            const auto& obj = speakers[i];
            if (! obj.isObject())
            {
                error = juce::String::fromUTF8 ("스피커 항목이 객체가 아닙니다: ") + juce::String (i + 1);
                return false;
            }

            auto& sp = s.speakers[(size_t) i];
            sp.name = obj.getProperty ("name", sp.name).toString();
            sp.inverted = (bool) obj.getProperty ("inverted", sp.inverted);
            sp.connected = (bool) obj.getProperty ("connected", sp.connected);
            sp.channel = obj.getProperty ("channel", sp.channel).toString().trim();
            sp.driverType = driverTypeFromVar (obj.getProperty ("driver", sp.driverType), sp.driverType);

            if (! readNumber (obj, "distance", 0.0, 30.0, sp.distanceMetres, error)
                || ! readNumber (obj, "gainDb", -120.0, 24.0, sp.gainDb, error)
                || ! readNumber (obj, "a2", -1.0, 1.0, sp.a2, error)
                || ! readNumber (obj, "a3", -1.0, 1.0, sp.a3, error)
                || ! readNumber (obj, "rubBuzz", 0.0, 1.0, sp.rubBuzz, error)
                || ! readNumber (obj, "peakHz", 0.0, 20000.0, sp.peakHz, error)
                || ! readNumber (obj, "peakDb", -30.0, 30.0, sp.peakDb, error)
                || ! readNumber (obj, "peakQ", 0.1, 20.0, sp.peakQ, error)
                || ! readDsp (obj.getProperty ("dsp", juce::var()), sp.dsp, error))
                return false;

            // A speaker of a virtual car DSP takes the output of its side unless told.
            if (s.virtualDsp && ! obj.getProperty ("dsp", juce::var()).hasProperty ("input"))
                sp.dsp.input = inputForChannel (sp.channel);
        }
    }

    const auto jig = root.getProperty ("impedanceJig", juce::var());
    if (! jig.isVoid())
    {
        if (! jig.isObject())
        {
            error = juce::String::fromUTF8 ("\"impedanceJig\"가 객체가 아닙니다.");
            return false;
        }

        auto& j = s.impedanceJig;
        // Giving the jig object is enough to switch it on; a file that only wants to store values
        // must say "enabled": false.
        j.enabled = (bool) jig.getProperty ("enabled", true);
        // Converted to the file's count from 1, so that a missing "output" passes through and
        // comes back unchanged when 1 is subtracted below.
        double output = j.output + 1;
        if (! readNumber (jig, "output", 1.0, numOutputs, output, error)
            || ! readNumber (jig, "rRef", 0.1, 1000.0, j.referenceOhms, error)
            || ! readNumber (jig, "re", 0.1, 1000.0, j.reOhms, error)
            || ! readNumber (jig, "le", 0.0, 0.1, j.leHenry, error)
            || ! readNumber (jig, "fs", 5.0, 5000.0, j.fsHz, error)
            || ! readNumber (jig, "qms", 0.1, 100.0, j.qms, error)
            || ! readNumber (jig, "qes", 0.05, 100.0, j.qes, error))
            return false;
        j.output = (int) output - 1;
    }

    // The single write to out, reached after every check has passed, so a refused scenario leaves
    // the caller's car as it was.
    out = s;
    return true;
}

// Always returns a usable car. An empty error means that no file was named or that it loaded;
// otherwise the text gives the reason and the built-in car is returned.
SimulatedCarScenario SimulatedCarScenario::fromEnvironment (juce::String& error)
{
    error.clear();
    const auto path = juce::SystemStats::getEnvironmentVariable ("SORVEX_SIM_SCENARIO", {});
    if (path.isEmpty())
        return builtInCar();

    // A relative path is resolved against the working directory; an absolute one is taken as it
    // is.
    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (path));
    SimulatedCarScenario s = builtInCar();

    if (! file.existsAsFile())
    {
        error = juce::String::fromUTF8 ("가상 차량 시나리오 파일이 없습니다: ") + file.getFileName()
              + juce::String::fromUTF8 (" (기본 차량을 씁니다)");
        return s;
    }

    // Gives an oversized file its own message before anything is read. The read below is given the
    // same limit of 1 MiB.
    if (file.getSize() > 1024 * 1024)
    {
        error = juce::String::fromUTF8 ("가상 차량 시나리오 파일이 너무 큽니다: ") + file.getFileName()
              + juce::String::fromUTF8 (" (기본 차량을 씁니다)");
        return s;
    }

    // The bytes are checked before they become a string (a file of only a byte-order mark
    // made JUCE's decoding read past its buffer).
    juce::MemoryBlock bytes;
    juce::String text, parseError;
    if (BoundedFile::read (file, 1024 * 1024, bytes) != BoundedFile::Result::ok)
        parseError = juce::String::fromUTF8 ("파일을 읽을 수 없습니다.");
    else if (! TextBytes::decode (bytes.getData(), bytes.getSize(), text))
        parseError = juce::String::fromUTF8 ("UTF-8 텍스트가 아닙니다.");
    // The order of the test matters: after a failed read or decode, fromJson is not run, and
    // parseError keeps the first reason.
    if (parseError.isNotEmpty() || ! fromJson (text, s, parseError))
    {
        error = juce::String::fromUTF8 ("가상 차량 시나리오를 읽지 못했습니다: ") + file.getFileName() + " - "
              + parseError + juce::String::fromUTF8 (" (기본 차량을 씁니다)");
        return builtInCar();
    }

    return s;
}
