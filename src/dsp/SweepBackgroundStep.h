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
}
