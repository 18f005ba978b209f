/*
 * Answers typed questions by looking for keywords of a fixed symptom table in them, then showing
 * those findings of the rule engine that belong to the best symptom. If none of them is present,
 * the fixed advice of that symptom is shown instead, and if no symptom fits, the nearest titles
 * are offered as chips. The table also drives the suggestions, where symptoms are ranked by how
 * many of their findings are present. Each of answer, summary and suggestChips runs the full rule
 * set anew and keeps nothing between calls.
 */
#include "guide/assist/AssistReplies.h"

#include "model/TextChars.h"

#include <algorithm>
#include <numeric>

namespace Assist
{
    namespace
    {
        // Needed for every Korean literal: building a juce::String straight from a char pointer
        // expects plain ASCII.
        juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

        /** Every symptom's score, in table order. */
        std::vector<int> scoreAll (const juce::String& normalisedQuestion)
        {
            // scores[i] belongs to symptoms()[i]; the ranking and the best match give back indices
            // that rely on this.
            std::vector<int> scores;
            for (const auto& s : symptoms())
                scores.push_back (scoreSymptom (s, normalisedQuestion));
            return scores;
        }

        /** Symptom indices ranked by score, highest first; ties keep table order. */
        std::vector<size_t> rankByScore (const std::vector<int>& scores)
        {
            std::vector<size_t> order (scores.size());
            std::iota (order.begin(), order.end(), size_t { 0 });
            // Sorts indices rather than scores, so the link to the table survives: scores 3, 7, 3
            // give the order 1, 0, 2. It serves for keyword scores as well as for finding counts.
            std::stable_sort (order.begin(), order.end(), [&scores] (size_t a, size_t b) { return scores[a] > scores[b]; });
            return order;
        }

        // Gives the first index with the highest score, or -1. A score is the number of characters
        // matched, so one single-syllable keyword scores 1 and is too weak to count as a match. An
        // empty list also ends in -1, because bestScore then stays 0.
        int bestIndex (const std::vector<int>& scores)
        {
            int best = -1, bestScore = 0;
            for (size_t i = 0; i < scores.size(); ++i)
                if (best < 0 || scores[i] > bestScore)
                {
                    best = (int) i;
                    bestScore = scores[i];
                }
            return bestScore < 2 ? -1 : best;
        }
    }

    const std::vector<Symptom>& symptoms()
    {
        // Each row holds id, title, keywords split by '|', findings split by ',', headline,
        // explanation, panel id and action label. Row order matters: on equal scores the earlier
        // symptom wins. Findings are compared with the ids of the items the rules produce, not
        // with the row names of the rule table, and one that no item carries just has no effect.
        // Keywords may overlap between rows; the total score decides. suggestChips looks up four
        // rows by id, so those ids must stay in step with it.
        static const std::vector<Symptom> table {
        { "image_shift",
          "보컬이 한쪽으로 쏠려요",
          "쏠|치우|한쪽|기울|센터|중앙|가운데|음상|보컬|목소리",
          "lr_arrival,lr_level,lr_tonal,polarity_inverted,xover_polarity",
          "좌우 도달 시간과 음량을 먼저 맞춰 보세요",
          "운전석은 왼쪽 스피커와 더 가까워서, 지연을 넣기 전에는 소리가 왼쪽으로 쏠리는 게 정상이에요. 타임 얼라인먼트로 좌우를 모두 측정하면 원인을 숫자로 짚어 드릴 수 있어요.",
          "sweep", "타임 얼라인먼트 측정" },
        { "bass_weak",
          "저음이 부족해요",
          "저음|베이스|저역|우퍼|부족|약해|약하|안나|빈약|펀치",
          "sub_late,polarity_inverted,xover_polarity,xover_gap,broad_dip,noise_high",
          "서브 레벨과 도착 시간을 확인하세요",
          "저음이 약하게 들리는 원인은 양(레벨)보다 서브가 앞 스피커보다 늦게 도착하거나 극성이 맞지 않아 상쇄되는 경우가 많아요. 레벨 매칭에서 서브를 확인하고, 타임 얼라인먼트로 서브까지 측정해 보세요.",
          "levelmatch", "레벨 매칭 열기" },
        { "sub_detached",
          "서브가 따로 놀아요",
          "서브|트렁크|따로|뒤에서|분리|붕붕|겉돌|뒤쪽",
          "sub_late,sub_lpf_high,xover_polarity,delay_outlier",
          "서브와 앞 스피커의 만나는 대역을 확인하세요",
          "서브가 따로 들리면 대개 도착 시간 차이나 크로스오버 대역에서의 극성 문제예요. 크로스오버 정렬 화면에서 서브와 우퍼가 겹치는 대역의 합산을 확인해 보세요.",
          "xoveralign", "크로스오버 정렬 열기" },
        { "treble_harsh",
          "고음이 쏘아요",
          "고음|쏘|날카|쨍|치찰|귀가아|귀아|자극|따가",
          "broad_peak,xover_overlap,thd_high,lr_level",
          "고음 대역의 넓은 봉우리를 확인하세요",
          "고음이 쏘는 건 2~6 kHz 부근의 넓은 봉우리인 경우가 많아요. RTA나 EQ 추천에서 목표 곡선과 비교해 보세요. 좁은 피크보다 넓은 봉우리를 줄이는 게 효과가 큽니다.",
          "eq_recommend", "EQ 추천 열기" },
        { "muffled",
          "소리가 답답해요",
          "답답|먹먹|막힌|막혀|탁해|탁하|둔해|어두",
          "broad_dip,reverb_long,polarity_inverted",
          "고음 대역이 목표보다 낮은지 확인하세요",
          "답답하게 들리면 고음 대역이 목표보다 넓게 낮거나, 잔향이 길어 소리가 뭉치는 경우예요. RTA에서 목표 곡선과 비교해 보세요.",
          "rta", "RTA 열기" },
        { "distort_loud",
          "볼륨을 올리면 찌그러져요",
          "찌그|깨져|깨지|갈라|일그|왜곡|볼륨올리|크게틀|클리핑",
          "thd_high,eq_boost_big,tweeter_hpf_low,overload,rubbuzz",
          "왜율 스윕으로 어느 주파수에서 깨지는지 확인하세요",
          "찌그러짐은 특정 주파수에서만 생기는 경우가 많아서, 1 kHz 한 점만 재서는 잘 안 잡혀요. 왜율 스윕으로 전 대역을 한 번에 확인해 보세요.",
          "distortion", "왜율 스윕 열기" },
        { "rattle",
          "떨리는 잡음이 나요",
          "떨림|떨려|덜덜|잡음|지직|진동|도어|트림|부르르|윙윙",
          "rubbuzz,thd_high",
          "럽 앤 버즈(고차 왜율)를 확인하세요",
          "도어 트림이나 패널이 떠는 소리는 6~10차 고조파로 나타나요. 왜율 스윕의 Rub & Buzz 곡선에서 튀는 주파수를 찾은 뒤, 그 주파수의 톤으로 떨리는 곳을 찾으세요.",
          "distortion", "왜율 스윕 열기" },
        { "midbass_hole",
          "중저음이 비어 있어요",
          "중저음|비어|빈느낌|구멍|움푹|200|300|딥",
          "narrow_dip,xover_gap,xover_polarity,polarity_inverted,broad_dip",
          "좁은 딥인지 넓은 부족인지 먼저 구분하세요",
          "좁고 깊게 꺼진 곳은 반사나 위상으로 생긴 상쇄라 EQ로 채워지지 않아요. 넓게 낮은 곳만 EQ 대상입니다. RTA에서 1/6 옥타브로 보면 구분하기 쉬워요.",
          "rta", "RTA 열기" },
        { "stage_low",
          "무대가 낮게 들려요",
          "무대|낮게|낮아|높이|발밑|아래에서",
          "lr_level,broad_dip",
          "대시보드 위치에서 음상을 확인하세요",
          "무대 높이는 측정값보다 스피커 위치와 트위터 레벨의 영향이 커요. 대시보드 위치 화면에서 다섯 지점 음상을 들어 보고, 트위터 레벨을 1~2 dB씩 조정해 보세요.",
          "dashpos", "대시보드 위치 열기" },
        { "stage_narrow",
          "소리가 좁게 퍼져요",
          "좁게|좁아|퍼지|공간감|스테이지|넓이|입체",
          "lr_arrival,lr_level",
          "좌우 정렬 뒤에도 좁으면 위치를 확인하세요",
          "좌우 도착 시간과 음량이 맞으면 소리는 앞 유리 폭만큼 퍼져요. 그래도 좁으면 스테레오 이미지 화면으로 운전석 기준 좌우 균형을 확인하세요.",
          "imaging", "스테레오 이미지 열기" },
        { "inconsistent",
          "측정값이 매번 달라요",
          "매번|달라|들쭉|일정하지|재현|오락가락|흔들",
          "low_snr,overload,noise_high,polarity_uncertain",
          "측정 조건(소음·레벨·마이크 위치)을 고정하세요",
          "측정값이 흔들리는 건 대부분 소음, 너무 작은 출력, 마이크 위치 변화 때문이에요. 마이크를 삼각대에 고정하고, 엔진·공조를 끄고, 출력을 조금 올려서 다시 재 보세요.",
          "soundmeter", "사운드 미터 열기" },
        { "no_signal",
          "측정이 안 돼요",
          "측정이안|측정안|안잡|신호없|소리안|무음|안나와|입력없|인식",
          "device_closed,low_snr,polarity_uncertain",
          "장치와 마이크 입력 채널을 확인하세요",
          "장치 화면에서 출력 장치와 마이크 입력 채널이 맞는지 확인하세요. 마이크가 2번 입력에 꽂혀 있는데 1번을 고르면 소리는 나도 측정은 안 됩니다.",
          "device", "장치 화면 열기" },
        { "polarity_q",
          "극성이 맞는지 궁금해요",
          "극성|역상|위상반대|플러스마이너스|배선반대|선바뀌",
          "polarity_inverted,polarity_uncertain,xover_polarity",
          "타임 얼라인먼트로 채널별 극성을 확인하세요",
          "타임 얼라인먼트 측정을 하면 임펄스 첫 봉우리의 방향으로 채널마다 극성이 표시돼요. 아직 측정한 채널이 없어서 지금은 판단할 수 없어요.",
          "sweep", "타임 얼라인먼트 측정" },
        { "delay_how",
          "지연값을 어떻게 넣나요",
          "지연|딜레이|타임얼라인|얼라인|몇ms|값넣|입력값|dsp",
          "reference_channel,delay_outlier,sub_late",
          "전 채널을 측정하면 넣을 값을 표로 드려요",
          "가장 늦게 도착하는 채널을 기준(0 ms)으로, 나머지 채널에 그 차이만큼 지연을 넣어요. 타임 얼라인먼트에서 켜진 채널을 모두 측정하면 넣을 값이 정리돼요.",
          "sweep", "타임 얼라인먼트 측정" },
        { "eq_howmuch",
          "EQ를 얼마나 해야 하나요",
          "이퀄|eq|이큐|얼마나|몇db|보정|부스트|컷",
          "broad_peak,broad_dip,narrow_dip,eq_boost_big,eq_rail",
          "넓은 봉우리부터 줄이고, 부스트는 +3 dB까지",
          "EQ는 넓고 완만한 차이만 손대세요. 줄이는 쪽(컷)은 안전하고, 올리는 쪽(부스트)은 +3 dB 안에서 끝내는 게 좋아요. 목표 곡선을 정하고 측정하면 밴드별로 제안해 드려요.",
          "eq_recommend", "EQ 추천 열기" },
        { "xover_freq",
          "크로스오버 주파수를 어떻게 정하나요",
          "크로스오버|분할|주파수설정|하이패스|로우패스|hpf|lpf|트위터보호",
          "xover_unset,tweeter_hpf_low,sub_lpf_high,xover_gap,xover_overlap,xover_polarity",
          "유닛이 편하게 내는 대역 안에서 나누세요",
          "트위터는 대개 2.5~3.5 kHz 위, 미드우퍼와 서브는 60~90 Hz 부근에서 나눠요. 트위터는 크게 틀기 전에 반드시 하이패스를 먼저 걸어야 합니다.",
          "xover", "크로스오버 열기" },
        { "lr_volume",
          "좌우 소리 크기가 달라요",
          "좌우|크기|볼륨차|한쪽이크|한쪽이작|밸런스|음량차",
          "lr_level,lr_arrival",
          "레벨 매칭으로 좌우 음량을 재 보세요",
          "좌우 음량 차이는 레벨 매칭의 좌우 비교로 바로 확인할 수 있어요. 1 dB만 달라도 음상이 큰 쪽으로 움직입니다.",
          "lr_level", "좌우 레벨 열기" },
        { "boomy",
          "울림이 심해요",
          "울림|웅웅|부밍|붕붕|잔향|울려|공진|둥둥",
          "reverb_lf,reverb_long,broad_peak",
          "저음 대역의 잔향과 봉우리를 확인하세요",
          "차 안의 울림은 대개 50~150 Hz의 공진이에요. 실내 음향 화면의 대역별 잔향 시간과 RTA의 저음 봉우리를 같이 보세요. 넓은 저음 봉우리는 EQ 컷이 잘 듣습니다.",
          "acoustics", "실내 음향 열기" },
        { "timing_off",
          "소리가 따로따로 들려요",
          "늦게|박자|어긋|따로따로|겹쳐|번져|흐려|뭉개",
          "reference_channel,sub_late,polarity_inverted,delay_outlier",
          "모든 채널의 도착 시간을 맞추세요",
          "스피커마다 운전석까지 거리가 달라서 소리가 조금씩 다른 시간에 도착해요. 타임 얼라인먼트로 전 채널을 측정하고 지연값을 넣으면 한 점으로 모입니다.",
          "sweep", "타임 얼라인먼트 측정" },
        { "mic_cal",
          "마이크 보정은 꼭 해야 하나요",
          "마이크보정|보정파일|umik|캘리브|교정|마이크파일",
          "mic_curve,mic_spl",
          "마이크 전용 보정 파일을 불러오세요",
          "UMIK-1처럼 시리얼마다 보정 파일이 있는 마이크는 그 파일을 불러와야 마이크 자체의 편차가 빠져요. 절대 음압(dB SPL)은 기준 레벨에서 따로 맞춥니다.",
          "device", "장치 화면 열기" },
        { "noisy_place",
          "시끄러운 곳에서 측정해도 되나요",
          "소음|시끄|엔진|에어컨|공조|팬|바깥|도로",
          "noise_high,low_snr",
          "배경 소음을 먼저 재 보세요",
          "배경 소음이 크면 저음과 잔향 측정이 특히 흔들려요. 엔진과 공조를 끄고 사운드 미터로 소음을 재 보세요. 40 dB 아래면 좋은 조건입니다.",
          "soundmeter", "사운드 미터 열기" },
        { "tweeter_loud",
          "트위터 소리가 너무 커요",
          "트위터|고음만|치찰|쩌렁|너무크",
          "lr_level,broad_peak",
          "채널 레벨 매칭으로 트위터 레벨을 확인하세요",
          "트위터가 커 보이면 채널 레벨 매칭에서 미드 대비 트위터 레벨을 재 보세요. 1~2 dB만 낮춰도 인상이 크게 바뀝니다.",
          "levelmatch", "레벨 매칭 열기" },
        { "score_low",
          "목표 점수가 낮아요",
          "점수|하만|몇점|낮은점수|harman",
          "broad_peak,broad_dip,narrow_dip,after_worse,target_unset",
          "목표 곡선 대비 넓은 차이부터 줄이세요",
          "점수는 목표 곡선과의 평균 차이로 매겨져요. 좁은 딥은 점수를 크게 깎지만 EQ로는 안 채워지니, 넓은 봉우리부터 줄이는 게 점수를 올리는 가장 빠른 길이에요.",
          "spl", "SPL / 하만 열기" },
        { "report_explain",
          "고객에게 결과를 설명하고 싶어요",
          "리포트|고객|설명|보고서|손님|pdf|전후",
          "after_better,after_worse,quality_ok,reference_channel",
          "세션을 저장하고 리포트를 만드세요",
          "작업 전과 후를 각각 세션으로 저장해 두면, 리포트에 지연값·극성·응답이 숫자와 그래프로 남아 손님에게 그대로 보여줄 수 있어요.",
          "session", "저장 · 리포트 열기" },
        { "after_worse_q",
          "보정했더니 더 이상해졌어요",
          "더이상|나빠|오히려|보정후|이상해|망쳤|되돌|원래가",
          "after_worse,eq_boost_big,eq_rail,narrow_dip",
          "보정 전 측정과 비교해 보세요",
          "전/후 비교 화면에서 처음 측정과 지금을 겹쳐 보세요. 마이크 위치가 처음과 다르면 응답이 달라 보여요. 마지막에 바꾼 EQ부터 하나씩 되돌려 확인하세요.",
          "compare", "전/후 비교 열기" },
        { "tweeter_safe",
          "트위터가 상할까 걱정돼요",
          "트위터터질|트위터가터|트위터상할|트위터망가|트위터나갈|터질까|터질|망가|타버|나갈|보호|상할|트위터가걱정|하이패스",
          "tweeter_hpf_low,xover_unset",
          "트위터 하이패스를 먼저 확인하세요",
          "트위터는 크게 틀기 전에 반드시 하이패스를 걸어야 해요. 대개 2~3.5 kHz, 24 dB/oct 이상이 안전합니다.",
          "xover", "크로스오버 열기" },
        { "vocal_thin",
          "보컬이 얇고 힘이 없어요",
          "얇|가늘|힘없|메말|빈약한보컬|보컬이약",
          "xover_gap,broad_dip,lr_tonal,xover_polarity",
          "중음 대역(200 Hz~1 kHz)이 비었는지 보세요",
          "보컬의 몸통은 200 Hz~1 kHz예요. 미드우퍼와 미드레인지(또는 트위터) 사이 크로스오버가 벌어져 있거나 상쇄되면 이 대역이 비어 얇게 들려요.",
          "xover", "크로스오버 열기" },
        { "vocal_far",
          "보컬이 멀게 들려요",
          "보컬이멀|보컬멀|목소리가멀|소리가멀|멀게|멀어|멀리|뒤로|들어가|안나와|앞으로안",
          "broad_dip,lr_tonal,lr_level,reverb_long",
          "1~4 kHz가 목표보다 낮은지 확인하세요",
          "보컬이 멀게 들리면 대개 1~4 kHz(존재감 대역)가 낮거나, 좌우 음색이 달라 상이 흐려진 경우예요. RTA에서 이 대역을 목표 곡선과 비교해 보세요.",
          "rta", "RTA 열기" },
        { "sub_where",
          "저음이 트렁크에서 들려요",
          "트렁크에서|뒤에서들|위치가들|서브위치|서브가보여|뒤에서나",
          "sub_lpf_high,sub_late,xover_overlap",
          "서브 로우패스와 도착 시간을 확인하세요",
          "서브의 로우패스가 높으면(120 Hz 이상) 귀가 위치를 알아채요. 80 Hz 부근으로 낮추고, 서브와 앞 스피커의 도착 시간을 맞추면 저음이 앞에서 들립니다.",
          "xover", "크로스오버 열기" },
        { "xover_hole_q",
          "크로스오버 부근이 비어요",
          "크로스오버부근|만나는곳|경계|사이가비|중간이비",
          "xover_gap,xover_polarity,narrow_dip",
          "두 유닛의 크로스오버가 같은지, 극성이 맞는지 보세요",
          "두 유닛이 만나는 주파수가 서로 다르거나(사이가 벌어짐), 극성이 반대면 그 대역이 꺼져요. 크로스오버 정렬 화면에서 합산을 확인하세요.",
          "xoveralign", "크로스오버 정렬 열기" },
        { "where_start",
          "어디서부터 시작해야 하나요",
          "처음|순서|어디서부터|시작|뭐부터|초보|방법",
          "device_closed,xover_unset,not_measured",
          "AUTO 모드가 순서대로 안내해요",
          "장치 → 채널 → 크로스오버 → 기준 레벨 → 타임 얼라인먼트 → EQ 순서예요. 순서를 어기면 앞 단계가 무효가 되는 곳이 있어서, 처음이라면 AUTO 모드를 켜는 걸 권해요.",
          "auto", "AUTO 모드 시작" },
        };
        // The table is never changed after it is built, so indices and references into it can be
        // held freely.
        return table;
    }

    // Splits on single characters of the decoded text, trims each piece and drops empty ones: "a,
    // ,b" split at the comma gives a and b.
    juce::StringArray splitList (const char* utf8Text, juce::juce_wchar separator)
    {
        juce::StringArray pieces;
        juce::String piece;
        // Captures by reference: it empties the running piece after storing it, ready for the next
        // one.
        const auto flush = [&]
        {
            const auto trimmed = TextChars::trim (piece);
            if (trimmed.isNotEmpty())
                pieces.add (trimmed);
            piece.clear();
        };

        // Walks over whole characters, not bytes, so a Korean syllable of three UTF-8 bytes is not
        // torn apart.
        for (auto c : utf8 (utf8Text))
        {
            if (c == separator)
                flush();
            else
                piece += c;
        }
        // The last piece has no separator behind it and would be lost without this call.
        flush();
        return pieces;
    }

    // Reduces text to a form in which keywords can be found whatever the spacing, case or
    // punctuation: "EQ +3 dB?" becomes "eq3db". Korean has no fixed habit of spacing in casual
    // typing, so dropping white space matters most. Question and keywords must both pass through
    // here, or they will not match.
    juce::String normalise (const juce::String& text)
    {
        // TextChars rather than the C library: under the "C" locale the ideographic space
        // would not be white space and full-width capitals would keep their case.
        juce::String out;
        // Reserves the size of the input up front to spare repeated reallocation while characters
        // are appended.
        out.preallocateBytes (text.getNumBytesAsUTF8());
        for (auto c : text)
        {
            c = TextChars::toLower (c);
            if (TextChars::isWhitespace (c))
                continue;
            // Among ASCII characters just letters and digits stay. Characters above 127, Korean
            // included, skip this test.
            if (c <= 127 && ! ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
                continue;
            // The middle dot, the ellipsis and the minus sign lie outside ASCII, so the test above
            // lets them through and they are dropped here.
            if (c == 0x00b7 || c == 0x2026 || c == 0x2212)
                continue;
            out += c;
        }
        return out;
    }

    // Adds the length of each keyword found, so long, specific keywords outweigh short ones. A
    // keyword counts once however often it occurs, but two overlapping keywords both count. For
    // "저음이 부족해요" the row bass_weak finds 저음 and 부족 and scores 2 + 2 = 4. The question must already
    // be normalised; the keywords are normalised here.
    int scoreSymptom (const Symptom& symptom, const juce::String& normalisedQuestion)
    {
        int score = 0;
        for (const auto& keyword : splitList (symptom.keywords, '|'))
        {
            const auto k = normalise (keyword);
            // length counts characters, not bytes, which is what the threshold in bestIndex is set
            // for.
            if (k.isNotEmpty() && normalisedQuestion.contains (k))
                score += k.length();
        }
        return score;
    }

    // Returns an index into symptoms(), or -1 when nothing fits. It takes the same path as answer,
    // so both settle on the same symptom for a question.
    int matchSymptom (const juce::String& question)
    {
        return bestIndex (scoreAll (normalise (question)));
    }

    // Ends in one of three ways: no matching symptom gives chips and no items; a match with
    // findings gives those items; a match without findings gives exactly one checklist item. Only
    // the first sets matched to false here.
    Reply answer (const juce::String& question, const AutoFlow::Context& context)
    {
        Reply reply;
        reply.question = question;

        const auto scores = scoreAll (normalise (question));
        const int index = bestIndex (scores);

        if (index < 0)
        {
            reply.matched = false;
            reply.text = utf8 ("이 질문에는 준비된 답이 없어요. 비슷한 증상을 골라 주시면 측정값으로 확인해 드릴게요.");
            // Even scores too low for a match are useful for ranking, so a symptom that scored 1
            // comes before those with 0. If all are 0, the first three rows of the table are
            // offered.
            const auto ranked = rankByScore (scores);
            for (size_t i = 0; i < 3 && i < ranked.size(); ++i)
                reply.chips.add (utf8 (symptoms()[ranked[i]].title));
            return reply;
        }

        const auto& symptom = symptoms()[(size_t) index];
        // Whole ids are compared, so a finding is not picked up because its name contains another.
        const auto wanted = splitList (symptom.findings, ',');
        // run returns a fresh list that lives for the length of the loop, so its items can be
        // moved out. They keep the priority order they arrive in.
        for (auto& item : run (context))
            if (wanted.contains (item.id))
                reply.items.push_back (std::move (item));

        const auto quoted = utf8 ("‘") + utf8 (symptom.title) + utf8 ("’ — ");
        // Priority plays no part here: a finding of priority 0 also counts as an answer and keeps
        // the checklist from being shown.
        if (! reply.items.empty())
        {
            reply.text = quoted + utf8 ("이 차의 측정값으로 확인한 내용이에요.");
            return reply;
        }

        reply.text = quoted + utf8 ("지금 측정값에서는 원인이 보이지 않아요. 이렇게 확인해 보세요.");
        // Wraps the advice of the table row in an ordinary item, so it can be shown like a
        // finding, with a button to its panel. Priority 0 is the level that summary counts as
        // neither urgent nor minor.
        Item checklist;
        checklist.id = "fallback";
        checklist.title = utf8 (symptom.headline);
        checklist.text = utf8 (symptom.explanation);
        checklist.actionLabel = utf8 (symptom.actionLabel);
        checklist.panelId = symptom.panelId;
        checklist.priority = 0;
        reply.items.push_back (std::move (checklist));
        return reply;
    }

    // Returns all findings unfiltered and puts a one-line verdict above them, chosen from the
    // number of measured channels and the priorities.
    Reply summary (const AutoFlow::Context& context)
    {
        Reply reply;
        reply.items = run (context);

        // Counted on the full context by isMeasured, whereas run filters by hasValues, so this
        // number says how many channels hold data, not how many each rule looked at.
        const int measured = countMeasured (context);
        int urgent = 0, minor = 0;
        for (const auto& item : reply.items)
        {
            // 5 and up is urgent, 1 to 4 is minor, and lower values are in neither count:
            // priorities 7, 5, 2 and 0 give 2 urgent and 1 minor.
            if (item.priority >= 5)
                ++urgent;
            else if (item.priority >= 1)
                ++minor;
        }

        const juce::String m (measured), u (urgent), p (minor);
        // The order of the branches matters. An empty list is handled first, with one text for
        // nothing measured and one for nothing wrong. Without measurements the whole list is
        // counted, whatever the priorities, because it is then a list of things to check
        // beforehand. The last branch is left for lists whose items all have priority 0 or less.
        if (reply.items.empty())
            reply.text = measured == 0
                ? utf8 ("아직 측정 결과가 없어요. 장치와 채널을 정하고 타임 얼라인먼트부터 측정하면, 여기서 결과를 읽고 다음 할 일을 알려 드려요.")
                : utf8 ("측정값에서 문제가 보이지 않아요. 지금 상태로 다음 단계로 넘어가도 됩니다.");
        else if (measured == 0)
            reply.text = utf8 ("아직 측정한 채널이 없어요. 측정 전에 확인할 것이 ") + juce::String ((int) reply.items.size()) + utf8 ("개 있어요.");
        else if (urgent > 0)
            reply.text = m + utf8 ("개 채널 측정을 읽었어요. 먼저 고쳐야 할 곳이 ") + u + utf8 ("개, 다듬을 곳이 ") + p + utf8 ("개 있어요.");
        else if (minor > 0)
            reply.text = m + utf8 ("개 채널 측정을 읽었어요. 큰 문제는 없고, 다듬을 곳이 ") + p + utf8 ("개 있어요.");
        else
            reply.text = utf8 ("측정 상태가 좋아요.");
        return reply;
    }

    // Offers up to four symptom titles, those best supported by the current findings first, then
    // general ones until the four places are filled.
    juce::StringArray suggestChips (const AutoFlow::Context& context)
    {
        juce::StringArray present;
        // Findings of priority 0 or less are left out, so a favourable result does not suggest a
        // complaint.
        for (const auto& item : run (context))
            if (item.priority > 0)
                present.add (item.id);

        const auto& table = symptoms();
        std::vector<int> counts;
        for (const auto& s : table)
        {
            // Counts how many of the symptom's findings are present; several items with the same
            // id count once. With just lr_arrival and lr_level present, image_shift, stage_narrow
            // and lr_volume get 2 each, and treble_harsh is the first row with 1, so these four
            // are chosen in that order.
            int n = 0;
            for (const auto& id : splitList (s.findings, ','))
                if (present.contains (id))
                    ++n;
            counts.push_back (n);
        }

        juce::StringArray chosen;
        // The size test stands inside the loop, so later symptoms are still visited but not added.
        // A count of 0 is refused, which leaves room for the general ones below.
        for (auto i : rankByScore (counts))
            if (counts[i] > 0 && chosen.size() < 4)
                chosen.add (utf8 (table[i].title));

        // With no findings these four make up the whole offer, in this order.
        for (const char* id : { "where_start", "image_shift", "bass_weak", "no_signal" })
        {
            if (chosen.size() >= 4)
                break;
            // Wrapping the id in a juce::String makes this compare text instead of pointers.
            // Titles already chosen are passed over, so a symptom found above does not appear
            // twice. Since ids are unique in the table, one pass adds at most one title and the
            // limit of four holds.
            for (const auto& s : table)
                if (juce::String (s.id) == id && ! chosen.contains (utf8 (s.title)))
                    chosen.add (utf8 (s.title));
        }
        return chosen;
    }
}
