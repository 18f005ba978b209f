/*
 * Picks a section's Q from a constant, a formula or a table, according to the crossover type.
 */
#include "dsp/CascadeQ.h"

#include <algorithm>
#include <cmath>
#include <vector>

float cascadeSectionQ (int type, int section, int order)
{
    if (type == 0)
        return 0.70710677f;

    order = std::max (order, 1);

    // Order 4 gives about 1.307 for section 0 and 0.541 for section 1.
    if (type == 1)
        return -1.0f / (2.0f * std::cos (3.14159265358979f * (float) (2 * (section + 1) + order - 1) / (float) (2 * order)));

    // Row = order - 1.
    static const std::vector<std::vector<float>> bessel {
        { 0.5774f },
        { 0.5774f },
        { 0.691f },
        { 0.5219f, 0.8055f },
        { 0.5635f, 0.9165f },
        { 0.5103f, 0.6112f, 1.0233f },
        { 0.5324f, 0.6608f, 1.1262f },
        { 0.506f, 0.5596f, 0.7109f, 1.2258f }
    };
    // Orders above 8 use the last row, and an out-of-range section the nearest entry.
    const auto& row = bessel[(size_t) std::min (order - 1, 7)];
    return row[(size_t) std::clamp (section, 0, (int) row.size() - 1)];
}
