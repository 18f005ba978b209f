#include "dsp/RealFft.h"

#if JUCE_DSP_USE_STATIC_FFTW
 #include <fftw3.h>
#endif

#include <complex>

#if JUCE_DSP_USE_STATIC_FFTW
namespace
{
    // FFTW's planner keeps global state: every plan made or destroyed in the process (JUCE's
    // own included) goes through the lock this installs.
    void makePlanningThreadSafe()
    {
        static std::once_flag once;
        std::call_once (once, []
        {
            fftwf_make_planner_thread_safe();
            // A measured plan tries the candidates for at most this long. This also creates
            // the global planner, which FFTW does outside its lock.
            fftwf_set_timelimit (0.05);
        });
    }

    // Done while the process starts, before any thread of ours exists: a plan that began
    // without the lock (JUCE's, on another thread) would otherwise run on while the lock is
    // installed and the planner created beside it, and corrupt the planner's tables.
    [[maybe_unused]] const bool planningSafeFromTheStart = (makePlanningThreadSafe(), true);

    struct PlanningBuffer
    {
        explicit PlanningBuffer (int n) : data (fftwf_alloc_real (2 * (size_t) n + 2)) {}
        ~PlanningBuffer() { fftwf_free (data); }
        float* data;
    };
}

RealFft::RealFft (int orderToUse)
    : order (orderToUse), size (1 << orderToUse)
{
    makePlanningThreadSafe();
    // Measuring overwrites the buffer it plans on, so plans are made on a scratch buffer
    // and run on the callers' buffers of the same alignment.
    const PlanningBuffer scratch (size);
    const unsigned flags = order <= largestMeasuredOrder ? FFTW_MEASURE : FFTW_ESTIMATE;
    forward = fftwf_plan_dft_r2c_1d (size, scratch.data, (fftwf_complex*) scratch.data, flags);
    inverse = fftwf_plan_dft_c2r_1d (size, (fftwf_complex*) scratch.data, scratch.data, flags);
}

RealFft::~RealFft()
{
    for (auto* plan : { forward, inverse, forwardUnaligned, inverseUnaligned })
        if (plan != nullptr)
            fftwf_destroy_plan (plan);
}

void RealFft::planUnaligned() const
{
    std::call_once (unalignedOnce, [this]
    {
        const PlanningBuffer scratch (size);
        forwardUnaligned = fftwf_plan_dft_r2c_1d (size, scratch.data, (fftwf_complex*) scratch.data, FFTW_ESTIMATE | FFTW_UNALIGNED);
        inverseUnaligned = fftwf_plan_dft_c2r_1d (size, (fftwf_complex*) scratch.data, scratch.data, FFTW_ESTIMATE | FFTW_UNALIGNED);
    });
}

void RealFft::performRealOnlyForwardTransform (float* data, bool onlyCalculateNonNegativeFrequencies) const noexcept
{
    auto* bins = reinterpret_cast<fftwf_complex*> (data);
    if (fftwf_alignment_of (data) == 0)
    {
        fftwf_execute_dft_r2c (forward, data, bins);
    }
    else
    {
        planUnaligned();
        fftwf_execute_dft_r2c (forwardUnaligned, data, bins);
    }

    if (! onlyCalculateNonNegativeFrequencies)
        for (int i = size / 2 + 1; i < size; ++i)
        {
            data[2 * i] = data[2 * (size - i)];
            data[2 * i + 1] = -data[2 * (size - i) + 1];
        }
}

void RealFft::performRealOnlyInverseTransform (float* data) const noexcept
{
    auto* bins = reinterpret_cast<fftwf_complex*> (data);
    if (fftwf_alignment_of (data) == 0)
    {
        fftwf_execute_dft_c2r (inverse, bins, data);
    }
    else
    {
        planUnaligned();
        fftwf_execute_dft_c2r (inverseUnaligned, bins, data);
    }
    juce::FloatVectorOperations::multiply (data, 1.0f / (float) size, size);
}

#else

RealFft::RealFft (int orderToUse)
    : order (orderToUse), size (1 << orderToUse), fft (orderToUse)
{
}

RealFft::~RealFft() = default;

void RealFft::performRealOnlyForwardTransform (float* data, bool onlyCalculateNonNegativeFrequencies) const noexcept
{
    fft.performRealOnlyForwardTransform (data, onlyCalculateNonNegativeFrequencies);
}

void RealFft::performRealOnlyInverseTransform (float* data) const noexcept
{
    fft.performRealOnlyInverseTransform (data);
}

#endif

void RealFft::perform (const juce::dsp::Complex<float>* input, juce::dsp::Complex<float>* output, bool inverseTransform) const
{
    // Complex transforms are rare (a few at start-up): JUCE's own serve them.
    std::call_once (complexOnce, [this] { complexFft = std::make_unique<juce::dsp::FFT> (order); });
    complexFft->perform (input, output, inverseTransform);
}
