#include "guide/auto/AutoFlow.h"
#include "model/ChannelCatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace
{
    juce::String ko (const char* text) { return juce::String::fromUTF8 (text); }

    using Kind = AutoFlow::CheckKind;

    struct StepRow
    {
        const char* id;
        const char* title;
        const char* panelId;
        bool required;
        Kind kind;
        int figure;
        bool hasFigure;
    };

    const StepRow expectedSteps[] = {
        { "prep", "시작 전 — DSP를 백지 상태로", "", true, Kind::preflight, 0, false },
        { "device", "마이크와 인터페이스 선택", "device", true, Kind::device, 0, true },
        { "reflevel", "기준 레벨 정하기", "reflevel", true, Kind::micCalibration, 3, true },
        { "noise", "차 안 소음 확인", "soundmeter", false, Kind::noise, 3, false },
        { "channels", "시스템 구성 선택", "channels", true, Kind::channels, 2, false },
        { "xover", "크로스오버 먼저 걸기", "xover", true, Kind::crossovers, 5, true },
        { "mic_near", "마이크를 유닛 앞으로", "", false, Kind::none, 7, true },
        { "polarity", "채널별 극성 확인", "sweep", true, Kind::polarity, 6, false },
        { "unitcheck", "유닛별 소리 확인", "distortion", true, Kind::distortion, 5, false },
        { "mic_seat", "마이크를 청취 위치로", "", false, Kind::none, 2, true },
        { "levelmatch", "채널별 레벨 측정과 매칭", "levelmatch", true, Kind::levelMatch, 3, false },
        { "chtarget", "채널별 목표 맞추기", "channel_target", false, Kind::channelTarget, 4, true },
        { "timealign", "타임 얼라인먼트", "sweep", true, Kind::timeAlignment, 6, true },
        { "chcenter", "채널별 좌우 센터 확인", "channelcenter", false, Kind::none, 8, true },
        { "xoversum", "크로스오버 합 확인", "xoveralign", false, Kind::none, 5, true },
        { "leftright", "좌/우 비교", "rta", false, Kind::leftRight, 4, true },
        { "eq", "EQ 보정", "eq_recommend", true, Kind::none, 4, false },
        { "listen", "핑크노이즈로 청감 확인", "liveeq", false, Kind::none, 4, false },
        { "verify", "최종 검증과 리포트", "session", false, Kind::none, 1, false },
    };
}

TEST (AutoSteps, TableHoldsTheNineteenStepsInProcedureOrder)
{
    const auto& steps = AutoFlow::steps();
    ASSERT_EQ (steps.size(), std::size (expectedSteps));
    EXPECT_EQ (&steps, &AutoFlow::steps());

    std::set<juce::String> ids;

    for (size_t i = 0; i < steps.size(); ++i)
    {
        const auto& s = steps[i];
        const auto& e = expectedSteps[i];
        SCOPED_TRACE (e.id);

        EXPECT_EQ (s.id, e.id);
        EXPECT_EQ (s.title, ko (e.title));
        EXPECT_EQ (s.panelId, e.panelId);
        EXPECT_EQ (s.required, e.required);
        EXPECT_EQ (s.checkKind, e.kind);
        EXPECT_EQ (s.figure, e.figure);
        EXPECT_EQ (s.hasFigure, e.hasFigure);
        EXPECT_EQ (s.backTarget, s.id == "unitcheck" ? "xover" : "");
        ids.insert (s.id);

        // Guide texts: non-empty, line feeds as the only control characters.
        EXPECT_TRUE (s.text.isNotEmpty());
        for (auto p = s.text.getCharPointer(); ! p.isEmpty(); ++p)
            EXPECT_TRUE (*p == '\n' || *p >= 0x20) << (int) *p;
    }

    EXPECT_EQ (ids.size(), steps.size());
    EXPECT_EQ (AutoFlow::indexOf (steps[8].backTarget), 5);
}

TEST (AutoSteps, GuideTextsNameLinuxAudioDrivers)
{
    const auto& steps = AutoFlow::steps();

    for (const auto& s : steps)
        for (auto* windowsOnly : { "ASIO", "WASAPI", "DirectSound" })
            EXPECT_FALSE (s.text.contains (windowsOnly)) << s.id;

    EXPECT_EQ (steps[1].text,
               ko ("측정용 마이크가 연결된 오디오 인터페이스를 고릅니다.\n\n"
                   "· 드라이버는 JACK 우선. 없으면 ALSA, 버퍼는 512~1024로\n"
                   "· 샘플레이트 48 kHz 권장 (차량 DSP와 맞추면 더 좋습니다)\n"
                   "· 입력 채널을 마이크가 꽂힌 번호로 지정\n"
                   "· 콘덴서 마이크면 인터페이스에서 팬텀 전원(48V)을 켜세요\n\n"
                   "출력은 차량으로 소리가 나가는 경로여야 합니다. 노트북 내장 스피커가 선택돼 있으면 차가 아니라 노트북을 측정하게 됩니다."));

    // Paragraph structure of the longest text survives transcription.
    EXPECT_EQ (juce::StringArray::fromLines (steps[11].text).size(), 18);
    EXPECT_TRUE (steps[11].text.startsWith (ko ("크로스오버를 걸었으니, ")));
    EXPECT_TRUE (steps[11].text.endsWith (ko ("유닛 위치나 크로스오버를 다시 볼 문제입니다.")));
}

// The listening-seat step shows the seat figure, whose microphone points at the windscreen:
// the text says the same, and keeps the microphone where it is for every later step.
TEST (AutoSteps, ListeningSeatTextAgreesWithItsFigure)
{
    const auto& seat = AutoFlow::steps()[(size_t) AutoFlow::indexOf ("mic_seat")];
    EXPECT_EQ (seat.figure, 2);
    EXPECT_TRUE (seat.text.contains (ko ("정면(앞유리)을 향하게"))) << seat.text;
    EXPECT_FALSE (seat.text.contains (ko ("천장을 향하게"))) << seat.text;
    EXPECT_TRUE (seat.text.contains (ko ("옮기지 마세요"))) << seat.text;
}

// The channel-centre step draws what it asks for, the left/right pair and the bar it reads,
// not the time-alignment step's distance figure it once borrowed.
TEST (AutoSteps, ChannelCentreStepHasAFigureOfItsOwn)
{
    const auto& steps = AutoFlow::steps();
    const auto& centre = steps[(size_t) AutoFlow::indexOf ("chcenter")];
    ASSERT_TRUE (centre.hasFigure);
    for (const auto& s : steps)
    {
        if (s.id != centre.id && s.hasFigure)
        {
            EXPECT_NE (s.figure, centre.figure) << s.id;
        }
    }
}

TEST (AutoSteps, IndexOfMatchesIdsExactly)
{
    const std::pair<const char*, int> cases[] = {
        { "prep", 0 }, { "xover", 5 }, { "unitcheck", 8 }, { "verify", 18 },
        { "", -1 }, { "XOVER", -1 }, { " xover", -1 }, { "rta", -1 }, { "sweep", -1 },
    };

    for (const auto& [id, index] : cases)
        EXPECT_EQ (AutoFlow::indexOf (id), index) << id;
}

TEST (ChannelDisplayName, FixedNamesFirstThenGivenThenCatalogueThenKey)
{
    auto& catalogue = ChannelCatalogue::instance();
    const auto saved = catalogue.channels;

    ChannelDef custom;
    custom.id = "door_l";
    custom.name = ko ("도어 좌");
    catalogue.channels.push_back (custom);
    ChannelDef renamedDefault;
    renamedDefault.id = "fl_tw";
    renamedDefault.name = "Tweeter";
    catalogue.channels.insert (catalogue.channels.begin(), renamedDefault);

    const struct { const char* key; const char* name; const char* expected; } cases[] = {
        { "fl_tw", "FL Tweeter", "프론트 좌측 트위터" },      // fixed name beats the given and catalogue names
        { "fl_tw", "", "프론트 좌측 트위터" },
        { "ce_wf", "x", "센터 우퍼" },
        { "door_l", "Door L", "Door L" },                   // given name beats the catalogue
        { "door_l", "", "도어 좌" },                         // catalogue name
        { "FL_TW", "", "FL_TW" },                           // case matters; unknown: the key itself
        { "nowhere", "", "nowhere" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (channelDisplayName (c.key, ko (c.name)), ko (c.expected)) << c.key << " / " << c.name;

    catalogue.channels = saved;
}

// The closing box names every open step with its first three lines, and says how many more
// there are rather than dropping them silently; with nothing open it says all are done.
TEST (AutoSteps, CompletionTextNamesWhatIsLeft)
{
    EXPECT_TRUE (AutoFlow::completionText ({}).startsWith (ko ("모든 단계를 마쳤습니다."))) << AutoFlow::completionText ({});

    AutoFlow::OpenStep open { AutoFlow::indexOf ("levelmatch"), {} };
    open.verdict.headline = ko ("채널 간 차이 1.6 dB.");
    open.verdict.lines = { "a", "b", "c", "d", "e" };
    const auto text = AutoFlow::completionText ({ open });
    EXPECT_TRUE (text.contains (ko ("아래 1개 단계가")));
    EXPECT_TRUE (text.contains ("\n    a\n    b\n    c\n    " + ko ("… 외 2줄은 그 단계에서 보입니다."))) << text;
    EXPECT_FALSE (text.contains ("    d"));

    // A step that only asks for a look is named apart from the failures, by number and title.
    AutoFlow::OpenStep look { AutoFlow::indexOf ("mic_near"), {} };
    const auto both = AutoFlow::completionText ({ open, look });
    EXPECT_TRUE (both.contains (ko ("아래 1개 단계가"))) << both;
    EXPECT_TRUE (both.contains (ko ("자동 판정이 없는 1개 단계")) && both.contains (ko ("\n7. 마이크를 유닛 앞으로"))) << both;
    const auto onlyLook = AutoFlow::completionText ({ look });
    EXPECT_TRUE (onlyLook.startsWith (ko ("판정하는 단계는 모두 통과했습니다."))) << onlyLook;

    // A skipped step is named as skipped, with what its check says now, and not as a failure
    // or a step to look at.
    AutoFlow::OpenStep skipped { AutoFlow::indexOf ("leftright"), {}, true };
    skipped.verdict.state = AutoFlow::Verdict::State::good;
    skipped.verdict.headline = ko ("좌/우 평균 레벨 차이 0.0 dB — 3 dB 안쪽입니다.");
    AutoFlow::OpenStep skippedLook { AutoFlow::indexOf ("listen"), {}, true };
    const auto withSkipped = AutoFlow::completionText ({ look, skipped, skippedLook });
    EXPECT_TRUE (withSkipped.startsWith (ko ("통과하지 못한 단계는 없지만, 건너뛴 단계가 있습니다"))) << withSkipped;
    EXPECT_TRUE (withSkipped.contains (ko ("자동 판정이 없는 1개 단계"))) << withSkipped;
    EXPECT_TRUE (withSkipped.contains (ko ("건너뛴 2개 단계"))) << withSkipped;
    EXPECT_TRUE (withSkipped.contains (ko ("\n16. 좌/우 비교 — 건너뜀 (지금 측정으로는: 좌/우 평균 레벨 차이 0.0 dB — 3 dB 안쪽입니다.)"))) << withSkipped;
    EXPECT_TRUE (withSkipped.contains (ko ("\n18. 핑크노이즈로 청감 확인 — 건너뜀\n"))) << withSkipped;
}

// The box lists the steps that are not green, the first step's readiness list and the
// steps without a check among them; a green step never.
TEST (AutoSteps, OpenStepsAreExactlyTheStepsNotGreen)
{
    AutoFlow::Context c;
    c.deviceOpen = true;
    c.inputChannels = 1;
    c.channelsOn = 2;
    c.outputRefDbfs = -20.0f;
    std::vector<juce::String> open;
    for (const auto& step : AutoFlow::openSteps (c))
        open.push_back (AutoFlow::steps()[(size_t) step.index].id);

    EXPECT_NE (std::find (open.begin(), open.end(), "prep"), open.end());   // 3 of 6 ready: yellow
    EXPECT_EQ (std::find (open.begin(), open.end(), "device"), open.end()); // green
    EXPECT_EQ (std::find (open.begin(), open.end(), "channels"), open.end());
    for (const auto* id : { "mic_near", "mic_seat", "chcenter", "xoversum", "eq", "listen", "verify", "polarity" })
        EXPECT_NE (std::find (open.begin(), open.end(), id), open.end()) << id;
}
