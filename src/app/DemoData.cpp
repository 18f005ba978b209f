/*
 * Builds a demonstration car by calculation. The table in channels() drives the measurements: each
 * row becomes three impulses that run through crossover and cabin filters, and a Fourier transform
 * of the outcome gives the magnitude and phase curves. Current and baseline results come from the
 * same rows and differ only in bump and dip depth. Crossover settings, equaliser gains and the
 * report's notes are fixed values, while NoiseSource makes seeded, repeatable pink noise with a
 * filtered copy.
 */
#include "app/DemoData.h"

#include "dsp/FftCache.h"

#include <cmath>
#include <limits>

namespace Demo
{
namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    // A second-order section from the bilinear transform with its a0 already 1.
    juce::IIRCoefficients crossoverSection (bool highPass, double hz)
    {
        constexpr double q = 0.7071;
        // t is the prewarped corner frequency. Using it for the high pass and its inverse for the
        // low pass lets both share the formulas for k and a2; the low pass has unity gain at 0 Hz,
        // the high pass at half the sample rate.
        const double t = std::tan (juce::MathConstants<double>::pi * hz / sampleRate);
        const double w = highPass ? t : 1.0 / t;
        const double k = 1.0 / (w * w + w / q + 1.0);
        const double a1 = 2.0 * k * (highPass ? (w * w - 1.0) : (1.0 - w * w));
        const double a2 = k * (w * w - w / q + 1.0);
        return { k, highPass ? -2.0 * k : 2.0 * k, k, 1.0, a1, a2 };
    }

    // Decibels to linear amplitude: 7 dB gives about 2.24, and -100 dB or less counts as silence.
    float gainFactor (float db) { return db <= -100.0f ? 0.0f : std::pow (10.0f, 0.05f * db); }
}

const std::vector<Channel>& channels()
{
    // Built once on first use, so the returned reference stays valid. Row order matters: the
    // results keep it, and the demonstration load picks its waterfall channel by index.
    static const std::vector<Channel> rows {
        { "fl_tw", 2500.0, 0.0, 2.1f, -1.0f },
        { "fl_mw", 50.0, 2500.0, 2.4f, 0.0f },
        { "fr_tw", 2500.0, 0.0, 3.3f, -2.0f },
        { "fr_mw", 50.0, 2500.0, 3.55f, -1.0f },
        { "ce_tw", 2500.0, 0.0, 2.85f, -4.0f },
        { "sub_l", 25.0, 80.0, 5.4f, 2.0f },
    };
    return rows;
}

ChannelMeasurement makeMeasurement (const Channel& row, float bumpDb, float dipDb)
{
    constexpr int n = 1 << transformOrder;

    ChannelMeasurement m;
    m.id = m.name = row.key;
    m.colour = 0;
    m.sampleRate = sampleRate;
    m.delayMs = row.delayMs;
    m.snrDb = 52.0f;
    m.polarityPositive = true;
    m.polarityCertain = true;
    m.clipped = false;
    // The curves below keep each channel's level (they do not read 0 dB at 1 kHz as a sweep's
    // do): their 0 dB is the played level. A level of exactly 0 means "not known", which
    // would have every sum of them called uncertain, so the smallest known level stands for it.
    m.levelDb = std::numeric_limits<float>::min();

    std::vector<float> x ((size_t) n, 0.0f);
    // 2.1 ms at 48 kHz is 100.8 samples, rounded to 101; the phase correction below uses this same
    // rounded value.
    const int at = (int) std::round ((double) row.delayMs * sampleRate / 1000.0);
    const float a = row.levelDb > -100.0f ? std::pow (10.0f, 0.05f * row.levelDb) : 0.0f;
    // The later reflection lies 190 samples after the arrival, so the test keeps all three writes
    // inside the buffer; a row that fails it stays silent.
    if (at >= 0 && at + 190 < n)
    {
        x[(size_t) at] = a;
        x[(size_t) at + 77] = 0.35f * a;
        x[(size_t) at + 190] = -0.2f * a;
    }

    std::vector<juce::IIRCoefficients> sections;
    // Running each second-order section twice squares its response: 24 dB per octave, and 6 dB
    // down at the corner instead of 3.
    for (int pass = 0; pass < 2; ++pass)
    {
        if (row.highPassHz > 0.0)
            sections.push_back (crossoverSection (true, row.highPassHz));
        if (row.lowPassHz > 0.0)
            sections.push_back (crossoverSection (false, row.lowPassHz));
    }
    // Shelf gains are amplitude factors: 10^0.25 is +5 dB and 10^-0.15 is -3 dB.
    sections.push_back (juce::IIRCoefficients::makeLowShelf (sampleRate, 90.0, 0.7, std::pow (10.0, 0.25)));
    sections.push_back (juce::IIRCoefficients::makeHighShelf (sampleRate, 9000.0, 0.7, std::pow (10.0, -0.15)));
    if (bumpDb > 0.0f)
        sections.push_back (juce::IIRCoefficients::makePeakFilter (sampleRate, 120.0, 2.5, gainFactor (bumpDb)));
    if (dipDb > 0.0f)
        sections.push_back (juce::IIRCoefficients::makePeakFilter (sampleRate, 2500.0, 3.0, gainFactor (-dipDb)));

    for (const auto& c : sections)
    {
        juce::IIRFilter filter;
        filter.setCoefficients (c);
        filter.processSamples (x.data(), n);
    }

    m.ir.assign (x.begin(), x.begin() + irLength);

    std::vector<juce::dsp::Complex<float>> in ((size_t) n), out ((size_t) n);
    for (int i = 0; i < n; ++i)
        in[(size_t) i] = { x[(size_t) i], 0.0f };
    cachedFft (transformOrder).perform (in.data(), out.data(), false);

    // Bins 0 to 8191 are kept, about 2.93 Hz apart; the bin at 24 kHz is left out.
    m.magDb.resize ((size_t) n / 2);
    m.phaseDeg.resize ((size_t) n / 2);
    for (int k = 0; k < n / 2; ++k)
    {
        const auto& v = out[(size_t) k];
        const double mag = std::hypot ((double) v.real(), (double) v.imag());
        m.magDb[(size_t) k] = mag > 0.0 ? (float) std::max (-120.0, 20.0 * std::log10 (mag)) : -120.0f;
        // An arrival at sample "at" turns bin k by -2 pi k at / n. Adding the opposite angle
        // leaves the phase of filters and reflections, and remainder wraps it to within half a
        // turn of zero.
        const double delayPhase = 2.0 * juce::MathConstants<double>::pi * k * at / n;
        const double phase = std::remainder (std::atan2 ((double) v.imag(), (double) v.real()) + delayPhase,
                                             2.0 * juce::MathConstants<double>::pi);
        m.phaseDeg[(size_t) k] = (float) juce::radiansToDegrees (phase);
    }
    return m;
}

// The bump goes to the two mids and the dip to the three channels with a high pass above 1 kHz;
// the subwoofer gets neither.
static std::vector<ChannelMeasurement> results (float midBumpDb, float tweeterDipDb)
{
    std::vector<ChannelMeasurement> list;
    for (const auto& row : channels())
        list.push_back (makeMeasurement (row, row.key.endsWith ("_mw") ? midBumpDb : 0.0f,
                                         row.highPassHz > 1000.0 ? tweeterDipDb : 0.0f));
    return list;
}

std::vector<ChannelMeasurement> currentResults() { return results (1.5f, 1.0f); }
std::vector<ChannelMeasurement> baselineResults() { return results (7.0f, 5.0f); }

XoverChannelSettings makeCrossover (const juce::String& key, float highPassHz, float lowPassHz)
{
    XoverChannelSettings s;
    s.channel = key;
    s.hpfHz = highPassHz;
    s.hpfSlope = 24;
    s.hpfType = 0;
    s.lpfHz = lowPassHz;
    s.lpfSlope = 24;
    s.lpfType = 0;
    return s;
}

std::vector<XoverChannelSettings> crossovers()
{
    return { makeCrossover ("fl_tw", 2500.0f, 0.0f), makeCrossover ("fr_tw", 2500.0f, 0.0f),
             makeCrossover ("ce_tw", 2500.0f, 0.0f), makeCrossover ("fl_mw", 60.0f, 2500.0f),
             makeCrossover ("fr_mw", 60.0f, 2500.0f), makeCrossover ("sub_l", 0.0f, 70.0f) };
}

std::map<juce::String, EqGains> liveEqGains()
{
    std::map<juce::String, EqGains> map;
    auto& flMid = map["fl_mw"];
    flMid.fill (0.0f);
    // Of the 31 centres from 20 Hz to 20 kHz, index 8 is 125 Hz and 21 is 2.5 kHz, so the deepest
    // cuts and the largest boost oppose the bump and the dip.
    flMid[7] = -1.5f; flMid[8] = -3.5f; flMid[9] = -1.0f; flMid[17] = 1.5f;
    auto& flTweeter = map["fl_tw"];
    flTweeter.fill (0.0f);
    flTweeter[21] = 2.5f; flTweeter[22] = 1.0f; flTweeter[27] = 1.5f;
    auto& frMid = map["fr_mw"];
    frMid.fill (0.0f);
    frMid[8] = -4.0f; frMid[13] = 1.0f;
    return map;
}

NoiseSource::NoiseSource()
{
    filters[0].setCoefficients (juce::IIRCoefficients::makeLowShelf (sampleRate, 90.0, 0.7, std::pow (10.0, 0.3)));
    filters[1].setCoefficients (juce::IIRCoefficients::makePeakFilter (sampleRate, 120.0, 2.5, std::pow (10.0, 0.25)));
    filters[2].setCoefficients (juce::IIRCoefficients::makePeakFilter (sampleRate, 2500.0, 3.0, std::pow (10.0, -0.2)));
    filters[3].setCoefficients (juce::IIRCoefficients::makeHighShelf (sampleRate, 9000.0, 0.7, std::pow (10.0, -0.2)));
    filters[4].setCoefficients (juce::IIRCoefficients::makeHighPass (sampleRate, 28.0, 0.7071));
}

void NoiseSource::next (float* sent, float* heard)
{
    // Paul Kellett's refined pink filter, scaled well below full level.
    for (int i = 0; i < blockSize; ++i)
    {
        const double w = (double) random.nextFloat() * 2.0 - 1.0;
        b[0] = 0.99886 * b[0] + 0.0555179 * w;
        b[1] = 0.99332 * b[1] + 0.0750759 * w;
        b[2] = 0.969 * b[2] + 0.153852 * w;
        b[3] = 0.8665 * b[3] + 0.3104856 * w;
        b[4] = 0.55 * b[4] + 0.5329522 * w;
        b[5] = -0.7616 * b[5] - 0.016898 * w;
        sent[i] = (float) ((b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + 0.5362 * w) * 0.02);
        // Set after the sum, so b[6] carries this sample's white noise into the next one.
        b[6] = 0.115926 * w;
    }

    // Filtering works in place, so the copy comes first and sent stays unfiltered.
    std::copy (sent, sent + blockSize, heard);
    for (auto& f : filters)
        f.processSamples (heard, blockSize);
}

Session::Data reportRecord (Session::Data record, const juce::String& version)
{
    record.title = utf8 ("데모 차량");
    record.app = version;
    // A work memo as an installer writes one: what was done, what is left, what the customer asked.
    const char* memo[] = {
        "작업 기준: 운전석 머리 위치, 마이크 1개, 문과 창문 닫음.",
        "시작 전 점검: DSP 초기화 후 EQ 평탄, 지연 0 ms로 맞춤.",
        "타임 얼라인먼트: 서브를 기준으로 프론트 좌우 지연 입력 완료.",
        "우측 미드 딜레이는 재측정 후 한 번 더 확인할 것.",
        "크로스오버: 트위터 HPF 2.5 kHz LR24, 미드 LPF 2.5 kHz LR24, 서브 LPF 80 Hz.",
        "EQ: 120 Hz 부밍 -4 dB, 2.5 kHz 딥은 위치 문제로 보고 EQ로 메우지 않음.",
        "좌우 레벨 차이 0.5 dB 이내로 맞춤.",
        "고객 요청: 서브 레벨 +2 dB, 보컬이 조금 더 앞으로.",
        "다음 방문: 도어 트림 떨림(250 Hz 부근) 확인.",
    };
    // The lines are appended to whatever notes the record already holds, whereas title and version
    // are replaced.
    for (const auto* line : memo)
        record.notes << utf8 (line) << "\n";
    return record;
}
}
