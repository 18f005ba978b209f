#pragma once

#include <vector>

/** An exponential sine sweep and its inverse filter, built once per measurement.

    sweep[i] = sin(2π·f1·L·(e^(i/(fs·L)) − 1)) with the sweep rate L = T / ln(f2/f1), full
    scale from phase 0, its last millisecond faded out. The inverse filter is the
    time-reversed (faded) sweep weighted in proportion to its instantaneous frequency and
    divided by the length, so convolving the sweep with it gives a band-limited impulse.

    Unusable parameters (a sample rate, start frequency or end-minus-start that is not
    positive) give empty vectors; a duration of 0 ms or less gives 16 silent samples. */
struct LogSweep
{
    std::vector<float> sweep;
    std::vector<float> inverse;
    double sampleRate = 48000.0;
    double durationSec = 1.0;
    double startHz = 20.0;
    double endHz = 20000.0;

    /** The parameters of the usual sweep, without samples. */
    LogSweep() = default;

    LogSweep (double sampleRate, int durationMs, double startHz, double endHz);

    static constexpr int minimumLength = 16;

    /** Sample rate and frequencies from which a sweep can be built. */
    bool hasUsableParameters() const noexcept;

    /** L = durationSec / ln(endHz / startHz), in seconds; 0 when the parameters are not
        usable or the duration is not positive. Harmonic k lies L·ln(k) before the linear
        response. */
    double sweepRate() const noexcept;
};
