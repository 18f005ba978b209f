// FFT plans: what planning a size costs, how fast the plans run against FFTW's measured
// plans, and the first sweep deconvolution at a new length (20 s at 96 kHz), planning
// included, against the same deconvolution on FFTW's measured plans.
#include "FreshProcess.h"
#include "dsp/FftCache.h"
#include "dsp/FftPreparation.h"
#include "dsp/LogSweep.h"
#include "dsp/SweepDsp.h"

#include <benchmark/benchmark.h>
#if JUCE_DSP_USE_STATIC_FFTW
 #include <fftw3.h>
#endif
#include <juce_dsp/juce_dsp.h>

#include <chrono>
#include <map>
#include <memory>
#include <vector>

namespace
{
#if JUCE_DSP_USE_STATIC_FFTW
    /** FFTW's measured real plans of one size, in place, made once (planning is not timed). */
    struct MeasuredPlans
    {
        explicit MeasuredPlans (int order) : n (1 << order)
        {
            float* scratch = fftwf_alloc_real (2 * (size_t) n + 2);
            fftwf_set_timelimit (5.0);
            forward = fftwf_plan_dft_r2c_1d (n, scratch, (fftwf_complex*) scratch, FFTW_MEASURE);
            inverse = fftwf_plan_dft_c2r_1d (n, (fftwf_complex*) scratch, scratch, FFTW_MEASURE);
            fftwf_set_timelimit (0.05);
            fftwf_free (scratch);
        }

        void forwardTransform (float* data) const { fftwf_execute_dft_r2c (forward, data, (fftwf_complex*) data); }
        void inverseTransform (float* data) const
        {
            fftwf_execute_dft_c2r (inverse, (fftwf_complex*) data, data);
            juce::FloatVectorOperations::multiply (data, 1.0f / (float) n, n);
        }

        static const MeasuredPlans& of (int order)
        {
            static std::map<int, std::unique_ptr<MeasuredPlans>> plans;
            auto& p = plans[order];
            if (p == nullptr)
                p = std::make_unique<MeasuredPlans> (order);
            return *p;
        }

        int n;
        fftwf_plan forward, inverse;
    };
#endif

    struct Deconvolution
    {
        LogSweep sweep { 96000.0, 20000, 20.0, 20000.0 };
        std::vector<float> recording;

        Deconvolution()
        {
            // The sweep 12.5 ms late and at half level, with a little noise, 0.5 s of tail.
            recording.assign (sweep.sweep.size() + 48000, 0.0f);
            juce::Random random (5);
            for (size_t i = 0; i < recording.size(); ++i)
                recording[i] = 0.001f * (random.nextFloat() - 0.5f)
                               + (i >= 1200 && i - 1200 < sweep.sweep.size() ? 0.5f * sweep.sweep[i - 1200] : 0.0f);
        }

        int order() const { return SweepDsp::fftOrderAtLeast ((long long) (recording.size() + sweep.inverse.size() - 1)); }

        static const Deconvolution& get()
        {
            static const Deconvolution d;
            return d;
        }
    };

    void roundTripData (std::vector<float>& data, int n)
    {
        data.assign (2 * (size_t) n, 0.0f);
        juce::Random random (3);
        for (int i = 0; i < n; ++i)
            data[(size_t) i] = random.nextFloat() - 0.5f;
    }
}

// Planning one size in a fresh object (the cache plans each size once per process).
static void BM_FftPlan (benchmark::State& state)
{
    const int order = (int) state.range (0);
    for (auto _ : state)
    {
#if __has_include("dsp/RealFft.h")
        const RealFft fft (order);
#else
        const juce::dsp::FFT fft (order);
#endif
        benchmark::DoNotOptimize (&fft);
    }
}
BENCHMARK (BM_FftPlan)->Arg (14)->Arg (18)->Arg (22)->Unit (benchmark::kMillisecond);

// A forward and an inverse real transform on the shared plans of the size.
static void BM_FftRoundTrip (benchmark::State& state)
{
    const int order = (int) state.range (0);
    const auto& fft = cachedFft (order);
    std::vector<float> data;
    roundTripData (data, 1 << order);
    for (auto _ : state)
    {
        fft.performRealOnlyForwardTransform (data.data(), true);
        fft.performRealOnlyInverseTransform (data.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_FftRoundTrip)->Arg (14)->Arg (18)->Arg (22)->Unit (benchmark::kMillisecond);

#if JUCE_DSP_USE_STATIC_FFTW
// The same on FFTW's measured plans (planned once, up to 5 s per plan, before timing).
static void BM_FftRoundTripMeasured (benchmark::State& state)
{
    const int order = (int) state.range (0);
    const auto& plans = MeasuredPlans::of (order);
    std::vector<float> data;
    roundTripData (data, 1 << order);
    for (auto _ : state)
    {
        plans.forwardTransform (data.data());
        plans.inverseTransform (data.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_FftRoundTripMeasured)->Arg (14)->Arg (18)->Arg (22)->Unit (benchmark::kMillisecond);

#endif

// The first deconvolution at a new length: planning the size in a fresh object, then the
// deconvolution itself (on the process's plans of that size, so its buffers are warm).
static void BM_SweepDeconvolveFirst20s96k (benchmark::State& state)
{
    const auto& d = Deconvolution::get();
    benchmark::DoNotOptimize (SweepDsp::deconvolve (d.recording, d.sweep).impulse.data());
    for (auto _ : state)
    {
#if __has_include("dsp/RealFft.h")
        const RealFft fresh (d.order());
#else
        const juce::dsp::FFT fresh (d.order());
#endif
        benchmark::DoNotOptimize (&fresh);
        const auto ir = SweepDsp::deconvolve (d.recording, d.sweep);
        benchmark::DoNotOptimize (ir.impulse.data());
    }
}
BENCHMARK (BM_SweepDeconvolveFirst20s96k)->Unit (benchmark::kMillisecond)->UseRealTime();

#if JUCE_DSP_USE_STATIC_FFTW
// The same deconvolution's work (copies, two forward transforms, the product, the inverse)
// on FFTW's measured plans, planning not timed: what the first deconvolution is held to.
static void BM_SweepDeconvolveMeasured20s96k (benchmark::State& state)
{
    const auto& d = Deconvolution::get();
    const int order = d.order();
    const size_t m = (size_t) 1 << order;
    const auto& plans = MeasuredPlans::of (order);
    std::vector<float> signal (2 * m), filter (2 * m), impulse;
    const auto deconvolve = [&]
    {
        std::copy (d.recording.begin(), d.recording.end(), signal.begin());
        std::fill (signal.begin() + (std::ptrdiff_t) d.recording.size(), signal.begin() + (std::ptrdiff_t) m, 0.0f);
        std::copy (d.sweep.inverse.begin(), d.sweep.inverse.end(), filter.begin());
        std::fill (filter.begin() + (std::ptrdiff_t) d.sweep.inverse.size(), filter.begin() + (std::ptrdiff_t) m, 0.0f);
        plans.forwardTransform (signal.data());
        plans.forwardTransform (filter.data());
        for (size_t k = 0; k < m / 2; ++k)
        {
            const float re = signal[2 * k] * filter[2 * k] - signal[2 * k + 1] * filter[2 * k + 1];
            const float im = signal[2 * k] * filter[2 * k + 1] + signal[2 * k + 1] * filter[2 * k];
            signal[2 * k] = re;
            signal[2 * k + 1] = im;
        }
        signal[m] = signal[m + 1] = 0.0f;
        plans.inverseTransform (signal.data());
        impulse.assign (signal.begin(), signal.begin() + (std::ptrdiff_t) m);
        benchmark::DoNotOptimize (impulse.data());
    };
    // One pass before the clock: the reference is FFTW's transforms on warm buffers, not a
    // first touch's page faults, which the one or two timed passes of this length would hold.
    deconvolve();
    for (auto _ : state)
        deconvolve();
}
BENCHMARK (BM_SweepDeconvolveMeasured20s96k)->Unit (benchmark::kMillisecond)->UseRealTime();
#endif

// The first deconvolution in a fresh process, as a user meets it. The measurement asks for
// its transform when its sweep starts (SweepDsp::prepareDeconvolution, what the sweep,
// imaging and distortion panels do); the recording is complete only after the 20 s the
// sweep plays, and the job models them by waiting for that preparation (which needs well
// under a second) before it times the deconvolution. The time is the CPU time of the whole
// process (every thread) during that one deconvolution. "unprepared" is the same without
// the preparation (planning inside the deconvolution); "preparation" is the CPU the
// preparation itself costs on its background thread while the sweep plays.
namespace
{
    void prepareForTheRecording (const Deconvolution& d)
    {
        SweepDsp::prepareDeconvolution ((long long) d.recording.size(), (long long) d.recording.size(), d.sweep);
    }

    void deconvolveOnce (const Deconvolution& d)
    {
        benchmark::DoNotOptimize (SweepDsp::deconvolve (d.recording, d.sweep).impulse.data());
    }

    const bool firstDeconvolutionJobs = FreshProcess::add ("first-deconvolution-20s96k", [] (const auto& measure)
    {
        const auto& d = Deconvolution::get();
        prepareForTheRecording (d);
        if (FftPreparation::waitUntilPrepared (20000))
            measure ([&d] { deconvolveOnce (d); });
    })
    && FreshProcess::add ("first-deconvolution-20s96k-unprepared", [] (const auto& measure)
    {
        const auto& d = Deconvolution::get();
        measure ([&d] { deconvolveOnce (d); });
    })
    && FreshProcess::add ("first-deconvolution-20s96k-preparation", [] (const auto& measure)
    {
        const auto& d = Deconvolution::get();
        measure ([&d]
        {
            prepareForTheRecording (d);
            FftPreparation::waitUntilPrepared (20000);
        });
    });
}

static void BM_SweepDeconvolveFreshProcess20s96k (benchmark::State& state)
{
    FreshProcess::timeEachRun (state, "first-deconvolution-20s96k");
}
BENCHMARK (BM_SweepDeconvolveFreshProcess20s96k)->Iterations (5)->UseManualTime()->Unit (benchmark::kMillisecond);

static void BM_SweepDeconvolveFreshProcessUnprepared20s96k (benchmark::State& state)
{
    FreshProcess::timeEachRun (state, "first-deconvolution-20s96k-unprepared");
}
BENCHMARK (BM_SweepDeconvolveFreshProcessUnprepared20s96k)->Iterations (5)->UseManualTime()->Unit (benchmark::kMillisecond);

static void BM_SweepDeconvolvePreparationFreshProcess20s96k (benchmark::State& state)
{
    FreshProcess::timeEachRun (state, "first-deconvolution-20s96k-preparation");
}
BENCHMARK (BM_SweepDeconvolvePreparationFreshProcess20s96k)->Iterations (5)->UseManualTime()->Unit (benchmark::kMillisecond);
