#include "guide/auto/AutoChecks.h"
#include "dsp/SameSpeakerCheck.h"
#include "model/ChannelCatalogue.h"
#include "support/DefaultCatalogue.h"
#include "support/DisplayPrecision.h"
#include "support/SimulatedSweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace
{
    juce::String ko (const char* text) { return juce::String::fromUTF8 (text); }

    using Kind = AutoFlow::CheckKind;
    using State = AutoFlow::Verdict::State;

    const float nanF = std::numeric_limits<float>::quiet_NaN();

    AutoFlow::Verdict judge (Kind kind, const AutoFlow::Context& c)
    {
        AutoFlow::Step step;
        step.checkKind = kind;
        return AutoFlow::evaluate (step, c);
    }

    /** A measured channel: flat magnitude at levelDb on 1025 bins at 48 kHz. */
    ChannelMeasurement channel (const char* id, float levelDb = 80.0f, float delayMs = 1.0f, float snrDb = 30.0f)
    {
        ChannelMeasurement m;
        m.id = id;
        m.name = id;
        m.magDb.assign (1025, levelDb);
        m.sampleRate = 48000.0;
        m.delayMs = delayMs;
        m.snrDb = snrDb;
        return m;
    }

    /** @p m as its own speaker's recording: its response tilted by @p dbPerOctave about
        1 kHz, so channels arriving together are not one speaker heard through each. */
    ChannelMeasurement ownSpeaker (ChannelMeasurement m, float dbPerOctave)
    {
        const double binHz = m.sampleRate / (2.0 * (double) (m.magDb.size() - 1));
        for (size_t k = 1; k < m.magDb.size(); ++k)
            m.magDb[k] += dbPerOctave * (float) std::log2 ((double) k * binHz / 1000.0);
        return m;
    }

    /** A context whose target is flat at 0 dB on 301 points from 20 Hz to 20 kHz. */
    AutoFlow::Context flatTarget()
    {
        AutoFlow::Context c;
        for (int i = 0; i < 301; ++i)
        {
            c.targetFreqs.push_back (20.0f * std::pow (1000.0f, (float) i / 300.0f));
            c.targetDb.push_back (0.0f);
        }
        return c;
    }

    AutoFlow::Context withChannels (std::vector<ChannelMeasurement> channels)
    {
        AutoFlow::Context c;
        c.session.channels = std::move (channels);
        return c;
    }

    using CatalogueChecks = WithDefaultCatalogue;
}

TEST (MeasurementChecks, Polarity)
{
    auto inverted = channel ("fl_tw");
    inverted.polarityPositive = false;
    auto uncertain = channel ("custom", 80.0f, 1.0f, 4.25f);
    uncertain.name = ko ("도어 우퍼");
    uncertain.polarityCertain = false;
    uncertain.polarityPositive = false; // undecided wins over inverted

    auto v = judge (Kind::polarity, withChannels ({ inverted, channel ("fr_tw"), uncertain }));
    EXPECT_EQ (v.state, State::bad);
    EXPECT_EQ (v.headline, ko ("역상 1개, 판정 불가 1개 — 고친 뒤 다시 측정하세요."));
    EXPECT_EQ (v.lines, juce::StringArray (ko ("프론트 좌측 트위터 : 역상 → DSP에서 이 채널의 극성을 반전(Invert)하세요"),
                                           ko ("도어 우퍼 : 판정 불가 (SNR 4.3 dB) — 출력을 올리거나, 스윕을 4초로·평균을 4회로 늘려 다시 측정 (엔진·공조는 끄고)")));

    v = judge (Kind::polarity, withChannels ({ channel ("fl_tw"), channel ("fr_tw") }));
    EXPECT_EQ (v.state, State::good);
    EXPECT_EQ (v.headline, ko ("2개 채널 모두 정상 극성입니다."));
    EXPECT_TRUE (v.lines.isEmpty());

    v = judge (Kind::polarity, {});
    EXPECT_EQ (v.state, State::bad);
    EXPECT_EQ (v.headline, ko ("측정된 채널이 없습니다. 타임 얼라인먼트 화면에서 채널별로 스윕을 재생하세요."));
}

TEST (MeasurementChecks, TimeAlignmentFarthestDriverIsTheReference)
{
    // The first and third share the largest delay: the first is the reference.
    auto v = judge (Kind::timeAlignment, withChannels ({ channel ("fl_tw", 80, 3.0f, 20), channel ("fl_mw", 80, 2.0f, 20),
                                                         channel ("fr_tw", 80, 3.0f, 20) }));
    EXPECT_EQ (v.state, State::warning);
    // Every arrival is measured through the delays in the DSP: each line is a change to them.
    EXPECT_EQ (v.headline, ko ("아래 값을 측정할 때의 DSP 지연에 더하고, 다시 한 번 측정해 확인하세요."));
    EXPECT_EQ (v.lines, juce::StringArray (ko ("기준(가장 늦게 도착): 프론트 좌측 트위터  —  현재 지연 유지"),
                                           ko ("프론트 좌측 미드우퍼 : DSP 지연 현재 값에 +1.00 ms   (거리차 34.3 cm)"),
                                           ko ("프론트 우측 트위터 : DSP 지연 유지")));

    // Within the sweep's precision the delay stays; just past it, the change is named.
    for (const auto& [arrival, line] : { std::pair (2.997f, "프론트 우측 트위터 : DSP 지연 유지"),
                                         std::pair (2.951f, "프론트 우측 트위터 : DSP 지연 유지"),
                                         std::pair (2.94f, "프론트 우측 트위터 : DSP 지연 현재 값에 +0.06 ms   (거리차 2.1 cm)") })
    {
        v = judge (Kind::timeAlignment, withChannels ({ channel ("fl_tw", 80, 3.0f, 20), channel ("fl_mw", 80, 2.0f, 20),
                                                        channel ("fr_tw", 80, arrival, 20) }));
        ASSERT_EQ (v.lines.size(), 3);
        EXPECT_EQ (v.lines[2], ko (line));
    }

    // After a tune every channel holds its own delay, and all arrive within 0.05 ms: aligned,
    // and no line asks for a value that would undo what was entered.
    v = judge (Kind::timeAlignment, withChannels ({ channel ("fl_tw", 80, 5.19f), ownSpeaker (channel ("fr_tw", 80, 5.18f), 3.0f),
                                                    ownSpeaker (channel ("fl_mw", 80, 5.20f), -3.0f) }));
    EXPECT_EQ (v.state, State::good);
    EXPECT_EQ (v.headline, ko ("모든 채널의 도달 시간이 0.05 ms 안으로 맞았습니다. 정렬 완료입니다."));
    EXPECT_EQ (v.lines, juce::StringArray (ko ("기준(가장 늦게 도착): 프론트 좌측 미드우퍼  —  현재 지연 유지"),
                                           ko ("프론트 좌측 트위터 : DSP 지연 유지"), ko ("프론트 우측 트위터 : DSP 지연 유지")));

    // The reference of a tuned car is the channel the others were delayed to (the latest of
    // the first measurement, left at 0), not a tweeter a few µs late.
    auto tuned = withChannels ({ channel ("fl_tw", 80, 5.205f), ownSpeaker (channel ("fr_tw", 80, 5.18f), 3.0f),
                                 ownSpeaker (channel ("sub_c", 80, 5.19f), -3.0f) });
    tuned.session.baseline = { channel ("fl_tw", 80, 1.2f), channel ("fr_tw", 80, 1.4f), channel ("sub_c", 80, 5.19f) };
    v = judge (Kind::timeAlignment, tuned);
    EXPECT_EQ (v.state, State::good);
    EXPECT_EQ (v.lines, juce::StringArray (ko ("기준(가장 늦게 도착): 서브우퍼 중앙  —  현재 지연 유지"),
                                           ko ("프론트 좌측 트위터 : DSP 지연 유지"), ko ("프론트 우측 트위터 : DSP 지연 유지")));

    // One low SNR spoils the result even when the delays agree; its advice comes first.
    v = judge (Kind::timeAlignment, withChannels ({ channel ("fl_tw", 80, 2.0f, 30), channel ("fr_tw", 80, 2.0f, 9.9f) }));
    EXPECT_EQ (v.state, State::bad);
    EXPECT_EQ (v.headline, ko ("SNR이 9.9 dB까지 떨어진 채널이 있습니다 — 이 값은 믿을 수 없습니다."));
    EXPECT_EQ (v.lines[0], ko ("출력을 올리거나 주변 소음을 줄이고 다시 측정하세요."));
    EXPECT_EQ (v.lines.size(), 3);

    v = judge (Kind::timeAlignment, withChannels ({ channel ("fl_tw", 80, 2.0f, 10.0f), ownSpeaker (channel ("fr_tw", 80, 2.0f, 10.0f), 3.0f) }));
    EXPECT_EQ (v.state, State::good);

    v = judge (Kind::timeAlignment, withChannels ({ channel ("fl_tw") }));
    EXPECT_EQ (v.state, State::bad);
    EXPECT_EQ (v.headline, ko ("최소 두 개 채널을 측정해야 지연을 계산할 수 있습니다."));
    EXPECT_TRUE (v.lines.isEmpty());
}

TEST (MeasurementChecks, TimeAlignmentAfterDelaysWereEntered)
{
    const std::vector<ChannelMeasurement> current { channel ("fl_tw", 80, 2.40f, 20), channel ("fl_mw", 80, 2.00f, 20) };

    auto c = withChannels (current);
    c.session.baseline = { channel ("fl_tw", 80, 3.20f), channel ("fl_mw", 80, 2.00f), channel ("fr_tw", 80, 2.10f) };
    auto v = judge (Kind::timeAlignment, c);
    EXPECT_EQ (v.state, State::warning);
    EXPECT_EQ (v.headline, ko ("재측정: 정렬 오차 1.20 → 0.40 ms. 남은 값만 지금 값에 더하고 한 번 더 측정하세요."));
    EXPECT_EQ (v.lines, juce::StringArray (ko ("기준(가장 늦게 도착): 프론트 좌측 트위터  —  현재 지연 유지"),
                                           ko ("프론트 좌측 미드우퍼 : DSP 지연 현재 값에 +0.40 ms   (거리차 13.7 cm)")));

    // A baseline that was hardly worse, or a single measured baseline channel: plain advice,
    // still a change to what the DSP holds.
    c.session.baseline = { channel ("fl_tw", 80, 2.44f), channel ("fl_mw", 80, 2.00f) };
    EXPECT_EQ (judge (Kind::timeAlignment, c).headline, ko ("아래 값을 측정할 때의 DSP 지연에 더하고, 다시 한 번 측정해 확인하세요."));

    c.session.baseline = { channel ("fl_tw", 80, 3.20f), channel ("fl_mw", 80, 0.0f) };
    v = judge (Kind::timeAlignment, c);
    EXPECT_EQ (v.headline, ko ("아래 값을 측정할 때의 DSP 지연에 더하고, 다시 한 번 측정해 확인하세요."));
    EXPECT_TRUE (v.lines[1].contains (ko (" : DSP 지연 현재 값에 +0.40 ms")));
}

TEST (MeasurementChecks, TimeAlignmentLeavesOutChannelsWithoutArrival)
{
    // The mid-woofer's arrival was never found (0 ms): taken as measured, it would be told
    // to add the full 3 ms and the spread would look like 3 ms.
    auto c = withChannels ({ channel ("fl_tw", 80, 3.0f, 20), channel ("fl_mw", 80, 0.0f, 20),
                             channel ("fr_tw", 80, 2.0f, 20), channel ("fr_mw", 80, nanF, 20) });
    auto v = judge (Kind::timeAlignment, c);
    EXPECT_EQ (v.state, State::warning);
    EXPECT_EQ (v.lines, juce::StringArray ( ko ("기준(가장 늦게 도착): 프론트 좌측 트위터  —  현재 지연 유지"),
                                             ko ("프론트 우측 트위터 : DSP 지연 현재 값에 +1.00 ms   (거리차 34.3 cm)"),
                                             ko ("프론트 좌측 미드우퍼 : 도달 시간이 측정되지 않았습니다 — 지연 계산에서 뺐습니다"),
                                             ko ("프론트 우측 미드우퍼 : 도달 시간이 측정되지 않았습니다 — 지연 계산에서 뺐습니다") ));
    EXPECT_FLOAT_EQ (AutoFlow::delaySpread (c.session.channels), 1.0f);

    // Two records but one arrival: nothing to compare.
    v = judge (Kind::timeAlignment, withChannels ({ channel ("fl_tw", 80, 3.0f), channel ("fl_mw", 80, 0.0f) }));
    EXPECT_EQ (v.state, State::bad);
    EXPECT_EQ (v.headline, ko ("최소 두 개 채널을 측정해야 지연을 계산할 수 있습니다."));
    EXPECT_EQ (v.lines, juce::StringArray (ko ("프론트 좌측 미드우퍼 : 도달 시간이 측정되지 않았습니다 — 지연 계산에서 뺐습니다")));

    // Aligned, but not every channel measured: not reported as complete.
    v = judge (Kind::timeAlignment, withChannels ({ channel ("fl_tw", 80, 2.0f), ownSpeaker (channel ("fr_tw", 80, 2.0f), 3.0f),
                                                    channel ("fl_mw", 80, 0.0f) }));
    EXPECT_EQ (v.state, State::warning);
    EXPECT_EQ (v.headline, ko ("측정된 채널의 도달 시간은 0.05 ms 안으로 맞았습니다. 측정되지 않은 채널을 재고 다시 확인하세요."));

    // An absurd arrival from a damaged file: the distance overflows and shows as "—".
    v = judge (Kind::timeAlignment, withChannels ({ channel ("fl_tw", 80, 3.0e38f), channel ("fr_tw", 80, 1.0f) }));
    EXPECT_TRUE (v.lines[1].endsWith (ko ("(거리차 — cm)"))) << v.lines[1];

    // A non-finite SNR neither spoils nor passes the others.
    v = judge (Kind::timeAlignment, withChannels ({ channel ("fl_tw", 80, 2.0f, nanF), channel ("fr_tw", 80, 2.0f, 8.0f) }));
    EXPECT_EQ (v.headline, ko ("SNR이 8.0 dB까지 떨어진 채널이 있습니다 — 이 값은 믿을 수 없습니다."));
}

TEST (MeasurementChecks, MidBandLevel)
{
    EXPECT_FLOAT_EQ (*AutoFlow::midBandLevel (channel ("a", 80.0f)), 80.0f);

    // Only 200 Hz … 4 kHz counts: bins 8 … 170 of 1025 at 48 kHz (23.4375 Hz apart).
    auto m = channel ("a", 0.0f);
    for (size_t i = 8; i <= 170; ++i)
        m.magDb[i] = 60.0f;
    EXPECT_NEAR (*AutoFlow::midBandLevel (m), 60.0f, 1e-4f);
    m.magDb[171] = 200.0f;
    m.magDb[7] = 200.0f;
    EXPECT_NEAR (*AutoFlow::midBandLevel (m), 60.0f, 1e-4f);

    // Power average: half the bins 10 dB louder.
    m = channel ("a", 70.0f);
    for (size_t i = 8; i <= 170; i += 2)
        m.magDb[i] = 80.0f;
    const double expected = 10.0 * std::log10 ((82.0 * 1e8 + 81.0 * 1e7) / 163.0);
    EXPECT_NEAR (*AutoFlow::midBandLevel (m), expected, 1e-4);

    // The recording's noise is taken off, band by band: half of every band's power is 3 dB;
    // a band outside 200 Hz … 4 kHz changes nothing; noise as most of what the bins read
    // leaves no level.
    m = channel ("a", 70.0f);
    m.noiseShare.assign (ChannelMeasurement::noiseBands, 0.5f);
    EXPECT_NEAR (*AutoFlow::midBandLevel (m), 70.0f - 10.0f * std::log10 (2.0f), 1e-3f);
    m.noiseShare.front() = m.noiseShare.back() = 1.0f;
    EXPECT_NEAR (*AutoFlow::midBandLevel (m), 70.0f - 10.0f * std::log10 (2.0f), 1e-3f);
    m.noiseShare.assign (ChannelMeasurement::noiseBands, 0.9f);
    EXPECT_FALSE (AutoFlow::midBandLevel (m).has_value());

    m = channel ("a");
    m.magDb.resize (7);
    EXPECT_FALSE (AutoFlow::midBandLevel (m).has_value());
    m = channel ("a");
    m.sampleRate = 0.0;
    EXPECT_FALSE (AutoFlow::midBandLevel (m).has_value());
    m.sampleRate = 1.0e-300; // would overflow a plain cast of the bin index
    EXPECT_FALSE (AutoFlow::midBandLevel (m).has_value());
    m = channel ("a");
    m.sampleRate = 8000.0; // 4 kHz is the last bin, still above 200 Hz
    EXPECT_TRUE (AutoFlow::midBandLevel (m).has_value());
    m.sampleRate = 400.0;  // both corners fall on the last bin
    EXPECT_FALSE (AutoFlow::midBandLevel (m).has_value());

    // The level a curve was normalised by counts; an unreadable one is left out.
    m = channel ("a", 0.0f);
    m.levelDb = -6.0f;
    EXPECT_FLOAT_EQ (*AutoFlow::midBandLevel (m), -6.0f);
    m.levelDb = std::nanf ("");
    EXPECT_FLOAT_EQ (*AutoFlow::midBandLevel (m), 0.0f);
    m = channel ("a");
    m.magDb[100] = nanF;
    EXPECT_FALSE (AutoFlow::midBandLevel (m).has_value());
    m.magDb[100] = 1.0e30f;
    EXPECT_FALSE (AutoFlow::midBandLevel (m).has_value());
}

// The level step judges what the level-match screen stored, in the screen's numbers, and
// nothing a sweep measured: channels not stored there are not named.
TEST (MeasurementChecks, LevelMatchJudgesTheLevelsStoredOnItsScreen)
{
    const auto stored = [] (std::vector<AutoFlow::Context::StoredLevel> levels, const char* reference = "")
    {
        auto c = withChannels ({ channel ("fl_tw", 60.0f), channel ("ce_wf", 90.0f), channel ("rl_wf", 95.0f) });
        c.storedLevels = std::move (levels);
        c.levelReference = reference;
        return c;
    };

    auto v = judge (Kind::levelMatch, stored ({ { "fl_tw", "", -30.0f }, { "fl_mw", "", -22.2f }, { "fr_tw", "", -27.0f } }, "fl_mw"));
    EXPECT_EQ (v.state, State::warning);
    EXPECT_EQ (v.headline, ko ("메인 채널 간 차이 7.8 dB. 아래 값을 지금 DSP 게인에 더하고 (내리는 방향입니다), 다시 재생해 저장하세요. (기준: 프론트 좌측 트위터)"));
    EXPECT_EQ (v.lines, juce::StringArray (ko ("기준: 프론트 좌측 트위터 (가장 작은 메인 채널) — 다른 메인 채널을 여기에 맞춰 내립니다"),
                                           ko ("프론트 좌측 트위터 : 기준 — 그대로   (화면 -7.8 dB)"),
                                           ko ("프론트 좌측 미드우퍼 : 현재 DSP 게인에 -7.8 dB   (화면 +0.0 dB)"),
                                           ko ("프론트 우측 트위터 : 현재 DSP 게인에 -3.0 dB   (화면 -4.8 dB)")));

    // Within a decibel they are matched: one reference, the others "그대로"; a save that
    // heard nothing is named, not used.
    v = judge (Kind::levelMatch, stored ({ { "fl_mw", "", -20.0f }, { "fr_mw", "", -20.1f }, { "fr_tw", "", -80.0f, true } }));
    EXPECT_EQ (v.state, State::good) << v.headline;
    EXPECT_EQ (v.headline, ko ("메인 채널 간 차이 0.1 dB — 레벨이 맞았습니다. (기준: 프론트 우측 미드우퍼)"));
    // Without a reference the screen shows each stored level itself, and so does the line.
    EXPECT_EQ (v.lines, juce::StringArray (ko ("프론트 우측 트위터 : 신호 없음 — 출력·케이블·뮤트를 확인하고 다시 저장하세요"),
                                           ko ("기준: 프론트 우측 미드우퍼 (가장 작은 메인 채널) — 다른 메인 채널을 여기에 맞춰 내립니다"),
                                           ko ("프론트 좌측 미드우퍼 : 그대로   (화면 -20.0 dBFS)"),
                                           ko ("프론트 우측 미드우퍼 : 기준 — 그대로   (화면 -20.1 dBFS)")));
    // A save that heard only a background as loud as an idling engine is told to the noise.
    v = judge (Kind::levelMatch, stored ({ { "fl_mw", "", -20.0f }, { "fr_mw", "", -20.1f }, { "fr_tw", "", -18.0f, true, -17.4f } }));
    EXPECT_EQ (v.lines[0], ko ("프론트 우측 트위터 : 소음에 묻힘 (배경 -17 dBFS) — 배경보다 6 dB 크게 들리지 않아 레벨을 읽을 수 "
                               "없습니다. 시동을 끄거나 공조를 끄고 조용할 때 다시 재생해 저장하세요"));
    // Green asks for no gain, even where a channel sits half a decibel over the reference.
    v = judge (Kind::levelMatch, stored ({ { "fl_mw", "", -20.0f }, { "fr_mw", "", -20.6f }, { "fl_tw", "", -19.8f } }));
    EXPECT_EQ (v.state, State::good) << v.headline;
    EXPECT_FALSE (v.lines.joinIntoString ("\n").contains (ko ("게인에"))) << v.lines.joinIntoString ("\n");

    v = judge (Kind::levelMatch, stored ({ { "fl_tw", "", -30.0f }, { "fr_tw", "", -19.0f } }));
    EXPECT_EQ (v.state, State::warning);
    EXPECT_EQ (v.headline, ko ("메인 채널 간 차이가 11.0 dB입니다 — 10 dB가 넘으면 DSP 게인만으로 맞추기보다 앰프 게인이나 유닛 배치를 먼저 확인하세요."));

    // The subwoofer, quietest in broadband pink, is set apart: the mains are matched to the
    // quietest main, and one main alone is not enough to judge.
    v = judge (Kind::levelMatch, stored ({ { "fl_mw", "", -20.0f }, { "sub_c", "", -27.0f }, { "fr_mw", "", -20.2f } }));
    EXPECT_EQ (v.state, State::good) << v.headline;
    EXPECT_TRUE (v.lines[0].startsWith (ko ("기준: 프론트 우측 미드우퍼"))) << v.lines[0];
    EXPECT_TRUE (v.lines[3].contains (ko ("메인과 따로"))) << v.lines.joinIntoString ("\n");
    EXPECT_FALSE (v.lines.joinIntoString ("\n").contains (ko ("게인에"))) << v.lines.joinIntoString ("\n");
    v = judge (Kind::levelMatch, stored ({ { "fl_mw", "", -20.0f }, { "sub_c", "", -27.0f } }));
    EXPECT_EQ (v.state, State::warning);
    EXPECT_EQ (v.headline, ko ("레벨 매칭 화면에 저장된 메인 채널이 두 개 이상 있어야 판정합니다."));

    // The engine's noise buried every main: nothing judged, no gain, and what to do.
    v = judge (Kind::levelMatch, stored ({ { "fl_mw", "", -120.0f, true, -17.1f }, { "fr_mw", "", -120.0f, true, -17.1f },
                                           { "sub_c", "", -120.0f, true, -17.1f } }));
    EXPECT_EQ (v.state, State::warning);
    EXPECT_TRUE (v.headline.startsWith (ko ("차 안 소음이 너무 커서 채널 레벨을 판단할 수 없습니다 — 시동을 끄거나"))) << v.headline;
    EXPECT_EQ (v.lines.size(), 3);
    EXPECT_FALSE (v.lines.joinIntoString ("\n").contains (ko ("게인에"))) << v.lines.joinIntoString ("\n");

    // Sweeps alone are not the screen's levels.
    v = judge (Kind::levelMatch, stored ({ { "fl_tw", "", -30.0f } }));
    EXPECT_EQ (v.state, State::warning);
    EXPECT_EQ (v.headline, ko ("레벨 매칭 화면에 저장된 메인 채널이 두 개 이상 있어야 판정합니다."));
}

TEST (MeasurementChecks, LeftRightLeavesTheSubwooferOut)
{
    const auto v = judge (Kind::leftRight, withChannels ({ channel ("fl_mw", 80.0f), channel ("sub_l", 40.0f), channel ("fr_mw", 80.0f) }));
    EXPECT_EQ (v.state, State::good);
}

// A tweeter whose mid band is mostly the engine's noise has no level: named with what to do,
// and the sides compared without it are no verdict; with a whole side buried, nothing is compared.
TEST (MeasurementChecks, LeftRightNamesALevelTheNoiseBuried)
{
    auto buried = channel ("fl_tw", 80.0f);
    buried.noiseShare.assign (ChannelMeasurement::noiseBands, 0.9f);
    const auto line = channelDisplayName ("fl_tw", {}) + ko (" : 소음에 묻힘 — 200 Hz~4 kHz에서 들린 것의 대부분이 소음이라 좌/우 비교에서 뺐습니다. "
                                                             "엔진·공조를 끄거나, 스윕을 4초로·평균을 4회로 늘려 이 채널을 다시 측정하세요");
    auto v = judge (Kind::leftRight, withChannels ({ buried, channel ("fl_mw", 80.0f), channel ("fr_tw", 80.0f), channel ("fr_mw", 80.0f) }));
    EXPECT_EQ (v.state, State::warning);
    EXPECT_EQ (v.headline, ko ("소음에 묻힌 1개 채널을 빼고 좌/우 평균 레벨 차이 0.0 dB — 그 채널을 다시 재야 판정합니다."));
    EXPECT_EQ (v.lines, juce::StringArray (line));

    v = judge (Kind::leftRight, withChannels ({ buried, channel ("fr_tw", 80.0f) }));
    EXPECT_EQ (v.state, State::warning);
    EXPECT_EQ (v.lines, juce::StringArray (line));

    // Without its noise share the same curve is a level, and a damaged one is not "buried".
    EXPECT_FALSE (AutoFlow::midBandBuriedInNoise (channel ("fl_tw", 80.0f)));
    auto damaged = buried;
    damaged.magDb[100] = nanF;
    EXPECT_FALSE (AutoFlow::midBandBuriedInNoise (damaged));
    EXPECT_TRUE (AutoFlow::midBandBuriedInNoise (buried));
}

TEST_F (CatalogueChecks, LeftRightComparesTheSideMeans)
{
    auto v = judge (Kind::leftRight, withChannels ({ channel ("fl_tw", 79.0f), channel ("fl_mw", 81.0f), channel ("fr_tw", 83.5f),
                                                     channel ("ce_tw", 95.0f), channel ("door", 95.0f) }));
    EXPECT_EQ (v.state, State::warning);
    EXPECT_EQ (v.headline, ko ("좌/우 평균 레벨 차이가 3.5 dB입니다."));
    EXPECT_EQ (v.lines, juce::StringArray (ko ("오른쪽이 더 큽니다 — DSP에서 오른쪽 그룹을 3.5 dB 내리세요."),
                                           ko ("레벨을 맞춰도 남는 차이는 유닛 위치와 반사 때문입니다. 좁은 딥은 EQ로 메우지 마세요.")));

    v = judge (Kind::leftRight, withChannels ({ channel ("fl_tw", 86.0f), channel ("fr_tw", 82.0f) }));
    EXPECT_EQ (v.lines[0], ko ("왼쪽이 더 큽니다 — DSP에서 왼쪽 그룹을 4.0 dB 내리세요."));

    v = judge (Kind::leftRight, withChannels ({ channel ("fl_tw", 80.0f), channel ("fr_tw", 83.0f) }));
    EXPECT_EQ (v.state, State::good);
    EXPECT_EQ (v.headline, ko ("좌/우 평균 레벨 차이 3.0 dB — 3 dB 안쪽입니다."));
    EXPECT_TRUE (v.lines.isEmpty());

    // Centre and unknown channels join neither side.
    v = judge (Kind::leftRight, withChannels ({ channel ("fl_tw"), channel ("ce_tw"), channel ("door") }));
    EXPECT_EQ (v.state, State::notJudged);
    EXPECT_EQ (v.headline, ko ("좌/우 채널이 모두 측정되면 여기서 자동으로 비교합니다."));

    // Sides come from the catalogue, not from the key.
    ChannelDef door;
    door.id = "door";
    door.side = 1;
    ChannelCatalogue::instance().channels.push_back (door);
    EXPECT_EQ (judge (Kind::leftRight, withChannels ({ channel ("fl_tw"), channel ("door") })).state, State::good);
    EXPECT_TRUE (AutoFlow::isRightChannel ("door"));
    EXPECT_FALSE (AutoFlow::isLeftChannel ("door"));
    EXPECT_FALSE (AutoFlow::isLeftChannel ("ce_tw"));
    EXPECT_FALSE (AutoFlow::isRightChannel ("nowhere"));
}

TEST (MeasurementChecks, ChannelTargetGradesOnUnroundedScores)
{
    using Scored = AutoFlow::Checks::ScoredChannel;

    const struct { std::vector<Scored> entries; int quiet; State state; const char* headline; } cases[] = {
        { { { "B", 90.0f, "" }, { "A", 64.6f, "1 kHz -2.0 dB" } }, 0, State::bad,
          "가장 낮은 채널이 65점입니다. 아래 값을 DSP에 넣고 다시 측정해 주세요." },
        { { { "A", 70.0f, "" }, { "B", 90.0f, "" } }, 0, State::warning,
          "평균 80점, 가장 낮은 채널 70점. 아래 값을 넣으면 더 좋아집니다." },
        { { { "A", 79.9f, "" }, { "B", 95.0f, "" } }, 0, State::warning,
          "평균 87점, 가장 낮은 채널 80점. 아래 값을 넣으면 더 좋아집니다." },
        { { { "A", 80.0f, "" }, { "B", 95.0f, "" } }, 1, State::good, "평균 88점. 유닛별 음색은 맞았습니다." },
        { {}, 0, State::warning, "채점할 측정 데이터가 없습니다 — 타임 얼라인먼트에서 채널을 먼저 재세요." },
        { {}, 2, State::warning, "측정이 너무 조용해서 채점할 수 없습니다 — 출력을 올리고 다시 재세요." },
    };

    for (const auto& t : cases)
    {
        AutoFlow::Verdict v;
        AutoFlow::Checks::judgeScores (t.entries, t.quiet, v);
        EXPECT_EQ (v.state, t.state) << t.headline;
        EXPECT_EQ (v.headline, ko (t.headline));
        EXPECT_EQ (v.lines.size(), (int) t.entries.size() + (t.quiet > 0 && ! t.entries.empty() ? 1 : 0)) << t.headline;
    }

    AutoFlow::Verdict v;
    AutoFlow::Checks::judgeScores ({ { "B", 90.0f, "" }, { "A", 64.6f, "1 kHz -2.0 dB" } }, 1, v);
    EXPECT_EQ (v.lines, juce::StringArray (ko ("1개 채널은 소음 대비 신호가 작아 채점에서 뺐습니다 — 출력을 올려 다시 재세요."),
                                           ko ("A : 65점  → 먼저 1 kHz -2.0 dB"), ko ("B : 90점  (손댈 곳 없음)")));

    // A channel with more corrections than its line shows: the verdict says where the rest
    // are, unless the step has passed and nothing needs entering.
    const auto pointsToTheRest = [] (float score, int corrections)
    {
        AutoFlow::Verdict w;
        AutoFlow::Checks::judgeScores ({ { "A", score, "1 kHz -2.0 dB", corrections } }, 0, w);
        return w.lines.joinIntoString ("\n").contains (ko ("'이렇게 맞추세요'"));
    };
    EXPECT_TRUE (pointsToTheRest (60.0f, 3));
    EXPECT_TRUE (pointsToTheRest (75.0f, 2));
    EXPECT_FALSE (pointsToTheRest (60.0f, 1));
    EXPECT_FALSE (pointsToTheRest (90.0f, 4));

    // That line names the Qs the bands are given, not one they are not.
    const auto restLine = [] (std::vector<Scored> entries)
    {
        AutoFlow::Verdict w;
        AutoFlow::Checks::judgeScores (std::move (entries), 0, w);
        return w.lines[w.lines.size() - 1];
    };
    EXPECT_TRUE (restLine ({ { "A", 60.0f, "x", 3, {}, 4.32f, 4.32f } }).contains ("(Q 4.32)"));
    const auto mixed = restLine ({ { "A", 60.0f, "x", 3, {}, 1.77f, 4.02f }, { "B", 70.0f, "y", 2, {}, 2.62f, 4.32f } });
    EXPECT_TRUE (mixed.contains (ko ("(Q 1.77–4.32, 밴드마다 화면에 적힌 Q)"))) << mixed;

    // A channel measured before its crossover changed gets no score and no advice: it is
    // named to be measured again, and the step cannot pass on it.
    AutoFlow::Verdict w;
    AutoFlow::Checks::judgeScores ({ { "A", 94.0f, "315 Hz -1.0 dB", 1, {}, 4.32f, 4.32f, true }, { "B", 95.0f, "" } }, 0, w);
    EXPECT_EQ (w.state, State::warning);
    EXPECT_EQ (w.lines, juce::StringArray (ko ("B : 95점  (손댈 곳 없음)"),
                                           ko ("A : 잰 뒤 크로스오버나 DSP 값이 바뀌었습니다 — 다시 재세요 (지난 측정으로는 조언하지 않습니다)")));
    w = {};
    AutoFlow::Checks::judgeScores ({ { "A", 94.0f, "", 0, {}, 0.0f, 0.0f, true } }, 0, w);
    EXPECT_EQ (w.state, State::warning);
    EXPECT_EQ (w.headline, ko ("크로스오버나 DSP 값을 바꾼 채널을 다시 재세요."));
}

TEST (MeasurementChecks, ChannelTargetHint)
{
    const struct { float hz, gain; const char* expected; } cases[] = {
        // The channel-target panel's words for the same band: no digits the band has not.
        { 2500.0f, -3.0f, "2.5 kHz -3.0 dB" },
        { 80.0f, 2.0f, "80 Hz +2.0 dB" },
        { 1000.0f, 0.5f, "1 kHz +0.5 dB" },
        { 16000.0f, -4.0f, "16 kHz -4.0 dB" },
        { 12500.0f, 0.0f, "12.5 kHz 0.0 dB" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (AutoFlow::Checks::correctionHint ({ c.hz, c.gain, -c.gain }), c.expected) << c.expected;
}

TEST_F (CatalogueChecks, ChannelTargetScoresMeasuredCurves)
{
    auto c = flatTarget();
    c.bands["fl_mw"] = { 70.0f, 3000.0f, 24, 24, 0, 0 };
    c.bands["fr_mw"] = c.bands["fl_mw"];

    // Flat mid-woofers behind their crossover: the left matches the flat target inside its
    // band. A broad +8 dB hump near 1 kHz on the right one: a cut there comes first.
    auto flat = channel ("fl_mw", 75.0f, 1.0f, 0.0f);   // SNR 0: not measured, still scored
    auto humped = channel ("fr_mw", 75.0f);
    for (size_t k = 1; k < humped.magDb.size(); ++k)
    {
        const double octaves = std::log2 (k * 23.4375 / 1000.0);
        humped.magDb[k] += (float) (8.0 * std::exp (-octaves * octaves / 0.5));
    }
    auto quiet = channel ("fr_tw", 75.0f, 1.0f, 11.9f);
    auto unmeasured = channel ("fl_tw");
    unmeasured.magDb.clear();

    c.session.channels = { humped, flat, quiet, unmeasured };
    const auto v = judge (Kind::channelTarget, c);

    // The hump's cut comes with more bands than the line shows: the last line says where they are.
    ASSERT_EQ (v.lines.size(), 4) << v.lines.joinIntoString ("\n");
    EXPECT_TRUE (v.lines[3].contains (ko ("'이렇게 맞추세요'"))) << v.lines[3];
    EXPECT_EQ (v.lines[0], ko ("1개 채널은 소음 대비 신호가 작아 채점에서 뺐습니다 — 출력을 올려 다시 재세요."));
    EXPECT_TRUE (v.lines[1].startsWith (ko ("프론트 우측 미드우퍼 : "))) << v.lines[1];
    EXPECT_TRUE (v.lines[1].contains (ko ("점 (스윕)  → 먼저 ")) && v.lines[1].contains (" kHz -")) << v.lines[1];
    EXPECT_TRUE (v.lines[2].startsWith (ko ("프론트 좌측 미드우퍼 : "))) << v.lines[2];
    EXPECT_NE (v.state, State::notJudged);

    // A curve that scores NaN is left out instead of breaking the ordering.
    auto damaged = channel ("fr_mw");
    std::fill (damaged.magDb.begin(), damaged.magDb.end(), nanF);
    c.session.channels = { damaged };
    EXPECT_EQ (judge (Kind::channelTarget, c).headline,
               ko ("채점할 측정 데이터가 없습니다 — 타임 얼라인먼트에서 채널을 먼저 재세요."));
}

// Sweeps read 0 dB at 1 kHz, far outside a subwoofer's band: the check scores the shape
// inside the band, whatever level the curve sits at. A midwoofer 75 dB above a flat target
// and a subwoofer 38 dB above it, each shaped by its own crossover, both match it.
TEST_F (CatalogueChecks, ChannelTargetScoresTheShapeNotTheLevel)
{
    auto c = flatTarget();
    c.bands["fl_mw"] = { 70.0f, 3000.0f, 24, 24, 0, 0 };
    c.bands["sub_c"] = { 0.0f, 80.0f, 24, 24, 0, 0 };

    const auto shaped = [&c] (const char* id, float levelDb)
    {
        const auto& band = c.bands.at (id);
        auto m = channel (id);
        m.magDb.assign (16385, 0.0f);   // 1.46 Hz bins
        for (size_t k = 0; k < m.magDb.size(); ++k)
        {
            const double hz = std::max (1.0, k * 24000.0 / 16384.0);
            m.magDb[k] = levelDb + (float) (ChannelTarget::filterMagnitudeDb (hz, 48000.0, band.hpHz, 24, 0, true)
                                            + ChannelTarget::filterMagnitudeDb (hz, 48000.0, band.lpHz, 24, 0, false));
        }
        return m;
    };
    c.session.channels = { shaped ("fl_mw", 75.0f), shaped ("sub_c", 38.0f) };

    const auto v = judge (Kind::channelTarget, c);
    EXPECT_EQ (v.state, State::good) << v.headline;
    ASSERT_EQ (v.lines.size(), 2);
    for (const auto& line : v.lines)
        EXPECT_TRUE (line.endsWith (ko ("점 (스윕)  (손댈 곳 없음)"))) << line;
}

namespace
{
    /** A subwoofer's sweep 38 dB above a flat target, behind a Linkwitz-Riley 24 dB/oct
        band-pass from @p highPassHz to 80 Hz, with @p shapeDb (hz) on it, on 1.46 Hz bins. */
    ChannelMeasurement subwooferSweep (float highPassHz, const std::function<double (double hz)>& shapeDb)
    {
        auto m = channel ("sub_c");
        m.magDb.assign (16385, 0.0f);
        for (size_t k = 0; k < m.magDb.size(); ++k)
        {
            const double hz = std::max (1.0, k * 24000.0 / 16384.0);
            m.magDb[k] = 38.0f + (float) (ChannelTarget::filterMagnitudeDb (hz, 48000.0, highPassHz, 24, 0, true)
                                          + ChannelTarget::filterMagnitudeDb (hz, 48000.0, 80.0f, 24, 0, false) + shapeDb (hz));
        }
        return m;
    }
}

// Judged from the sweep results alone, the step advises a subwoofer's bottom band as the
// channel-target screen does: a sweep misreads it by up to a dB, so a 1.6 dB dip at
// 31.5 Hz asks for nothing and a 2.6 dB one for a boost (behind a 20 Hz subsonic, whose
// slope lies below 31.5 Hz).
TEST_F (CatalogueChecks, ChannelTargetAdvisesASweepsBottomOnlyWhenClear)
{
    auto c = flatTarget();
    c.bands["sub_c"] = { 20.0f, 80.0f, 24, 24, 0, 0 };
    for (const float dip : { 1.6f, 2.6f })
    {
        c.session.channels = { subwooferSweep (20.0f, [dip] (double hz) { return std::abs (std::log2 (hz / 31.5)) < 1.0 / 6.0 ? -dip : 0.0; }) };
        const auto v = judge (Kind::channelTarget, c);
        ASSERT_EQ (v.lines.size(), 1) << v.lines.joinIntoString ("\n");
        if (dip < 2.0f)
            EXPECT_TRUE (v.lines[0].endsWith (ko ("(손댈 곳 없음)"))) << v.lines[0];
        else
            EXPECT_TRUE (v.lines[0].contains (ko ("→ 먼저 31.5 Hz +"))) << v.lines[0];
    }
}

// Judged from the sweep results alone, the step judges a subwoofer's narrow band as the
// channel-target screen and the EQ recommendation do: a +6 dB (Q 2) mode at 45 Hz between a
// Linkwitz-Riley 25/80 Hz band-pass's flanks is most of the octave it scores, and against that
// octave's median the mode read half as high as it is ("89점 → 먼저 50 Hz -1.0 dB"). Now it is
// cut at 40 or 50 Hz first by its height there; without it nothing is.
TEST_F (CatalogueChecks, ChannelTargetCutsAModeInsideASubwoofersNarrowBand)
{
    auto c = flatTarget();
    c.bands["sub_c"] = { 25.0f, 80.0f, 24, 24, 0, 0 };
    for (const double modeDb : { 6.0, 0.0 })
    {
        // An analogue peaking section's magnitude.
        const double a = std::pow (10.0, modeDb / 40.0), q = 2.0, w0 = 45.0;
        c.session.channels = { subwooferSweep (25.0f, [=] (double hz)
        {
            const double d = (w0 * w0 - hz * hz) * (w0 * w0 - hz * hz);
            return 10.0 * std::log10 ((d + std::pow (a * w0 * hz / q, 2)) / (d + std::pow (w0 * hz / (a * q), 2)));
        }) };
        const auto v = judge (Kind::channelTarget, c);
        ASSERT_GE (v.lines.size(), 1) << v.lines.joinIntoString ("\n");
        if (modeDb > 0.0)
        {
            // The mode is 4.8 dB high over the third of an octave about 40 Hz and about 50 Hz.
            const auto first = v.lines[0].fromFirstOccurrenceOf (ko ("→ 먼저 "), false, false);
            EXPECT_TRUE (first.startsWith ("40 Hz -") || first.startsWith ("50 Hz -")) << v.lines[0];
            EXPECT_NEAR (first.fromFirstOccurrenceOf ("Hz ", false, false).getFloatValue(), -4.8f, 1.0f) << v.lines[0];
        }
        else
            EXPECT_TRUE (v.lines[0].endsWith (ko ("(손댈 곳 없음)"))) << v.lines[0];
    }
}

// What the channel-target screen shows now is what the step judges: the readings it hands
// over (the latest measurement of each channel, by whichever method) take the place of the
// sweep results, and each line says how its channel was measured.
TEST_F (CatalogueChecks, ChannelTargetJudgesTheScreensLatestReading)
{
    auto c = flatTarget();
    auto stale = channel ("fl_tw", 75.0f);
    for (size_t k = 1; k < stale.magDb.size(); ++k)
        stale.magDb[k] += k * 23.4375 > 15000.0 ? 8.0f : 0.0f;
    c.session.channels = { stale };

    ChannelTarget::Score fixedByNoise;
    fixedByNoise.valid = true;
    fixedByNoise.score = 92.0f;
    ChannelTarget::Score swept = fixedByNoise;
    swept.score = 70.0f;
    swept.corrections = { { 315.0f, 1.5f, -1.5f } };
    ChannelTarget::Score quiet = fixedByNoise;
    c.channelTargetReadings = { { "fl_tw", "", fixedByNoise, true, false }, { "ce_wf", "", swept, false, false },
                                { "fr_tw", "", quiet, true, true } };

    const auto v = judge (Kind::channelTarget, c);
    EXPECT_EQ (v.state, State::warning) << v.headline;
    ASSERT_EQ (v.lines.size(), 3) << v.lines.joinIntoString ("\n");
    EXPECT_TRUE (v.lines[0].startsWith (ko ("1개 채널은"))) << v.lines[0];
    EXPECT_TRUE (v.lines[1].endsWith (ko ("70점 (스윕)  → 먼저 315 Hz +1.5 dB"))) << v.lines[1];
    EXPECT_TRUE (v.lines[2].endsWith (ko ("92점 (핑크노이즈)  (손댈 곳 없음)"))) << v.lines[2];
}

TEST (MeasurementChecks, DistortionNearTheFloorAndAboveTheLimits)
{
    const struct { float thd, rub, floor; State state; const char* headline; int lines; } cases[] = {
        { 0.50f, 3.5f, 0.30f, State::warning, "왜율이 측정 한계(0.30%)에 가깝습니다 — 이 값으로는 판단할 수 없습니다.", 4 },
        // A clean driver under a low floor: louder or closer would not lift it, and nothing
        // the step flags could hide there.
        { 0.05f, 0.04f, 0.09f, State::good, "왜율 정상 (측정 한계 0.09% 수준으로 깨끗합니다) — 다음 채널로 넘어가세요.", 3 },
        { 0.80f, 0.5f, 0.50f, State::warning, "왜율이 측정 한계(0.50%)에 가깝습니다 — 이 값으로는 판단할 수 없습니다.", 4 },
        { 0.60f, 3.5f, 0.30f, State::bad, "Rub & Buzz가 3.50%입니다 — 유닛이나 트림에서 물리적인 잡음이 납니다.", 5 },
        { 12.0f, 1.0f, 0.10f, State::warning, "최대 THD 12.00% — 유닛이 무리하고 있습니다.", 4 },
        { 12.0f, 3.5f, 0.10f, State::bad, "Rub & Buzz가 3.50%입니다 — 유닛이나 트림에서 물리적인 잡음이 납니다.", 5 },
        { 10.0f, 3.0f, 0.10f, State::good, "왜율 정상 — 다음 채널로 넘어가세요.", 3 },
        { nanF, 1.0f, 0.10f, State::warning, "왜율 측정값을 읽을 수 없습니다 — '왜율 › 전 대역' 화면에서 다시 측정하세요.", 3 },
    };

    for (const auto& t : cases)
    {
        AutoFlow::Context c;
        auto& d = c.session.distortion;
        d.present = true;
        d.channelName = ko ("출력: 3");
        d.worstThdPct = t.thd;
        d.worstThdHz = 1250.0f;
        d.worstRubPct = t.rub;
        d.worstRubHz = 1234567.0f;
        d.noiseFloorPct = t.floor;

        const auto v = judge (Kind::distortion, c);
        EXPECT_EQ (v.state, t.state) << t.headline;
        EXPECT_EQ (v.headline, ko (t.headline));
        ASSERT_EQ (v.lines.size(), t.lines) << t.headline;
        EXPECT_EQ (v.lines[0], ko ("측정 채널: 출력 3"));
        EXPECT_EQ (v.lines[1], ko ("최대 THD ") + AutoFlow::formatFixed (t.thd, 2) + "% @ 1250 Hz");
        EXPECT_EQ (v.lines[2], "Rub & Buzz " + AutoFlow::formatFixed (t.rub, 2) + "% @ 1234567 Hz");
    }

    AutoFlow::Context c;
    c.session.distortion.present = true;
    c.session.distortion.worstThdPct = 1.0f;
    c.session.distortion.noiseFloorPct = 0.6f;
    EXPECT_EQ (judge (Kind::distortion, c).lines[3], ko ("출력을 올리거나 마이크를 유닛에 더 가까이 두고 다시 측정하세요."));
    c.session.distortion.worstThdPct = nanF;
    EXPECT_EQ (judge (Kind::distortion, c).lines[1], ko ("최대 THD —% @ 0 Hz"));

    c.session.distortion.present = false;
    const auto v = judge (Kind::distortion, c);
    EXPECT_EQ (v.state, State::bad);
    EXPECT_EQ (v.headline, ko ("왜율 측정 결과가 없습니다. '왜율 › 전 대역' 화면에서 채널별로 측정하세요."));
    EXPECT_TRUE (v.lines.isEmpty());
}

// The unit check judges every channel the screen measured, by its latest result, and names
// each with its level: a good last sweep does not hide a channel that was not.
TEST (MeasurementChecks, UnitCheckJudgesEveryChannelMeasured)
{
    const auto result = [] (float thd, float floor)
    {
        Session::Distortion d;
        d.present = true;
        d.worstThdPct = thd;
        d.worstThdHz = 80.0f;
        d.worstRubPct = 0.2f;
        d.worstRubHz = 2000.0f;
        d.noiseFloorPct = floor;
        return d;
    };
    AutoFlow::Context c;
    c.unitResults = { { { "rl_wf" }, ko ("출력: 전체"), "-12 dBFS", result (0.8f, 0.6f) },   // at its floor
                      { { "rr_wf" }, ko ("출력: 전체"), "-6 dBFS", result (2.0f, 0.1f) } };
    c.session.distortion = result (2.0f, 0.1f);   // the last sweep alone would pass
    const auto rl = channelDisplayName ("rl_wf", {}), rr = channelDisplayName ("rr_wf", {});

    auto v = judge (Kind::distortion, c);
    EXPECT_EQ (v.state, State::warning);
    EXPECT_EQ (v.headline, rl + ko (" · -12 dBFS — 왜율이 측정 한계(0.60%)에 가깝습니다 — 이 값으로는 판단할 수 없습니다."));
    EXPECT_EQ (v.lines, juce::StringArray (rl + ko (" · -12 dBFS : 최대 THD 0.80% @ 80 Hz, Rub & Buzz 0.20% @ 2000 Hz — 측정 한계 근처"),
                                           rr + ko (" · -6 dBFS : 최대 THD 2.00% @ 80 Hz, Rub & Buzz 0.20% @ 2000 Hz — 정상"),
                                           ko ("출력을 올리거나 마이크를 유닛에 더 가까이 두고 다시 측정하세요.")));

    // Both at their floors: the headline names the one measured last (it comes last), not the first.
    c.unitResults[1].result = result (0.7f, 0.6f);
    v = judge (Kind::distortion, c);
    EXPECT_EQ (v.state, State::warning);
    EXPECT_TRUE (v.headline.startsWith (rr + " · -6 dBFS — ")) << v.headline;
    c.unitResults[1].result = result (2.0f, 0.1f);

    c.unitResults[0].result = result (1.5f, 0.1f);
    v = judge (Kind::distortion, c);
    EXPECT_EQ (v.state, State::good);
    EXPECT_TRUE (v.headline.startsWith (ko ("측정한 2개 항목 모두 왜율 정상"))) << v.headline;

    // Without the car's DSP to say which speakers played, the output is named; many at once
    // are counted.
    c.unitResults = { { {}, ko ("출력: 전체"), "-12 dBFS", result (1.5f, 0.1f) } };
    EXPECT_EQ (judge (Kind::distortion, c).lines[0], ko ("측정 채널: 모든 출력 · -12 dBFS"));
    c.unitResults[0].channels = { "fl_tw", "fl_mw", "fr_tw", "fr_mw" };
    EXPECT_EQ (judge (Kind::distortion, c).lines[0], ko ("측정 채널: 스피커 4개 함께 · -12 dBFS"));
}

// The first-use fault: a tweeter measured from noise at 87.52 ms and an overloaded subwoofer
// would make themselves the reference and tell the real channels to add 84 ms. Without
// values they are named as such, and every verdict is made from the others alone.
TEST (MeasurementChecks, RecordingsWithoutValuesAreNamedNotUsed)
{
    auto noise = channel ("fr_tw", 95.0f, 87.52f, 20.8f);
    noise.noSignal = true;
    noise.polarityCertain = false;
    auto over = channel ("sub_l", 99.0f, 43.3f, 40.0f);
    over.clipped = true;
    const auto c = withChannels ({ channel ("fl_mw", 80.0f, 3.0f, 40.0f), channel ("fr_mw", 80.5f, 2.0f, 40.0f), noise, over });

    auto v = judge (Kind::timeAlignment, c);
    ASSERT_EQ (v.lines.size(), 4);
    EXPECT_EQ (v.lines[0], ko ("기준(가장 늦게 도착): 프론트 좌측 미드우퍼  —  현재 지연 유지"));
    EXPECT_EQ (v.lines[1], ko ("프론트 우측 미드우퍼 : DSP 지연 현재 값에 +1.00 ms   (거리차 34.3 cm)"));
    EXPECT_EQ (v.lines[2], ko ("프론트 우측 트위터 : 신호 없음 — 출력·케이블·뮤트를 확인하고 다시 측정하세요"));
    EXPECT_TRUE (v.lines[3].endsWith (ko (" : 입력 과부하 — 게인을 낮추고 다시 측정하세요"))) << v.lines[3];
    EXPECT_FLOAT_EQ (AutoFlow::delaySpread (c.session.channels), 1.0f);

    v = judge (Kind::polarity, c);
    EXPECT_EQ (v.state, State::bad);
    EXPECT_TRUE (v.lines.contains (ko ("프론트 우측 트위터 : 신호 없음 — 출력·케이블·뮤트를 확인하고 다시 측정하세요")));

    v = judge (Kind::leftRight, c);
    EXPECT_EQ (v.headline, ko ("좌/우 평균 레벨 차이 0.5 dB — 3 dB 안쪽입니다."));
}

// A subwoofer the engine's rumble leaves ±10 ms loose gets no delay and is no reference: the
// others are aligned among themselves, and the step says to average, or to quieten the car.
TEST (MeasurementChecks, ALooseArrivalGetsNoDelayValue)
{
    auto sub = channel ("sub_c", 80.0f, 18.54f, 25.0f);
    sub.arrivalUncertaintyMs = 10.12f;
    const auto v = judge (Kind::timeAlignment, withChannels ({ ownSpeaker (channel ("fl_mw", 80.0f, 3.0f, 40.0f), 3.0f),
                                                               channel ("fr_mw", 80.0f, 2.0f, 40.0f), sub }));
    EXPECT_EQ (v.state, State::warning);
    EXPECT_TRUE (v.headline.contains (ko ("시동과 공조를 끄고"))) << v.headline;
    const auto subName = channelDisplayName ("sub_c", {});
    EXPECT_EQ (v.lines, juce::StringArray (ko ("기준(가장 늦게 도착): 프론트 좌측 미드우퍼  —  현재 지연 유지"),
                                           ko ("프론트 우측 미드우퍼 : DSP 지연 현재 값에 +1.00 ms   (거리차 34.3 cm)"),
                                           subName + ko (" : 도달 시간 ± 10.2 ms — 평균 측정 권장 (지연 값 보류)")));
}

// A subwoofer the idling engine buried played: its line says how loud the noise was and
// how to lift the sweep above it, not to check its cables; a silent output still is told to.
TEST (MeasurementChecks, ASpeakerTheNoiseBuriedIsNotSentToItsCables)
{
    auto buried = channel ("sub_c", 0.0f, 0.0f, 21.3f);
    buried.noSignal = true;
    buried.noiseBuried = true;
    buried.noiseDbfs = -17.4f;
    buried.polarityCertain = false;
    auto silent = channel ("fr_tw", 0.0f, 0.0f, 20.8f);
    silent.noSignal = true;
    silent.noiseDbfs = -61.0f;
    silent.polarityCertain = false;
    const auto c = withChannels ({ channel ("fl_mw", 80.0f, 3.0f, 40.0f), channel ("fr_mw", 80.5f, 2.0f, 40.0f), buried, silent });

    const auto buriedLine = channelDisplayName ("sub_c", {})
                          + ko (" : 소음에 묻힘 (소음 -17 dBFS) — 엔진·공조를 끄거나, 스윕을 4초로·평균을 4회로 늘려 이 채널을 다시 측정하세요");
    const auto silentLine = ko ("프론트 우측 트위터 : 신호 없음 — 출력·케이블·뮤트를 확인하고 다시 측정하세요");
    for (const auto kind : { Kind::polarity, Kind::timeAlignment })
    {
        const auto v = judge (kind, c);
        EXPECT_TRUE (v.lines.contains (buriedLine)) << v.lines.joinIntoString ("\n");
        EXPECT_TRUE (v.lines.contains (silentLine)) << v.lines.joinIntoString ("\n");
        EXPECT_FALSE (v.lines.joinIntoString ("\n").contains (channelDisplayName ("sub_c", {}) + ko (" : 신호 없음")));
    }
}

// The walk over every shown text that the full AUTO run makes relies on this judge: it
// must flag the digits a measurement cannot have and pass names, identifiers and sound
// figures.
TEST (DisplayPrecision, FlagsDigitsBeyondTheMeasurement)
{
    const struct { const char* text; const char* flagged; } cases[] = {
        { "최대 THD 0.06% @ 1050.39 Hz", "1050.39 Hz" },
        { "Rub & Buzz 0.12% @ 1179.9 Hz", "1179.9 Hz" },
        { "기준: 프론트 -41.3 dBFS", "" },
        { "차이 +7.25 dB", "7.25 dB" },
        { "31.5 Hz, 3.15 kHz, 12.5 kHz", "" },
        { "지연 1.234 ms", "1.234 ms" },
        { "THD 12.34%, 0.012%", "" },
        { "THD 12.345%", "12.345 %" },
        { "H2 H3 T20 C50 fl_mw Power:17 v2.0.8 report-20240131.pdf", "" },
        { "0.123456", "0.123456" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (overPreciseNumbers (juce::String::fromUTF8 (c.text)).joinIntoString (", "), juce::String::fromUTF8 (c.flagged)) << c.text;
}

// What leaves the panel, and what comes back from a stored session.
// The curve reads 0 dB at 1 kHz for every channel; the level it was taken down by is kept,
// so a speaker played 6 dB lower reads 6 dB lower in the mid band, and the record carries it.
TEST (MeasurementChecks, SweepLevelSurvivesTheOneKilohertzNormalisation)
{
    auto scenario = SimulatedCarScenario::anechoic();
    scenario.speakers[1].gainDb = -6.0;
    float levels[2] {};
    for (int output = 0; output < 2; ++output)
    {
        const auto result = SweepAnalysis::analyse (SimulatedSweep::record (scenario, output).input);
        ASSERT_TRUE (result.analysed);
        const auto m = SweepAnalysis::buildChannelMeasurement ("out", "", 0, result.detail);
        EXPECT_FLOAT_EQ (m.levelDb, result.detail.levelDb);
        EXPECT_FLOAT_EQ (SweepAnalysis::detailFromMeasurement (m).levelDb, m.levelDb);
        levels[output] = *AutoFlow::midBandLevel (m);
    }
    EXPECT_NEAR (levels[0] - levels[1], 6.0f, 0.1f);
}

// A sequence in which the DSP left one speaker on: every channel recorded that speaker, so
// all arrive together. The step says so, as the time-alignment table does, instead of
// "aligned"; with each channel's own speaker it gives its usual values.
TEST (MeasurementChecks, TimeAlignmentOfOneSpeakerInEveryChannelIsNotAligned)
{
    // The default car's front pair and tweeters (outputs 0, 1, 6 and 7).
    const std::pair<int, const char*> fronts[] = { { 0, "fl_mw" }, { 1, "fr_mw" }, { 6, "fl_tw" }, { 7, "fr_tw" } };
    const auto sequence = [&] (int heard, double snrDb)
    {
        std::vector<ChannelMeasurement> channels;
        for (const auto& [channel, id] : fronts)
        {
            auto scenario = SimulatedCarScenario::defaultCar();
            scenario.seed = 7 + 13 * channel;
            auto run = NoisySweep::record (scenario, heard < 0 ? channel : heard).at (snrDb);
            // The noise mixed in lifts the peaks past full scale; 12 dB lower keeps the SNR.
            for (auto& v : run.input.recording)
                v *= 0.25f;
            run.input.recordPeak *= 0.25f;
            run.input.clipped = false;
            run.input.band = SweepAnalysis::driverBandHz (scenario.speakers[(size_t) channel].driverType);
            const auto result = SweepAnalysis::analyse (run.input);
            EXPECT_TRUE (result.analysed);
            channels.push_back (SweepAnalysis::buildChannelMeasurement (id, "", 0, result.detail));
        }
        return channels;
    };

    for (const int heard : { 0, 6 })
    {
        SCOPED_TRACE (heard);
        const auto v = judge (Kind::timeAlignment, withChannels (sequence (heard, 40.0)));
        EXPECT_EQ (v.state, State::bad);
        EXPECT_EQ (v.headline, SameSpeakerCheck::warningText());
        // No delay to enter; only a channel whose band did not hear that speaker is named.
        for (const auto& line : v.lines)
            EXPECT_TRUE (line.contains (ko ("신호 없음"))) << line;
    }

    const auto own = judge (Kind::timeAlignment, withChannels (sequence (-1, 40.0)));
    EXPECT_NE (own.headline, SameSpeakerCheck::warningText());
    EXPECT_TRUE (own.lines[0].startsWith (ko ("기준(가장 늦게 도착): "))) << own.lines[0];
}
