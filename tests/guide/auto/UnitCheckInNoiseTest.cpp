#include "guide/auto/AutoChecks.h"
#include "dsp/HarmonicDistortion.h"
#include "dsp/SweepBackgroundStep.h"
#include "support/CabinRecording.h"
#include "support/DefaultCatalogue.h"

#include <gtest/gtest.h>


namespace
{
    using State = AutoFlow::Verdict::State;

    /** One speaker of the built-in car swept for distortion as the distortion screen does
        it (2 s at @p gain, recorded 0.5 s longer), the others muted in the car's DSP. */
    Session::Distortion sweptAlone (SimulatedCarScenario car, size_t speaker, float gain)
    {
        for (size_t i = 0; i < car.speakers.size(); ++i)
        {
            car.speakers[i].dsp.on = i == speaker;
            car.speakers[i].dsp.input = 0;
        }
        const LogSweep sweep (48000.0, 2000, 20.0, 20000.0);
        std::vector<float> played (sweep.sweep);
        for (auto& v : played)
            v *= gain;
        const auto r = CabinRecording::play (car, 0, played, (int) sweep.sweep.size() + 24000);
        const auto p = SweepDsp::harmonicDistortion (SweepDsp::deconvolve (r.mic, sweep), sweep);
        Session::Distortion d;
        d.present = p.valid;
        d.worstThdPct = p.worstThdPct;
        d.worstThdHz = p.worstThdHz;
        d.worstRubPct = p.worstHighOrderPct;
        d.worstRubHz = p.worstHighOrderHz;
        d.noiseFloorPct = p.noisePct;
        d.sweepOverNoiseDb = SweepSteps::sweepOverBackgroundDb (r.mic, sweep.sweep.size(), sweep.sampleRate);
        return d;
    }

    AutoFlow::Verdict unitCheck (const Session::Distortion& d)
    {
        AutoFlow::Context c;
        c.session.distortion = d;
        AutoFlow::Step step;
        step.checkKind = AutoFlow::CheckKind::distortion;
        return AutoFlow::evaluate (step, c);
    }
}

// A clean speaker swept in noise loud enough to read as distortion is told the car is too
// loud to judge, with no figure shown and no trim or crossover to blame; in a parked car the
// same speakers are judged exactly as before, and a speaker that truly buzzes is found.
TEST_F (WithDefaultCatalogue, UnitCheckDoesNotJudgeInsideTheCarsNoise)
{
    enum class Car { parked, engineIdling, pinkAtMinus35 };
    struct Case { Car car; const char* speaker; float gain; double buzz; bool drowned; State state; const char* headline; };
    const Case cases[] = {
        // The idling engine (input 15 dB down, as its overload asks) under -12 dBFS sweeps:
        // the firing tones read 80-98 % THD and rub & buzz on these healthy speakers.
        { Car::engineIdling, "fl_mw", 0.25f, 0.0, true, State::warning, nullptr },
        { Car::engineIdling, "fl_tw", 0.25f, 0.0, true, State::warning, nullptr },
        { Car::engineIdling, "sub_c", 0.5f, 0.0, true, State::warning, nullptr },
        // Pink noise 25 dB above a parked car's: the midwoofer read 3.3 % THD and rub & buzz.
        { Car::pinkAtMinus35, "fl_mw", 0.25f, 0.0, true, State::warning, nullptr },
        // Parked: judged as the step always judged.
        { Car::parked, "fl_mw", 0.25f, 0.0, false, State::good, nullptr },
        { Car::parked, "sub_c", 0.1f, 0.0, false, State::warning, "왜율이 측정 한계" },
        { Car::parked, "fl_tw", 0.5f, 0.3, false, State::bad, "Rub & Buzz가 " },
        { Car::parked, "fl_mw", 0.5f, 0.3, false, State::warning, "최대 THD " },
    };
    for (const auto& t : cases)
    {
        SCOPED_TRACE (juce::String (t.speaker) + " " + juce::String (t.gain) + " " + juce::String ((int) t.car));
        auto car = SimulatedCarScenario::builtInCar();
        if (t.car == Car::engineIdling)
        {
            car.background = SimulatedCarScenario::Background::engineIdling;
            car.inputGainDb = -15.0;
        }
        if (t.car == Car::pinkAtMinus35)
            car.noiseDbfs = -35.0;
        size_t index = 0;
        while (car.speakers[index].channel != t.speaker)
            ++index;
        car.speakers[index].rubBuzz = t.buzz;

        const auto d = sweptAlone (car, index, t.gain);
        ASSERT_TRUE (d.present);
        ASSERT_TRUE (d.sweepOverNoiseDb.has_value());
        auto unknownNoise = d;
        unknownNoise.sweepOverNoiseDb.reset();
        const auto before = unitCheck (unknownNoise);
        const auto v = unitCheck (d);
        const auto all = v.headline + "\n" + v.lines.joinIntoString ("\n");
        if (t.drowned)
        {
            EXPECT_LT (*d.sweepOverNoiseDb, AutoFlow::Checks::judgeableSweepOverNoiseDb);
            EXPECT_NE (before.state, State::good) << "the noise read as no fault: " << before.headline;
            EXPECT_EQ (v.state, State::warning) << all;
            EXPECT_TRUE (v.headline.startsWith (juce::String::fromUTF8 ("차 안 소음이 너무 커서 왜율을 판단할 수 없습니다"))) << all;
            EXPECT_TRUE (all.contains (juce::String::fromUTF8 ("시동을 끄거나"))) << all;
            for (const auto* blamed : { "트림", "크로스오버", "% @" })
                EXPECT_FALSE (all.contains (juce::String::fromUTF8 (blamed))) << all;
        }
        else
        {
            EXPECT_GE (*d.sweepOverNoiseDb, AutoFlow::Checks::judgeableSweepOverNoiseDb);
            EXPECT_EQ (v.state, before.state);
            EXPECT_EQ (v.headline, before.headline);
            EXPECT_EQ (v.lines, before.lines);
            EXPECT_EQ (v.state, t.state) << all;
            if (t.headline != nullptr)
            {
                EXPECT_TRUE (v.headline.startsWith (juce::String::fromUTF8 (t.headline))) << all;
            }
        }
    }
}
