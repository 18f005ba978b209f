#include "ui/WidgetTestSupport.h"

#include "PanelOnCar.h"
#include "dsp/FftCache.h"
#include "panels/acoustics/AcousticsPanel.h"

#include <chrono>
#include <cmath>
#include <complex>
#include <thread>

namespace
{
    constexpr double fs = 48000.0;
    constexpr int directSamples = 100;   // acoustic path before the direct sound

    /** A direct sound of 1 followed, from the next sample on, by a tail of random signs
        whose energy falls 60 dB in exactly @p t60 s from @p tailLevel: its decay and
        clarity are known in closed form. */
    struct ExponentialRoom
    {
        double t60, tailLevel;
        std::vector<float> impulse;

        ExponentialRoom (double t60Seconds, double level, int seed) : t60 (t60Seconds), tailLevel (level)
        {
            juce::Random random (seed);
            const int length = (int) (1.5 * t60 * fs) + 1;   // to -90 dB
            impulse.assign ((size_t) length, 0.0f);
            impulse[0] = 1.0f;
            for (int n = 1; n < length; ++n)
                impulse[(size_t) n] = (float) ((random.nextBool() ? level : -level) * std::pow (10.0, -3.0 * n / (t60 * fs)));
        }

        /** Energy of the tail from sample a (>= 1) to the end of time. */
        double tailEnergyFrom (int a) const
        {
            const double q = std::pow (10.0, -6.0 / (t60 * fs));
            return tailLevel * tailLevel * std::pow (q, a) / (1.0 - q);
        }

        double c50Db() const
        {
            const int split = (int) std::floor (0.05 * fs);
            return 10.0 * std::log10 ((1.0 + tailEnergyFrom (1) - tailEnergyFrom (split)) / tailEnergyFrom (split));
        }

        /** The tail's own decay: the direct sound holds a thousandth of the energy or less,
            too little to move a fit from 0 to -10 dB by a tenth of a per cent. */
        double edtMs() const { return t60 * 1000.0; }
    };

    /** y = h * x, the whole of it, by one transform. */
    std::vector<float> convolve (const std::vector<float>& x, const std::vector<float>& h, int length)
    {
        int order = 1;
        while ((1 << order) < (int) (x.size() + h.size()))
            ++order;
        const int size = 1 << order;
        const auto& fft = cachedFft (order);
        std::vector<float> a (2 * (size_t) size, 0.0f), b (2 * (size_t) size, 0.0f);
        std::copy (x.begin(), x.end(), a.begin());
        std::copy (h.begin(), h.end(), b.begin());
        fft.performRealOnlyForwardTransform (a.data(), true);
        fft.performRealOnlyForwardTransform (b.data(), true);
        for (int k = 0; k <= size / 2; ++k)
        {
            const std::complex<float> p (a[(size_t) (2 * k)], a[(size_t) (2 * k + 1)]), q (b[(size_t) (2 * k)], b[(size_t) (2 * k + 1)]);
            const auto r = p * q;
            a[(size_t) (2 * k)] = r.real();
            a[(size_t) (2 * k + 1)] = r.imag();
        }
        fft.performRealOnlyInverseTransform (a.data());
        return { a.begin(), a.begin() + length };
    }

    /** Runs the panel on a room given by its impulse: the panel's own noise (seeded) is
        played through the impulse into its microphone input, block by block as a device
        would, until the panel's timer has taken @p results new results of its analyser. */
    Session::Acoustics measure (CarForPanel& car, AcousticsPanel& panel, const std::vector<float>& impulse, int results)
    {
        constexpr int block = 512;
        const int order = panel.settings.fftOrder;
        const int n = 1 << order;
        // A frame every half frame, a little later when the worker takes it after the
        // next 16 blocks.
        const int total = n * 2 + (results + panel.settings.minFrames + 2) * (n / 2 + 16 * block);

        // The noise the panel will play: its callback, not yet started, only plays.
        std::vector<float> played ((size_t) total, 0.0f), silence ((size_t) block, 0.0f);
        panel.audioDeviceAboutToStart (&car.device());
        panel.seedNoise (11);
        for (int i = 0; i < total; i += block)
        {
            const float* ins[] { silence.data() };
            float* outs[] { played.data() + i };
            panel.audioDeviceIOCallbackWithContext (ins, 1, outs, 1, std::min (block, total - i), {});
        }
        std::vector<float> path ((size_t) directSamples, 0.0f);
        path.insert (path.end(), impulse.begin(), impulse.end());
        const auto mic = convolve (played, path, total);

        panel.seedNoise (11);
        panel.start();
        auto& tf = *panel.analyser;
        std::vector<float> out ((size_t) block);
        int done = 0;
        for (int i = 0; i + block <= total && done < results; i += block)
        {
            const float* ins[] { mic.data() + i };
            float* outs[] { out.data() };
            const auto before = tf.framesAnalysed.load();
            panel.audioDeviceIOCallbackWithContext (ins, 1, outs, 1, block, {});
            // Lets the worker keep up, as it would at the device's pace.
            if ((i / block) % 16 == 15)
                for (int wait = 0; wait < 80000 && tf.framesAnalysed.load() == before; ++wait)
                    std::this_thread::sleep_for (std::chrono::microseconds (250));
            if (tf.hasNewResult.load())
            {
                if (++done == results)
                    panel.tickCount = 14;
                panel.timerCallback();
            }
        }
        panel.stopActivity();
        EXPECT_EQ (done, results);
        return panel.getResult();
    }
}

// Pink noise through rooms of known exponential decay: C50 within 0.3 dB and EDT within
// 3 % of the decay's own, from a short cabin decay to a 2 s one. Windowed frames used to
// weaken the late part of the impulse (2 s: C50 1.9 dB high, EDT 38 % short); the frame must
// still be longer than the decay, so the 2 s room takes the longest frame and window.
TEST (AcousticsDecay, ExponentialDecaysThroughThePanel)
{
    struct Case { double t60; int fftId, windowId; };
    for (const auto& c : { Case { 0.3, 5, 4 }, Case { 0.8, 5, 4 }, Case { 2.0, 6, 6 } })
    {
        const ExponentialRoom room (c.t60, 0.5, 3);
        CarForPanel car (oneSpeaker (140));
        AcousticsPanel panel (car.engine);
        panel.fftCombo.setSelectedId (c.fftId, juce::sendNotificationSync);
        panel.windowCombo.setSelectedId (c.windowId, juce::sendNotificationSync);
        const auto a = measure (car, panel, room.impulse, 12);
        EXPECT_NEAR (a.c50Db, room.c50Db(), 0.3) << c.t60;
        EXPECT_NEAR (a.edtMs, room.edtMs(), 0.03 * room.edtMs()) << c.t60;
    }
}
