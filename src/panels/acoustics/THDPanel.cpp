/*
 * Runs a distortion meter: the audio callback plays the test signal and writes the microphone into
 * a ring buffer, and a 500 ms timer analyses the newest half second of it. start and stopActivity
 * register and remove the callback together with the timer, and running tells the message thread
 * which state holds. Control values reach the audio thread as atomics, while captureMutex guards
 * the ring, its write position and its fill count. The ring gets its size in
 * audioDeviceAboutToStart, so until a device has started there is nothing to analyse.
 */
#include "panels/acoustics/THDPanel.h"

#include "engine/CallbackBlocks.h"
#include "panels/acoustics/MeasurementRun.h"
#include "ui/ButtonStyles.h"
#include "ui/NumberEntry.h"
#include "ui/Theme.h"

namespace
{
    juce::String korean (const char* text) { return juce::String::fromUTF8 (text); }

    /** A cell of @p width taken from the left of @p row (what is left when narrower), less 2 px a side. */
    juce::Rectangle<int> cell (juce::Rectangle<int>& row, int width)
    {
        return row.removeFromLeft (std::min (width, row.getWidth())).reduced (2);
    }
}

THDPanel::THDPanel (AudioEngine& e) : engine (e)
{
    startButton.setButtonText (korean ("시작"));
    styleStartStopButton (startButton);
    startButton.onClick = [this]
    {
        if (running)
            stopActivity();
        else
            start();
    };

    modeBox.addItem (korean ("THD (단일 주파수)"), 1);
    modeBox.addItem (korean ("IMD-SMPTE (2 주파수)"), 2);
    modeBox.setSelectedId (1, juce::dontSendNotification);
    // Empties the chart so that bars of one mode are not shown under the other's title. Ids 1 and
    // 2 become modes 0 and 1.
    modeBox.onChange = [this]
    {
        const int id = modeBox.getSelectedId();
        mode = id - 1;
        if (id == 2)
            display.setResult ({}, 0.0f, "IMD", "IM");
        else
            display.setResult ({}, 0.0f, "THD", "H");
    };

    levelBox.addItemList ({ "-6 dBFS", "-12 dBFS", "-18 dBFS", "-24 dBFS" }, 1);
    // Id 2 is -12 dBFS and matches the initial outputGain of 0.25, which is needed because no
    // change is notified here.
    levelBox.setSelectedId (2, juce::dontSendNotification);
    levelBox.onChange = [this] { outputGain = ThdMeasurement::levelForId (levelBox.getSelectedId()); };

    toneSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    toneSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    toneSlider.setWantsKeyboardFocus (true);
    toneSlider.setRange (20.0, 20000.0, 1.0);
    // Puts 1000 Hz at mid travel, so 20 to 1000 Hz gets as much of the slider as 1000 to 20000 Hz.
    toneSlider.setSkewFactorFromMidPoint (1000.0);
    toneSlider.setValue (1000.0, juce::dontSendNotification);
    toneSlider.onValueChange = [this]
    {
        toneHz = (float) toneSlider.getValue();
        toneLabel.setText (juce::String ((int) toneSlider.getValue()) + " Hz", juce::dontSendNotification);
    };
    toneLabel.setText ("1000 Hz", juce::dontSendNotification);
    toneLabel.setColour (juce::Label::textColourId, Theme::bodyText);
    NumberEntry::attach (toneLabel, toneSlider, 0, nullptr);

    lowToneSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    lowToneSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    lowToneSlider.setWantsKeyboardFocus (true);
    lowToneSlider.setRange (20.0, 1000.0, 1.0);
    lowToneSlider.setValue (60.0, juce::dontSendNotification);
    lowToneSlider.onValueChange = [this]
    {
        lowToneHz = (float) lowToneSlider.getValue();
        lowToneLabel.setText (juce::String ((int) lowToneSlider.getValue()) + " Hz", juce::dontSendNotification);
    };
    lowToneLabel.setText ("60 Hz", juce::dontSendNotification);
    lowToneLabel.setColour (juce::Label::textColourId, Theme::secondaryText);
    NumberEntry::attach (lowToneLabel, lowToneSlider, 0, nullptr);

    resultLabel.setColour (juce::Label::textColourId, Theme::bodyText);
    resultLabel.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 10.5f, juce::Font::plain));

    for (juce::Component* c : std::initializer_list<juce::Component*> { &startButton, &modeBox, &levelBox, &toneSlider,
                                                                        &toneLabel, &lowToneSlider, &lowToneLabel,
                                                                        &resultLabel, &display })
        addAndMakeVisible (*c);
}

THDPanel::~THDPanel()
{
    // Detaches callback and timer while the members they use still exist.
    stopActivity();
}

void THDPanel::start()
{
    if (running)
        return;
    // checkForStall takes zero to mean that no microphone block has arrived in this run.
    capturedSamples = 0;
    {
        // Without an open device no callback empties the ring: start from nothing either way.
        const std::lock_guard<std::mutex> lock (captureMutex);
        writePos = 0;
        filled = 0;
    }
    startedAtMs = juce::Time::getMillisecondCounterHiRes();
    // With a device already running, this calls audioDeviceAboutToStart, which sizes the ring
    // before the first block.
    engine.deviceManager.addAudioCallback (this);
    running = true;
    MeasurementRun::showRunning (startButton, true, korean ("시작"));
    startTimer (500);
}

void THDPanel::stopActivity()
{
    if (! running)
        return;
    running = false;
    MeasurementRun::showRunning (startButton, false, korean ("시작"));
    // Called without captureMutex held: removal waits for a running callback, and that callback
    // may be waiting for the mutex.
    engine.deviceManager.removeAudioCallback (this);
    stopTimer();
}

void THDPanel::checkForStall (double nowMs)
{
    if (! running || capturedSamples.load() > 0)
        return;
    // Counts from start and applies only until the first sample arrives. With ticks every 500 ms,
    // the run ends at the first tick more than 2500 ms after the start.
    if (nowMs - startedAtMs > 500.0 + 2000.0)
    {
        stopActivity();
        resultLabel.setText (MeasurementRun::noInputText(), juce::dontSendNotification);
    }
}

void THDPanel::timerCallback()
{
    checkForStall (juce::Time::getMillisecondCounterHiRes());
    // checkForStall may just have ended the run, and its message must stay in the result label.
    if (! running)
        return;

    const double fs = sampleRate.load();
    const int n = (int) (fs * 0.5);
    // Sized before the lock: the audio callback waits on it, so only the copy happens there.
    std::vector<float> samples ((size_t) std::max (n, 0));
    {
        const std::lock_guard<std::mutex> lock (captureMutex);
        const int size = (int) capture.size();
        // Keeps the previous display until half a second has been captured, 24000 samples at 48
        // kHz. The size test also covers a ring that was resized after fs was read.
        if (n <= 0 || filled < n || size < n)
            return;
        // writePos is the next slot to write, so the newest n samples end just before it. In a
        // ring of 96000 with writePos 4000 and n = 24000, start goes from -20000 to 76000, and the
        // copy reads 76000 to 95999, then 0 to 3999.
        int start = writePos - n;
        while (start < 0)
            start += size;
        for (int i = 0; i < n; ++i)
            samples[(size_t) i] = capture[(size_t) ((start + i) % size)];
    }

    const bool imd = mode.load() != 0;
    const auto a = imd ? analyseImd (samples, toneHz.load(), lowToneHz.load(), fs) : analyseThd (samples, toneHz.load(), fs);
    display.setResult (a.bars, a.totalPct, imd ? "IMD" : "THD", imd ? "IM" : "H");
    resultLabel.setText (ThdMeasurement::resultText (a, imd), juce::dontSendNotification);
}

void THDPanel::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (device == nullptr)
        return;
    sampleRate = device->getCurrentSampleRate();
    // The timer may be copying from the ring, so it is resized and reset under the lock. The size
    // is at least one sample.
    const std::lock_guard<std::mutex> lock (captureMutex);
    capture.assign ((size_t) std::max (1, (int) (2.0 * sampleRate.load())), 0.0f);
    writePos = 0;
    filled = 0;
}

void THDPanel::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                                 int numOutputs, int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    const juce::ScopedNoDenormals noDenormals;

    const float gain = outputGain.load();
    const bool imd = mode.load() == 1;
    const double fs = sampleRate.load();
    constexpr float twoPi = 6.2831855f;
    // Phase step per sample in radians: 1000 Hz at 48 kHz gives 2π/48, about 0.131. Settings are
    // read once per block and the phases carry over, so a new frequency continues from the current
    // phase.
    const float incHigh = twoPi * toneHz.load() / (float) fs;
    const float incLow = twoPi * lowToneHz.load() / (float) fs;

    CallbackBlocks::clearOutputs (outputs, numOutputs, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        const float s = ThdMeasurement::generatorSample (imd, phaseHigh, phaseLow, gain);
        for (int c = 0; c < numOutputs; ++c)
            if (outputs[c] != nullptr)
                outputs[c][i] = s;
        // Wrapping keeps the float phases small, since their resolution would fall as they grew.
        phaseHigh = std::fmod (phaseHigh + incHigh, twoPi);
        phaseLow = std::fmod (phaseLow + incLow, twoPi);
    }

    // The outputs are already filled here, so the tone plays even when there is no input.
    if (numInputs <= 0)
        return;
    // A channel setting beyond the device's inputs falls back to its last one: setting 3 with two
    // inputs reads input 1.
    const int mic = juce::jlimit (0, numInputs - 1, engine.micInputChannel.load());
    const float* in = inputs[mic];
    if (in == nullptr)
        return;

    const std::lock_guard<std::mutex> lock (captureMutex);
    const int size = (int) capture.size();
    if (size == 0)
        return;
    for (int i = 0; i < numSamples; ++i)
    {
        capture[(size_t) writePos] = in[i];
        if (++writePos >= size)
            writePos = 0;
    }
    // Stops at the ring size, from where new samples replace the oldest.
    filled = std::min (filled + numSamples, size);
    // Reached only after samples were stored, so a missing input leaves it at zero and lets the
    // stall check end the run.
    capturedSamples += numSamples;
}

void THDPanel::paint (juce::Graphics& g)
{
    g.fillAll (Theme::panelBackground);
}

void THDPanel::resized()
{
    auto area = getLocalBounds().reduced (6);
    // The two 34 px rows use 68 of the 72 px. The std::min calls let a small panel shrink the rows
    // to nothing instead of giving negative sizes.
    auto controls = area.removeFromBottom (std::min (72, area.getHeight()));
    display.setBounds (area);

    auto row1 = controls.removeFromTop (std::min (34, controls.getHeight()));
    startButton.setBounds (cell (row1, 80));
    modeBox.setBounds (cell (row1, 160));
    levelBox.setBounds (cell (row1, 100));

    auto row2 = controls.removeFromTop (std::min (34, controls.getHeight()));
    toneSlider.setBounds (cell (row2, 160));
    toneLabel.setBounds (cell (row2, 84));
    lowToneSlider.setBounds (cell (row2, 120));
    lowToneLabel.setBounds (cell (row2, 84));
    // Gets what the second row has left: 600 px less 448 px of cells leaves 152, or 148 after the
    // margin.
    resultLabel.setBounds (row2.reduced (2));
}
