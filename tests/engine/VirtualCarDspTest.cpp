#include "engine/CabinSimulator.h"
#include "engine/SimulatedCarDevice.h"
#include "engine/VirtualCarDsp.h"
#include "model/DataFolder.h"

#include <gtest/gtest.h>

#include <cmath>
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

    /** The car's microphone while a unit impulse plays on the outputs in @p outputs. */
    std::vector<float> impulseThrough (CabinSimulator& cabin, std::initializer_list<int> outputs, int length = 4096)
    {
        std::vector<float> mic ((size_t) length), loop ((size_t) length);
        std::vector<std::vector<float>> outs (SimulatedCarScenario::numOutputs, std::vector<float> ((size_t) block, 0.0f));
        std::vector<const float*> ptrs;
        for (auto& o : outs)
            ptrs.push_back (o.data());
        for (int start = 0; start < length; start += block)
        {
            cabin.renderInputs (mic.data() + start, loop.data() + start, block);
            for (auto& o : outs)
                std::fill (o.begin(), o.end(), 0.0f);
            if (start == 0)
                for (int out : outputs)
                    outs[(size_t) out][0] = 1.0f;
            cabin.pushOutputs (ptrs.data(), (int) ptrs.size(), block);
        }
        return mic;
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
                            .getNonexistentChildFile ("sorvex-vdsp", "", false);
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
    ASSERT_TRUE (VirtualCarDsp::save ({ { "fr_tw", dsp } }, error)) << error;

    const auto withSaved = VirtualCarDsp::withSavedSettings (SimulatedCarScenario::builtInCar());
    const auto& read = withSaved.speakers[7].dsp;
    EXPECT_EQ (read.input, SimulatedCarScenario::frontPair);
    EXPECT_FALSE (read.on);
    EXPECT_DOUBLE_EQ (read.delayMs, 3.25);
    EXPECT_TRUE (read.inverted);
    EXPECT_DOUBLE_EQ (read.gainDb, -2.5);
    ASSERT_EQ (read.eq.size(), 1u);
    EXPECT_FLOAT_EQ (read.eq[0].hz, 63.0f);
    EXPECT_TRUE (withSaved.speakers[6].dsp.on);   // fl_tw: nothing saved

    auto perOutput = SimulatedCarScenario::defaultCar();
    perOutput.speakers[7].channel = "fr_tw";
    EXPECT_TRUE (VirtualCarDsp::withSavedSettings (perOutput).speakers[7].dsp.on);

    {
        SimulatedCarDevice device ("car", "type", SimulatedCarScenario::builtInCar(), SimulatedCarDevice::Clock::manual);
        device.open (0b11, 0b11, fs, block);
        EXPECT_FALSE (device.getOutputDsp (7).on);
        EXPECT_DOUBLE_EQ (device.getCabin().getScenario().speakers[7].dsp.delayMs, 3.25);
        EXPECT_TRUE (device.hasVirtualDsp());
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
