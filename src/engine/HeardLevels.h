#pragma once

#include <array>
#include <atomic>

/** What the microphone has heard lately, outside any measurement: the plain RMS level of
    each half second and the quietest of the last five minutes, in dBFS. The engine's
    audio callback pushes every microphone block from the moment a device runs, so a
    panel started while a source already plays can still tell that source from the
    background heard before it began. Digital silence (below silenceDb: no microphone, a
    muted input) is no background and never counts as the quietest.

    push and reset belong to the audio thread (reset only where no push can run: before
    the device starts or in audioDeviceAboutToStart); the readings are atomics any thread
    reads. */
class HeardLevels
{
public:
    static constexpr double windowSeconds = 0.5;
    static constexpr int historyWindows = 600;   // five minutes
    static constexpr float silenceDb = -140.0f;

    /** Forgets everything heard and sizes the window for @p sampleRate (48 kHz when not
        positive). Allocates nothing. */
    void reset (double sampleRate) noexcept;

    /** Adds a block of microphone samples. Allocates nothing. */
    void push (const float* samples, int count) noexcept;

    struct Reading
    {
        bool known = false;        // two windows of sound heard at least
        float latestDb = -200.0f;  // the last whole window
        float quietestDb = -200.0f;

        /** How far the last window stands above the quietest one (0 when not known). */
        float riseDb() const noexcept { return known ? latestDb - quietestDb : 0.0f; }
    };

    Reading reading() const noexcept;

private:
    void endWindow() noexcept;

    int windowLength = 24000;
    int inWindow = 0;
    double sumSquares = 0.0;
    std::array<float, historyWindows> history {};
    int historyCount = 0, historyPos = 0;

    std::atomic<int> windowsHeard { 0 };
    std::atomic<float> latest { -200.0f }, quietest { -200.0f };
};
