/*
 * Turns frequencies, gains and Q values into biquad coefficients with the leading denominator term
 * divided out, and evaluates the response of finished sections. Templates hold the shared
 * arithmetic and the public float and double overloads forward to them, so both precisions follow
 * the same formulas. Cascades also zero the filter state of the sections they write; the other
 * designs leave it alone.
 */
#include "dsp/FilterDesign.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace FilterDesign
{
namespace
{
    constexpr double pi = 3.14159265358979323846;

    template <typename Section>
    using Scalar = decltype (Section::b0);

    template <typename T>
    T omega (T frequencyHz, double sampleRate)
    {
        const T fmax = std::max (T (1), (T) (sampleRate * 0.5) * T (0.98));
        // The negated comparison sends NaN to 1 Hz along with low values. At 48 kHz the upper
        // limit is 23520 Hz, which keeps w0 below pi, where the sine in the designs would vanish
        // and the tangent would blow up.
        const T f = ! (frequencyHz >= T (1)) ? T (1) : std::min (frequencyHz, fmax);
        return f * T (2 * pi) / (T) sampleRate;
    }

    template <typename Section>
    void makeIdentity (Section& s) noexcept
    {
        using T = Scalar<Section>;
        s.b0 = T (1);
        s.b1 = s.b2 = s.a1 = s.a2 = T (0);
    }

    template <typename Section>
    void resetState (Section& s) noexcept
    {
        using T = Scalar<Section>;
        s.x1 = s.x2 = s.y1 = s.y2 = T (0);
    }

    // Expects w0 strictly between 0 and pi and a non-zero q. The low-pass has unity gain at 0 Hz,
    // the high-pass at Nyquist. With w0 = pi/2 and q = 0.7071 the low-pass gets b0 = b2 = 0.293,
    // b1 = 0.586, a1 = 0 and a2 = 0.172.
    template <typename Section>
    void secondOrder (Section& s, Scalar<Section> w0, Scalar<Section> q, bool highPass)
    {
        using T = Scalar<Section>;
        const T c = std::cos (w0);
        const T alpha = std::sin (w0) / (T (2) * q);
        const T a0 = T (1) + alpha;
        if (highPass)
        {
            s.b0 = s.b2 = (T (1) + c) * T (0.5) / a0;
            s.b1 = -(T (1) + c) / a0;
        }
        else
        {
            s.b0 = s.b2 = (T (1) - c) * T (0.5) / a0;
            s.b1 = (T (1) - c) / a0;
        }
        s.a1 = T (-2) * c / a0;
        s.a2 = (T (1) - alpha) / a0;
    }

    template <typename Section>
    int designCascade (Section* sections, Scalar<Section> cornerHz, int slope, int type, bool highPass, double fs)
    {
        using T = Scalar<Section>;
        if (! (cornerHz > T (0)))  // 0 Hz or less switches the cascade off, and so does NaN
            return 0;

        const int order = cascadeOrder (slope);
        // A slope of 18 gives order 3: one second-order section here and one first-order section
        // below. A slope of 60 gives order 10, whose five sections are cut to four.
        const int secondOrderSections = std::min (order / 2, maxCascadeSections);
        const T w0 = omega (cornerHz, fs);

        int count = 0;
        for (int i = 0; i < secondOrderSections; ++i)
        {
            auto& s = sections[count++];
            secondOrder (s, w0, (T) cascadeSectionQ (type, i, order), highPass);
            resetState (s);
        }

        // An odd order leaves one real pole. At order 9 the four second-order sections already
        // fill the array, so it is dropped.
        if (order % 2 == 1 && count < maxCascadeSections)
        {
            auto& s = sections[count++];
            // The bilinear transform's prewarping, which puts the 3 dB point of this section
            // exactly at w0.
            const T k = std::tan (w0 / T (2));
            if (highPass)
            {
                s.b0 = T (1) / (k + T (1));
                s.b1 = T (-1) / (k + T (1));
            }
            else
            {
                s.b0 = s.b1 = k / (k + T (1));
            }
            s.a1 = (k - T (1)) / (k + T (1));
            // A reused section may still hold second-order terms from an earlier design.
            s.b2 = s.a2 = T (0);
            resetState (s);
        }
        return count;
    }

    template <typename Section>
    void designPeaking (Section& s, Scalar<Section> frequencyHz, Scalar<Section> gainDb, Scalar<Section> q, double fs)
    {
        using T = Scalar<Section>;
        // A gain that is not a finite number (a damaged setting) is no gain at all.
        if (! std::isfinite (gainDb) || std::abs (gainDb) < (T) identityBelowDb)
        {
            makeIdentity (s);
            return;
        }

        const T w0 = omega (frequencyHz, fs);
        // The square root of the linear gain: the numerator is widened by it and the denominator
        // narrowed, so the gain at the centre is a squared. For +6 dB, a is 1.413 and the centre
        // gain 1.995.
        const T a = std::pow (T (10), gainDb / T (40));
        const T alpha = std::sin (w0) / (T (2) * q);
        const T a0 = T (1) + alpha / a;
        s.b0 = (T (1) + alpha * a) / a0;
        s.b1 = T (-2) * std::cos (w0) / a0;
        s.b2 = (T (1) - alpha * a) / a0;
        s.a1 = s.b1;
        s.a2 = (T (1) - alpha / a) / a0;
    }

    template <typename Section>
    double sectionDb (const Section& s, double freqHz, double fs)
    {
        // The section is evaluated on the unit circle, with z1 standing for a delay of one sample.
        // The small term added to the magnitude makes an exact zero read -600 dB instead of minus
        // infinity.
        const auto z1 = std::polar (1.0, -2.0 * pi * freqHz / fs);
        const auto h = ((double) s.b0 + (double) s.b1 * z1 + (double) s.b2 * z1 * z1)
                       / (1.0 + (double) s.a1 * z1 + (double) s.a2 * z1 * z1);
        return 20.0 * std::log10 (std::abs (h) + 1.0e-30);
    }
}

int cascadeOrder (int slopeDbPerOctave)
{
    // Integer division rounds a slope between steps down: 20 gives order 3.
    const int order = slopeDbPerOctave / 6;
    return order < 2 ? 1 : order;
}

float cascadeSectionQ (int type, int section, int order)
{
    if (type == linkwitzRiley)
        return 0.70710677f;

    // Beyond four sections a cascade is cut, so its Q values are those of order 8.
    order = std::clamp (order, 1, 8);

    // The pole angles lie in the second quadrant, where the cosine is negative, hence the leading
    // minus. Order 4 gives 1.307 for section 0 and 0.541 for section 1.
    if (type == butterworth)
        return -1.0f / (2.0f * std::cos (3.14159265358979f * (float) (2 * (section + 1) + order - 1) / (float) (2 * order)));

    // Row = order - 1.
    static const std::vector<std::vector<float>> besselQ {
        { 0.5774f },
        { 0.5774f },
        { 0.691f },
        { 0.5219f, 0.8055f },
        { 0.5635f, 0.9165f },
        { 0.5103f, 0.6112f, 1.0233f },
        { 0.5324f, 0.6608f, 1.1262f },
        { 0.506f, 0.5596f, 0.7109f, 1.2258f }
    };
    const auto& row = besselQ[(size_t) (order - 1)];
    // A section index past the end of the row takes the row's last Q.
    return row[(size_t) std::clamp (section, 0, (int) row.size() - 1)];
}

float clampedOmega (float frequencyHz, double sampleRate) { return omega (frequencyHz, sampleRate); }
double clampedOmega (double frequencyHz, double sampleRate) { return omega (frequencyHz, sampleRate); }

int cascade (Biquad* sections, float cornerHz, int slope, int type, bool highPass, double sampleRate)
{
    return designCascade (sections, cornerHz, slope, type, highPass, sampleRate);
}

int cascade (DoubleBiquad* sections, double cornerHz, int slope, int type, bool highPass, double sampleRate)
{
    return designCascade (sections, cornerHz, slope, type, highPass, sampleRate);
}

void peaking (Biquad& section, float frequencyHz, float gainDb, float q, double sampleRate)
{
    designPeaking (section, frequencyHz, gainDb, q, sampleRate);
}

void peaking (DoubleBiquad& section, double frequencyHz, double gainDb, double q, double sampleRate)
{
    designPeaking (section, frequencyHz, gainDb, q, sampleRate);
}

// Uses w0 as given; clampedOmega can supply one that is within range.
void secondOrderPass (DoubleBiquad& section, double w0, double q, bool highPass)
{
    secondOrder (section, w0, q, highPass);
}

// The centre is not clamped here, unlike in the cascades and peaking sections. A centre at a
// quarter of the sample rate with q = 1 gives b0 = 1/3, b2 = -1/3, a1 = 0 and a2 = 1/3, so the
// gain there is (2/3) / (2/3) = 1.
void bandPass (DoubleBiquad& s, double centreHz, double q, double sampleRate)
{
    const double w = 2.0 * pi * centreHz / sampleRate;
    const double alpha = std::sin (w) / (2.0 * q);
    s.b0 = alpha / (1.0 + alpha);
    s.b1 = 0.0;
    s.b2 = -alpha / (1.0 + alpha);
    s.a1 = -2.0 * std::cos (w) / (1.0 + alpha);
    s.a2 = (1.0 - alpha) / (1.0 + alpha);
}

double magnitudeDb (const Biquad& section, double freqHz, double sampleRate) { return sectionDb (section, freqHz, sampleRate); }
double magnitudeDb (const DoubleBiquad& section, double freqHz, double sampleRate) { return sectionDb (section, freqHz, sampleRate); }
}
