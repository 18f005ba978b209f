/*
 * Computes the dashboard test's sounds from sines and seeded noise, so equal arguments give equal
 * samples. The three band notes start from a silent buffer, have decaying partials and a short
 * noise attack added, are faded in and then brought to a common peak. synthesiseRecording builds
 * one mono phrase of plucked strings and drum strokes, then writes it to two channels with a level
 * and time difference for the point. Its level difference comes from panGains, the same law the
 * panel uses for the notes.
 */
#include "panels/image/DashSounds.h"

// The synthesis of every dashboard sound; no embedded file, so the generator of the
// recordings builds it on its own.

#include <cmath>

namespace
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    // One sine of a note: ratio multiplies the fundamental, and tau is the time in seconds in
    // which the amplitude falls to 1/e, about 37 %.
    struct Partial { double ratio, amplitude, tau; };

    // At least one sample is returned even for a tiny duration or rate, so callers never get an
    // empty buffer.
    std::vector<float> silence (double fs, double seconds)
    {
        return std::vector<float> ((size_t) std::max (1, (int) (seconds * fs)), 0.0f);
    }

    // Adds to what the buffer already holds, so it can be combined with noise in either order.
    // Time counts from the start of the buffer, where each sine begins at phase zero.
    void addPartials (std::vector<float>& sound, double fs, double f0, std::initializer_list<Partial> partials)
    {
        for (size_t n = 0; n < sound.size(); ++n)
        {
            const double t = (double) n / fs;
            float sum = 0.0f;
            for (const auto& p : partials)
                sum += (float) (p.amplitude * std::exp (-t / p.tau) * std::sin (twoPi * f0 * p.ratio * t));
            sound[n] += sum;
        }
    }

    // A raised-cosine ramp from 0 that removes the click of a hard start. At 48 kHz, 0.002 s is 96
    // samples, and sample 48 is scaled by 0.5.
    void fadeIn (std::vector<float>& sound, double fs, double seconds)
    {
        const int d = std::max (1, (int) (seconds * fs));
        for (int i = 0; i < std::min (d, (int) sound.size()); ++i)
            sound[(size_t) i] *= (float) ((1.0 - std::cos (juce::MathConstants<double>::pi * i / d)) / 2.0);
    }

    void normalise (std::vector<float>& sound)
    {
        float peak = 0.0f;
        for (float s : sound)
            peak = std::max (peak, std::abs (s));
        // A practically silent sound is left alone, which avoids dividing by zero. A peak of 2
        // gives a factor of 0.425.
        if (peak > 1e-6f)
            for (auto& s : sound)
                s *= 0.85f / peak;
    }
}

namespace DashSounds
{
    void addNoiseTransient (std::vector<float>& sound, double fs, double start, double duration, float gain, juce::int64 seed)
    {
        const int count = std::max (1, (int) (duration * fs));
        const int first = (int) (start * fs);
        juce::Random random (seed);
        float previous = 0.0f;
        for (int j = 0; j < count; ++j)
        {
            const int i = first + j;
            if (i < 0 || i >= (int) sound.size())
                continue;
            const float u = 2.0f * random.nextFloat() - 1.0f;
            // Subtracting the previous value weakens the low frequencies, leaving a bright tick.
            // The envelope falls from 1 to about 0.05 over the burst.
            sound[(size_t) i] += (u - previous) * gain * (float) std::exp (-3.0 * j / count);
            previous = u;
        }
    }

    std::vector<float> makeMidwooferSound (double fs)
    {
        auto sound = silence (fs, 0.85);
        for (size_t n = 0; n < sound.size(); ++n)
        {
            const double t = (double) n / fs;
            // The exponential inside the phase makes the pitch drop. The phase's slope is 146.8 +
            // 3.28832 / 0.014 · e^(-t/0.014), so the tone starts near 381.7 Hz and settles at
            // 146.8 Hz within a few hundredths of a second, like a struck drum.
            sound[n] += (float) (std::sin (twoPi * (146.8 * t + 3.28832 * (1.0 - std::exp (-t / 0.014)))) * std::exp (-t / 0.11));
        }
        addNoiseTransient (sound, fs, 0.0, 0.006, 0.35f, 5501);
        addPartials (sound, fs, 146.8, { { 1, 0.85, 0.60 }, { 2, 0.40, 0.34 }, { 3, 0.20, 0.20 }, { 4, 0.10, 0.14 } });
        fadeIn (sound, fs, 0.002);
        return sound;
    }

    std::vector<float> makeMidrangeSound (double fs)
    {
        auto sound = silence (fs, 0.48);
        // The ratios lie slightly above whole numbers, as in a stiff string: the fifth partial is
        // at 2226.4 Hz instead of 2200.
        addPartials (sound, fs, 440.0, { { 1, 1.0, 0.42 }, { 2.006, 0.38, 0.24 }, { 3.017, 0.20, 0.16 }, { 4.035, 0.11, 0.11 }, { 5.06, 0.06, 0.08 } });
        addNoiseTransient (sound, fs, 0.0, 0.008, 0.22f, 4402);
        fadeIn (sound, fs, 0.0015);
        return sound;
    }

    std::vector<float> makeTweeterSound (double fs)
    {
        auto sound = silence (fs, 0.55);
        // The partials at 2.41 and 2.412 lie at 9158 and 9165.6 Hz and beat about 7.6 times a
        // second. The highest is at 21014 Hz, still below half of a 44.1 kHz rate.
        addPartials (sound, fs, 3800.0, { { 1, 1.0, 0.30 }, { 2.41, 0.55, 0.22 }, { 2.412, 0.50, 0.24 }, { 3.87, 0.28, 0.15 }, { 5.53, 0.14, 0.10 } });
        addNoiseTransient (sound, fs, 0.0, 0.003, 0.15f, 3303);
        fadeIn (sound, fs, 0.0008);
        return sound;
    }

    std::array<std::vector<float>, 3> buildSyntheticSounds (double fs)
    {
        std::array<std::vector<float>, 3> sounds { makeMidwooferSound (fs), makeMidrangeSound (fs), makeTweeterSound (fs) };
        // Each sound is scaled by its own peak, after its fade-in, so the three reach the same
        // peak whatever their partials add up to.
        for (auto& s : sounds)
            normalise (s);
        return sounds;
    }

    std::pair<float, float> panGains (float panPercent)
    {
        // Pan +50 gives 67.5 degrees, so the gains are about 0.383 left and 0.924 right. Their
        // squares add up to 1 at every pan, which keeps the total power steady.
        const double theta = (juce::jlimit (-100.0f, 100.0f, panPercent) / 100.0 + 1.0) * juce::MathConstants<double>::pi / 4.0;
        return { (float) std::cos (theta), (float) std::sin (theta) };
    }

    juce::AudioBuffer<float> synthesiseRecording (int point, double fs)
    {
        // A source at this point of the dashboard, heard from the middle of the car: the
        // nearer side louder and earlier (up to 0.5 ms at the ends).
        const float position = (float) juce::jlimit (0, numPoints - 1, point) / (numPoints - 1) * 2.0f - 1.0f;
        // Point 3 has position 0.5, which is pan +50 and a lead of 0.25 ms.
        const auto gains = panGains (position * 100.0f);
        const double lead = 0.0005 * position;   // positive: the right side arrives first

        const double seconds = 3.0;
        const int length = (int) (seconds * fs);
        std::vector<float> source ((size_t) length, 0.0f);

        // A plucked phrase (Karplus–Strong strings) over soft hand-drum strokes, the same at
        // every point so only the place changes.
        const double notes[][2] = { { 0.05, 196.0 }, { 0.45, 246.94 }, { 0.85, 293.66 }, { 1.25, 392.0 },
                                    { 1.65, 329.63 }, { 2.05, 293.66 }, { 2.45, 246.94 } };
        // One generator with a fixed seed serves all notes in order, so each string gets its own
        // noise, yet the phrase is identical for every point.
        juce::Random random (4100 + 17);
        for (const auto& note : notes)
        {
            const int start = (int) (note[0] * fs);
            // The delay line holds one period of the note: 196 Hz at 48 kHz gives 245 samples. The
            // minimum of 2 leaves a neighbour to average with.
            const int period = std::max (2, (int) std::round (fs / note[1]));
            std::vector<float> line ((size_t) period);
            for (auto& s : line)
                s = 2.0f * random.nextFloat() - 1.0f;
            size_t pos = 0;
            for (int n = start; n < length && n < start + (int) (1.2 * fs); ++n)
            {
                const size_t next = (pos + 1) % line.size();
                const float out = line[pos];
                // Averaging neighbours damps high frequencies faster than low ones, which turns
                // the noise into a plucked tone. Twice 0.498 is 0.996, so the string also loses a
                // little level on each pass and dies away.
                line[pos] = 0.498f * (line[pos] + line[next]);
                pos = next;
                source[(size_t) n] += 0.5f * out;
            }
        }
        // The strokes fall at 0.05 s and every 0.4 s up to 2.45 s, the same beats as the notes.
        // The seed follows from the time, so the strokes differ from one another.
        for (double t = 0.05; t < seconds - 0.2; t += 0.4)
        {
            std::vector<float> stroke (source.size(), 0.0f);
            addNoiseTransient (stroke, fs, t, 0.05, 0.25f, (juce::int64) (t * 1000));
            const int first = (int) (t * fs);
            for (int n = first; n < std::min (length, first + (int) (0.15 * fs)); ++n)
            {
                const double u = (double) (n - first) / fs;
                // A 90 Hz sine gives the stroke its body. The noise lasts 0.05 s, so the 0.15 s
                // loop picks up all of it.
                source[(size_t) n] += stroke[(size_t) n] + (float) (0.3 * std::exp (-u / 0.05) * std::sin (twoPi * 90.0 * u));
            }
        }
        fadeIn (source, fs, 0.002);
        // A linear fade over the last 0.1 s, because the last string is still sounding when the
        // buffer ends.
        for (int n = length - (int) (0.1 * fs); n < length; ++n)
            source[(size_t) n] *= (float) (length - n) / (float) (0.1 * fs);

        juce::AudioBuffer<float> out (2, length);
        // The late channel's first samples are never written below, so they must be zeroed here.
        out.clear();
        const int delay = (int) std::round (std::abs (lead) * fs);
        // A positive lead means a source on the right, so the left channel is late. Point 4 at 48
        // kHz delays it by 24 samples; at the centre the delay is 0 and the choice does not
        // matter.
        const int lateChannel = lead > 0.0 ? 0 : 1;
        for (int c = 0; c < 2; ++c)
        {
            const float gain = c == 0 ? gains.first : gains.second;
            const int shift = (c == lateChannel) ? delay : 0;
            for (int n = shift; n < length; ++n)
                out.setSample (c, n, 0.6f * gain * source[(size_t) (n - shift)]);
        }
        return out;
    }
}
