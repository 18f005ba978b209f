#include "dsp/ChannelTargetScoring.h"
#include "dsp/EqRecommend.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    juce::String ko (const char* text) { return juce::String::fromUTF8 (text); }

    ChannelTarget::Correction band (float hz, float deviationDb)
    {
        ChannelTarget::Correction c;
        c.hz = hz;
        c.deviationDb = deviationDb;
        c.gainDb = std::round (-2.0f * deviationDb) * 0.5f;
        c.q = 4.32f;
        return c;
    }
}

// Only a shortfall deeper than a boost may fill reads as a cancellation not to boost past
// +3 dB; a small one on the crossover's slope is the crossover's to set.
TEST (ChannelTargetTexts, TheCancellationLineOnlyForAShortfallThatLarge)
{
    ChannelTarget::Score score;
    score.valid = true;
    score.loHz = 100.0f;
    score.hiHz = 10000.0f;
    score.shortfalls = { band (1000.0f, -5.0f), band (2000.0f, -1.5f) };

    const auto lines = ChannelTargetScoring::shortfallLines (score);
    ASSERT_EQ (lines.size(), 2);
    EXPECT_TRUE (lines[0].contains (ko ("+3 dB 넘게 올리지 마세요"))) << lines[0];
    EXPECT_TRUE (lines[0].contains (ko ("상쇄"))) << lines[0];
    EXPECT_FALSE (lines[1].contains (ko ("넘게 올리지 마세요"))) << lines[1];
    EXPECT_FALSE (lines[1].contains (ko ("상쇄"))) << lines[1];
    EXPECT_TRUE (lines[1].contains (ko ("크로스오버"))) << lines[1];
}

// The level to keep is named for pink noise only on a reading made with pink noise.
TEST (ChannelTargetTexts, ASweepCardsGainLineIsNotLabelledPinkNoise)
{
    ChannelTargetScoring::Outcome outcome;
    outcome.score.valid = true;
    outcome.score.corrections = { band (1000.0f, 2.0f) };
    outcome.levelChangeDb = -0.6f;

    outcome.liveSource = false;
    const auto swept = ChannelTargetScoring::levelLine (outcome);
    EXPECT_EQ (swept, ko ("레벨 -0.6 dB → 현재 DSP 게인에 +0.6 dB 함께 입력 — 맞춘 채널 레벨 유지"));

    outcome.liveSource = true;
    EXPECT_TRUE (ChannelTargetScoring::levelLine (outcome).startsWith (ko ("레벨 -0.6 dB (핑크 노이즈) → ")));

    EXPECT_FALSE (EqRecommend::levelChangeText (1.2f).contains (ko ("핑크 노이즈"))) << "the EQ recommendation reads sweeps";
}
