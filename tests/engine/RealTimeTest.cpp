#include "engine/SoundLevelMeter.h"
#include "support/AllocationCounter.h"
#include "support/EngineOnCar.h"

#include <gtest/gtest.h>

// The counter itself: an allocation on a counting thread is seen, through operator new and,
// where malloc is counted, through JUCE's HeapBlock.
TEST (RealTime, AllocationCounterSeesAnAllocation)
{
    AllocationCounter::start();
    std::vector<int>* volatile p = new std::vector<int> (100);   // volatile: the pair cannot be elided
    EXPECT_EQ (AllocationCounter::stop(), 2);
    delete p;

    juce::HeapBlock<float> block;
    AllocationCounter::start();
    block.malloc (100);
    float* volatile kept = block.get();   // seen from outside: the malloc cannot be elided
    juce::ignoreUnused (kept);
    EXPECT_EQ (AllocationCounter::stop(), AllocationCounter::countsMalloc() ? 1 : 0);
}

// After its first block, the engine's callback allocates nothing: pink noise and a file
// through the live EQ and the crossover preview with parametric bands, analysed by both
// spectrum analysers and the transfer function, with redesigns arriving between blocks.
TEST (RealTime, SteadyStateCallbackAllocatesNothing)
{
    const auto file = juce::File::createTempFile (".wav");
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        juce::AudioBuffer<float> buffer (2, 48000);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (0, i, 0.25f * (float) std::sin (0.05 * i)), buffer.setSample (1, i, 0.1f);
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }

    for (int mode : { 1, 2 })
    {
        EngineOnCar car (oneSpeaker (100));
        CountingCallback counter (car.engine, 1);   // the first block may still set things up
        car.engine.deviceManager.removeAudioCallback (&car.engine);
        car.engine.deviceManager.addAudioCallback (&counter);

        float gains[AudioEngine::numLiveEqBands] {};
        gains[10] = 4.0f;
        car.engine.setLiveEq (gains);
        car.engine.liveEqEnabled = true;
        car.engine.setCrossover (80.0f, 24, 0, 8000.0f, 18, 1, { PeqBand { 1000.0f, -3.0f, 2.0f } });
        car.engine.crossoverEnabled = true;
        car.engine.acquireTransferFunction();
        if (mode == 2)
        {
            ASSERT_TRUE (car.engine.loadFile (file));
        }
        ASSERT_TRUE (car.engine.startOutput (mode));

        car.device().pump (40);
        gains[20] = -2.0f;
        car.engine.setLiveEq (gains);
        car.engine.setCrossover (100.0f, 48, 2, 0.0f, 24, 0,
                                 { PeqBand { 500.0f, 2.0f, 1.0f }, PeqBand { 3000.0f, -4.0f, 3.0f } });
        car.device().pump (40);

        car.engine.deviceManager.removeAudioCallback (&counter);
        EXPECT_GE (counter.blocks, 80) << "mode " << mode;
        EXPECT_EQ (counter.allocations, 0) << "mode " << mode;
        car.engine.releaseTransferFunction();
    }
    file.deleteFile();
}

// The sound meter's callback allocates nothing either: its generator, a scaled
// reference into its transfer function, and blocks longer than the device announced.
TEST (RealTime, SoundLevelMeterCallbackAllocatesNothing)
{
    AudioEngine engine;
    SoundLevelMeter meter (engine);
    meter.prepare (48000.0, 256);
    meter.transferFunction->enabled = true;
    meter.generatorOn = true;
    meter.referenceEnabled = true;
    meter.setReferenceGainDb (-6.0f);

    std::vector<float> mic (4096, 0.1f), loop (4096, 0.2f), out1 (4096), out2 (4096);
    const float* ins[] { mic.data(), loop.data() };
    float* outs[] { out1.data(), out2.data() };
    AllocationCounter::start();
    for (int n : { 256, 4096, 100, 1500 })
        meter.audioDeviceIOCallbackWithContext (ins, 2, outs, 2, n, {});
    const int seen = AllocationCounter::stop();
    EXPECT_EQ (seen, 0);
}
