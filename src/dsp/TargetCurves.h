#pragma once

#include <vector>

/** The target responses measurements are judged against: ten built-in shapes and a user
    curve through 31 third-octave gains, tilted about 1 kHz, on a 301-point grid. */
namespace TargetCurves
{
    enum Shape
    {
        harmanInCar = 1, harman2018 = 2, flat = 3, bassBoost = 4, bruelKjaer = 5,
        diffuseField = 6, xCurve = 7, harman2015 = 8, houseCurve = 9, smile = 10, user = 11
    };

    constexpr int gridPoints = 301;

    /** 20 · 1000^(i/300) Hz for i = 0 ... 300: 100 points per decade. */
    const std::vector<float>& grid();

    /** The shape's level at @p hz in dB. The user curve interpolates @p userGains (at the
        31 ISO centres) linearly in ln f and holds the end values beyond them; an unknown
        id, or a user curve without 31 gains, gives 0. */
    float shapeDb (int shape, float hz, const std::vector<float>& userGains);

    /** Shape plus tiltDbPerOct · log2(f / 1000) at every frequency of @p freqs. */
    std::vector<float> target (int shape, float tiltDbPerOct, const std::vector<float>& userGains,
                               const std::vector<float>& freqs);
}
