/*
 * Checks the verdicts AutoFlow::evaluate gives on a setup: its state, its Korean headline and its
 * advice lines. A test fills a Context by hand, or through AutoFlow::fillChannelSetup, and passes
 * it with a CheckKind to judge, which runs the evaluation. Several tests keep one Context and
 * change it field by field, so a later expectation also rests on the values set earlier in that
 * test. Most texts are compared in full, so a change of wording, number format or line order fails
 * here.
 */
#include "guide/auto/AutoFlow.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
    // Reads the literal as UTF-8. JUCE's plain const char* constructor expects ASCII, so Korean
    // text, the middle dot and the dash need this conversion before they can be compared.
    juce::String ko (const char* text) { return juce::String::fromUTF8 (text); }

    using Kind = AutoFlow::CheckKind;
    using State = AutoFlow::Verdict::State;

    // Only checkKind is set on the step and the rest keeps its defaults, so the verdict depends on
    // the kind and the context alone.
    AutoFlow::Verdict judge (Kind kind, const AutoFlow::Context& c)
    {
        AutoFlow::Step step;
        step.checkKind = kind;
        return AutoFlow::evaluate (step, c);
    }

    // Fills just the device fields. Microphone, noise and channel fields stay at their defaults,
    // and a test sets those it needs on top.
    AutoFlow::Context openDevice()
    {
        AutoFlow::Context c;
        c.deviceOpen = true;
        c.deviceName = "Simulated car";
        c.sampleRate = 48000.0;
        c.inputChannels = 2;
        return c;
    }

    // NaN compares false with every number, so a range check can let it through by accident. The
    // cases using it pin down what a check answers instead.
    const float nanF = std::numeric_limits<float>::quiet_NaN();
}

TEST (SetupChecks, DefaultContextIsAcceptedByEveryKind)
{
    const AutoFlow::Context empty;
    // Indexed by the numeric value of CheckKind, 0 to 12. Reordering the enumerators or inserting
    // one shifts the pairing, so this table has to move with them.
    const State expected[] = { State::notJudged, State::bad, State::notJudged, State::warning, State::bad, State::bad,
                               State::bad, State::bad, State::warning, State::notJudged, State::warning, State::bad,
                               State::warning };

    for (int kind = 0; kind <= 12; ++kind)
        EXPECT_EQ (judge ((Kind) kind, empty).state, expected[kind]) << kind;

    // Kind 0 and the values on either side of the range, 13 and -1, must give an empty verdict
    // even with a working device in the context.
    for (int kind : { 0, 13, -1 })
    {
        const auto v = judge ((Kind) kind, openDevice());
        EXPECT_EQ (v.state, State::notJudged);
        EXPECT_TRUE (v.headline.isEmpty());
        EXPECT_TRUE (v.lines.isEmpty());
    }
}

TEST (SetupChecks, Device)
{
    auto c = openDevice();
    auto v = judge (Kind::device, c);
    EXPECT_EQ (v.state, State::good);
    EXPECT_EQ (v.headline, ko ("Simulated car  ·  48.0 kHz  ·  입력 2ch"));
    EXPECT_TRUE (v.lines.isEmpty());

    c.sampleRate = 44100.0;
    EXPECT_EQ (judge (Kind::device, c).headline, ko ("Simulated car  ·  44.1 kHz  ·  입력 2ch"));

    // A rate that is not a number is shown as a dash in the headline. The value stays in the
    // context for the checks below, whose headlines do not show it.
    c.sampleRate = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ (judge (Kind::device, c).headline, ko ("Simulated car  ·  — kHz  ·  입력 2ch"));

    c.inputChannels = 0;
    v = judge (Kind::device, c);
    EXPECT_EQ (v.state, State::bad);
    EXPECT_EQ (v.headline, ko ("입력 채널이 없습니다 — 마이크를 받을 수 없습니다."));
    EXPECT_EQ (v.lines, juce::StringArray (ko ("입력이 있는 장치를 고르고, 마이크가 꽂힌 채널을 활성화하세요.")));

    // The input count is still 0 here, so this also fixes the precedence: a closed device is
    // reported before the lack of inputs.
    c.deviceOpen = false;
    v = judge (Kind::device, c);
    EXPECT_EQ (v.state, State::bad);
    EXPECT_EQ (v.headline, ko ("오디오 장치가 열려 있지 않습니다."));
    EXPECT_EQ (v.lines, juce::StringArray (ko ("준비 › 장치·마이크에서 드라이버와 장치를 선택하세요.")));
}

TEST (SetupChecks, NoiseAroundItsThresholds)
{
    // Both limits belong to the milder side: 50.0 is good and 60.0 is still a warning. The
    // judgement uses the unrounded level, so 50.04 warns and 60.01 is bad although their headlines
    // print 50.0 and 60.0. A reading of exactly 0, -200 without calibration, or NaN counts as no
    // measurement yet. An uncalibrated -63.4 is reported in dBFS and only warns, since it is no
    // absolute SPL.
    const struct { float db; bool calibrated; State state; const char* headline; int lines; } cases[] = {
        { 0.0f, true, State::notJudged, "검증 › 응답 분석(종합)의 미터가 몇 초 재면 여기서 판정합니다 (미터가 멈춰 있으면 '시작'을 누르세요).", 0 },
        { -200.0f, false, State::notJudged, "검증 › 응답 분석(종합)의 미터가 몇 초 재면 여기서 판정합니다 (미터가 멈춰 있으면 '시작'을 누르세요).", 0 },
        { 0.0f, false, State::notJudged, "검증 › 응답 분석(종합)의 미터가 몇 초 재면 여기서 판정합니다 (미터가 멈춰 있으면 '시작'을 누르세요).", 0 },
        { -63.4f, false, State::warning, "마이크 보정이 없어 절대 SPL로는 판정할 수 없습니다 (읽은 값 -63.4 dBFS).", 1 },
        { nanF, true, State::notJudged, "검증 › 응답 분석(종합)의 미터가 몇 초 재면 여기서 판정합니다 (미터가 멈춰 있으면 '시작'을 누르세요).", 0 },
        { 50.0f, true, State::good, "배경 소음 50.0 dB SPL — 측정하기 좋은 조건입니다.", 0 },
        { 50.04f, true, State::warning, "배경 소음 50.0 dB SPL — 측정은 되지만 저역과 왜율 값이 흔들릴 수 있습니다.", 1 },
        { 60.0f, true, State::warning, "배경 소음 60.0 dB SPL — 측정은 되지만 저역과 왜율 값이 흔들릴 수 있습니다.", 1 },
        { 60.01f, true, State::bad, "배경 소음 60.0 dB SPL — 이 상태로는 측정값을 믿을 수 없습니다.", 2 },
    };

    for (const auto& t : cases)
    {
        auto c = openDevice();
        c.noiseDbSpl = t.db;
        c.micCalibrated = t.calibrated;
        const auto v = judge (Kind::noise, c);
        EXPECT_EQ (v.state, t.state) << t.db;
        EXPECT_EQ (v.headline, ko (t.headline)) << t.db;
        EXPECT_EQ (v.lines.size(), t.lines) << t.db;
    }

    // The table above checks only how many lines there are; this case checks the wording. No
    // device is filled in, so the noise verdict must not depend on one.
    AutoFlow::Context loud;
    loud.noiseDbSpl = 72.0f;
    loud.micCalibrated = true;
    EXPECT_EQ (judge (Kind::noise, loud).lines,
               juce::StringArray (ko ("엔진·공조를 껐는지, 문이 모두 닫혔는지 확인하세요."), ko ("주변이 시끄러우면 조용한 곳으로 차를 옮기세요.")));
}

TEST (SetupChecks, MicCalibrationWindowIsInclusive)
{
    // The accepted offsets run from 60.0 to 130.0 with both ends included; 59.9 and 130.1 fall
    // outside, and so does NaN, printed as a dash. Whether a curve is loaded changes the text of a
    // good verdict, not its state.
    const struct { float offset; bool curve; State state; const char* headline; } cases[] = {
        { 60.0f, false, State::good, "출력 기준 -20.0 dBFS · 마이크 보정 60.0 dB · 보정 곡선 없음" },
        { 130.0f, true, State::good, "출력 기준 -20.0 dBFS · 마이크 보정 130.0 dB · 보정 곡선 적용됨" },
        { 59.9f, true, State::warning, "마이크 보정값 59.9 dB는 일반적인 측정 마이크의 범위를 벗어납니다." },
        { 130.1f, true, State::warning, "마이크 보정값 130.1 dB는 일반적인 측정 마이크의 범위를 벗어납니다." },
        { nanF, true, State::warning, "마이크 보정값 — dB는 일반적인 측정 마이크의 범위를 벗어납니다." },
    };

    for (const auto& t : cases)
    {
        AutoFlow::Context c;
        c.micCalibrated = true;
        c.micCalOffset = t.offset;
        c.micCurveLoaded = t.curve;
        c.outputRefDbfs = -20.0f;
        const auto v = judge (Kind::micCalibration, c);
        EXPECT_EQ (v.state, t.state) << t.offset;
        EXPECT_EQ (v.headline, ko (t.headline)) << t.offset;
        if (t.state == State::warning)
        {
            EXPECT_EQ (v.lines, juce::StringArray (ko ("보통 70~110 dB 사이입니다. 캘리브레이터 레벨(94 dB)과 입력 게인을 확인하고 다시 보정하세요.")));
        }
    }

    AutoFlow::Context uncalibrated;
    // An offset of 94 would pass the window, but micCalibrated is false and that flag decides
    // first.
    uncalibrated.micCalOffset = 94.0f;
    const auto v = judge (Kind::micCalibration, uncalibrated);
    EXPECT_EQ (v.state, State::warning);
    EXPECT_EQ (v.headline, ko ("마이크 보정이 없습니다 — 절대 SPL은 믿을 수 없습니다."));
    EXPECT_EQ (v.lines.size(), 2);
}

TEST (SetupChecks, ChannelsAndCrossovers)
{
    AutoFlow::Context c;
    c.channelsOn = 3;
    auto v = judge (Kind::channels, c);
    EXPECT_EQ (v.state, State::good);
    EXPECT_EQ (v.headline, ko ("3개 채널이 선택되었습니다."));

    // The headline counts the difference: 3 channels on less 2 with a crossover leaves 1 without.
    c.channelsWithCrossover = 2;
    v = judge (Kind::crossovers, c);
    EXPECT_EQ (v.state, State::warning);
    EXPECT_EQ (v.headline, ko ("1개 채널에 크로스오버가 설정되지 않았습니다."));
    EXPECT_EQ (v.lines, juce::StringArray (ko ("서브우퍼처럼 LPF만 쓰는 채널은 이대로도 됩니다."),
                                           ko ("트위터에 HPF가 없다면 반드시 지금 거세요 — 유닛이 상합니다.")));

    c.channelsWithCrossover = 3;
    v = judge (Kind::crossovers, c);
    EXPECT_EQ (v.state, State::good);
    EXPECT_EQ (v.headline, ko ("3개 채널에 크로스오버가 설정되었습니다."));
    EXPECT_EQ (v.lines, juce::StringArray (ko ("같은 값을 DSP에도 넣었는지 확인하세요.")));

    // A count above the switched-on channels never shows more channels than are on.
    c.channelsWithCrossover = 5;
    EXPECT_EQ (judge (Kind::crossovers, c).headline, ko ("3개 채널에 크로스오버가 설정되었습니다."));

    // channelsWithCrossover is still 5, yet with no channel on the crossover check must ask for
    // channels first rather than call the setup complete.
    c.channelsOn = 0;
    EXPECT_EQ (judge (Kind::channels, c).headline, ko ("선택된 채널이 없습니다."));
    v = judge (Kind::crossovers, c);
    EXPECT_EQ (v.state, State::bad);
    EXPECT_EQ (v.headline, ko ("채널을 먼저 선택하세요."));
    EXPECT_TRUE (v.lines.isEmpty());
}

TEST (SetupChecks, CrossoverCountsOnlySwitchedOnChannelsWithAFilter)
{
    // Three channels on; the tweeter has no filter, while two switched-off channels keep
    // filters from an earlier car. Counting every entry would call this complete.
    std::vector<XoverChannelSettings> settings (6);
    settings[0].channel = "fl_tw";                                          // no filter
    // No high-pass slope is given here; the 24 expected below is what results when it is left at
    // its default.
    settings[1].channel = "fl_mw";  settings[1].hpfHz = 70.0f; settings[1].lpfHz = 3000.0f; settings[1].lpfSlope = 12;
    settings[2].channel = "sub_c";  settings[2].lpfHz = 80.0f;  settings[2].lpfType = 1;
    settings[3].channel = "rl_tw";  settings[3].hpfHz = 3000.0f;           // switched off
    settings[4].channel = "rr_tw";  settings[4].hpfHz = 3000.0f;           // switched off
    // If this entry won over the first fl_tw, three channels would have a crossover instead of
    // two.
    settings[5].channel = "fl_tw";  settings[5].hpfHz = 2500.0f;           // later duplicate: ignored

    AutoFlow::Context c;
    // An entry from before the call must not survive it; the size check below would then find
    // three bands instead of two.
    c.bands["stale"] = {};
    // The keys are in a different order from the settings, so entries have to be matched by
    // channel name, not by position.
    AutoFlow::fillChannelSetup (c, { "fl_mw", "fl_tw", "sub_c" }, settings);

    EXPECT_EQ (c.channelsOn, 3);
    EXPECT_EQ (c.channelsWithCrossover, 2);
    // The tweeter is on but has no filter, so it gets no band. The assertion stops the test before
    // the lookups below, which throw on an absent key.
    ASSERT_EQ (c.bands.size(), 2u);
    const auto& mw = c.bands.at ("fl_mw");
    EXPECT_EQ (mw.hpHz, 70.0f);
    EXPECT_EQ (mw.lpHz, 3000.0f);
    EXPECT_EQ (mw.hpSlope, 24);
    EXPECT_EQ (mw.lpSlope, 12);
    const auto& sub = c.bands.at ("sub_c");
    // A frequency of 0 stands for no such filter: the subwoofer has only a low-pass and still
    // counts as having a crossover.
    EXPECT_EQ (sub.hpHz, 0.0f);
    EXPECT_EQ (sub.lpHz, 80.0f);
    EXPECT_EQ (sub.lpType, 1);

    const auto v = judge (Kind::crossovers, c);
    EXPECT_EQ (v.state, State::warning);
    EXPECT_EQ (v.headline, ko ("1개 채널에 크로스오버가 설정되지 않았습니다."));
    // Index 5 is the sixth preflight item, which must agree with the crossover verdict on the same
    // context.
    EXPECT_EQ (judge (Kind::preflight, c).lines[5], ko ("[필요] 크로스오버 없는 채널 있음 — 트위터는 반드시 먼저"));
}

TEST (SetupChecks, PreflightCountsSixItems)
{
    const AutoFlow::Context none;
    // Even with nothing ready the preflight only warns, because later steps can fill in the items.
    auto v = judge (Kind::preflight, none);
    EXPECT_EQ (v.state, State::warning);
    EXPECT_EQ (v.headline, ko ("시작 전 점검: 0 / 6 — 부족한 항목은 해당 단계에서 채웁니다."));
    EXPECT_EQ (v.lines, juce::StringArray ( ko ("[필요] 오디오 장치/마이크 입력 없음 — 다음 단계에서 고릅니다"),
                                             ko ("[필요] 마이크 보정 파일 없음 — UMIK 류라면 불러오세요"),
                                             ko ("[필요] 마이크 감도 미보정 — 상대 측정만 가능"),
                                             ko ("[필요] 출력 기준 레벨 미설정"),
                                             ko ("[필요] 켜진 채널 없음 — 채널 구성에서 켭니다"),
                                             ko ("[필요] 크로스오버 없는 채널 있음 — 트위터는 반드시 먼저") ));

    auto c = openDevice();
    c.micCurveLoaded = true;
    c.micCalibrated = true;
    // Just below 0 dBFS is enough to count as a set reference, in contrast to the exact 0 tried
    // further down.
    c.outputRefDbfs = -0.1f;
    c.channelsOn = 4;
    c.channelsWithCrossover = 4;
    v = judge (Kind::preflight, c);
    EXPECT_EQ (v.state, State::good);
    EXPECT_EQ (v.headline, ko ("시작 전 점검: 6 / 6 — 바로 측정할 수 있습니다."));
    EXPECT_EQ (v.lines, juce::StringArray ( ko ("[준비됨] 오디오 장치와 마이크 입력 준비됨"),
                                             ko ("[준비됨] 마이크 보정 파일 적용됨"),
                                             ko ("[준비됨] 마이크 감도(SPL) 보정됨"),
                                             ko ("[준비됨] 출력 기준 레벨 정해짐"),
                                             ko ("[준비됨] 측정할 채널 지정됨"),
                                             ko ("[준비됨] 모든 채널에 크로스오버 설정됨") ));

    // An output reference of exactly 0 dBFS counts as not set.
    c.outputRefDbfs = 0.0f;
    v = judge (Kind::preflight, c);
    EXPECT_EQ (v.headline, ko ("시작 전 점검: 5 / 6 — 부족한 항목은 해당 단계에서 채웁니다."));
    EXPECT_EQ (v.lines[3], ko ("[필요] 출력 기준 레벨 미설정"));

    // Restores the reference so that the input count is the only thing changed from the complete
    // setup. The device is still open, which shows that the first item needs an input channel as
    // well.
    c.outputRefDbfs = -20.0f;
    c.inputChannels = 0;
    EXPECT_EQ (judge (Kind::preflight, c).lines[0], ko ("[필요] 오디오 장치/마이크 입력 없음 — 다음 단계에서 고릅니다"));
}
