/*
 * Builds the menu table from UTF-8 literals and finds a panel key's place in it. build() runs
 * once, behind stages(), and locate() walks the same table, so its result indexes directly into
 * what stages() returns. The order of entries matters to callers: the stage rail addresses stages
 * by position, with 6 and 7 fixed as tools and help.
 */
#include "app/StageMenu.h"

namespace StageMenu
{
    namespace
    {
        // The labels hold Korean text, so their bytes must be decoded as UTF-8; juce::String's
        // plain char constructor expects ASCII.
        juce::String u (const char* text) { return juce::String::fromUTF8 (text); }

        // Each pair is the key, then the label; the order of the pairs becomes the item index in
        // Position.
        Group group (const char* name, std::initializer_list<std::pair<const char*, const char*>> items)
        {
            Group g { u (name), {} };
            for (const auto& [key, label] : items)
                g.items.push_back ({ u (key), u (label) });
            return g;
        }

        // Each stage's third value equals its place in the vector. Keep the two in step when
        // moving a stage, because the rail looks stages up by place but takes the icon from index.
        std::vector<Stage> build()
        {
            std::vector<Stage> s;
            s.push_back ({ u ("준비"), u ("1단계 · 준비"), 0, {
                group ("장치 · 마이크", { { "device", "장치 · 마이크" } }),
                group ("채널 구성", { { "channels", "채널 구성" } }),
                group ("크로스오버", { { "xover", "크로스오버" } }),
                group ("목표 곡선", { { "target", "목표 곡선" } }),
                group ("기준 레벨", { { "reflevel", "기준 레벨" } }) } });
            s.push_back ({ u ("레벨"), u ("2단계 · 레벨"), 1, {
                group ("레벨 매칭", { { "levelmatch", "채널별" }, { "lr_level", "좌우 비교" } }),
                group ("음상 · 센터", { { "imaging", "운전석 측정" }, { "dashpos", "대시보드 5지점" },
                                        { "channelcenter", "채널별 센터" } }) } });
            s.push_back ({ u ("시간"), u ("3단계 · 시간"), 2, {
                group ("타임 얼라인먼트", { { "sweep", "측정" }, { "delay_calc", "거리로 계산" } }),
                group ("크로스오버 정렬", { { "xoveralign", "크로스오버 정렬" } }) } });
            s.push_back ({ u ("응답"), u ("4단계 · 응답"), 3, {
                group ("RTA", { { "rta", "실시간" }, { "pinknoise", "핑크노이즈" }, { "spectrogram", "스펙트로그램" } }),
                group ("EQ", { { "eq_recommend", "자동 추천" }, { "liveeq", "실시간 보정" } }),
                group ("목표 대비 점수", { { "spl", "차 전체" }, { "channel_target", "유닛별" } }) } });
            s.push_back ({ u ("검증"), u ("5단계 · 검증"), 4, {
                group ("전/후 비교", { { "compare", "전/후 비교" } }),
                group ("응답 분석", { { "soundmeter", "종합" }, { "waterfall", "워터폴 · 위상" } }),
                group ("왜율", { { "distortion", "전 대역" }, { "thd", "단일음 · IMD" } }),
                group ("실내 음향", { { "acoustics", "실내 음향" } }) } });
            s.push_back ({ u ("리포트"), u ("6단계 · 리포트"), 5, {
                group ("저장 · 리포트", { { "session", "저장 · 리포트" } }) } });
            s.push_back ({ u ("도구"), u ("도구"), 6, {
                group ("오실로스코프", { { "scope", "오실로스코프" } }),
                group ("임피던스", { { "impedance", "임피던스" } }) } });
            s.push_back ({ u ("도움말"), u ("도움말"), 7, {
                group ("사용설명서", { { "manual", "사용설명서" } }) } });
            return s;
        }
    }

    const std::vector<Stage>& stages()
    {
        // Initialised on the first call, even if several threads call at once, and const
        // afterwards, so references into it stay valid until program exit.
        static const std::vector<Stage> table = build();
        return table;
    }

    // A linear search that stops at the first match: "delay_calc" gives { 2, 0, 1 }, the second
    // item in the first group of the third stage.
    Position locate (const juce::String& key)
    {
        const auto& all = stages();
        for (int s = 0; s < (int) all.size(); ++s)
            for (int g = 0; g < (int) all[(size_t) s].groups.size(); ++g)
            {
                const auto& items = all[(size_t) s].groups[(size_t) g].items;
                for (int i = 0; i < (int) items.size(); ++i)
                    if (items[(size_t) i].key == key)
                        return { s, g, i };
            }
        return {};
    }
}
