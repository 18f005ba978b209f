#include "dsp/SameSpeakerCheck.h"
#include "support/SimulatedSweep.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
    /** The default car's channels as the panel measures them: each with its own driver's
        band for the arrival search, and speaker @p heard playing whichever channel is asked
        for (-1: each channel's own speaker), recorded at @p snrDb with noise of its own. */
    std::vector<SweepChannelDetail> sequence (int heard, double snrDb)
    {
        std::vector<SweepChannelDetail> details;
        for (int channel = 0; channel < SimulatedCarScenario::numOutputs; ++channel)
        {
            auto scenario = SimulatedCarScenario::defaultCar();
            scenario.seed = 101 + 17 * channel;
            const int output = heard < 0 ? channel : heard;
            auto run = NoisySweep::record (scenario, output).at (snrDb);
            // The noise mixed in at the lower SNRs lifts the peaks past full scale; the same
            // recording 12 dB lower keeps its SNR and is not overloaded.
            for (auto& v : run.input.recording)
                v *= 0.25f;
            run.input.recordPeak *= 0.25f;
            run.input.clipped = false;
            run.input.band = SweepAnalysis::driverBandHz (scenario.speakers[(size_t) channel].driverType);
            auto result = SweepAnalysis::analyse (run.input);
            EXPECT_TRUE (result.analysed);
            details.push_back (std::move (result.detail));
        }
        return details;
    }

    std::vector<const SweepChannelDetail*> pointers (const std::vector<SweepChannelDetail>& details)
    {
        std::vector<const SweepChannelDetail*> list;
        for (const auto& d : details)
            list.push_back (&d);
        return list;
    }
}

// Every channel of a sequence recorded one speaker (the one the DSP left on): a full-range
// speaker or a tweeter from 25 to 80 dB impulse SNR, the subwoofer at 80 dB. The car's own eight
// speakers, each on its channel, are never taken for one, nor any two of them (a left and
// right pair included), at the same SNRs.
TEST (SameSpeakerCheck, OneSpeakerInEveryChannelAndNeverTwoSpeakers)
{
    for (double snr : { 25.0, 40.0, 80.0 })
    {
        SCOPED_TRACE (snr);
        for (int heard : { 0, 4, 6 })
        {
            // A subwoofer's arrival moves by milliseconds with the band it is read in below
            // 80 dB: there the check does not decide, and the screen gives its usual advice.
            if (heard == 4 && snr < 80.0)
                continue;
            SCOPED_TRACE (heard);
            const auto details = sequence (heard, snr);
            EXPECT_TRUE (SameSpeakerCheck::allOneSpeaker (pointers (details)));
            EXPECT_TRUE (SameSpeakerCheck::allOneSpeaker ({ &details[1], &details[7] }));
        }

        const auto own = sequence (-1, snr);
        EXPECT_FALSE (SameSpeakerCheck::allOneSpeaker (pointers (own)));
        for (size_t a = 0; a < own.size(); ++a)
            for (size_t b = a + 1; b < own.size(); ++b)
                EXPECT_FALSE (SameSpeakerCheck::allOneSpeaker ({ &own[a], &own[b] })) << a << " " << b;
    }
}

// What cannot show one speaker: fewer than two arrivals; channels without an arrival or
// overloaded are left out of the comparison.
TEST (SameSpeakerCheck, NeedsTwoArrivals)
{
    auto details = sequence (0, 60.0);
    EXPECT_FALSE (SameSpeakerCheck::allOneSpeaker ({}));
    EXPECT_FALSE (SameSpeakerCheck::allOneSpeaker ({ &details[0] }));
    EXPECT_FALSE (SameSpeakerCheck::allOneSpeaker ({ &details[0], nullptr }));

    auto silent = details[1];
    silent.noSignal = true;
    auto overloaded = details[2];
    overloaded.clipped = true;
    overloaded.delayMs += 3.0f;
    EXPECT_FALSE (SameSpeakerCheck::allOneSpeaker ({ &details[0], &silent }));
    EXPECT_TRUE (SameSpeakerCheck::allOneSpeaker ({ &details[0], &details[3], &silent, &overloaded }));
}
