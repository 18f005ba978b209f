/*
 * Presents a simulated car as a JUCE audio device, with a device type that creates it from a fixed
 * scenario or from the environment. Every block goes through processBlock: the cabin renders the
 * input signals, the callback turns them into outputs, and those go back into the cabin. The
 * device's own thread paces the blocks in real-time mode, while pump runs them on the caller's
 * thread in manual mode. open prepares the cabin and buffers and has to come before start.
 * pumpLock keeps DSP, gain and head unit changes out of a running block, and callbackLock guards
 * the callback pointer; where both are held, pumpLock is taken first.
 */
#include "engine/SimulatedCarDevice.h"

#include "engine/VirtualCarDsp.h"
#include "model/HeardChanges.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Guards the message below, which all device types in the process share: a juce::String must
    // not be read while another thread assigns it.
    juce::CriticalSection scenarioErrorLock;
    juce::String lastScenarioError;
}

SimulatedCarDevice::SimulatedCarDevice (const juce::String& deviceName, const juce::String& type,
                                        const SimulatedCarScenario& s, Clock c)
    : juce::AudioIODevice (deviceName, type),
      juce::Thread ("Simulated car audio"),
      scenario (s),
      clock (c)
{
}

SimulatedCarDevice::~SimulatedCarDevice()
{
    // The thread has to end here, while the cabin and buffers that run() uses still exist; the
    // juce::Thread base is destroyed only after them.
    close();
}

juce::StringArray SimulatedCarDevice::getOutputChannelNames()
{
    juce::StringArray names;
    for (int i = 0; i < SimulatedCarScenario::numOutputs; ++i)
    {
        auto label = juce::String::fromUTF8 ("출력 ") + juce::String (i + 1);
        // Wired directly, an output belongs to one speaker and carries its name. With a virtual
        // DSP the outputs feed the processor instead, so just the first two get a side.
        if (! scenario.virtualDsp)
            label << " (" << scenario.speakers[(size_t) i].name << ")";
        else if (i < 2)
            label << (i == 0 ? " (L)" : " (R)");
        names.add (label);
    }
    return names;
}

juce::StringArray SimulatedCarDevice::getInputChannelNames()
{
    return { juce::String::fromUTF8 ("마이크"), juce::String::fromUTF8 ("루프백 (출력 1)") };
}

juce::Array<double> SimulatedCarDevice::getAvailableSampleRates()
{
    return { 44100.0, 48000.0, 96000.0 };
}

juce::Array<int> SimulatedCarDevice::getAvailableBufferSizes()
{
    return { 64, 128, 256, 480, 512, 1024, 2048 };
}

juce::String SimulatedCarDevice::open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                                       double requestedRate, int requestedBufferSize)
{
    // Ends a running clock thread first, since everything below replaces buffers and cabin state
    // that it reads without a lock.
    close();

    activeInputs = inputChannels;
    // Drops channel bits the car does not have. The length of highest bit + 1 always reaches past
    // the last set bit, and an empty set (highest bit -1) gives length 0.
    activeInputs.setRange (SimulatedCarScenario::numInputs, juce::jmax (0, activeInputs.getHighestBit() + 1), false);
    activeOutputs = outputChannels;
    activeOutputs.setRange (SimulatedCarScenario::numOutputs, juce::jmax (0, activeOutputs.getHighestBit() + 1), false);

    // An unlisted rate falls back without an error: 88200 opens at 48000, so callers must ask
    // getCurrentSampleRate. Buffer sizes need not be in the list: 300 is taken as it is, 8 becomes
    // 16, and 0 or less gives the default 512.
    sampleRate = getAvailableSampleRates().contains (requestedRate) ? requestedRate : 48000.0;
    bufferSize = requestedBufferSize > 0 ? juce::jlimit (16, 4096, requestedBufferSize) : getDefaultBufferSize();

    // The saved settings go into a copy; the scenario member stays as constructed, and
    // setOutputDsp still takes its settings key from it.
    const auto car = VirtualCarDsp::withSavedSettings (scenario);
    for (int i = 0; i < SimulatedCarScenario::numOutputs; ++i)
        entered[(size_t) i] = car.speakers[(size_t) i].dsp;
    cabin.prepare (car, sampleRate, bufferSize);
    // Read back from the cabin rather than from car, so the getter reports the gain actually in
    // force.
    enteredInputGainDb = cabin.getScenario().inputGainDb;
    enteredHeadUnit = {};
    enteredBackground = car.background;
    // Without this store the first block would put back a background requested before the device
    // was reopened.
    wantedBackground.store ((int) car.background);
    inputBuffer.setSize (SimulatedCarScenario::numInputs, bufferSize);
    outputBuffer.setSize (SimulatedCarScenario::numOutputs, bufferSize);
    inputBuffer.clear();
    outputBuffer.clear();
    activeInputPointers.calloc (SimulatedCarScenario::numInputs);
    activeOutputPointers.calloc (SimulatedCarScenario::numOutputs);
    allOutputPointers.calloc (SimulatedCarScenario::numOutputs);

    opened = true;
    return {};
}

void SimulatedCarDevice::close()
{
    stop();
    opened = false;
}

void SimulatedCarDevice::start (juce::AudioIODeviceCallback* newCallback)
{
    if (! opened || newCallback == nullptr)
        return;

    // The callback is told the rate and block size before it is published, so its first block
    // cannot arrive unprepared. Starting again with the same callback skips this and at most
    // restarts the thread.
    if (newCallback != callback)
    {
        newCallback->audioDeviceAboutToStart (this);
        const juce::ScopedLock sl (callbackLock);
        callback = newCallback;
    }

    if (clock == Clock::realTime && ! isThreadRunning())
        startThread (juce::Thread::Priority::highest);
}

void SimulatedCarDevice::stop()
{
    juce::AudioIODeviceCallback* old = nullptr;
    {
        // Waits for a callback in progress to return; blocks after this one find a null pointer
        // and leave the callback alone.
        const juce::ScopedLock sl (callbackLock);
        old = callback;
        callback = nullptr;
    }

    // A thread cannot wait for its own end, so a stop called from inside the callback skips this.
    if (getCurrentThreadId() != getThreadId())
        stopThread (2000);

    // Called outside the lock and after the pointer is cleared, so the callback gets no more
    // blocks once it hears of the stop.
    if (old != nullptr)
        old->audioDeviceStopped();
}

bool SimulatedCarDevice::isPlaying()
{
    const juce::ScopedLock sl (callbackLock);
    return callback != nullptr;
}

bool SimulatedCarDevice::pump (int numBlocks)
{
    if (clock != Clock::manual || ! opened)
        return false;

    // Blocks run even with no callback set: the cabin then receives silence and its time still
    // moves on.
    const juce::ScopedLock sl (pumpLock);
    for (int i = 0; i < numBlocks; ++i)
        (void) processBlock();
    return true;
}

void SimulatedCarDevice::setOutputDsp (int output, const SimulatedCarScenario::OutputDsp& dsp)
{
    if (output < 0 || output >= SimulatedCarScenario::numOutputs)
        return;

    // What a measurement of this speaker hears changed: its readings are out of date. The
    // switch alone changes no value (sequences and "이것만" turn speakers off and on).
    const auto& before = entered[(size_t) output];
    const auto key = scenario.speakers[(size_t) output].settingsKey (output);
    // before refers to the stored entry itself, so both comparisons must finish before that entry
    // is overwritten below. They are independent: a high-pass moved from 80 to 100 Hz notes only a
    // crossover change, a gain moved from -3 to -2.5 dB only a value change, and an edit of both
    // notes two.
    const bool crossover = before.hpfHz != dsp.hpfHz || before.hpfSlope != dsp.hpfSlope || before.hpfType != dsp.hpfType
                        || before.lpfHz != dsp.lpfHz || before.lpfSlope != dsp.lpfSlope || before.lpfType != dsp.lpfType;
    const bool values = before.input != dsp.input || before.delayMs != dsp.delayMs || before.inverted != dsp.inverted
                     || before.gainDb != dsp.gainDb
                     || ! std::equal (before.eq.begin(), before.eq.end(), dsp.eq.begin(), dsp.eq.end(), [] (const PeqBand& a, const PeqBand& b)
                                      { return a.hz == b.hz && a.gainDb == b.gainDb && a.q == b.q; });

    // Built and freed outside the lock, so the clock thread waits for a swap at the most,
    // never for an allocation.
    entered[(size_t) output] = dsp;
    auto stage = cabin.makeDspStage (output, dsp);
    {
        const juce::ScopedLock sl (pumpLock);
        cabin.swapDspStage (output, stage);
    }
    // Noted only once the new stage is in the cabin.
    if (crossover)
        HeardChanges::instance().note (key, HeardChanges::Kind::crossover);
    if (values)
        HeardChanges::instance().note (key, HeardChanges::Kind::dspValue);
}

void SimulatedCarDevice::setInputGainDb (double gainDb)
{
    {
        const juce::ScopedLock sl (pumpLock);
        cabin.setInputGainDb (gainDb);
    }
    // Takes the value the cabin kept, which can differ from the one asked for because the cabin
    // limits it.
    enteredInputGainDb = cabin.getScenario().inputGainDb;
}

void SimulatedCarDevice::setBackground (SimulatedCarScenario::Background background)
{
    enteredBackground = background;
    // Needs no pumpLock: processBlock compares this with the cabin's background at the start of
    // each block and applies it there. Of several calls between two blocks only the last counts.
    wantedBackground.store ((int) background);
}

void SimulatedCarDevice::setHeadUnit (CabinSimulator::HeadUnit::Source source, double levelDb,
                                      std::shared_ptr<const juce::AudioBuffer<float>> file)
{
    auto unit = CabinSimulator::makeHeadUnit (source, levelDb, std::move (file));
    enteredHeadUnit = unit;
    {
        const juce::ScopedLock sl (pumpLock);
        cabin.swapHeadUnit (unit);
    }
    // The old source (and its samples) goes here, on this thread.
}

SimulatedCarScenario::OutputDsp SimulatedCarDevice::getOutputDsp (int output) const
{
    if (output < 0 || output >= SimulatedCarScenario::numOutputs)
        return {};
    return entered[(size_t) output];
}

bool SimulatedCarDevice::processBlock()
{
    // The cabin's filters and reverberant tail decay towards subnormal values in silence.
    const juce::ScopedNoDenormals noDenormals;

    const int n = bufferSize;
    if (const auto wanted = (SimulatedCarScenario::Background) wantedBackground.load(); wanted != cabin.getBackground())
        cabin.setBackground (wanted);
    // Inputs are rendered before the callback runs and outputs pushed after it, so what the
    // callback plays can reach the microphone or loopback in the next block at the earliest.
    cabin.renderInputs (inputBuffer.getWritePointer (0), inputBuffer.getWritePointer (1), n);
    outputBuffer.clear();

    int numIns = 0, numOuts = 0;
    // The callback gets active channels packed together: with only the second input active, numIns
    // is 1 and pointer 0 is the loopback. The cabin instead gets every output at its own index.
    for (int i = 0; i < SimulatedCarScenario::numInputs; ++i)
        if (activeInputs[i])
            activeInputPointers[numIns++] = inputBuffer.getReadPointer (i);
    for (int i = 0; i < SimulatedCarScenario::numOutputs; ++i)
    {
        if (activeOutputs[i])
            activeOutputPointers[numOuts++] = outputBuffer.getWritePointer (i);
        allOutputPointers[i] = outputBuffer.getReadPointer (i);
    }

    {
        const juce::ScopedLock sl (callbackLock);
        if (callback != nullptr)
            callback->audioDeviceIOCallbackWithContext (activeInputPointers.get(), numIns,
                                                        activeOutputPointers.get(), numOuts, n, {});
    }

    // Outputs that are not active stay silent, as on a real interface.
    cabin.pushOutputs (allOutputPointers.get(), SimulatedCarScenario::numOutputs, n);

    if (cabin.headUnitPlaying())
        return false;   // the head unit plays: real-time blocks, one per wake-up
    // Silent means every sample is exactly zero: the default range is 0 to 0, so even a constant
    // offset counts as sound.
    for (int i = 0; i < SimulatedCarScenario::numOutputs; ++i)
        if (juce::FloatVectorOperations::findMinAndMax (outputBuffer.getReadPointer (i), n) != juce::Range<float>())
            return false;
    return true;
}

int SimulatedCarDevice::quietBlocksPerWake (double sampleRate, int bufferSize) noexcept
{
    const double blockMs = 1000.0 * bufferSize / sampleRate;
    // At 48 kHz and 512 samples a block lasts 10.67 ms, so 100 / 10.67 = 9.4 gives 9 blocks. A
    // 4096-sample block at 44.1 kHz (92.9 ms) gives 1, and 16 samples at 96 kHz would give 600,
    // held to 512.
    return juce::jlimit (1, 512, (int) std::floor (quietWakeMs / blockMs));
}

void SimulatedCarDevice::run()
{
    // Rate and size are read once, which holds because open stops this thread before changing
    // them.
    const double blockMs = 1000.0 * bufferSize / sampleRate;
    const int quietBurst = quietBlocksPerWake (sampleRate, bufferSize);
    double next = juce::Time::getMillisecondCounterHiRes();
    bool quiet = false;

    while (! threadShouldExit())
    {
        // While the program plays nothing, about 100 ms of blocks run together on one
        // wake-up: the samples are the same, the idle car wakes the machine a tenth as often.
        // Readers of the input hold the last burst's level between bursts. A wake-up that
        // played something brings back one block per wake-up.
        const int burst = quiet ? quietBurst : 1;
        {
            // Held for the whole burst, so a setter that needs this lock gets in between bursts,
            // not between the blocks of one.
            const juce::ScopedLock sl (pumpLock);
            bool silent = true;
            // processBlock stands first in the condition so that it runs for every block; the
            // other way round, one audible block would skip the rest of the burst.
            for (int i = 0; i < burst; ++i)
                silent = processBlock() && silent;
            quiet = silent;
        }
        // The deadline advances by the exact duration, so the fraction of a millisecond that
        // wait() cuts off does not add up over time. A delay of up to 250 ms is made up by running
        // without waiting.
        next += burst * blockMs;

        const double now = juce::Time::getMillisecondCounterHiRes();
        if (now - next > 250.0)
            next = now;  // fell far behind (debugger, suspended machine): resynchronise
        else if (next > now)
            wait ((int) (next - now));
    }
}

//==============================================================================
juce::String SimulatedCarDeviceType::deviceName()
{
    return juce::String::fromUTF8 ("가상 차량");
}

SimulatedCarDeviceType::SimulatedCarDeviceType (SimulatedCarDevice::Clock c, std::optional<SimulatedCarScenario> fixed)
    : juce::AudioIODeviceType (typeName), clock (c), fixedScenario (std::move (fixed))
{
}

juce::StringArray SimulatedCarDeviceType::getDeviceNames (bool) const
{
    return { deviceName() };
}

int SimulatedCarDeviceType::getDefaultDeviceIndex (bool) const
{
    return 0;
}

int SimulatedCarDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool) const
{
    // Matched by name, so any device called this counts as index 0; null gives -1.
    return device != nullptr && device->getName() == deviceName() ? 0 : -1;
}

juce::AudioIODevice* SimulatedCarDeviceType::createDevice (const juce::String& outputName, const juce::String& inputName)
{
    // The output name decides, and the input name counts only when that is empty. With both empty
    // the car is created as the default device.
    const auto wanted = outputName.isNotEmpty() ? outputName : inputName;
    if (wanted.isNotEmpty() && wanted != deviceName())
        return nullptr;

    SimulatedCarScenario scenario;
    if (fixedScenario.has_value())
    {
        scenario = *fixedScenario;
    }
    else
    {
        juce::String error;
        scenario = SimulatedCarScenario::fromEnvironment (error);
        const juce::ScopedLock sl (scenarioErrorLock);
        // Replaced on each read, so a scenario that loads without error clears the previous
        // message. An error does not stop the device from being created.
        lastScenarioError = error;
        if (error.isNotEmpty())
            juce::Logger::writeToLog (error);
    }

    // The caller owns the returned device.
    return new SimulatedCarDevice (deviceName(), typeName, scenario, clock);
}

juce::String SimulatedCarDeviceType::getLastScenarioError()
{
    const juce::ScopedLock sl (scenarioErrorLock);
    return lastScenarioError;
}
