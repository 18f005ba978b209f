#pragma once

#include <optional>
#include <vector>

/** A step of one sweep's analysis: how loud the car was before the sweep began, over the
    whole recording's band and in the band the driver plays. */
namespace SweepSteps
{
    struct Background
    {
        float levelDbfs = -200.0f;      // RMS of the stretch, dBFS; -200: silence or too short to say
        float bandLevelDbfs = -200.0f;  // the part of it between the band's corners
    };

    /** The background in @p noise (the recording before the sweep), at @p fs; the band runs
        from @p lowHz to @p highHz (0 Hz on a side: the sweep's 20 Hz or 20 kHz there). */
    Background backgroundLevel (const std::vector<float>& noise, double fs, float lowHz, float highHz);

    /** How far a sweep stood above the car's noise at the microphone, dB: the RMS of the
        loudest 40 ms within the first @p sweepLength samples of @p recording over that of
        its last quarter second,
        which a recording made 0.5 s longer than its sweep holds after the sweep has died
        away. Empty when the recording is too short to hold both. */
    std::optional<float> sweepOverBackgroundDb (const std::vector<float>& recording, size_t sweepLength, double fs);

    /** A distortion sweep less than this far above the car's noise at the microphone (its
        loudest 40 ms over the noise, RMS dB) reads the noise as harmonics of a clean driver:
        on the simulated car clean speakers cross 3 % rub & buzz or 10 % THD at up to 24 dB,
        read half of that at 30, and the idling engine leaves 3-4 dB. */
    inline constexpr float judgeableSweepOverNoiseDb = 30.0f;

    /** Whether a distortion sweep that stood @p sweepOverNoiseDb over the noise (none: not
        known, as in files from before it was kept) is too close to it to judge. */
    inline bool drownedInNoise (std::optional<float> sweepOverNoiseDb) noexcept
    {
        return sweepOverNoiseDb.has_value() && *sweepOverNoiseDb == *sweepOverNoiseDb   // NaN: not known
            && *sweepOverNoiseDb < judgeableSweepOverNoiseDb;
    }
}
