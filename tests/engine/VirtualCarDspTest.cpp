#include "engine/CabinSimulator.h"
#include "engine/SimulatedCarDevice.h"
#include "engine/VirtualCarDsp.h"
#include "engine/HeadUnitFile.h"
#include "dsp/LogSweep.h"
#include "dsp/SweepDsp.h"
#include "model/ChangeOrder.h"
#include "model/DataFolder.h"
#include "model/HeardChanges.h"
#include "support/Mp3Files.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

namespace
{
    constexpr double fs = 48000.0;
    constexpr int block = 256;

    /** The built-in car with nothing but the direct sound. */
    SimulatedCarScenario quietCar()
    {
        auto s = SimulatedCarScenario::builtInCar();
        s.t60Seconds = 0.0;
        s.reverbLevelDb = -200.0;
        s.noiseDbfs = -200.0;
        for (auto& speaker : s.speakers)
        {
            speaker.a2 = speaker.a3 = 0.0;
            speaker.driverType = 5;   // full range: an impulse stays an impulse
            speaker.gainDb = 0.0;
            speaker.inverted = false;
        }
        return s;
    }

    /** The car's microphone while @p signal plays on output @p output from sample 0. */
    /** The car's microphone while @p signal plays on every output in @p outputs, for
        @p length samples rounded up to whole blocks. */
    std::vector<float> playThrough (CabinSimulator& cabin, std::initializer_list<int> outputs, const std::vector<float>& signal,
                                    int length, std::vector<float>* loopback = nullptr)
    {
        length = (length + block - 1) / block * block;
        std::vector<float> mic ((size_t) length), loop ((size_t) length);
        std::vector<std::vector<float>> outs (SimulatedCarScenario::numOutputs, std::vector<float> ((size_t) block, 0.0f));
        std::vector<const float*> ptrs;
        for (auto& o : outs)
            ptrs.push_back (o.data());
        for (int start = 0; start < length; start += block)
        {
            cabin.renderInputs (mic.data() + start, loop.data() + start, block);
            for (int out : outputs)
                for (int i = 0; i < block; ++i)
                    outs[(size_t) out][(size_t) i] = start + i < (int) signal.size() ? signal[(size_t) (start + i)] : 0.0f;
            cabin.pushOutputs (ptrs.data(), (int) ptrs.size(), block);
        }
        if (loopback != nullptr)
            *loopback = loop;
        return mic;
    }

    /** The transfer at @p hz of an impulse response, by a direct Fourier sum. */
    double magnitudeDbAt (const std::vector<float>& impulse, double hz)
    {
        std::complex<double> sum;
        const double w = 2.0 * juce::MathConstants<double>::pi * hz / fs;
        for (size_t n = 0; n < impulse.size(); ++n)
            sum += (double) impulse[n] * std::polar (1.0, -w * (double) n);
        return 20.0 * std::log10 (std::abs (sum) + 1e-30);
    }

    /** The car's microphone while a unit impulse plays on the outputs in @p outputs. */
    std::vector<float> impulseThrough (CabinSimulator& cabin, std::initializer_list<int> outputs, int length = 4096)
    {
        return playThrough (cabin, outputs, { 1.0f }, length);
    }

    /** The largest sample and its sign. */
    float signedPeak (const std::vector<float>& x)
    {
        float best = 0.0f;
        for (float v : x)
            if (std::abs (v) > std::abs (best))
                best = v;
        return best;
    }

    int peakIndex (const std::vector<float>& x)
    {
        int at = 0;
        for (int i = 0; i < (int) x.size(); ++i)
            if (std::abs (x[(size_t) i]) > std::abs (x[(size_t) at]))
                at = i;
        return at;
    }

    /** Only speaker @p solo on, as the window's "이것만" leaves it. */
    void solo (CabinSimulator& cabin, const SimulatedCarScenario& car, int only)
    {
        for (int i = 0; i < SimulatedCarScenario::numOutputs; ++i)
        {
            auto dsp = car.speakers[(size_t) i].dsp;
            dsp.on = i == only;
            cabin.setOutputDsp (i, dsp);
        }
    }
}

// The virtual DSP routes the interface's two outputs by side: a left speaker hears output 1
// only, a right one output 2 only, the centre and the subwoofer half of each, so the same
// signal on both reaches every speaker at its own level and one speaker can be heard alone.
TEST (VirtualCarDsp, SpeakersTakeTheOutputsOfTheirSideAndMuteAlone)
{
    const auto car = quietCar();
    struct Case { int speaker; float out1, out2; };
    // Speakers: 0 FL, 1 FR, 2 RL, 3 RR, 4 sub, 5 centre, 6 FL tweeter, 7 FR tweeter.
    const Case cases[] = { { 0, 1.0f, 0.0f }, { 1, 0.0f, 1.0f }, { 3, 0.0f, 1.0f },
                           { 4, 0.5f, 0.5f }, { 5, 0.5f, 0.5f }, { 6, 1.0f, 0.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.speaker);
        CabinSimulator cabin;
        cabin.prepare (car, fs, block);
        solo (cabin, car, c.speaker);
        // Relative to both outputs playing, which reaches every speaker at full level.
        const auto energy = [] (const std::vector<float>& x) { double e = 0; for (float v : x) e += (double) v * v; return std::sqrt (e); };
        const double full = energy (impulseThrough (cabin, { 0, 1 }));
        ASSERT_GT (full, 0.5);
        EXPECT_NEAR (energy (impulseThrough (cabin, { 0 })) / full, c.out1, 1e-6);
        EXPECT_NEAR (energy (impulseThrough (cabin, { 1 })) / full, c.out2, 1e-6);
        // Outputs 3 to 8 reach no speaker of this car.
        EXPECT_NEAR (energy (impulseThrough (cabin, { 2, 3, 4, 5, 6, 7 })), 0.0, 1e-6);
    }

    // Every speaker off: nothing.
    CabinSimulator cabin;
    cabin.prepare (car, fs, block);
    solo (cabin, car, -1);
    EXPECT_EQ (signedPeak (impulseThrough (cabin, { 0, 1 })), 0.0f);

    // A speaker routed to output 3 hears that output alone.
    auto dsp = car.speakers[2].dsp;
    dsp.input = 2;
    cabin.setOutputDsp (2, dsp);
    EXPECT_GT (std::abs (signedPeak (impulseThrough (cabin, { 2 }))), 0.5f);
    EXPECT_EQ (signedPeak (impulseThrough (cabin, { 0, 1 })), 0.0f);
}

// The built-in car's front right tweeter is wired in reverse; the polarity and a delay
// entered for it in the virtual DSP bring its arrival up right and exactly later.
TEST (VirtualCarDsp, EnteredPolarityAndDelayActOnTheSoloSpeaker)
{
    auto car = quietCar();
    car.speakers[7].inverted = true;
    car.speakers[7].distanceMetres = 100 * car.speedOfSound / fs;   // a whole number of samples
    CabinSimulator cabin;
    cabin.prepare (car, fs, block);
    solo (cabin, car, 7);
    const auto before = impulseThrough (cabin, { 0, 1 });
    EXPECT_LT (signedPeak (before), -0.9f);

    auto dsp = car.speakers[7].dsp;
    dsp.inverted = true;
    dsp.delayMs = 2.0;   // 96 samples
    cabin.setOutputDsp (7, dsp);
    const auto after = impulseThrough (cabin, { 0, 1 });
    EXPECT_GT (signedPeak (after), 0.9f);
    EXPECT_EQ (peakIndex (after) - peakIndex (before), 96);
}

// The window's values live in the data folder: a device opened again takes them, a car
// wired output-per-speaker ignores them, and a damaged file is kept aside with a message.
TEST (VirtualCarDsp, SettingsPersistAndOnlyTheVirtualDspCarTakesThem)
{
    const auto previous = DataFolder::get();
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("sorvex-vdsp-" + juce::Uuid().toString(), "", false);
    folder.createDirectory();
    DataFolder::setOverride (folder);

    SimulatedCarScenario::OutputDsp dsp;
    dsp.input = SimulatedCarScenario::frontPair;
    dsp.on = false;
    dsp.delayMs = 3.25;
    dsp.inverted = true;
    dsp.gainDb = -2.5;
    dsp.eq = { { 63.0f, -4.5f, 2.0f } };
    juce::String error;
    dsp.hpfHz = 2000.0;
    dsp.hpfSlope = 18;
    dsp.hpfType = 1;
    dsp.lpfHz = 16000.0;
    dsp.lpfSlope = 48;
    dsp.lpfType = 2;
    VirtualCarDsp::Settings settings;
    settings.speakers["fr_tw"] = dsp;
    settings.inputGainDb = -4.2;
    settings.background = SimulatedCarScenario::Background::engineIdling;
    ASSERT_TRUE (VirtualCarDsp::save (settings, error)) << error;

    const auto withSaved = VirtualCarDsp::withSavedSettings (SimulatedCarScenario::builtInCar());
    const auto& read = withSaved.speakers[7].dsp;
    EXPECT_EQ (read.input, SimulatedCarScenario::frontPair);
    EXPECT_FALSE (read.on);
    EXPECT_DOUBLE_EQ (read.delayMs, 3.25);
    EXPECT_TRUE (read.inverted);
    EXPECT_DOUBLE_EQ (read.gainDb, -2.5);
    ASSERT_EQ (read.eq.size(), 1u);
    EXPECT_FLOAT_EQ (read.eq[0].hz, 63.0f);
    EXPECT_DOUBLE_EQ (read.hpfHz, 2000.0);
    EXPECT_EQ (read.hpfSlope, 18);
    EXPECT_EQ (read.hpfType, 1);
    EXPECT_DOUBLE_EQ (read.lpfHz, 16000.0);
    EXPECT_EQ (read.lpfSlope, 48);
    EXPECT_EQ (read.lpfType, 2);
    EXPECT_DOUBLE_EQ (withSaved.inputGainDb, -4.2);
    EXPECT_EQ (withSaved.background, SimulatedCarScenario::Background::engineIdling);
    EXPECT_TRUE (withSaved.speakers[6].dsp.on);   // fl_tw: nothing saved

    auto perOutput = SimulatedCarScenario::defaultCar();
    perOutput.speakers[7].channel = "fr_tw";
    EXPECT_TRUE (VirtualCarDsp::withSavedSettings (perOutput).speakers[7].dsp.on);

    {
        SimulatedCarDevice device ("car", "type", SimulatedCarScenario::builtInCar(), SimulatedCarDevice::Clock::manual);
        device.open (0b11, 0b11, fs, block);
        EXPECT_FALSE (device.getOutputDsp (7).on);
        EXPECT_DOUBLE_EQ (device.getCabin().getScenario().speakers[7].dsp.delayMs, 3.25);
        EXPECT_DOUBLE_EQ (device.getInputGainDb(), -4.2);
        EXPECT_EQ (device.getBackground(), SimulatedCarScenario::Background::engineIdling);
        EXPECT_EQ (device.getCabin().getBackground(), SimulatedCarScenario::Background::engineIdling);
        EXPECT_TRUE (device.hasVirtualDsp());
    }

    // A file from before the car had a crossover and an input gain: its values load, the
    // filters stay off and the gain is the scenario's own.
    ASSERT_TRUE (VirtualCarDsp::settingsFile().replaceWithText (
        R"({ "speakers": { "fl_tw": { "input": 1, "on": true, "delayMs": 1.5, "inverted": false, "gainDb": -1, "eq": [] } } })"));
    {
        const auto old = VirtualCarDsp::withSavedSettings (SimulatedCarScenario::builtInCar());
        EXPECT_DOUBLE_EQ (old.speakers[6].dsp.delayMs, 1.5);
        EXPECT_EQ (old.speakers[6].dsp.hpfHz, 0.0);
        EXPECT_EQ (old.speakers[6].dsp.lpfHz, 0.0);
        EXPECT_EQ (old.inputGainDb, 0.0);
        EXPECT_EQ (old.background, SimulatedCarScenario::Background::parked);
    }

    // A background the car does not know is named and left out; the rest is used.
    ASSERT_TRUE (VirtualCarDsp::settingsFile().replaceWithText (
        R"({ "background": "racing", "speakers": { "fl_tw": { "delayMs": 1.5 } } })"));
    {
        juce::String problem;
        const auto kept = VirtualCarDsp::load (problem, false);
        EXPECT_FALSE (kept.background.has_value());
        EXPECT_EQ (kept.speakers.size(), 1u);
        EXPECT_TRUE (problem.contains ("background")) << problem;
    }

    ASSERT_TRUE (VirtualCarDsp::reset());
    EXPECT_TRUE (VirtualCarDsp::withSavedSettings (SimulatedCarScenario::builtInCar()).speakers[7].dsp.on);

    VirtualCarDsp::settingsFile().replaceWithText ("{ \"speakers\": [");
    juce::String problem;
    EXPECT_TRUE (VirtualCarDsp::load (problem, true).empty());
    EXPECT_TRUE (problem.isNotEmpty());
    EXPECT_TRUE (folder.getChildFile ("virtual_car_dsp.json.damaged").existsAsFile());

    DataFolder::setOverride (previous);
    folder.deleteRecursively();
}

// Scenario files: without speakers they are the built-in car; with speakers they stay wired
// output-per-speaker unless they ask for the virtual DSP, whose inputs follow the channels.
TEST (VirtualCarDsp, ScenarioFilesChooseTheirWiring)
{
    SimulatedCarScenario s;
    juce::String error;
    ASSERT_TRUE (SimulatedCarScenario::fromJson (R"({"noiseDbfs": -70})", s, error)) << error;
    EXPECT_TRUE (s.virtualDsp);
    EXPECT_EQ (s.speakers[7].channel, "fr_tw");
    EXPECT_EQ (s.speakers[7].dsp.input, 1);

    ASSERT_TRUE (SimulatedCarScenario::fromJson (R"({"speakers": [{"distance": 1.0}]})", s, error)) << error;
    EXPECT_FALSE (s.virtualDsp);
    EXPECT_EQ (s.speakers[0].dsp.input, SimulatedCarScenario::ownOutput);

    ASSERT_TRUE (SimulatedCarScenario::fromJson (
        R"({"virtualDsp": true, "speakers": [{"channel": "rl_tw"}, {"channel": "sub_r"}, {"channel": "ce_tw"},
                                             {"channel": "fl_wf", "dsp": {"input": "1+2"}}, {"dsp": {"input": 5}}]})",
        s, error)) << error;
    EXPECT_TRUE (s.virtualDsp);
    EXPECT_EQ (s.speakers[0].dsp.input, 0);
    EXPECT_EQ (s.speakers[1].dsp.input, 1);
    EXPECT_EQ (s.speakers[2].dsp.input, SimulatedCarScenario::frontPair);
    EXPECT_EQ (s.speakers[3].dsp.input, SimulatedCarScenario::frontPair);
    EXPECT_EQ (s.speakers[4].dsp.input, 4);
    EXPECT_FALSE (SimulatedCarScenario::fromJson (R"({"speakers": [{"dsp": {"input": 9}}]})", s, error));
}

// A speaker behind a 2 kHz Linkwitz-Riley 24 dB/octave high-pass, measured by a sweep as the
// program measures: relative to the same speaker without the filter it reads the textbook
// response |H| = r^4 / (1 + r^4) of a digital filter by the bilinear transform,
// r = tan(pi f / fs) / tan(pi 2 kHz / fs): -6.02 dB at the corner, 24 dB per octave below
// it, flat above.
TEST (VirtualCarDsp, HighPassMeasuresAsALinkwitzRileyCorner)
{
    const auto car = quietCar();
    const LogSweep sweep (fs, 1000, 20.0, 20000.0);
    const int length = (int) sweep.sweep.size() + 8192;

    const auto measure = [&] (double hpfHz)
    {
        CabinSimulator cabin;
        cabin.prepare (car, fs, block);
        solo (cabin, car, 0);   // the front left tweeter takes output 1 too
        auto dsp = car.speakers[0].dsp;
        dsp.hpfHz = hpfHz;
        dsp.hpfSlope = 24;
        dsp.hpfType = 0;
        cabin.setOutputDsp (0, dsp);
        const auto impulse = SweepDsp::deconvolve (playThrough (cabin, { 0 }, sweep.sweep, length), sweep);
        EXPECT_TRUE (impulse.valid);
        // The arrival with 80 ms of what follows (the filter's ringing at its corner).
        const int from = juce::jmax (0, impulse.peakIndex - 2048);
        return std::vector<float> (impulse.impulse.begin() + from, impulse.impulse.begin() + from + 2048 + 4096);
    };
    const auto open = measure (0.0);
    const auto filtered = measure (2000.0);

    for (const double hz : { 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0 })
    {
        SCOPED_TRACE (hz);
        const double pi = juce::MathConstants<double>::pi;
        const double r4 = std::pow (std::tan (pi * hz / fs) / std::tan (pi * 2000.0 / fs), 4.0);
        const double expected = 20.0 * std::log10 (r4 / (1.0 + r4));
        EXPECT_NEAR (magnitudeDbAt (filtered, hz) - magnitudeDbAt (open, hz), expected, 0.05);
    }
    const auto relative = [&] (double hz) { return magnitudeDbAt (filtered, hz) - magnitudeDbAt (open, hz); };
    EXPECT_NEAR (relative (2000.0), -6.02, 0.05);
    EXPECT_NEAR (relative (500.0) - relative (250.0), 24.0, 0.3);   // one octave, well below the corner
    EXPECT_NEAR (relative (8000.0), 0.0, 0.05);
}

// The microphone preamp raises what is recorded by exactly its gain, the background noise
// with it; the loopback, a line input, keeps its level.
TEST (VirtualCarDsp, InputGainRaisesTheRecordingByItsDecibels)
{
    auto car = quietCar();
    car.noiseDbfs = -60.0;
    const LogSweep sweep (fs, 300, 20.0, 20000.0);
    const int length = (int) sweep.sweep.size() + 4096;

    const auto record = [&] (double gainDb, std::vector<float>& loop)
    {
        CabinSimulator cabin;
        cabin.prepare (car, fs, block);
        cabin.setInputGainDb (gainDb);
        return playThrough (cabin, { 0 }, sweep.sweep, length, &loop);
    };
    const auto rms = [] (const std::vector<float>& x) { double e = 0; for (float v : x) e += (double) v * v; return std::sqrt (e / (double) x.size()); };

    std::vector<float> loop0, loop1;
    const auto plain = record (0.0, loop0);
    for (const double gainDb : { 7.5, -12.0 })
    {
        SCOPED_TRACE (gainDb);
        const auto raised = record (gainDb, loop1);
        EXPECT_NEAR (20.0 * std::log10 (rms (raised) / rms (plain)), gainDb, 1e-4);
        EXPECT_EQ (loop0, loop1);
    }

    // Through the device: the value in force, clamped to the preamp's range, and kept by the
    // window's settings file.
    SimulatedCarDevice device ("car", "type", car, SimulatedCarDevice::Clock::manual);
    device.open (0b11, 0b11, fs, block);
    device.setInputGainDb (99.0);
    EXPECT_DOUBLE_EQ (device.getInputGainDb(), SimulatedCarScenario::maxInputGainDb);
    device.setInputGainDb (-4.2);
    EXPECT_DOUBLE_EQ (device.getCabin().getScenario().inputGainDb, -4.2);
}

// The head unit feeds the DSP, not the interface: with its pink noise on and the program
// playing nothing, the microphone hears it through each speaker that is switched on, at that
// speaker's DSP gain; with every speaker off it hears nothing, and the loopback never does.
TEST (VirtualCarDsp, HeadUnitPinkNoiseReachesTheMicrophoneThroughEachSpeaker)
{
    const auto car = quietCar();
    const auto rmsDb = [] (const std::vector<float>& x)
    {
        double e = 0;
        for (size_t i = x.size() / 2; i < x.size(); ++i)   // after the paths have filled
            e += (double) x[i] * x[i];
        return 10.0 * std::log10 (e / (double) (x.size() - x.size() / 2) + 1e-30);
    };
    const auto listen = [&] (int only, double dspGainDb, std::vector<float>* loop = nullptr)
    {
        CabinSimulator cabin;
        cabin.prepare (car, fs, block);
        solo (cabin, car, only);
        if (only >= 0)
        {
            auto dsp = car.speakers[(size_t) only].dsp;
            dsp.gainDb = dspGainDb;
            cabin.setOutputDsp (only, dsp);
        }
        auto unit = CabinSimulator::makeHeadUnit (CabinSimulator::HeadUnit::Source::pinkNoise, -20.0);
        cabin.swapHeadUnit (unit);
        return playThrough (cabin, { 0 }, {}, 48000, loop);
    };

    for (int speaker = 0; speaker < SimulatedCarScenario::numOutputs; ++speaker)
    {
        SCOPED_TRACE (speaker);
        // -20 dBFS pink on each side; a centre or subwoofer takes half of each, the same level.
        EXPECT_NEAR (rmsDb (listen (speaker, 0.0)), -20.0, 1.0);
        EXPECT_NEAR (rmsDb (listen (speaker, -6.0)) - rmsDb (listen (speaker, 0.0)), -6.0, 0.01);
    }
    std::vector<float> loop;
    EXPECT_LT (rmsDb (listen (-1, 0.0, &loop)), -200.0);
    EXPECT_LT (rmsDb (loop), -200.0);

    // Through the device, which switches it off again when it opens.
    SimulatedCarDevice device ("car", "type", car, SimulatedCarDevice::Clock::manual);
    device.open (0b11, 0b11, fs, block);
    device.setHeadUnit (CabinSimulator::HeadUnit::Source::pinkNoise, -20.0);
    EXPECT_TRUE (device.getCabin().headUnitPlaying());
    device.open (0b11, 0b11, fs, block);
    EXPECT_FALSE (device.getCabin().headUnitPlaying());
    EXPECT_EQ (device.getHeadUnit().source, CabinSimulator::HeadUnit::Source::off);
}

// A file for the head unit is decoded whole and brought to the car's rate: one second at
// 44.1 kHz is one second at 48 kHz, at its own level; a file that is no audio is refused.
TEST (VirtualCarDsp, HeadUnitFileComesAtTheCarsRate)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("sorvex-headunit-" + juce::Uuid().toString(), "", false);
    ASSERT_TRUE (folder.createDirectory());
    const auto wav = folder.getChildFile ("tone.wav");
    {
        juce::AudioBuffer<float> tone (1, 44100);
        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample (0, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / 44100.0));
        std::unique_ptr<juce::OutputStream> out (wav.createOutputStream());
        ASSERT_NE (out, nullptr);
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (out.get(), 44100.0, 1, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        out.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples()));
    }

    juce::String error;
    const auto samples = HeadUnitFile::load (wav, fs, error);
    ASSERT_NE (samples, nullptr) << error;
    EXPECT_NEAR (samples->getNumSamples(), 48000, 1);
    EXPECT_NEAR (samples->getMagnitude (0, 1000, 46000), 0.5f, 0.01f);

    // An MP3 through our own reader: its true length (no encoder delay) at the car's rate.
    const auto mp3 = folder.getChildFile ("tone.mp3");
    ASSERT_EQ (Mp3Files::encode (Mp3Files::source (44100.0, 2, 44100), 44100.0, mp3, { "-b", "192" }), juce::String());
    const auto music = HeadUnitFile::load (mp3, fs, error);
    ASSERT_NE (music, nullptr) << error;
    EXPECT_EQ (music->getNumChannels(), 2);
    EXPECT_NEAR (music->getNumSamples(), 48000, 1);

    const auto text = folder.getChildFile ("notes.wav");
    ASSERT_TRUE (text.replaceWithText ("not audio"));
    EXPECT_EQ (HeadUnitFile::load (text, fs, error), nullptr);
    EXPECT_TRUE (error.contains ("notes.wav")) << error;
    folder.deleteRecursively();
}

// Values entered into the car's DSP outdate the readings of that speaker, whatever the
// window changed (its crossover or a value); switching the speaker off and on, as a sequence
// and "이것만" do, and entering the values it already holds, outdate nothing.
TEST (VirtualCarDsp, EnteredValuesOutdateThatSpeakersReadings)
{
    const auto car = SimulatedCarScenario::builtInCar();
    SimulatedCarDevice device ("car", "type", car, SimulatedCarDevice::Clock::manual);
    device.open (0b11, 0b11, 48000.0, 512);
    const int speaker = 2;
    const auto key = car.speakers[(size_t) speaker].settingsKey (speaker);
    const auto other = car.speakers[0].settingsKey (0);
    auto& heard = HeardChanges::instance();

    struct Case { const char* what; std::function<void (SimulatedCarScenario::OutputDsp&)> change; bool outdates; };
    const Case cases[] = {
        { "nothing", [] (SimulatedCarScenario::OutputDsp&) {}, false },
        { "switched off", [] (SimulatedCarScenario::OutputDsp& d) { d.on = ! d.on; }, false },
        { "switched back", [] (SimulatedCarScenario::OutputDsp& d) { d.on = ! d.on; }, false },
        { "delay", [] (SimulatedCarScenario::OutputDsp& d) { d.delayMs += 0.1; }, true },
        { "polarity", [] (SimulatedCarScenario::OutputDsp& d) { d.inverted = ! d.inverted; }, true },
        { "gain", [] (SimulatedCarScenario::OutputDsp& d) { d.gainDb += 0.1; }, true },
        { "EQ band", [] (SimulatedCarScenario::OutputDsp& d) { d.eq.push_back ({ 1000.0f, -2.0f, 4.32f }); }, true },
        { "EQ gain", [] (SimulatedCarScenario::OutputDsp& d) { d.eq.back().gainDb = -2.5f; }, true },
        { "high-pass", [] (SimulatedCarScenario::OutputDsp& d) { d.hpfHz = 80.0; }, true },
        { "low-pass slope", [] (SimulatedCarScenario::OutputDsp& d) { d.lpfSlope = 12; }, true },
        { "input", [] (SimulatedCarScenario::OutputDsp& d) { d.input = d.input == 1 ? 2 : 1; }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto taken = ChangeOrder::next();
        auto dsp = device.getOutputDsp (speaker);
        c.change (dsp);
        device.setOutputDsp (speaker, dsp);
        EXPECT_EQ (heard.isStale (key, taken), c.outdates);
        EXPECT_FALSE (heard.isStale (other, taken)) << "another speaker's readings hold";
    }
}
