#pragma once

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

/** Transfer function from a reference signal to a measured signal, averaged over
    overlapping frames: H1 magnitude and phase, coherence, group delay, a windowed
    impulse response and the arrival delay of the measurement behind the reference.

    The audio thread only copies samples into two rings (push). A worker thread of the
    analyser's own does all the analysis and publishes a Snapshot under a mutex; panels
    poll hasNewResult on their timers and then call getResult.

    Settings reach the worker as one Settings value, taken whole at the start of each
    frame. A reset is a request that both sides carry out at their next step: the
    producer rewinds the rings at its next push, and the worker restarts its averages
    when it sees that rewind. Neither ever touches the other's state, and a frame that
    was under way when the reset came is never published. */
class TransferFunctionAnalyser
{
public:
    /** The analysis settings an owner chooses. */
    struct Settings
    {
        int fftOrder = 14;        // frame size N = 2^fftOrder
        float averaging = 0.95f;  // weight of the running average against a new frame
        int minFrames = 20;       // frames accumulated before results are published
        float irPreMs = 5.0f;     // impulse response kept before the peak
        float irPostMs = 150.0f;  // impulse response kept after the peak
        int windowType = 0;       // 1 Hamming, 2 Blackman, 3 rectangular, anything else Hann
        /** For decay measurements: the impulse keeps its late lags at their level. A window
            weakens each lag by its autocorrelation there, so a long decay loses its late
            energy. With this set the frames are Hann-windowed (windowType is ignored), the
            impulse is the plain H1 estimate (no coherence weighting, which weakens it again
            where the frame is short against the decay) and each lag up to a quarter of the
            frame is divided by the window's autocorrelation there. */
        bool holdDecay = false;
    };

    struct Snapshot
    {
        std::vector<float> impulse;       // windowed impulse response, peak magnitude 1
        std::vector<float> magnitudeDb;   // N/2 + 1 bins, bin k at k * sampleRate / N
        std::vector<float> phaseDeg;      // -180 ... 180
        std::vector<float> coherence;     // 0 ... 1
        std::vector<float> groupDelayMs;
        float delayMs = 0.0f;             // arrival time, reference delay included, refined to a fraction of a sample
        float peakMs = 0.0f;              // refined impulse peak after the compensated lag (negative: the lag overshot)
        int peakIndex = 0;                // peak position inside impulse: irPreMs in (0 when silent)
        double sampleRate = 48000.0;
        bool valid = false;
    };

    static constexpr int ringSize = 1 << 18;
    /** Frame orders the analyser supports: a frame needs N + N/4 samples and must leave
        the producer at least N samples of room, so N is at most half the ring; below
        512 samples there is no delay estimate. */
    static constexpr int minFftOrder = 9;
    static constexpr int maxFftOrder = 17;

    TransferFunctionAnalyser();
    ~TransferFunctionAnalyser();

    /** A new analyser with the default settings, its worker running, not enabled. */
    static std::unique_ptr<TransferFunctionAnalyser> create();

    /** Audio thread: appends both blocks to the rings and wakes the worker. Lock-free;
        does nothing while the analyser is not enabled. */
    void push (const float* reference, const float* measurement, int count) noexcept;

    /** Restarts the delay estimate, the averaging and the publish gate. The previous
        snapshot stays readable; hasNewResult is cleared. */
    void reset();

    /** A copy of the latest snapshot; clears hasNewResult. */
    Snapshot getResult();

    /** For readers that share the analyser: copies the latest snapshot into @p out and
        returns true only when one was published after the sequence number in @p seen,
        which it then advances. Each reader keeps its own number, so one reader never
        takes a result away from another; hasNewResult is left alone. */
    bool takeResultIfNew (std::uint64_t& seen, Snapshot& out);

    /** Number of the latest published snapshot (0 before the first). A reader that
        starts stores it as its "seen" so only results from then on count as new. */
    std::uint64_t publishedSequence() const noexcept { return resultSequence.load (std::memory_order_acquire); }

    /** Settings are clamped to what the analyser supports (orders minFftOrder to
        maxFftOrder, averaging 0 to 1, at least one frame); the worker takes them up at
        its next frame. */
    void setSettings (const Settings& newSettings);
    Settings getSettings() const;

    /** Lag in samples (0 ... min(0.3 s, M/2) - 1) at which the measurement follows the
        reference, by GCC-PHAT over the first M = min(length, delaySearchLength) samples
        (a power of two). The peak of largest magnitude wins, so an inverted path gives
        its true lag. 0 when fewer than 512 samples are given. */
    static int findReferenceDelay (const float* reference, const float* measurement, int length, double sampleRate);

    /** Samples the worker gives the delay search: a power of two of at least four times
        0.3 s, so a delay anywhere in that range (an interface at large buffers plus the
        acoustic path) still overlaps most of the window; at most half the ring. */
    static int delaySearchLength (double sampleRate);

    /** Set by the owner before a reset; read by the worker for every frame. */
    std::atomic<double> sampleRate { 48000.0 };
    /** Samples by which the reference is delayed before analysis; -1 = not yet estimated. */
    std::atomic<int> referenceDelay { -1 };
    std::atomic<bool> hasNewResult { false };
    /** push accepts samples while set. */
    std::atomic<bool> enabled { false };
    /** Frames the worker has finished analysing since construction: progress that owners
        (and tests pacing their pushes on a loaded machine) can watch. */
    std::atomic<std::uint32_t> framesAnalysed { 0 };

private:
    static Settings clamp (Settings s) noexcept;
    static std::uint64_t packWriteState (std::uint32_t generation, std::uint32_t position) noexcept;

    void run();
    void analysePendingFrame();
    bool estimateReferenceDelay (double fs, std::uint32_t generation, std::uint32_t writePosition);
    bool producerReachedInto (std::uint32_t generation, std::uint32_t oldestRead) const;
    void restartAveraging();
    void prepareFrameBuffers (int order, int windowType);
    void process (const Settings& s, double fs, std::uint32_t generation, int delay);

    mutable std::mutex settingsMutex;
    Settings settings;

    // Relaxed atomics: plain loads and stores on the machines we run on, and no data
    // race even when a producer laps the worker (such a frame is dropped).
    std::vector<std::atomic<float>> referenceRing, measurementRing;

    // Producer side: write position (low 32 bits) and the reset generation it belongs
    // to (high 32 bits), stored together so the worker always sees a matching pair.
    std::atomic<std::uint64_t> writeState { 0 };
    // Where the block being written will end, announced before its samples: the worker
    // checks it after copying a frame to know whether the producer reached into it.
    std::atomic<std::uint64_t> writeLimit { 0 };
    std::atomic<std::uint32_t> requestedGeneration { 0 };

    // Worker side.
    std::uint32_t workerGeneration = 0;
    std::uint32_t readMark = 0;
    std::vector<double> crossRe, crossIm, referencePower, measurementPower;
    int frameCount = 0;

    int frameOrder = -1, frameWindowType = -1;
    std::vector<float> window, referenceFrame, measurementFrame, xBuffer, yBuffer, impulseBuffer;
    std::vector<float> delayReference, delayMeasurement;

    std::mutex resultMutex;
    Snapshot latest;
    std::atomic<std::uint64_t> resultSequence { 0 };

    std::atomic<bool> running { false };
    std::atomic<bool> dataPending { false };
    std::mutex wakeMutex;
    std::condition_variable wakeCondition;
    std::thread worker;

    TransferFunctionAnalyser (const TransferFunctionAnalyser&) = delete;
    TransferFunctionAnalyser& operator= (const TransferFunctionAnalyser&) = delete;
};
