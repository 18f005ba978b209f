/*
 * Runs a two-channel oscilloscope with a built-in signal generator. The constructor ties each
 * control to the display, the trigger settings or the generator. While capture or the generator is
 * on, one audio callback plays the generator or silence and pushes both channels into the rings
 * under ringMutex. While capture runs, a timer on the message thread copies the rings under the
 * same lock, cuts one window at the trigger and hands it to the display. The flags running and
 * generatorOn together decide whether the callback is registered, so they must be stored before
 * updateCallbackRegistration is called.
 */
#include "panels/live/OscilloscopePanel.h"

#include "engine/AudioEngine.h"
#include "panels/live/ScopeTrigger.h"
#include "ui/ButtonStyles.h"
#include "ui/NumberEntry.h"
#include "ui/Theme.h"

#include <cmath>

namespace
{
    // Korean literals are UTF-8 bytes, which a plain juce::String constructor does not decode, so
    // texts with Korean in them pass through here.
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    // ARGB values with full alpha; takeSnapshot walks through them in this order and starts again
    // after the fourth.
    constexpr juce::uint32 snapshotPalette[] { 0xfff59e0b, 0xff34d399, 0xfff87171, 0xffc084fc };

    // Below 1 ms the value is shown in microseconds, because the cast to int would turn it into 0:
    // 0.1 gives "100 us/div", 10 gives "10 ms/div".
    juce::String timeBaseText (float ms)
    {
        return (ms < 1.0f ? juce::String ((int) (ms * 1000.0f)) + " us" : juce::String ((int) ms) + " ms") + "/div";
    }
}

// Starting selections are set without notification, so no handler runs for them. Where a member
// holds the same setting the two must agree by hand: time base id 6 is timeBaseMs[5], 10 ms, which
// matches the defaults of timeBaseIndex and timePerDivMs in the header.
OscilloscopePanel::OscilloscopePanel (AudioEngine& e) : engine (e)
{
    display = std::make_unique<ScopeDisplay>();

    // With clicking toggling the state, the button has already flipped when onClick runs, so the
    // handlers below read the new state and need not invert anything.
    const auto toggle = [] (juce::TextButton& b, bool on)
    {
        b.setClickingTogglesState (true);
        b.setToggleState (on, juce::dontSendNotification);
    };

    toggle (ch1Button, true);
    ch1Button.onClick = [this] { display->showCh1 = ch1Button.getToggleState(); display->repaint(); };
    toggle (ch2Button, true);
    ch2Button.onClick = [this] { display->showCh2 = ch2Button.getToggleState(); display->repaint(); };
    toggle (mathButton, false);
    mathButton.onClick = [this] { display->showMath = mathButton.getToggleState(); display->repaint(); };

    // ComboBox ids start at 1, as 0 means nothing is selected; mathMode therefore receives id - 1,
    // from 0 for the difference to 2 for the product.
    mathModeBox.addItemList ({ "CH1-CH2", "CH1+CH2", "CH1xCH2" }, 1);
    mathModeBox.setSelectedId (1, juce::dontSendNotification);
    // The scope's own terms stay in English, as on the instrument; the tooltips say them in Korean.
    mathModeBox.setTooltip (utf8 ("두 채널 연산: 차(CH1-CH2), 합(CH1+CH2), 곱(CH1xCH2)"));
    ch1Button.setTooltip (utf8 ("채널 1 (CH1) 표시 켜기/끄기"));
    ch2Button.setTooltip (utf8 ("채널 2 (CH2) 표시 켜기/끄기"));
    mathModeBox.onChange = [this] { display->mathMode = mathModeBox.getSelectedId() - 1; };

    // Item id n stands for voltsPerDiv[n - 1], so the preselected id 4 is 0.5 V. The loop bound
    // and the limits in the handlers below must follow the table's length.
    for (auto* box : { &ch1ScaleBox, &ch2ScaleBox })
    {
        for (int id = 1; id <= 6; ++id)
            box->addItem (juce::String (voltsPerDiv[id - 1], 2) + " V", id);
        box->setSelectedId (4, juce::dontSendNotification);
    }
    // The clamp matters when nothing is selected: getSelectedId then returns 0, which would
    // otherwise index the table at -1.
    ch1ScaleBox.onChange = [this]
    {
        display->ch1VoltsPerDiv = voltsPerDiv[juce::jlimit (1, 6, ch1ScaleBox.getSelectedId()) - 1];
        display->repaint();
    };
    ch2ScaleBox.onChange = [this]
    {
        display->ch2VoltsPerDiv = voltsPerDiv[juce::jlimit (1, 6, ch2ScaleBox.getSelectedId()) - 1];
        display->repaint();
    };

    for (auto* slider : { &ch1Position, &ch2Position })
    {
        slider->setSliderStyle (juce::Slider::LinearVertical);
        slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider->setRange (-2.0, 2.0, 0.01);
        slider->setValue (0.0, juce::dontSendNotification);
    }
    ch1Position.onValueChange = [this] { display->ch1Offset = (float) ch1Position.getValue(); display->repaint(); };
    ch2Position.onValueChange = [this] { display->ch2Offset = (float) ch2Position.getValue(); display->repaint(); };

    for (int id = 1; id <= 10; ++id)
        timeBaseBox.addItem (timeBaseText (timeBaseMs[id - 1]), id);
    timeBaseBox.setSelectedId (6, juce::dontSendNotification);
    timeBaseBox.setTooltip (utf8 ("시간축: 가로 한 칸(div)의 시간"));
    // Nothing is redrawn here. The next timerCallback works out its window from the new
    // timePerDivMs, so the change shows with the next trace.
    timeBaseBox.onChange = [this]
    {
        timeBaseIndex = juce::jlimit (1, 10, timeBaseBox.getSelectedId()) - 1;
        timePerDivMs = timeBaseMs[timeBaseIndex];
    };
    // Ids are one above indices, so selecting the id timeBaseIndex moves one entry down: from
    // index 5 (10 ms) to id 5, which is 5 ms. The synchronous notification runs the handler above,
    // which updates timeBaseIndex before the click returns.
    fasterButton.onClick = [this]
    {
        if (timeBaseIndex > 0)
            timeBaseBox.setSelectedId (timeBaseIndex, juce::sendNotificationSync);
    };
    // Two above the index is the next entry's id: index 5 selects id 7, which is 20 ms. At index
    // 9, the last one, nothing happens.
    slowerButton.onClick = [this]
    {
        if (timeBaseIndex <= 8)
            timeBaseBox.setSelectedId (timeBaseIndex + 2, juce::sendNotificationSync);
    };

    triggerModeBox.addItemList ({ "AUTO", "NORMAL", "SINGLE" }, 1);
    triggerModeBox.setSelectedId (1, juce::dontSendNotification);
    triggerModeBox.setTooltip (utf8 ("트리거: AUTO 자동 갱신 · NORMAL 조건이 맞을 때만 · SINGLE 한 번만 잡기"));
    // Modes are stored from 0, so SINGLE is 2, the value timerCallback tests. Clearing
    // singleCaptured re-arms the one-shot capture whenever the mode changes.
    triggerModeBox.onChange = [this]
    {
        triggerMode = triggerModeBox.getSelectedId() - 1;
        singleCaptured = false;
    };

    triggerSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    triggerSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    triggerSlider.setRange (-1.0, 1.0, 0.01);
    triggerSlider.setValue (0.0, juce::dontSendNotification);
    // The level is kept twice: the panel's copy is what findTrigger compares with, the display's
    // copy is for drawing. Both must change together, or the drawn level would differ from the one
    // used.
    triggerSlider.onValueChange = [this]
    {
        triggerLevel = (float) triggerSlider.getValue();
        display->triggerLevel = triggerLevel;
        display->repaint();
        triggerLabel.setText ("T:" + juce::String (triggerLevel, 2), juce::dontSendNotification);
    };
    triggerLabel.setText ("T:0.00", juce::dontSendNotification);
    triggerLabel.setColour (juce::Label::textColourId, Theme::caution);

    toggle (cursorButton, false);
    cursorButton.onClick = [this] { display->showCursors = cursorButton.getToggleState(); display->repaint(); };
    toggle (persistenceButton, false);
    persistenceButton.onClick = [this] { display->setPersistence (persistenceButton.getToggleState()); };
    snapshotButton.onClick = [this] { takeSnapshot(); };
    clearSnapshotsButton.onClick = [this] { clearSnapshots(); };

    styleStartStopButton (startButton);
    startButton.onClick = [this] { toggleRunning(); };

    waveformBox.addItemList ({ utf8 ("사인파"), utf8 ("사각파"), utf8 ("삼각파"), utf8 ("톱니 상승"), utf8 ("톱니 하강"),
                               utf8 ("화이트 노이즈"), utf8 ("핑크노이즈"), utf8 ("산"), utf8 ("바다"), utf8 ("화산") },
                             1);
    waveformBox.setSelectedId (1, juce::dontSendNotification);
    // The position in the list is the number the generator receives, 0 for the first entry and 9
    // for the last, so reordering the texts changes which signal each one selects.
    waveformBox.onChange = [this] { generator.waveform.store (waveformBox.getSelectedId() - 1); };

    toggle (generatorButton, false);
    // The flag is stored before updateCallbackRegistration reads it. The generator can thus play
    // with the scope stopped: the callback is registered for it alone and the timer stays off.
    generatorButton.onClick = [this]
    {
        generatorOn.store (generatorButton.getToggleState());
        generatorButton.setButtonText (utf8 (generatorOn.load() ? "발생기: 켬" : "발생기: 끔"));
        updateCallbackRegistration();
    };
    toggle (vibratoButton, false);
    vibratoButton.onClick = [this] { generator.vibrato.store (vibratoButton.getToggleState()); };

    frequencySlider.setSliderStyle (juce::Slider::LinearHorizontal);
    frequencySlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    frequencySlider.setRange (20.0, 20000.0, 1.0);
    // Puts 1000 Hz at the middle of the slider's travel; on a linear scale from 20 to 20000 Hz the
    // low frequencies would share a few pixels.
    frequencySlider.setSkewFactorFromMidPoint (1000.0);
    frequencySlider.onValueChange = [this]
    {
        generator.frequency.store ((float) frequencySlider.getValue());
        updateFrequencyLabel();
    };
    // The asynchronous notification runs onValueChange later from the message loop, and that is
    // what stores 1000 Hz in the generator. The label gets its own text below to cover the time
    // until then.
    frequencySlider.setValue (1000.0, juce::sendNotificationAsync);
    frequencyLabel.setText ("1000 Hz", juce::dontSendNotification);
    frequencyLabel.setColour (juce::Label::textColourId, Theme::bodyText);
    NumberEntry::attach (frequencyLabel, frequencySlider, 0, nullptr);

    infoLabel.setColour (juce::Label::textColourId, Theme::secondaryText);
    infoLabel.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 9.5f, juce::Font::plain));
    // The screen starts empty: say what fills it.
    infoLabel.setText (utf8 ("'시작'을 누르면 입력 파형을 그립니다 (신호가 필요하면 '발생기'를 켜세요)"), juce::dontSendNotification);

    // Only the side of 1 on which the factor lies counts, not its size: 0.8 and 0.5 both move one
    // time base down. At either end of the table the clamp returns the same index and nothing is
    // sent.
    display->onZoomX = [this] (float factor)
    {
        const int next = juce::jlimit (0, 9, timeBaseIndex + (factor < 1.0f ? -1 : 1));
        if (next != timeBaseIndex)
            timeBaseBox.setSelectedId (next + 1, juce::sendNotificationSync);
    };
    // Both channels move one step from their own scale, so a difference between them remains until
    // one reaches an end. The math trace follows CH1: with CH1 at 0.5 V, a factor of 1.2 sets CH1
    // and the math trace to 1 V per division.
    display->onZoomY = [this] (float factor)
    {
        const int step = factor < 1.0f ? -1 : 1;
        const int id1 = juce::jlimit (1, 6, ch1ScaleBox.getSelectedId() + step);
        const int id2 = juce::jlimit (1, 6, ch2ScaleBox.getSelectedId() + step);
        ch1ScaleBox.setSelectedId (id1, juce::sendNotificationSync);
        ch2ScaleBox.setSelectedId (id2, juce::sendNotificationSync);
        display->mathVoltsPerDiv = voltsPerDiv[id1 - 1];
        display->repaint();
    };

    // addAndMakeVisible takes no ownership; every component here is a member of the panel or held
    // by its unique_ptr.
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             display.get(), &ch1Button, &ch2Button, &mathButton, &mathModeBox, &ch1ScaleBox, &ch2ScaleBox,
             &ch1Position, &ch2Position, &timeBaseBox, &fasterButton, &slowerButton, &triggerModeBox,
             &triggerSlider, &triggerLabel, &cursorButton, &persistenceButton, &snapshotButton,
             &clearSnapshotsButton, &startButton, &waveformBox, &generatorButton, &vibratoButton,
             &frequencySlider, &frequencyLabel, &infoLabel })
        addAndMakeVisible (c);
}

// The audio device may still be calling in, so the callback has to be removed here in the body,
// while the rings, the mutex and the display still exist.
OscilloscopePanel::~OscilloscopePanel()
{
    if (running.load() || generatorOn.load())
        stopEverything();
}

// From 1000 Hz on the text changes to kHz with one decimal: 1500 reads "1.5 kHz", 440 reads "440
// Hz".
void OscilloscopePanel::updateFrequencyLabel()
{
    const double v = frequencySlider.getValue();
    frequencyLabel.setText (v >= 1000.0 ? juce::String (v / 1000.0, 1) + " kHz" : juce::String ((int) v) + " Hz",
                            juce::dontSendNotification);
}

//==============================================================================
void OscilloscopePanel::prepareCapture (double rate, int blockSize)
{
    // A rate of 0 or less, as from a device that reports none, becomes 48000, because the ring
    // size and the generator depend on this value.
    sampleRate.store (rate > 0.0 ? rate : 48000.0);
    generatorBuffer.assign ((size_t) (2 * juce::jmax (blockSize, 64)), 0.0f);
    // Room for four seconds, but never fewer than 48000 samples: 44100 Hz gives 176400, while 8000
    // Hz gives 48000 instead of 32000. The generator block above is twice the device block, at
    // least 128 samples.
    const auto capacity = (size_t) juce::jmax (4.0 * sampleRate.load(), 48000.0);
    const std::lock_guard<std::mutex> lock (ringMutex);
    ch1Ring.reset (capacity);
    ch2Ring.reset (capacity);
}

void OscilloscopePanel::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (device != nullptr)
        prepareCapture (device->getCurrentSampleRate(), device->getCurrentBufferSizeSamples());
}

void OscilloscopePanel::renderGenerator (float* destination, int n) noexcept
{
    generator.render (destination, n, sampleRate.load());
}

// Handles the block in pieces: each is generated, copied to the outputs and pushed into the rings
// before the next begins. ringMutex is held for the whole block, so whatever else takes it must be
// brief; timerCallback only copies the rings under it.
void OscilloscopePanel::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                          float* const* outputs, int numOutputs, int numSamples,
                                                          const juce::AudioIODeviceCallbackContext&)
{
    juce::ScopedNoDenormals noDenormals;
    const bool generating = generatorOn.load();
    const float* in1 = numInputs >= 1 ? inputs[0] : nullptr;
    const float* in2 = numInputs >= 2 ? inputs[1] : nullptr;
    const std::lock_guard<std::mutex> lock (ringMutex);

    // The generator block is sized at device start; a longer device block is rendered in
    // pieces of that size, so the audio thread never allocates.
    const int chunk = (int) generatorBuffer.size();
    // With a generator block of 1024 and 2500 samples from the device the pieces are 1024, 1024
    // and 452. If the block was never sized, chunk is 0 and the whole block is taken at once with
    // the generator silent, which keeps the loop from running forever.
    for (int done = 0; done < numSamples;)
    {
        const int n = chunk > 0 ? juce::jmin (chunk, numSamples - done) : numSamples - done;
        const bool haveBlock = generating && chunk > 0;
        if (haveBlock)
            renderGenerator (generatorBuffer.data(), n);

        // A device may pass null for an output channel. The others are written even when nothing
        // is generated, since an untouched buffer could play leftover data.
        for (int c = 0; c < numOutputs; ++c)
            if (outputs[c] != nullptr)
            {
                if (haveBlock)
                    std::copy (generatorBuffer.begin(), generatorBuffer.begin() + n, outputs[c] + done);
                else
                    std::fill (outputs[c] + done, outputs[c] + done + n, 0.0f);
            }

        // A real input is offset by done because it covers the whole device block; the generator
        // buffer is refilled for each piece and is read from its start. With neither an input nor
        // the generator, that channel's ring gets nothing and keeps what it holds.
        const float* fallback = haveBlock ? generatorBuffer.data() : nullptr;
        const float* s1 = in1 != nullptr ? in1 + done : fallback;
        const float* s2 = in2 != nullptr ? in2 + done : fallback;
        if (s1 != nullptr)
            ch1Ring.push (s1, n);
        if (s2 != nullptr)
            ch2Ring.push (s2, n);
        done += n;
    }
}

// Capture and generator share one registration. callbackRegistered remembers it, so turning on the
// second of the two adds nothing, and the callback is removed only when both are off.
void OscilloscopePanel::updateCallbackRegistration()
{
    const bool needed = running.load() || generatorOn.load();
    if (needed == callbackRegistered)
        return;
    callbackRegistered = needed;
    if (needed)
        engine.deviceManager.addAudioCallback (this);
    else
        engine.deviceManager.removeAudioCallback (this);
}

int OscilloscopePanel::findTrigger (const std::vector<float>& ch1, int window) const
{
    return ScopeTrigger::findTrigger (ch1, window, triggerLevel);
}

// One tick gives at most one trace. An empty ring or an empty window ends it early and leaves the
// previous trace and readout standing.
void OscilloscopePanel::timerCallback()
{
    if (triggerMode == 2 && singleCaptured)
        return;

    {
        // Only the copies are made under the lock, because the audio thread waits for it; the
        // trigger search and the drawing work on the copies.
        const std::lock_guard<std::mutex> lock (ringMutex);
        ch1Ring.copyTo (ringCopy1);
        ch2Ring.copyTo (ringCopy2);
    }
    const int n = (int) ringCopy1.size(), m = (int) ringCopy2.size();
    const int window = juce::jmin (ScopeTrigger::windowLength (timePerDivMs, sampleRate.load()), n);
    if (window <= 0)
        return;

    const int start = findTrigger (ringCopy1, window);
    // Keeps the cut inside the ring: with 1000 samples, a start at 900 and a window of 200, only
    // 100 are taken.
    const int count = juce::jmin (n - start, window);
    if (count <= 0)
        return;

    // CH2 may hold fewer samples than CH1, so it is cut to what exists from the same start. If the
    // start lies at or past its end, w2 stays empty and no iterator beyond the data is formed.
    std::vector<float> w1 (ringCopy1.begin() + start, ringCopy1.begin() + start + count), w2;
    if (start < m)
        w2.assign (ringCopy2.begin() + start, ringCopy2.begin() + start + juce::jmin (count, m - start));

    display->pushTraces (w1, w2);
    lastCh1 = w1;
    lastCh2 = w2;
    // Set only after a window has reached the display, so a tick that found no samples does not
    // use up the single shot.
    if (triggerMode == 2)
        singleCaptured = true;
    if (! w1.empty())
        infoLabel.setText (ScopeTrigger::readout (w1, timePerDivMs), juce::dontSendNotification);
}

//==============================================================================
void OscilloscopePanel::toggleRunning()
{
    // Stopping goes through stopActivity and so turns the generator off too, not just the capture.
    if (running.load())
    {
        stopActivity();
        return;
    }
    running.store (true);
    startButton.setButtonText (utf8 ("중지"));
    startButton.setToggleState (true, juce::dontSendNotification);
    updateCallbackRegistration();
    startTimer (25);
}

void OscilloscopePanel::stopActivity()
{
    if (! running.load() && ! generatorOn.load())
        return;
    stopEverything();
}

// Both flags are cleared before updateCallbackRegistration, which then finds no need and removes
// the callback. The buttons change without notification, so their texts are set by hand here.
// lastCh1 and the snapshots are kept, and a snapshot can still be taken after stopping.
void OscilloscopePanel::stopEverything()
{
    running.store (false);
    generatorOn.store (false);
    generatorButton.setToggleState (false, juce::dontSendNotification);
    generatorButton.setButtonText (utf8 ("발생기: 끔"));
    startButton.setButtonText (utf8 ("시작"));
    startButton.setToggleState (false, juce::dontSendNotification);
    stopTimer();
    updateCallbackRegistration();
    display->clearHistory();
}

// Keeps the last CH1 window only. The colour comes from the running count, so the fifth snapshot
// has the first one's colour again.
void OscilloscopePanel::takeSnapshot()
{
    if (lastCh1.empty())
        return;
    const auto colour = snapshotPalette[(size_t) (snapshotCounter % 4)];
    ++snapshotCounter;
    snapshots.push_back ({ lastCh1, colour });
    display->setSnapshots (snapshots);
}

// The display has its own list, so both are emptied; resetting the counter makes the next snapshot
// start with the first colour.
void OscilloscopePanel::clearSnapshots()
{
    snapshots.clear();
    snapshotCounter = 0;
    display->snapshots.clear();
    display->repaint();
}

//==============================================================================
void OscilloscopePanel::paint (juce::Graphics& g)
{
    g.fillAll (Theme::panelBackground);
}

void OscilloscopePanel::resized()
{
    auto area = getLocalBounds().reduced (4);
    // Each call cuts a strip of up to 36 pixels from the top of the remaining area and fills it
    // from the left. The limits make slots past the right edge zero wide instead of giving them
    // negative sizes.
    const auto row = [&area] (std::initializer_list<std::pair<juce::Component*, int>> slots)
    {
        auto r = area.removeFromTop (juce::jmin (36, area.getHeight()));
        for (const auto& [component, width] : slots)
            component->setBounds (r.removeFromLeft (juce::jmin (width, r.getWidth())).reduced (2));
    };
    row ({ { &ch1Button, 52 }, { &ch1ScaleBox, 80 }, { &ch2Button, 52 }, { &ch2ScaleBox, 80 }, { &mathButton, 60 },
           { &mathModeBox, 100 } });
    row ({ { &fasterButton, 28 }, { &timeBaseBox, 100 }, { &slowerButton, 28 }, { &triggerModeBox, 88 },
           { &triggerSlider, 100 }, { &triggerLabel, 56 }, { &cursorButton, 68 }, { &persistenceButton, 68 },
           { &snapshotButton, 58 }, { &clearSnapshotsButton, 72 }, { &startButton, 76 } });
    row ({ { &waveformBox, 110 }, { &frequencySlider, 150 }, { &frequencyLabel, 68 }, { &vibratoButton, 76 },
           { &generatorButton, 84 } });

    // The order of the cuts sets the layout: the position sliders take the full remaining height,
    // the readout lies between them and the display gets the rest. A panel of 800 x 500 leaves the
    // display 752 x 364.
    area.removeFromTop (juce::jmin (2, area.getHeight()));
    ch1Position.setBounds (area.removeFromLeft (juce::jmin (20, area.getWidth())));
    ch2Position.setBounds (area.removeFromRight (juce::jmin (20, area.getWidth())));
    infoLabel.setBounds (area.removeFromBottom (juce::jmin (18, area.getHeight())));
    display->setBounds (area);
}
