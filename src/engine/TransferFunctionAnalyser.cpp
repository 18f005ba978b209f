#include "engine/TransferFunctionAnalyser.h"

#include "dsp/FftCache.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace
{
    constexpr std::uint32_t ringMask = (std::uint32_t) TransferFunctionAnalyser::ringSize - 1;

    int orderOfPowerOfTwoAtMost (int value)
    {
        int order = 0;
        while ((2 << order) <= value)
            ++order;
        return order;
    }

    float windowValue (int type, int j, int n)
    {
        const float c = juce::MathConstants<float>::twoPi * (float) j / (float) n;
        switch (type)
        {
            case 1:  return 0.54f - 0.46f * std::cos (c);
            case 2:  return 0.42f - 0.5f * std::cos (c) + 0.08f * std::cos (2.0f * c);
            case 3:  return 1.0f;
            default: return 0.5f * (1.0f - std::cos (c));
        }
    }

    // Samples for a duration in ms, kept within 0 ... limit whatever the setting.
    int samplesFor (float ms, double fs, int limit)
    {
        const double samples = (double) ms * fs / 1000.0;
        return samples > 0.0 ? (int) std::min (samples, (double) limit) : 0;
    }
}

TransferFunctionAnalyser::TransferFunctionAnalyser()
    : referenceRing ((size_t) ringSize),
      measurementRing ((size_t) ringSize)
{
    // Set before the thread exists, so a destructor that runs at once still stops it.
    running.store (true);
    worker = std::thread ([this] { run(); });
}

TransferFunctionAnalyser::~TransferFunctionAnalyser()
{
    {
        const std::lock_guard<std::mutex> lock (wakeMutex);
        running.store (false);
    }
    wakeCondition.notify_all();
    if (worker.joinable())
        worker.join();
}

std::unique_ptr<TransferFunctionAnalyser> TransferFunctionAnalyser::create()
{
    return std::make_unique<TransferFunctionAnalyser>();
}

//==============================================================================
TransferFunctionAnalyser::Settings TransferFunctionAnalyser::clamp (Settings s) noexcept
{
    s.fftOrder = juce::jlimit (minFftOrder, maxFftOrder, s.fftOrder);
    // A NaN averaging would turn every averaged result NaN: it takes the default.
    s.averaging = std::isnan (s.averaging) ? Settings().averaging : juce::jlimit (0.0f, 1.0f, s.averaging);
    s.minFrames = std::max (1, s.minFrames);
    return s;
}

void TransferFunctionAnalyser::setSettings (const Settings& newSettings)
{
    const std::lock_guard<std::mutex> lock (settingsMutex);
    settings = clamp (newSettings);
}

TransferFunctionAnalyser::Settings TransferFunctionAnalyser::getSettings() const
{
    const std::lock_guard<std::mutex> lock (settingsMutex);
    return settings;
}

std::uint64_t TransferFunctionAnalyser::packWriteState (std::uint32_t generation, std::uint32_t position) noexcept
{
    return ((std::uint64_t) generation << 32) | position;
}

//==============================================================================
void TransferFunctionAnalyser::push (const float* reference, const float* measurement, int count) noexcept
{
    if (! enabled.load() || reference == nullptr || measurement == nullptr || count <= 0)
        return;

    // Only this thread writes writeState, so a relaxed read of it is our own value.
    const auto state = writeState.load (std::memory_order_relaxed);
    auto generation = (std::uint32_t) (state >> 32);
    auto position = (std::uint32_t) state;

    const auto wanted = requestedGeneration.load (std::memory_order_acquire);
    if (generation != wanted)
    {
        generation = wanted;
        position = 0;
    }

    const auto end = packWriteState (generation, position + (std::uint32_t) count);
    writeLimit.store (end, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);

    // A block longer than the ring leaves only its newest ringSize samples.
    const int skip = std::max (0, count - ringSize);
    for (int i = skip; i < count; ++i)
    {
        const auto index = (position + (std::uint32_t) i) & ringMask;
        referenceRing[index].store (reference[i], std::memory_order_relaxed);
        measurementRing[index].store (measurement[i], std::memory_order_relaxed);
    }

    writeState.store (end, std::memory_order_release);
    dataPending.store (true, std::memory_order_release);
    wakeCondition.notify_one();
}

void TransferFunctionAnalyser::reset()
{
    // Under the result mutex, so a frame that is being published either lands before
    // the reset (and hasNewResult is cleared here) or sees the new generation and is
    // dropped.
    const std::lock_guard<std::mutex> lock (resultMutex);
    requestedGeneration.fetch_add (1, std::memory_order_acq_rel);
    referenceDelay.store (-1);
    hasNewResult.store (false);
}

TransferFunctionAnalyser::Snapshot TransferFunctionAnalyser::getResult()
{
    const std::lock_guard<std::mutex> lock (resultMutex);
    hasNewResult.store (false);
    return latest;
}

bool TransferFunctionAnalyser::takeResultIfNew (std::uint64_t& seen, Snapshot& out)
{
    if (resultSequence.load (std::memory_order_acquire) == seen)
        return false;

    const std::lock_guard<std::mutex> lock (resultMutex);
    seen = resultSequence.load (std::memory_order_relaxed);
    out = latest;
    return true;
}

//==============================================================================
void TransferFunctionAnalyser::run()
{
    while (running.load())
    {
        {
            // The audio thread signals without the lock, so a wake-up can slip past; the
            // next block's signal or the timeout catches it. A disabled analyser gets no
            // blocks, and only the rare first one after enabling could wait the longer time.
            std::unique_lock<std::mutex> lock (wakeMutex);
            wakeCondition.wait_for (lock, std::chrono::milliseconds (enabled.load() ? 100 : 2000),
                                    [this] { return dataPending.load() || ! running.load(); });
        }

        if (! running.load())
            break;

        if (! enabled.load() || ! dataPending.exchange (false, std::memory_order_acq_rel))
            continue;

        analysePendingFrame();
        framesAnalysed.fetch_add (1, std::memory_order_release);
    }
}

void TransferFunctionAnalyser::restartAveraging()
{
    readMark = 0;
    crossRe.clear();
    crossIm.clear();
    referencePower.clear();
    measurementPower.clear();
    frameCount = 0;
    referenceDelay.store (-1);
}

void TransferFunctionAnalyser::analysePendingFrame()
{
    const auto s = getSettings();
    const double fs = sampleRate.load();
    const int n = 1 << s.fftOrder;

    const auto state = writeState.load (std::memory_order_acquire);
    const auto generation = (std::uint32_t) (state >> 32);
    const auto w = (std::uint32_t) state;

    // The producer has carried out a reset: what was averaged belongs to the old run.
    if (generation != workerGeneration)
    {
        workerGeneration = generation;
        restartAveraging();
    }

    if (w - readMark < (std::uint32_t) (n + n / 4))
        return;

    // 1. Reference delay, estimated once per reset over a span of its own. The frames that
    // passed while its samples gathered are still in the ring: they are analysed now,
    // oldest first, so the first result comes no later than with a short search.
    int backlog = 0;
    if (referenceDelay.load() < 0)
    {
        if (! estimateReferenceDelay (fs, generation, w))
            return;
        backlog = (int) ((w - readMark - (std::uint32_t) (n + n / 4)) / (std::uint32_t) (n / 2));
    }
    const int delay = juce::jlimit (0, ringSize / 4, referenceDelay.load());

    prepareFrameBuffers (s.fftOrder, s.holdDecay ? 0 : s.windowType);
    for (int k = backlog; k >= 0; --k)
    {
        const auto end = w - (std::uint32_t) (k * (n / 2));
        if (end < (std::uint32_t) (n + delay))
            continue;  // its reference would lie before the reset

        // The reference is read that much earlier than the measurement, so the two frames
        // line up whatever the delay and no part of a frame is lost to it.
        for (int i = 0; i < n; ++i)
        {
            const auto index = (end - (std::uint32_t) n + (std::uint32_t) i) & ringMask;
            referenceFrame[(size_t) i] = referenceRing[(index - (std::uint32_t) delay) & ringMask].load (std::memory_order_relaxed);
            measurementFrame[(size_t) i] = measurementRing[index].load (std::memory_order_relaxed);
        }

        if (producerReachedInto (generation, end - (std::uint32_t) (n + delay)))
            continue;

        readMark = end - (std::uint32_t) (3 * n / 4);
        process (s, fs, generation, delay);
    }
}

bool TransferFunctionAnalyser::producerReachedInto (std::uint32_t generation, std::uint32_t oldestRead) const
{
    // A producer that reached a whole ring past the oldest sample read during the copy
    // (or rewound for a reset) may have overwritten part of it: the caller drops what it
    // read and takes newer samples at the next wake. The fence pairs with the one in
    // push, so any sample of a newer block that was copied makes that block's limit
    // visible here.
    std::atomic_thread_fence (std::memory_order_acquire);
    const auto limit = writeLimit.load (std::memory_order_relaxed);
    return (std::uint32_t) (limit >> 32) != generation || (std::uint32_t) limit - oldestRead > (std::uint32_t) ringSize;
}

int TransferFunctionAnalyser::delaySearchLength (double fs)
{
    const double span = 4.0 * 0.3 * (fs > 0.0 && std::isfinite (fs) ? fs : 48000.0);
    int length = 4096;
    while (length < span && length < ringSize / 2)
        length *= 2;
    return length;
}

bool TransferFunctionAnalyser::estimateReferenceDelay (double fs, std::uint32_t generation, std::uint32_t w)
{
    const int m = delaySearchLength (fs);
    if (w < (std::uint32_t) m)
        return false;  // not enough since the reset yet

    delayReference.resize ((size_t) m);
    delayMeasurement.resize ((size_t) m);
    for (int i = 0; i < m; ++i)
    {
        const auto index = (w - (std::uint32_t) m + (std::uint32_t) i) & ringMask;
        delayReference[(size_t) i] = referenceRing[index].load (std::memory_order_relaxed);
        delayMeasurement[(size_t) i] = measurementRing[index].load (std::memory_order_relaxed);
    }

    if (producerReachedInto (generation, w - (std::uint32_t) m))
        return false;

    referenceDelay.store (findReferenceDelay (delayReference.data(), delayMeasurement.data(), m, fs));
    return true;
}

void TransferFunctionAnalyser::prepareFrameBuffers (int order, int windowType)
{
    const int n = 1 << order;

    if (order != frameOrder)
    {
        frameOrder = order;
        frameWindowType = -1;
        cachedFft (order);  // planned here, on the worker, not in the first frame's analysis
        referenceFrame.assign ((size_t) n, 0.0f);
        measurementFrame.assign ((size_t) n, 0.0f);
        xBuffer.assign (2 * (size_t) n, 0.0f);
        yBuffer.assign (2 * (size_t) n, 0.0f);
        impulseBuffer.assign (2 * (size_t) n, 0.0f);
    }

    if (windowType != frameWindowType)
    {
        frameWindowType = windowType;
        window.resize ((size_t) n);
        for (int j = 0; j < n; ++j)
            window[(size_t) j] = windowValue (windowType, j, n);
    }
}

//==============================================================================
void TransferFunctionAnalyser::process (const Settings& s, double fs, std::uint32_t generation, int delay)
{
    const int n = 1 << s.fftOrder;
    const int half = n / 2;
    const int bins = half + 1;

    // 2. Windowing (the reference frame was read delay samples early).
    std::fill (xBuffer.begin(), xBuffer.end(), 0.0f);
    std::fill (yBuffer.begin(), yBuffer.end(), 0.0f);
    for (int j = 0; j < n; ++j)
    {
        const float w = window[(size_t) j];
        xBuffer[(size_t) j] = w * referenceFrame[(size_t) j];
        yBuffer[(size_t) j] = w * measurementFrame[(size_t) j];
    }

    // 3. Transforms.
    const auto& transform = cachedFft (s.fftOrder);
    transform.performRealOnlyForwardTransform (xBuffer.data(), true);
    transform.performRealOnlyForwardTransform (yBuffer.data(), true);

    // 4. Running averages.
    double a = 1.0;
    if (crossRe.size() != (size_t) bins)
    {
        crossRe.assign ((size_t) bins, 0.0);
        crossIm.assign ((size_t) bins, 0.0);
        referencePower.assign ((size_t) bins, 0.0);
        measurementPower.assign ((size_t) bins, 0.0);
        frameCount = 0;
    }
    else
    {
        a = frameCount <= 1 ? 1.0 / (frameCount + 1) : 1.0 - (double) s.averaging;
    }

    for (int k = 0; k < bins; ++k)
    {
        const double xr = xBuffer[(size_t) (2 * k)], xi = xBuffer[(size_t) (2 * k + 1)];
        const double yr = yBuffer[(size_t) (2 * k)], yi = yBuffer[(size_t) (2 * k + 1)];
        crossRe[(size_t) k] = (1.0 - a) * crossRe[(size_t) k] + a * (xr * yr + xi * yi);
        crossIm[(size_t) k] = (1.0 - a) * crossIm[(size_t) k] + a * (xr * yi - xi * yr);
        referencePower[(size_t) k] = (1.0 - a) * referencePower[(size_t) k] + a * (xr * xr + xi * xi);
        measurementPower[(size_t) k] = (1.0 - a) * measurementPower[(size_t) k] + a * (yr * yr + yi * yi);
    }

    // 5. Publish gate.
    if (++frameCount < s.minFrames)
        return;

    // 6. H1, coherence and the coherence-weighted response for the impulse.
    Snapshot result;
    result.magnitudeDb.resize ((size_t) bins);
    result.phaseDeg.resize ((size_t) bins);
    result.coherence.resize ((size_t) bins);
    result.groupDelayMs.resize ((size_t) bins);
    std::fill (impulseBuffer.begin(), impulseBuffer.end(), 0.0f);

    for (int k = 0; k < bins; ++k)
    {
        const double sxx = referencePower[(size_t) k], syy = measurementPower[(size_t) k];
        const double sre = crossRe[(size_t) k], sim = crossIm[(size_t) k];
        const double d = sxx + 1.0e-20;
        const float hre = (float) (sre / d), him = (float) (sim / d);
        const float coherence = (float) juce::jlimit (0.0, 1.0, (sre * sre + sim * sim) / (sxx * syy + 1.0e-20));

        result.phaseDeg[(size_t) k] = std::atan2 (him, hre) * 180.0f / juce::MathConstants<float>::pi;
        result.coherence[(size_t) k] = coherence;
        result.magnitudeDb[(size_t) k] = 20.0f * std::log10 (std::sqrt (hre * hre + him * him) + 1.0e-10f);
        const float weight = s.holdDecay ? 1.0f : coherence * coherence;
        impulseBuffer[(size_t) (2 * k)] = weight * hre;
        impulseBuffer[(size_t) (2 * k + 1)] = weight * him;
    }

    // 7. Group delay from the central phase difference, unwrapped to one turn.
    const double df = fs * 0.5 / std::max (1, half);
    for (int k = 1; k < half; ++k)
    {
        float delta = result.phaseDeg[(size_t) (k + 1)] - result.phaseDeg[(size_t) (k - 1)];
        while (delta > 180.0f)
            delta -= 360.0f;
        while (delta < -180.0f)
            delta += 360.0f;
        result.groupDelayMs[(size_t) k] = (float) (-((double) delta * juce::MathConstants<double>::pi / 180.0)
                                                   / (4.0 * juce::MathConstants<double>::pi * df) * 1000.0);
    }
    result.groupDelayMs[0] = result.groupDelayMs[1];
    result.groupDelayMs[(size_t) half] = result.groupDelayMs[(size_t) (half - 1)];

    // 8. Impulse response and its peak.
    transform.performRealOnlyInverseTransform (impulseBuffer.data());
    float* r = impulseBuffer.data();

    int peak = 0;
    float largest = 0.0f;
    for (int i = 0; i < n; ++i)
        if (std::abs (r[i]) > largest)
            largest = std::abs (r[i]), peak = i;

    if (largest > 0.0f)
        for (int i = 0; i < n; ++i)
            r[i] /= largest;

    // The frame is circular: when the lag estimate overshot the arrival a little, the
    // peak wraps to the end of the frame and is a small negative offset from the lag.
    // The nearest reading wins unless it would put the arrival before the reference.
    const int offset = (peak > n / 2 && delay + peak - n >= 0) ? peak - n : peak;
    double refinedOffset = offset;
    {
        const double before = std::abs (r[(peak + n - 1) % n]), after = std::abs (r[(peak + 1) % n]);
        const double curvature = before - 2.0 * std::abs (r[peak]) + after;
        if (std::abs (curvature) > 1.0e-12)
            refinedOffset = offset + 0.5 * (before - after) / curvature;
    }

    // 9. Impulse window: irPreMs before the peak and irPostMs after it, read circularly,
    //    so the peak always sits irPreMs into the window. The fade-in covers only samples
    //    before the peak and the fade-out the end of the window.
    const int pre = samplesFor (s.irPreMs, fs, n - 1);
    const int post = std::max (1, samplesFor (s.irPostMs, fs, n - pre));
    const int length = pre + post;
    result.impulse.resize ((size_t) length);
    for (int i = 0; i < length; ++i)
        result.impulse[(size_t) i] = r[(peak - pre + i + n) % n];

    // Both frames are Hann-windowed: the average holds a lag u (a share of the frame) at
    // the window's autocorrelation there, ((1 - u)(2 + cos 2 pi u) + 3 sin (2 pi u) / 2 pi) / 3
    // of its level, raised back here up to a quarter of a frame (0.66 there). Beyond it a
    // decay the frame can measure has sunk by tens of dB, while raising further would only
    // lift the estimate's noise there, on which the decay fits judge the noise floor.
    if (s.holdDecay)
        for (int i = 0; i < length; ++i)
        {
            const double u = std::min (0.25, std::abs (offset - pre + i) / (double) n);
            const double c = juce::MathConstants<double>::twoPi * u;
            const double share = ((1.0 - u) * (2.0 + std::cos (c)) + 3.0 * std::sin (c) / juce::MathConstants<double>::twoPi) / 3.0;
            result.impulse[(size_t) i] = (float) (result.impulse[(size_t) i] / share);
        }

    const int fadeIn = std::min (length / 8, pre);
    for (int i = 0; i < fadeIn; ++i)
        result.impulse[(size_t) i] *= 0.5f * (1.0f - std::cos (juce::MathConstants<float>::pi * (float) i / (float) fadeIn));

    const int fadeOut = std::min (length / 4, post / 4);
    for (int k = 0; k < fadeOut; ++k)
        result.impulse[(size_t) (length - fadeOut + k)] *= 0.5f * (1.0f + std::cos (juce::MathConstants<float>::pi * (float) k / (float) fadeOut));

    float impulsePeak = 0.0f;
    for (float v : result.impulse)
        impulsePeak = std::max (impulsePeak, std::abs (v));
    if (impulsePeak > 0.0f)
        for (auto& v : result.impulse)
            v /= impulsePeak;

    // 10. Scalars.
    result.delayMs = (float) ((refinedOffset + delay) * 1000.0 / fs);
    result.peakMs = (float) (refinedOffset * 1000.0 / fs);
    result.peakIndex = largest > 0.0f ? pre : 0;
    result.sampleRate = fs;
    result.valid = true;

    // 11. Publication, unless a reset came while this frame was analysed.
    const std::lock_guard<std::mutex> lock (resultMutex);
    if (requestedGeneration.load (std::memory_order_acquire) != generation)
        return;
    latest = std::move (result);
    resultSequence.fetch_add (1, std::memory_order_release);
    hasNewResult.store (true);
}

//==============================================================================
int TransferFunctionAnalyser::findReferenceDelay (const float* reference, const float* measurement, int length, double fs)
{
    if (reference == nullptr || measurement == nullptr || std::min (length, delaySearchLength (fs)) < 512)
        return 0;

    const int order = orderOfPowerOfTwoAtMost (std::min (length, delaySearchLength (fs)));
    const int m = 1 << order;
    const auto& transform = cachedFft (order);
    std::vector<float> a (2 * (size_t) m, 0.0f), b (2 * (size_t) m, 0.0f), g (2 * (size_t) m, 0.0f);

    for (int j = 0; j < m; ++j)
    {
        const float w = windowValue (0, j, m);
        a[(size_t) j] = w * reference[j];
        b[(size_t) j] = w * measurement[j];
    }

    transform.performRealOnlyForwardTransform (a.data(), true);
    transform.performRealOnlyForwardTransform (b.data(), true);

    for (int k = 0; k < m / 2; ++k)
    {
        const double ar = a[(size_t) (2 * k)], ai = a[(size_t) (2 * k + 1)];
        const double br = b[(size_t) (2 * k)], bi = b[(size_t) (2 * k + 1)];
        const double norm = std::sqrt ((ar * ar + ai * ai) * (br * br + bi * bi)) + 1.0e-15;
        g[(size_t) (2 * k)] = (float) ((ar * br + ai * bi) / norm);
        g[(size_t) (2 * k + 1)] = (float) ((ar * bi - ai * br) / norm);
    }

    transform.performRealOnlyInverseTransform (g.data());

    // The peak of largest magnitude: a path wired with inverted polarity correlates
    // negatively at its true lag.
    const double fsKnown = fs > 0.0 && std::isfinite (fs) ? fs : 48000.0;
    const int maxLag = (int) std::min (0.3 * fsKnown, (double) (m / 2));
    int best = 0;
    float bestValue = -1.0f;
    for (int lag = 0; lag < maxLag; ++lag)
        if (std::abs (g[(size_t) lag]) > bestValue)
            bestValue = std::abs (g[(size_t) lag]), best = lag;
    return best;
}
