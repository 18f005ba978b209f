#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <mutex>

struct fftwf_plan_s;

/** A transform of 2^order points with juce::dsp::FFT's interface and layout: real-only
    forward into interleaved re/im (bins 0..N/2, the upper half conjugates on request),
    unscaled; inverse from bins 0..N/2, scaled by 1/N; complex transforms as juce::dsp::FFT.

    With FFTW the real transforms run on plans of their own: SIMD plans for buffers on
    FFTW's alignment (what std::vector gives), measured for the sizes that repeat (the
    analysers' frames) and estimated above, where a measured plan would cost seconds and
    an estimated one runs within a small factor of it. A buffer off that alignment gets
    plans of its own the first time one comes. Planning is made safe across threads once
    per process; transforms on one object run concurrently. */
class RealFft
{
public:
    explicit RealFft (int order);
    ~RealFft();

    int getSize() const noexcept { return size; }

    void performRealOnlyForwardTransform (float* data, bool onlyCalculateNonNegativeFrequencies = false) const noexcept;
    void performRealOnlyInverseTransform (float* data) const noexcept;
    void perform (const juce::dsp::Complex<float>* input, juce::dsp::Complex<float>* output, bool inverse) const;

    /** Orders up to this one get measured plans. */
    static constexpr int largestMeasuredOrder = 15;

private:
    const int order, size;
    mutable std::once_flag complexOnce;
    mutable std::unique_ptr<juce::dsp::FFT> complexFft;

#if JUCE_DSP_USE_STATIC_FFTW
    fftwf_plan_s* forward = nullptr;
    fftwf_plan_s* inverse = nullptr;
    mutable std::once_flag unalignedOnce;
    mutable fftwf_plan_s* forwardUnaligned = nullptr;
    mutable fftwf_plan_s* inverseUnaligned = nullptr;
    void planUnaligned() const;
#else
    juce::dsp::FFT fft;
#endif

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;
};
