#pragma once

#include "dsp/RealFft.h"

/** One shared transform per order. Building one plans it, which for the sizes of a sweep
    deconvolution costs far more than the transform itself (tens to hundreds of
    milliseconds at 2^20 and above), so each size is planned once and kept for the
    process. The transforms are const and use no shared scratch, so one object serves
    every caller and thread. */
const RealFft& cachedFft (int order);
