#include "dsp/FftCache.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <complex>
#include <vector>

// The measurement code relies on juce::dsp::FFT's real-only layout: interleaved re/im for
// bins 0..N-1 with the upper half the conjugates of the lower, an unscaled forward and an
// inverse scaled by 1/N. This pins that for the FFT engine the build uses.
TEST (FftLayout, EngineIsFftw)
{
#if ! JUCE_DSP_USE_STATIC_FFTW
    GTEST_SKIP() << "built with JUCE's fallback FFT";
#else
    SUCCEED();
#endif
}

// Both JUCE's transform and the shared ones of our own, on buffers at FFTW's alignment
// (what std::vector gives) and one float off it.
TEST (FftLayout, RealTransformsKeepTheLayoutTheCodeRelies)
{
    for (int order : { 4, 10, 14, 17 })
    {
        const int n = 1 << order;
        juce::Random random (order);
        std::vector<float> x ((size_t) n);
        for (auto& v : x)
            v = random.nextFloat() * 2.0f - 1.0f;

        const juce::dsp::FFT juceFft (order);
        for (int engine = 0; engine < 2; ++engine)
        {
            for (size_t offset : { (size_t) 0, (size_t) 1 })
            {
                SCOPED_TRACE (juce::String (engine == 0 ? "juce" : "shared") + " order " + juce::String (order)
                              + " offset " + juce::String ((int) offset));
                std::vector<float> storage (2 * (size_t) n + offset, 0.0f);
                float* buf = storage.data() + offset;
                std::copy (x.begin(), x.end(), buf);
                if (engine == 0)
                    juceFft.performRealOnlyForwardTransform (buf, false);
                else
                    cachedFft (order).performRealOnlyForwardTransform (buf, false);

                // Compare a handful of bins against a direct DFT, lower and upper half.
                for (int k : { 0, 1, 3, n / 4, n / 2, n / 2 + 1, n - 3, n - 1 })
                {
                    std::complex<double> sum;
                    for (int i = 0; i < n; ++i)
                        sum += (double) x[(size_t) i] * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * k * i / n);
                    const double tol = 1.0e-4 * std::sqrt ((double) n) * 4.0;
                    EXPECT_NEAR (buf[2 * k], sum.real(), tol) << "bin " << k;
                    EXPECT_NEAR (buf[2 * k + 1], sum.imag(), tol) << "bin " << k;
                }

                // The inverse takes bins 0..N/2 (upper half rebuilt by conjugation) and scales by 1/N.
                std::fill (buf + n + 2, buf + 2 * n, 12345.0f);
                if (engine == 0)
                    juceFft.performRealOnlyInverseTransform (buf);
                else
                    cachedFft (order).performRealOnlyInverseTransform (buf);
                for (int i = 0; i < n; ++i)
                    ASSERT_NEAR (buf[i], x[(size_t) i], 1.0e-5) << "sample " << i;
            }
        }
    }
}
