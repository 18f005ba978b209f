#include "dsp/SweepAnalysis.h"
#include "support/CarCrossovers.h"
#include "support/SimulatedSweep.h"

#include "model/DspChange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

// The built-in car's subwoofer as its installer leaves it: LR24 25/80 Hz in the car's DSP,
// nothing typed in the program, the parked car's noise. It is the latest arrival and so the
// reference every other speaker's delay is advised against: where it moves, they all do.
namespace
{
    constexpr double fs = 48000.0;
    constexpr int subOutput = 4;

    SimulatedCarScenario subwooferCar (juce::int64 seed)
    {
        const CarCrossovers::Entry entries[] = { { "sub_c", 25.0, 80.0 } };
        auto car = CarCrossovers::defaultCarWith (entries);
        car.seed = seed;
        return car;
    }

    struct SubReading
    {
        double errorMs = 0.0, doubtMs = 0.0, snrDb = 0.0;
        bool noSignal = false;
    };

    SubReading readSub (const SimulatedSweep& s, double pathMs)
    {
        const auto result = SweepAnalysis::analyse (s.input);
        return { result.detail.delayMs - pathMs, result.detail.arrivalUncertaintyMs, result.snrDb, result.detail.noSignal };
    }

    /** The arrival is within @p withinMs of its path, or shown with its doubt (and then
        within it). */
    void expectHeld (const SubReading& r, double withinMs)
    {
        ASSERT_FALSE (r.noSignal);
        const double limit = DspChange::arrivalDoubtLimitMs (4, fs);
        if (! DspChange::arrivalDoubtful (r.doubtMs, limit))
        {
            EXPECT_LE (std::abs (r.errorMs), withinMs) << "shown plain, doubt " << r.doubtMs << " ms";
        }
        else
        {
            EXPECT_LE (std::abs (r.errorMs), r.doubtMs) << "beyond its doubt";
        }
    }

    /** How close a plain arrival comes: the sub's 0.1 ms, and the 0.02 ms the edge hidden
        below the sweep's 20 Hz leaves even without noise (it reads 0.055 ms late clean). */
    constexpr double closeMs = 0.12;
}

// The car's own noise, drawn afresh for every run, on the default 1 s sweep: each arrival
// close to its path, and shown plain. (Before, the arrival scattered from -0.34 to +0.49 ms
// over these draws, shown plain with a doubt of 0.06 ms: the edge above the band was
// fitted through the noisy end of its skirt, its slope a whole order off from draw to draw.)
TEST (SubwooferArrivalInNoise, TheParkedCarsNoiseLeavesTheArrivalWhereItIs)
{
    for (juce::int64 seed = 1; seed <= 6; ++seed)
    {
        const auto car = subwooferCar (seed);
        const double pathMs = expectedDelayMs (car, subOutput);
        const auto r = readSub (SimulatedSweep::record (car, subOutput, fs, 1000), pathMs);
        std::printf ("seed %d: SNR %.1f dB, error %+.3f ms, doubt %.3f ms\n", (int) seed, r.snrDb, r.errorMs, r.doubtMs);
        SCOPED_TRACE ("seed " + juce::String (seed));
        expectHeld (r, closeMs);
        EXPECT_FALSE (DspChange::arrivalDoubtful (r.doubtMs, DspChange::arrivalDoubtLimitMs (4, fs))) << r.doubtMs;
    }
}

// The same subwoofer with its car's noise raised or lowered to an impulse SNR, several draws
// of it at each: from 66 dB close to its path, from 40 dB within the doubt line or shown with
// its doubt. (Before, -0.45 to +0.85 ms off from 40 to 80 dB, all shown plain.) Not yet
// held: within 0.1 ms from 40 dB; at 40 and 50 dB draws read 0.61 ms late and 0.27 ms early,
// shown with 0.82 and 0.79 ms: there edges an order apart fit the level alike and the noise,
// not the phase, tells them apart.
TEST (SubwooferArrivalInNoise, FromFortyDecibelsTheArrivalHolds)
{
    for (juce::int64 seed = 11; seed <= 13; ++seed)
    {
        const auto car = subwooferCar (seed);
        const double pathMs = expectedDelayMs (car, subOutput);
        const auto noisy = NoisySweep::record (car, subOutput, fs, 1000);
        for (const double snr : { 40.0, 50.0, 66.0, 80.0 })
        {
            const auto r = readSub (noisy.at (snr), pathMs);
            std::printf ("seed %d at %.0f dB: SNR %.1f dB, error %+.3f ms, doubt %.3f ms\n", (int) seed, snr, r.snrDb, r.errorMs,
                         r.doubtMs);
            SCOPED_TRACE ("seed " + juce::String (seed) + " at " + juce::String (snr) + " dB");
            expectHeld (r, snr >= 66.0 ? closeMs : DspChange::arrivalDoubtLimitMs (4, fs));
        }
    }
}

namespace
{
    /** The built-in car's subwoofer behind the DSP's 48 dB/oct Linkwitz-Riley at 25/80 Hz,
        with a mode of @p modeDb (Q 2) at 45 Hz: each arrival at 50, 65 and 80 dB within the
        doubt it is shown with (plain only within its line), over three draws. */
    void expectHeldBehindSteepFilters (double modeDb)
    {
        for (juce::int64 seed = 1; seed <= 3; ++seed)
        {
            auto car = subwooferCar (seed);
            auto& sub = car.speakers[(size_t) subOutput];
            sub.dsp.hpfSlope = sub.dsp.lpfSlope = 48;
            sub.peakHz = 45.0;
            sub.peakDb = modeDb;
            sub.peakQ = 2.0;
            const double pathMs = expectedDelayMs (car, subOutput);
            const auto noisy = NoisySweep::record (car, subOutput, fs, 1000);
            for (const double snr : { 50.0, 65.0, 80.0 })
            {
                const auto r = readSub (noisy.at (snr), pathMs);
                SCOPED_TRACE ("seed " + juce::String (seed) + " at " + juce::String (snr) + " dB");
                expectHeld (r, DspChange::arrivalDoubtLimitMs (4, fs));
            }
        }
    }
}

// The filters hold the peak back some 30 ms and the level past the band leaves the excess
// open by 9 ms: read at the peak, the time is doubted by that hold and what it leaves open.
// (Before, 31.6 ms late, shown with the 2 ms the driver type's band edges hold a peak back.)
TEST (SubwooferArrivalInNoise, BehindSteepFiltersAndAModeTheArrivalStaysWithinItsDoubt)
{
    expectHeldBehindSteepFilters (6.0);
}

// Without the mode, one draw at 65 dB was read from the 80 ms stretch, whose band (63 to 646 Hz)
// spans more octaves than the full stretch's but holds only the skirt above the sub's loudest
// part, cut where that stretch is too short to read lower: 8.6 ms late, shown with 5.6 ms.
TEST (SubwooferArrivalInNoise, BehindSteepFiltersTheArrivalStaysWithinItsDoubt)
{
    expectHeldBehindSteepFilters (0.0);
}

// The same with the mode, in the parked car's own noise: one draw of six was read from the
// 80 ms stretch's skirt (63 to 662 Hz) 9.1 ms late, shown with 5.4 ms.
TEST (SubwooferArrivalInNoise, InTheParkedCarsNoiseNoStretchOfOnlyTheSkirtIsRead)
{
    for (juce::int64 seed = 1; seed <= 6; ++seed)
    {
        auto car = subwooferCar (seed);
        auto& sub = car.speakers[(size_t) subOutput];
        sub.dsp.hpfSlope = sub.dsp.lpfSlope = 48;
        sub.peakHz = 45.0;
        sub.peakDb = 6.0;
        sub.peakQ = 2.0;
        SCOPED_TRACE ("seed " + juce::String (seed));
        expectHeld (readSub (SimulatedSweep::record (car, subOutput, fs, 1000), expectedDelayMs (car, subOutput)),
                    DspChange::arrivalDoubtLimitMs (4, fs));
    }
}

namespace
{
    /** The car's subwoofer with @p played entered in its DSP, recorded. */
    struct Played
    {
        SimulatedCarScenario car;
        NoisySweep recorded;

        Played (const ChannelTarget::Band& played, juce::int64 seed) : car (subwooferCar (seed))
        {
            auto& dsp = car.speakers[(size_t) subOutput].dsp;
            dsp.hpfHz = played.hpHz;
            dsp.lpfHz = played.lpHz;
            dsp.hpfSlope = played.hpSlope;
            dsp.lpfSlope = played.lpSlope;
            dsp.hpfType = played.hpType;
            dsp.lpfType = played.lpType;
            recorded = NoisySweep::record (car, subOutput, fs, 1000);
        }

        /** Read at @p snrDb (over 200: without noise) with @p typed typed for its channel on
            the crossover screen (nothing where null). */
        SubReading read (const ChannelTarget::Band* typed, double snrDb) const
        {
            auto s = snrDb > 200.0 ? recorded.clean : recorded.at (snrDb);
            s.input.band = SweepAnalysis::driverBandHz (4);
            s.input.driverType = 4;
            if (typed != nullptr)
                SweepAnalysis::setCrossover (s.input, *typed);
            return readSub (s, expectedDelayMs (car, subOutput));
        }
    };

    /** The car's subwoofer with @p played entered in its DSP and @p typed typed for its
        channel on the crossover screen (nothing where null), read at @p snrDb. */
    SubReading readTyped (const ChannelTarget::Band& played, const ChannelTarget::Band* typed, juce::int64 seed, double snrDb)
    {
        return Played (played, seed).read (typed, snrDb);
    }

    ChannelTarget::Band crossover (float hpHz, float lpHz, int slope, int type)
    {
        return { hpHz, lpHz, slope, slope, type, type };
    }
}

// Typed for the channel and entered in the car's DSP, a low-pass within a subwoofer's band
// says how steep the level past the band's end becomes: its own order and the driver's own
// roll-off's two. The noise ends the band on the skirt's knee, where edges of four to seven
// orders fit the level alike and each order moves the arrival some 0.5 to 0.9 ms; read behind
// the edge of the order it will reach, every arrival at 45 and 55 dB is shown plain within
// the sub's line, and behind Linkwitz-Riley 24 dB/oct at 80 Hz within 0.45 ms. (Before,
// read behind whichever order fitted best, up to 1.9 ms late and shown plain.) Not yet held:
// at 38 dB one draw of three behind that filter reads 1.2 ms early, shown with 0.84 ms.
TEST (SubwooferArrivalInNoise, ATypedLowPassHoldsTheArrivalInNoise)
{
    const ChannelTarget::Band bands[] = { crossover (25.0f, 80.0f, 24, 0), crossover (20.0f, 120.0f, 24, 0),
                                          crossover (25.0f, 80.0f, 24, 1), crossover (30.0f, 63.0f, 12, 1) };
    for (const auto& band : bands)
        for (juce::int64 seed = 1; seed <= 3; ++seed)
            for (const double snr : { 45.0, 55.0 })
            {
                SCOPED_TRACE (juce::String (band.hpHz) + "/" + juce::String (band.lpHz) + " Hz " + juce::String (band.lpSlope) + " dB/oct "
                              + (band.lpType == 0 ? "LR" : "BW") + ", seed " + juce::String (seed) + " at " + juce::String (snr) + " dB");
                const auto r = readTyped (band, &band, seed, snr);
                ASSERT_FALSE (r.noSignal);
                EXPECT_FALSE (DspChange::arrivalDoubtful (r.doubtMs, DspChange::arrivalDoubtLimitMs (4, fs))) << r.doubtMs << " ms";
                EXPECT_LE (std::abs (r.errorMs), band.lpHz == 80.0f && band.lpType == 0 ? 0.45 : DspChange::arrivalDoubtLimitMs (4, fs));
            }
}

// A low-pass typed but not entered in the car's DSP, or entered shallower, is not the edge the
// response has: the arrival is not read behind it. Each reading is within its line or its doubt,
// or no further from its path than with nothing typed (behind the DSP's 12 dB/oct one draw at
// 45 dB reads 0.73 ms late with 0.6 ms either way).
TEST (SubwooferArrivalInNoise, ALowPassTypedButPlayedOtherwiseIsNotReadBehind)
{
    const auto typed = crossover (25.0f, 80.0f, 24, 0);
    for (const auto& played : { crossover (25.0f, 0.0f, 24, 0), crossover (25.0f, 80.0f, 12, 0) })
        for (juce::int64 seed = 1; seed <= 3; ++seed)
            for (const double snr : { 45.0, 55.0 })
            {
                SCOPED_TRACE ("played low-pass " + juce::String (played.lpHz) + " Hz " + juce::String (played.lpSlope) + " dB/oct, seed "
                              + juce::String (seed) + " at " + juce::String (snr) + " dB");
                const auto r = readTyped (played, &typed, seed, snr);
                ASSERT_FALSE (r.noSignal);
                const double limit = DspChange::arrivalDoubtLimitMs (4, fs);
                const double held = DspChange::arrivalDoubtful (r.doubtMs, limit) ? r.doubtMs : limit;
                if (std::abs (r.errorMs) > held)
                {
                    EXPECT_LE (std::abs (r.errorMs), std::abs (readTyped (played, nullptr, seed, snr).errorMs) + 0.05)
                        << "doubt " << r.doubtMs << " ms";
                }
            }
}

// Nothing typed, the crossover only in the car's DSP: the noise ends the skirt above the band
// before the driver's own roll-off (within a subwoofer's band) need show, so the slope the
// level falls at where it ends is only a floor for the order it reaches, and two more may come
// unseen. Read behind the edge midway between, with half the way as its doubt: behind 24 dB/oct
// low-passes at 80 and 120 Hz, six draws at 42, 45 and 50 dB, every arrival within its line or
// its doubt. (Before, 12 of these 54 read 0.73 to 1.25 ms late beyond the doubt they were shown
// with.) Not yet held: behind 12 dB/oct, whose cascade reaches only four orders, 3 draws of 36
// read 0.71 to 0.82 ms early with 0.6 to 0.7 ms.
TEST (SubwooferArrivalInNoise, NothingTypedTheArrivalStaysWithinItsDoubtBehindA24DbLowPass)
{
    const ChannelTarget::Band bands[] = { crossover (25.0f, 80.0f, 24, 0), crossover (20.0f, 120.0f, 24, 0), crossover (25.0f, 80.0f, 24, 1) };
    for (const auto& band : bands)
        for (juce::int64 seed = 1; seed <= 6; ++seed)
            for (const double snr : { 42.0, 45.0, 50.0 })
            {
                SCOPED_TRACE (juce::String (band.hpHz) + "/" + juce::String (band.lpHz) + " Hz " + (band.lpType == 0 ? "LR" : "BW")
                              + ", seed " + juce::String (seed) + " at " + juce::String (snr) + " dB");
                expectHeld (readTyped (band, nullptr, seed, snr), DspChange::arrivalDoubtLimitMs (4, fs));
            }
}

// Behind a low-pass at 63 Hz the sub's skirt under the sweep's 20 Hz is carried on by edges that
// fit the level alike an order or more apart, each order moving the arrival by half a
// millisecond or more. The arrival is read where the spike the phase leaves peaks between
// them: without noise and at 80 dB, typed or not, within 0.1 ms of its path. (Before, behind
// Butterworth 24 dB/oct at 30/63 Hz it read 0.35 to 0.4 ms late, behind Linkwitz-Riley 24 dB/oct
// at 63 Hz alone 0.1 ms, shown plain.)
TEST (SubwooferArrivalInNoise, BehindALowPassAt63HzTheArrivalIsReadWhereTheSpikePeaks)
{
    const ChannelTarget::Band bands[] = { crossover (30.0f, 63.0f, 24, 1), crossover (0.0f, 63.0f, 24, 0) };
    for (const auto& band : bands)
        for (juce::int64 seed = 1; seed <= 2; ++seed)
        {
            const Played played (band, seed);
            for (const double snr : { 80.0, 1000.0 })
                for (const bool typed : { false, true })
                {
                    SCOPED_TRACE (juce::String (band.hpHz) + "/" + juce::String (band.lpHz) + " Hz " + (band.lpType == 0 ? "LR" : "BW")
                                  + (typed ? " typed" : "") + ", seed " + juce::String (seed) + (snr > 200.0 ? " clean" : " at 80 dB"));
                    const auto r = played.read (typed ? &band : nullptr, snr);
                    ASSERT_FALSE (r.noSignal);
                    EXPECT_FALSE (DspChange::arrivalDoubtful (r.doubtMs, DspChange::arrivalDoubtLimitMs (4, fs))) << r.doubtMs << " ms";
                    EXPECT_LE (std::abs (r.errorMs), 0.1) << "doubt " << r.doubtMs << " ms";
                }
        }
}
