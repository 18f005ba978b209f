#include "dsp/EqRecommend.h"

#include "dsp/Biquad.h"
#include "model/StoredValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
    juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

    EqRecommend::Measured flatRecord (const char* key, const char* name, float levelDb, size_t bins = 4097)
    {
        return { key, u (name), std::vector<float> (bins, levelDb), 48000.0 };
    }
}

TEST (EqRecommend, PairsLeftAndRightNamesByTheirSuffix)
{
    struct Case { const char* name; const char* base; int side; };
    const Case cases[] = {
        { "Front L", "Front", 'L' },       { "Front R", "Front", 'R' },
        { "FrontL", "FrontL", 0 },          { "Tweeter-Left", "Tweeter", 'L' },
        { "Tweeter_Right", "Tweeter", 'R' }, { "우퍼 좌", "우퍼", 'L' },
        { "우퍼 우", "우퍼", 'R' },         { "우퍼좌", "우퍼좌", 0 },
        { "L", "L", 0 },                    { "좌", "좌", 0 },
        { "  front l  ", "front", 'L' },    { "Door 2r", "Door 2", 'R' },
        { "Sub - LEFT", "Sub", 'L' },       { "Center", "Center", 0 },
    };
    for (const auto& c : cases)
    {
        int side = -1;
        EXPECT_EQ (EqRecommend::pairLeftRight (u (c.name), side), u (c.base)) << c.name;
        EXPECT_EQ (side, c.side) << c.name;
    }
}

TEST (EqRecommend, SourcesListChannelsThenPairsThenTheAverage)
{
    const std::vector<EqRecommend::Measured> measured = {
        flatRecord ("fl", "Front L", 0), flatRecord ("fr", "Front R", 0), flatRecord ("wl", "우퍼 좌", 0),
        flatRecord ("wr", "우퍼 우", 0), flatRecord ("rl", "front L", 0), flatRecord ("fr2", "Front Right", 0),
    };
    const auto sources = EqRecommend::buildSources (measured);
    ASSERT_EQ (sources.size(), 6u + 3u + 1u);
    EXPECT_EQ (sources[6].label, u ("Front 좌우 평균"));
    EXPECT_EQ (sources[6].keys.joinIntoString ("+"), "fl+fr");
    EXPECT_EQ (sources[7].keys.joinIntoString ("+"), "fl+fr2");   // one left, two rights: two pairs
    EXPECT_EQ (sources[8].label, u ("우퍼 좌우 평균"));
    EXPECT_EQ (sources[9].label, u ("전체 채널 평균 (공통 EQ)"));
    EXPECT_EQ (EqRecommend::historyKey (sources[9]), "*");
    EXPECT_EQ (EqRecommend::historyKey (sources[6]), "fl+fr");

    EXPECT_EQ (EqRecommend::buildSources ({ measured[0] }).size(), 1u);
}

TEST (EqRecommend, GatherIsThePowerAverageOnAFortyEighthOctaveGrid)
{
    std::vector<float> hz, db;
    const std::vector<EqRecommend::Measured> measured = { flatRecord ("a", "A", 0.0f), flatRecord ("b", "B", -10.0f),
                                                          flatRecord ("c", "C", 0.0f, 3) };
    ASSERT_TRUE (EqRecommend::gatherMeasured (measured, { "A+B", { "a", "b" } }, hz, db));
    ASSERT_EQ (hz.size(), 479u);
    EXPECT_FLOAT_EQ (hz.front(), 20.0f);
    EXPECT_NEAR (hz.back(), 19897.0f, 1.0f);
    EXPECT_NEAR (db[200], 10.0 * std::log10 ((1.0 + 0.1) / 2.0), 1e-4);

    // A record too short to read counts in the average but adds nothing.
    ASSERT_TRUE (EqRecommend::gatherMeasured (measured, { "A+C", { "a", "c" } }, hz, db));
    EXPECT_NEAR (db[100], 10.0 * std::log10 (0.5), 1e-4);

    EXPECT_FALSE (EqRecommend::gatherMeasured (measured, { "X", { "x" } }, hz, db));
}

TEST (EqRecommend, GeneratedTargetsOnATwelfthOctaveGrid)
{
    std::vector<float> hz, db;
    EqRecommend::generatedTarget (EqRecommend::harmanId, hz, db);
    ASSERT_EQ (hz.size(), 120u);
    EXPECT_NEAR (hz.back(), 19331.0f, 1.0f);
    for (size_t k = 0; k < hz.size(); ++k)
        EXPECT_NEAR (db[k], hz[k] <= 2000.0f ? 0.0 : -3.0 * std::log2 (hz[k] / 2000.0), 1e-4);

    EqRecommend::generatedTarget (EqRecommend::flatId, hz, db);
    EXPECT_EQ (std::count (db.begin(), db.end(), 0.0f), 120);
}

TEST (EqRecommend, CopiedTableHasTheHeaderAndOneLinePerActiveBand)
{
    float gains[EqFit::numBands] {};
    EXPECT_EQ (EqRecommend::tableText (gains), "Freq(Hz),Gain(dB),Q\n");

    gains[0] = 0.5f;    // 20 Hz
    gains[5] = -3.5f;   // 63 Hz
    gains[10] = 0.04f;  // below 0.05 dB: left out
    gains[21] = 1.0f;   // 2500 Hz
    gains[30] = -12.0f; // 20 kHz
    EXPECT_EQ (EqRecommend::tableText (gains),
               "Freq(Hz),Gain(dB),Q\n20.0,0.5,1.41\n63.0,-3.5,1.41\n2500,1.0,1.41\n20000,-12.0,1.41\n");
}

TEST (EqRecommend, StatusTexts)
{
    EqFit::Result r;
    r.rmsBeforeDb = 3.44f;
    r.rmsAfterDb = 1.16f;
    EXPECT_EQ (EqRecommend::resultText (r, false, 1, 0.0f, 1.0f), u ("오차 3.4 → 1.2 dB RMS"));
    EXPECT_EQ (EqRecommend::resultText (r, true, 2, 0.8f, 0.5f), u ("오차 3.4 → 1.2 dB RMS · 2회차 · 최대 변화 0.8 dB"));
    EXPECT_EQ (EqRecommend::resultText (r, true, 3, 0.4f, 0.5f), u ("오차 3.4 → 1.2 dB RMS · 3회차 · 수렴 — 더 바꿀 필요 없음"));
    EXPECT_EQ (EqRecommend::appliedText (u ("Front 좌우 평균"), 7, 2), u ("Front 좌우 평균 — 7밴드 적용 (2회차)"));
    EXPECT_EQ (EqRecommend::gainText (2.5f), "+2.5 dB");
    EXPECT_EQ (EqRecommend::gainText (-4.0f), "-4.0 dB");
    EXPECT_EQ (EqRecommend::dipText ({ 1250.0f, 12.0f, 0.1f }),
               u ("1.25 kHz 좁은 딥 −12.0 dB — EQ로 메우지 않음. 딜레이·극성·마이크 위치를 확인하세요."));
    // A measured dip reads with the precision the measurement has, not six digits.
    EXPECT_EQ (EqRecommend::dipText ({ 116.452f, 22.3836f, 0.1f }).upToFirstOccurrenceOf (" —", false, false),
               u ("116 Hz 좁은 딥 −22.4 dB"));
    EXPECT_EQ (EqRecommend::usableRangeText (63.0f, 12500.0f), u ("보정 범위 63 Hz – 12.5 kHz (스피커 재생 대역 밖은 건드리지 않음)"));
}

// A noise-only or overloaded sweep has no response to correct: a source naming one is refused
// with the reason, and the all-channel average leaves it out.
TEST (EqRecommend, RefusesNoiseAndOverloads)
{
    auto noise = flatRecord ("fr_tw", "FR Tweeter", -40.0f);
    noise.noSignal = true;
    auto over = flatRecord ("sub", "Sub", 10.0f);
    over.clipped = true;
    const std::vector<EqRecommend::Measured> measured { flatRecord ("fl_tw", "FL Tweeter", 0.0f), noise, over };

    EXPECT_TRUE (EqRecommend::refusal (measured, { u ("FL Tweeter"), juce::StringArray ("fl_tw") }).isEmpty());
    const auto why = EqRecommend::refusal (measured, { u ("FR Tweeter"), juce::StringArray ("fr_tw") });
    EXPECT_TRUE (why.startsWith (u ("FR Tweeter 측정에는 신호가 없고 잡음뿐입니다"))) << why;
    EXPECT_TRUE (EqRecommend::refusal (measured, { u ("Sub"), juce::StringArray ("sub") }).contains (u ("과부하")));
    EXPECT_TRUE (EqRecommend::refusal (measured, { u ("Pair"), juce::StringArray ({ "fl_tw", "fr_tw" }) }).isNotEmpty());

    // The average: only the good channel counts (0 dB, not the noise's -40 or the overload's +10).
    const EqRecommend::Source all { u ("all"), {} };
    EXPECT_TRUE (EqRecommend::refusal (measured, all).isEmpty());
    std::vector<float> hz, db;
    ASSERT_TRUE (EqRecommend::gatherMeasured (measured, all, hz, db));
    EXPECT_NEAR (db[hz.size() / 2], 0.0f, 1.0e-3f);
    EXPECT_TRUE (EqRecommend::refusal ({ noise, over }, all).isNotEmpty());
    EXPECT_FALSE (EqRecommend::gatherMeasured ({ noise }, { u ("FR Tweeter"), juce::StringArray ("fr_tw") }, hz, db));
}

// A channel the car's noise buried is refused for the noise, with what to do about it, not
// sent to its cables; the average with no other channel left says the same.
TEST (EqRecommend, RefusesANoiseBuriedChannelForTheNoise)
{
    auto buried = flatRecord ("sub", "Sub", -40.0f);
    buried.noSignal = true;
    buried.noiseBuried = true;
    buried.noiseDbfs = -19.4f;
    const std::vector<EqRecommend::Measured> measured { buried };

    for (const auto& source : { EqRecommend::Source { u ("Sub"), juce::StringArray ("sub") }, EqRecommend::Source { u ("all"), {} } })
    {
        const auto why = EqRecommend::refusal (measured, source);
        EXPECT_TRUE (why.contains (u ("Sub 측정은 차 안 소음에 묻혔습니다 (소음 -19 dBFS)"))) << why;
        EXPECT_TRUE (why.contains (u ("시동을 끄거나"))) << why;
        EXPECT_FALSE (why.contains (u ("케이블"))) << why;
    }

    // Where the noise is not known, it still names the noise.
    buried.noiseDbfs = 0.0f;
    const auto why = EqRecommend::refusal ({ buried }, { u ("Sub"), juce::StringArray ("sub") });
    EXPECT_TRUE (why.startsWith (u ("Sub 측정은 차 안 소음에 묻혔습니다 — "))) << why;
}

// Where the fit may not boost, next to an end of the band, a response still short of the
// target gets the card's line naming who ends the band there: the crossover where one is set,
// else the driver's own roll-off (no crossover settings to check). A side without a corner, or
// a shortfall under the smallest correction, gets none.
TEST (EqRecommend, AnEdgeShortOfTheTargetIsTheCrossoversToSet)
{
    const auto hz = EqRecommend::logGrid (1.0 / 48.0);
    EqFit::Options options;
    options.lowHz = 3150.0f;
    options.highHz = 16000.0f;
    const std::vector<float> targetHz { 20.0f, 20000.0f }, targetDb { 0.0f, 0.0f };
    const auto curvesShortBy = [&] (float db)
    {
        EqRecommend::Curves c;
        for (float f : hz)
            c.predicted.push_back (f >= 3150.0f && f < 3969.0f ? -db : 0.0f);
        return c;
    };
    const ChannelTarget::Band tweeter { 2500.0f, 0.0f, 24, 24, 0, 0 }, open {};

    const auto line = EqRecommend::edgeShortfallText (hz, curvesShortBy (2.0f), targetHz, targetDb, options, tweeter, tweeter);
    EXPECT_TRUE (line.contains (juce::String::fromUTF8 ("대역 끝은 크로스오버가 정합니다"))) << line;
    EXPECT_TRUE (line.contains ("2.0 dB")) << line;
    const auto own = EqRecommend::edgeShortfallText (hz, curvesShortBy (2.0f), targetHz, targetDb, options, tweeter, open);
    EXPECT_TRUE (own.contains (juce::String::fromUTF8 ("유닛 자체의 롤오프"))) << own;
    // No crossover typed: nothing sends the user to crossover settings that may not exist.
    EXPECT_FALSE (own.contains (juce::String::fromUTF8 ("크로스오버 주파수"))) << own;
    EXPECT_TRUE (EqRecommend::edgeShortfallText (hz, curvesShortBy (2.0f), targetHz, targetDb, options, open, open).isEmpty());
    EXPECT_TRUE (EqRecommend::edgeShortfallText (hz, curvesShortBy (0.5f), targetHz, targetDb, options, tweeter, tweeter).isEmpty());
}

// Channels fitted together are as doubtful in a band as the channels that play there: a
// tweeter, whose recording holds only noise at 50 Hz, does not hold back the subwoofer's
// 50 Hz in the average of every channel; fitted alone, it is held.
TEST (EqRecommend, TheAverageIsAsDoubtfulAsTheChannelsThatPlayInEachBand)
{
    const auto& centres = isoThirdOctaveCentres();
    auto sub = flatRecord ("sub", "Sub", 0.0f), tweeter = flatRecord ("tw", "Tweeter", 0.0f);
    const double binHz = 24000.0 / 4096.0;
    for (size_t i = 0; i < sub.magnitudeDb.size(); ++i)
    {
        const bool low = (double) i * binHz < 200.0;
        sub.magnitudeDb[i] = low ? 0.0f : -60.0f;
        tweeter.magnitudeDb[i] = low ? -60.0f : 0.0f;
    }
    sub.noiseDoubtDb.assign (centres.size(), 0.2f);
    tweeter.noiseDoubtDb.assign (centres.size(), 0.2f);
    for (size_t b = 0; b < centres.size(); ++b)
        if (centres[b] < 200.0f)
            tweeter.noiseDoubtDb[b] = 10.0f;

    const std::vector<EqRecommend::Measured> measured { sub, tweeter };
    const auto at50 = (size_t) (std::find (centres.begin(), centres.end(), 50.0f) - centres.begin());
    EqFit::Options together, alone;
    EqRecommend::noiseAllowance (measured, EqRecommend::Source { "all", {} }, together);
    EqRecommend::noiseAllowance (measured, EqRecommend::Source { "tw", juce::StringArray ("tw") }, alone);
    EXPECT_NEAR (together.noiseDoubtDb[at50], 0.2f, 0.01f);
    EXPECT_FLOAT_EQ (alone.noiseDoubtDb[at50], 10.0f);
}

// A channel whose level is not known (a session from before levels were kept, or one out of
// range) among channels measured tens of dB down would count as playing at 0 dB and swamp
// the common EQ's average and its noise allowance: then every channel goes in as stored,
// and the card says so. Flat curves make the truth plain: as stored, every one reads 0 dB.
TEST (EqRecommend, ALevelNotKnownSumsEveryChannelAsStored)
{
    std::vector<EqRecommend::Measured> measured = { flatRecord ("a", "A", 0.0f), flatRecord ("b", "B", 0.0f),
                                                    flatRecord ("c", "C", 0.0f) };
    measured[0].levelDb = -30.0f;
    measured[1].levelDb = -40.0f;
    const std::vector<float> doubts[] = { std::vector<float> (31, 2.0f), std::vector<float> (31, 4.0f), {} };
    for (size_t i = 0; i < 3; ++i)
        measured[i].noiseDoubtDb = doubts[i];
    measured[2].noiseDoubtDb = std::vector<float> (31, 0.0f);

    const EqRecommend::Source all { u ("all"), {} }, pair { u ("A+B"), juce::StringArray ("a", "b") };
    const EqRecommend::Source onlyC { u ("C"), juce::StringArray ("c") };
    std::vector<float> hz, db;
    ASSERT_TRUE (EqRecommend::gatherMeasured (measured, all, hz, db));
    for (size_t k = 0; k < hz.size(); k += 50)
        EXPECT_NEAR (db[k], 0.0f, 1.0e-4f) << hz[k];
    EqFit::Options options;
    EqRecommend::noiseAllowance (measured, all, options);
    EXPECT_NEAR (options.noiseDoubtDb[17], 2.0f, 1.0e-3f);   // (2 + 4 + 0) / 3, each counted alike
    EXPECT_EQ (EqRecommend::readingNotes (measured, all), StoredValues::levelsUnknownText());

    // Known levels: summed as they play, and nothing to say. A single channel needs none.
    EXPECT_TRUE (EqRecommend::readingNotes (measured, pair).isEmpty());
    EXPECT_TRUE (EqRecommend::readingNotes (measured, onlyC).isEmpty());
    measured[2].levelDb = -35.0f;
    ASSERT_TRUE (EqRecommend::gatherMeasured (measured, all, hz, db));
    EXPECT_NEAR (db[200], 10.0 * std::log10 ((1.0e-3 + 1.0e-4 + std::pow (10.0, -3.5)) / 3.0), 1.0e-3);
    EXPECT_TRUE (EqRecommend::readingNotes (measured, all).isEmpty());

    // A stored allowance that could not be read is named on the card, not blamed on noise.
    measured[2].noiseDoubtDb.clear();
    measured[2].noiseDoubtDamaged = true;
    EXPECT_EQ (EqRecommend::readingNotes (measured, all), StoredValues::allowanceDamagedText (juce::StringArray ("C")));
    EXPECT_TRUE (EqRecommend::readingNotes (measured, pair).isEmpty());
}
