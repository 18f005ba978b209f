#pragma once

/** Q of second-order section @p section (from 0) of a crossover cascade of order
    @p order: type 0 Linkwitz-Riley (0.70710677 throughout), 1 Butterworth (the pole
    angles of the order), anything else Bessel (its table, rows up to order 8). Both the
    engine's crossover preview and the predicted driver responses use it, so what is
    predicted is what is played. */
float cascadeSectionQ (int type, int section, int order);
