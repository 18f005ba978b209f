#pragma once

#include <juce_dsp/juce_dsp.h>

/** One shared juce::dsp::FFT per order. Building an FFT object plans the transform, which
    for the sizes of a sweep deconvolution costs far more than the transform itself (tens
    of milliseconds at 2^18 with FFTW). The transforms are const and use no shared scratch,
    so one object serves every caller and thread; objects live until the process ends. */
const juce::dsp::FFT& cachedFft (int order);
