/*
 * Turns an impulse response into room-acoustic figures, then into label texts and a session
 * record. analyse cuts the impulse at its peak and fills Figures, which texts and fill read
 * afterwards together with an STI value worked out by the caller. Band decays take their own way
 * into the record through fillBands. Nothing is kept between calls.
 */
#include "panels/acoustics/AcousticsAnalysis.h"
#include "model/DisplayNumbers.h"

#include <cmath>

namespace AcousticsAnalysis
{
namespace
{
    juce::String korean (const char* text) { return juce::String::fromUTF8 (text); }

    // Two decimals: 1234 ms reads "1.23".
    juce::String seconds (float ms) { return juce::String (ms / 1000.0f, 2); }
}

float irPostMsFor (int order, int windowId, double sampleRate)
{
    static constexpr float windows[] { 200.0f, 500.0f, 1000.0f, 1500.0f, 2000.0f, 2700.0f };
    // Ids count from 1 as combo box ids do; one out of range takes the nearest window.
    const float windowMs = windows[juce::jlimit (1, 6, windowId) - 1];
    // 2^16 samples at 48 kHz last 1365.3 ms; 85 % less 20 ms leaves 1140.5 ms, which then caps the
    // 1500 ms window.
    float c = (float) (std::pow (2.0, order) * 1000.0 / std::max (sampleRate, 1.0) * 0.85 - 20.0);
    // A short frame at a high rate would leave very little: 2^12 at 96 kHz gives about 16 ms,
    // raised to 20 here.
    c = std::max (c, 20.0f);
    const float lo = std::min (c, 50.0f);
    return lo > windowMs ? lo : std::min (c, windowMs);
}

// The pointer refers into impulse itself, so it holds only while the vector lives and is not
// resized. An empty impulse gives null and a length of 0.
const float* segment (const std::vector<float>& impulse, float peakIndex, int& length)
{
    length = 0;
    if (impulse.empty())
        return nullptr;
    // A peak outside the impulse is moved to its nearest end, so the length is at least 1.
    const int p = juce::jlimit (0, (int) impulse.size() - 1, (int) peakIndex);
    length = (int) impulse.size() - p;
    return impulse.data() + p;
}

bool analyse (const std::vector<float>& impulse, float peakIndex, double sampleRate, float irPostMs, Figures& out)
{
    int n = 0;
    const float* x = segment (impulse, peakIndex, n);
    // Returns before out is touched, so the caller's earlier figures stay as they were.
    if (x == nullptr || n < 16)
        return false;

    out.segmentLength = n;
    // Needed before decayFigures, which takes it as the end of its fit, and kept in out because
    // the band decays are fitted to the same end.
    out.fitEnd = RoomAcoustics::fitEndIndex ((int) impulse.size(), n, irPostMs, sampleRate);
    out.decay = RoomAcoustics::decayFigures (x, n, sampleRate, out.fitEnd);
    // The plain backward integral is what the chart shows: where the noise bends it flat is
    // worth seeing, while the fits run on the curve with the noise taken out.
    out.curveDb = RoomAcoustics::schroederCurve (x, n, sampleRate);
    out.clarity = RoomAcoustics::clarity (x, n, sampleRate);
    return true;
}

Texts texts (const Figures& f, float sti, const char* grade)
{
    Texts t;
    const auto& d = f.decay;
    // Copied first, since the label texts and the choice of hint below both depend on them.
    t.t20Trusted = d.t20Reliable;
    t.t30Trusted = d.t30Reliable;

    t.edt = d.edt.valid ? "EDT: " + seconds (d.edt.rt60Ms) + " s" : juce::String ("EDT: --");
    // A decay too short for its evaluation range is told apart from one lost in the noise.
    const bool t20Short = d.t20.valid && ! RoomAcoustics::rangeLastsLongEnough (d.t20, -5.0f, -25.0f);
    const bool t30Short = d.t30.valid && ! RoomAcoustics::rangeLastsLongEnough (d.t30, -5.0f, -35.0f);
    // An invalid fit shows dashes; a valid but untrusted one keeps its number and adds the reason,
    // too short or too little signal.
    const auto decayText = [] (const char* name, const RoomAcoustics::DecayFit& fit, bool trusted, bool tooShort)
    {
        if (! fit.valid)
            return juce::String (name) + ": --";
        return juce::String (name) + ": " + seconds (fit.rt60Ms) + " s"
               + (trusted ? juce::String() : korean (tooShort ? " (구간 짧음)" : " (신호 부족)"));
    };
    t.t20 = decayText ("T20", d.t20, t.t20Trusted, t20Short);
    t.t30 = decayText ("T30", d.t30, t.t30Trusted, t30Short);

    // A decay time counts when its range lasts 50 ms and the decay stays 10 dB above the
    // noise to its end: the hint says which ones did, in those terms.
    if (! t.t20Trusted && t20Short)
        t.hint = korean ("감쇠가 짧아 T20 평가 구간이 50 ms에 못 미칩니다. 짧은 감쇠는 흔들림이 커서 T20은 참고만 하세요 — ")
               + (t.t30Trusted ? korean ("T30은 믿을 수 있습니다.") : korean ("EDT와 C50을 보세요."));
    else if (t.t20Trusted && t.t30Trusted)
        t.hint = korean ("T20·T30 모두 믿을 수 있습니다 — 감쇠가 끝까지 소음보다 10 dB 이상 큽니다.");
    else if (t.t20Trusted)
        t.hint = korean ("T20은 믿을 수 있습니다. T30 구간 끝에서는 감쇠가 소음에 가까워 T30은 참고만 하세요 — 볼륨을 올리면 T30도 믿을 수 있게 됩니다.");
    else if (t.t30Trusted)
        t.hint = korean ("T30은 믿을 수 있습니다. T20 구간에서는 감쇠가 고르지 않아 T20은 참고만 하세요.");
    else
        t.hint = korean ("감쇠가 소음보다 10 dB 이상 큰 채로 T20 구간 끝까지 가지 못해 T20·T30을 믿을 수 없습니다. 볼륨을 올리거나 주변을 조용히 하고 다시 재세요.");

    // The clarity figures have no validity flag here and are printed as they come.
    t.c50 = "C50: " + juce::String (f.clarity.c50Db, 1) + " dB";
    t.c80 = "C80: " + juce::String (f.clarity.c80Db, 1) + " dB";
    t.d50 = "D50: " + DisplayNumbers::fixed (f.clarity.d50Pct, 0) + " %";
    t.ts = "Ts: " + juce::String (f.clarity.tsMs, 1) + " ms";
    t.sti = korean ("STI (근사): ") + juce::String (sti, 2) + " - " + grade;
    return t;
}

// Stores numbers where texts makes labels. A T20 or T30 that the label still shows with a warning
// is stored as 0, so a reader of the record must take 0 as "no value".
void fill (Session::Acoustics& a, const Figures& f, float sti)
{
    const auto& d = f.decay;
    a.present = true;
    a.edtMs = d.edt.valid ? d.edt.rt60Ms : 0.0f;
    a.t20Ms = d.t20.valid && d.t20Reliable ? d.t20.rt60Ms : 0.0f;
    a.t30Ms = d.t30.valid && d.t30Reliable ? d.t30.rt60Ms : 0.0f;
    a.c50Db = f.clarity.c50Db;
    a.c80Db = f.clarity.c80Db;
    a.d50Pct = f.clarity.d50Pct;
    a.tsMs = f.clarity.tsMs;
    a.sti = sti;
}

void fillBands (Session::Acoustics& a, const std::vector<RoomAcoustics::BandDecay>& bands)
{
    // Both lists are emptied and refilled together, so entry i of one belongs to entry i of the
    // other; an invalid band keeps its place with 0.
    a.bandCentres.clear();
    a.bandT20Ms.clear();
    for (const auto& b : bands)
    {
        a.bandCentres.push_back (b.centreHz);
        a.bandT20Ms.push_back (b.t20Valid ? b.t20Ms : 0.0f);
    }
}
}
