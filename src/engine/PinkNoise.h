#pragma once

/** Paul Kellett's refined pink-noise filter. The caller owns the white-noise source
    (a juce::Random of its own) and feeds one white sample in [-1, 1) per call. */
class PinkNoise
{
public:
    float next (double white) noexcept;
    void reset() noexcept;

private:
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
};

/** RMS level in dBFS of the generator, computed from a fixed seed. */
float computePinkNoiseRmsDb();

/** computePinkNoiseRmsDb, computed once per process. */
float pinkNoiseReferenceRmsDb();
