/*
 * Lets the user choose the audio device and the microphone input, and shows a live level of a
 * loopback signal. The microphone choice goes to both ReferenceLevels and the engine, and is
 * refreshed whenever the engine's device manager reports a change. The loopback monitor attaches
 * this panel as an audio callback, either to the engine's device or to a second one opened through
 * loopbackManager. The audio thread then feeds `meter`, while a timer on the message thread reads
 * its level for the label and the bar. startMonitor and stopMonitor must pair up, because
 * `usingOwnDevice` tells the stop which manager to detach from.
 */
#include "panels/setup/DevicePanel.h"

#include "engine/AudioDeviceTypes.h"
#include "engine/AudioEngine.h"
#include "engine/VirtualCarDsp.h"
#include "model/ReferenceLevels.h"
#include "ui/ButtonStyles.h"
#include "ui/DialogTexts.h"
#include "ui/LayoutBands.h"
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace
{
    const juce::Colour cardOutline = Theme::outline.withAlpha ((juce::uint8) 0x99);

    // About 15 updates of the label and bar per second.
    constexpr int monitorIntervalMs = 66;

    const char* const monitorText = "루프백 모니터";
    const char* const stopText = "모니터 중지";

    // The literals hold Korean text in UTF-8, which juce::String's plain char constructor does not
    // accept, as it expects ASCII.
    juce::String k (const char* utf8) { return juce::String::fromUTF8 (utf8); }

    void drawCard (juce::Graphics& g, juce::Rectangle<int> card, const juce::String& title, juce::Rectangle<int> titleArea)
    {
        g.setColour (Theme::cardFill);
        g.fillRoundedRectangle (card.toFloat(), 16.0f);
        g.setColour (cardOutline);
        // The half-pixel inset puts the one-pixel stroke on whole pixels and keeps it inside the
        // card.
        g.drawRoundedRectangle (card.toFloat().reduced (0.5f), 16.0f, 1.0f);
        g.setColour (Theme::bodyText);
        g.setFont (juce::Font (12.0f, juce::Font::bold));
        g.drawText (title, titleArea, juce::Justification::centredLeft, true);
    }
}

DevicePanel::DevicePanel (AudioEngine& audioEngine)
    : engine (audioEngine)
{
    // Stored as a callable and run at the first openOwnDevice, so no extra device types are
    // registered until an own device is wanted.
    addLoopbackDeviceTypes = [] (juce::AudioDeviceManager& manager) { AudioDeviceTypes::registerAll (manager); };

    // As many outputs as a channel card can be assigned to; the engine opens two.
    selector = std::make_unique<juce::AudioDeviceSelectorComponent> (engine.deviceManager, 0, 2, 0, maxOutputs,
                                                                      false, false, false, false);
    DialogTexts::translateBufferSizes (*selector);
    // The false leaves the selector with its unique_ptr; the viewport must not delete it too.
    selectorView.setViewedComponent (selector.get(), false);
    selectorView.setScrollBarsShown (true, false);
    addAndMakeVisible (selectorView);

    micInputLabel.setText (k ("마이크 입력 채널"), juce::dontSendNotification);
    micInputLabel.setColour (juce::Label::textColourId, Theme::bodyText);
    micInputBox.onChange = [this] { micInputChanged(); };
    micHintLabel.setText (k ("장치 목록에서 활성화한 입력만 표시됩니다. 모든 측정 화면이 이 채널을 사용합니다."),
                          juce::dontSendNotification);
    micHintLabel.setColour (juce::Label::textColourId, Theme::secondaryText);
    micHintLabel.setFont (juce::Font (12.0f));
    latencyNoteLabel.setColour (juce::Label::textColourId, Theme::caution);
    latencyNoteLabel.setFont (juce::Font (12.0f));

    refreshInputChannels();
    engine.deviceManager.addChangeListener (this);

    loopbackToggle.setButtonText (k ("루프백 사용 (레벨 모니터)"));
    loopbackToggle.setColour (juce::ToggleButton::textColourId, Theme::bodyText);
    loopbackToggle.onClick = [this] { loopbackToggled(); };

    // Id 1 means listening on the engine's own device. Device name i gets id i + 2, so
    // startMonitor tells the two cases apart by id < 2.
    loopbackDeviceBox.addItem (k ("(루프백 장치 선택)"), 1);
    loopbackDeviceBox.setTextWhenNothingSelected (k ("(루프백 장치 선택)"));
    if (engine.deviceManager.getCurrentAudioDevice() != nullptr)
        if (auto* type = engine.deviceManager.getCurrentDeviceTypeObject())
        {
            const auto names = type->getDeviceNames (true);
            for (int i = 0; i < names.size(); ++i)
                if (names[i].isNotEmpty())
                    loopbackDeviceBox.addItem (names[i], i + 2);
        }
    loopbackDeviceBox.setEnabled (false);
    loopbackDeviceBox.onChange = [this] { loopbackDeviceChanged(); };

    // Ids run from 1 because a ComboBox reserves 0 for nothing selected; loopbackChannelChanged
    // subtracts the 1 again.
    for (int channel = 1; channel <= 8; ++channel)
        loopbackChannelBox.addItem (k ("채널 ") + juce::String (channel), channel);
    loopbackChannelBox.setSelectedId (1, juce::dontSendNotification);
    loopbackChannelBox.setEnabled (false);
    loopbackChannelBox.onChange = [this] { loopbackChannelChanged(); };

    monitorButton.setButtonText (k (monitorText));
    styleStartStopButton (monitorButton);
    monitorButton.setEnabled (false);
    monitorButton.onClick = [this] { monitorClicked(); };

    loopbackNoteLabel.setText (k ("루프백은 재생 신호를 디지털로 되받아 여기에 레벨을 보여줍니다.\n"
                                  "Linux에서 켜기: pavucontrol > 녹음 > 출력의 모니터 소스(Monitor of …) 선택, "
                                  "또는 modprobe snd-aloop > ALSA 장치 Loopback 사용"),
                               juce::dontSendNotification);
    loopbackNoteLabel.setColour (juce::Label::textColourId, Theme::secondaryText);
    loopbackNoteLabel.setJustificationType (juce::Justification::topLeft);

    loopbackLevelLabel.setText (k ("루프백: -- dBFS"), juce::dontSendNotification);
    loopbackLevelLabel.setColour (juce::Label::textColourId, Theme::accent);
    loopbackLevelLabel.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 11.0f, juce::Font::bold));

    virtualDspButton.setButtonText (k ("가상 차량 DSP"));
    virtualDspButton.setTooltip (k ("가상 차량의 DSP 창: 스피커별 켜기/끄기, 입력, 극성, 지연, 게인, EQ"));
    // The callback stays empty until connect has run, hence the check.
    virtualDspButton.onClick = [this] { if (onOpenVirtualDsp) onOpenVirtualDsp(); };
    // Added hidden, then shown if the engine's current device is the simulated car;
    // changeListenerCallback keeps that up to date.
    addChildComponent (virtualDspButton);
    virtualDspButton.setVisible (VirtualCarDsp::isCurrentDevice (engine.deviceManager));

    for (auto* c : std::initializer_list<juce::Component*> { &micInputBox, &micInputLabel, &micHintLabel, &latencyNoteLabel, &loopbackToggle,
                                                             &loopbackDeviceBox, &loopbackChannelBox, &monitorButton,
                                                             &loopbackNoteLabel, &loopbackLevelLabel })
        addAndMakeVisible (c);
}

DevicePanel::~DevicePanel()
{
    // The own device runs a thread of its own into this panel: it goes first.
    closeOwnDevice();
    // The engine is still used here, so it must outlive the panel.
    engine.deviceManager.removeChangeListener (this);
    // When the monitor listens on the engine's device, closeOwnDevice did not detach it. Without
    // this step that device would go on calling a destroyed panel.
    if (monitoring)
        stopMonitor();
}

void DevicePanel::stopActivity()
{
    closeOwnDevice();
    if (monitoring)
        stopMonitor();
}

//==============================================================================
juce::String DevicePanel::latencyNote (const juce::String& deviceTypeName)
{
    if (deviceTypeName != "JACK")
        return {};
    return k ("JACK은 포트 자체의 지연만 알려 주고 연결 경로의 지연은 빠져 있습니다. "
              "타임 얼라인먼트 전에 출력을 입력에 직결하고 '루프백 보정'을 먼저 실행하세요.");
}

juce::StringArray DevicePanel::micInputEntries (const juce::StringArray& channelNames, const juce::BigInteger& activeInputs)
{
    juce::StringArray entries;
    for (int i = 0; i < channelNames.size(); ++i)
    {
        // Inactive inputs are left out, but the number shown stays the device's own. With inputs 1
        // and 3 of three active, the entries read "1: 입력 1" and "3: 입력 3", and the second has list
        // index 1. That index among the active inputs is what gets stored as the microphone
        // choice.
        if (! activeInputs[i])
            continue;

        auto name = channelNames[i];
        if (name.startsWith ("Input channel "))
            name = k ("입력 ") + name.fromLastOccurrenceOf (" ", false, false);
        entries.add (juce::String (i + 1) + ": " + name);
    }
    return entries;
}

void DevicePanel::refreshInputChannels()
{
    auto& levels = ReferenceLevels::instance();
    const int stored = levels.micInputChannel.load();

    latencyNoteLabel.setText (latencyNote (engine.deviceManager.getCurrentAudioDeviceType()), juce::dontSendNotification);

    juce::StringArray entries;
    if (auto* device = engine.deviceManager.getCurrentAudioDevice())
        entries = micInputEntries (device->getInputChannelNames(), device->getActiveInputChannels());

    micInputBox.clear (juce::dontSendNotification);
    // Returning here leaves the stored choice untouched, so losing the device for a while does not
    // reset the microphone to the first input.
    if (entries.isEmpty())
    {
        micInputBox.addItem (k ("(입력 없음)"), 1);
        micInputBox.setSelectedId (1, juce::dontSendNotification);
        micInputBox.setEnabled (false);
        return;
    }

    for (int i = 0; i < entries.size(); ++i)
        micInputBox.addItem (entries[i], i + 1);
    // With a single entry there is nothing to choose.
    micInputBox.setEnabled (entries.size() > 1);

    // A refresh follows the device: it publishes the clamped choice but never saves it.
    const int chosen = stored < 0 ? 0 : std::min (stored, entries.size() - 1);
    // With 3 stored and two entries, `chosen` is min(3, 1) = 1, shown as item id 2; a negative
    // stored value gives 0. Suppressing the notification keeps micInputChanged, and with it the
    // save, from running.
    micInputBox.setSelectedId (chosen + 1, juce::dontSendNotification);
    levels.micInputChannel.store (chosen);
    engine.micInputChannel.store (chosen);
}

void DevicePanel::micInputChanged()
{
    const int id = micInputBox.getSelectedId();
    // Item ids are one above the index: id 3 gives 2. Id 1 and the 0 of an empty selection both
    // give 0.
    const int index = id < 2 ? 0 : id - 1;
    auto& levels = ReferenceLevels::instance();
    // Stored before save so that the new index is what gets written. The engine keeps its own
    // copy, which has to be set as well.
    levels.micInputChannel.store (index);
    levels.save();
    engine.micInputChannel.store (index);
}

void DevicePanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refreshInputChannels();
    // The selector refills its lists on the same change message, possibly after this one.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<DevicePanel> (this)]
    {
        // The panel may be deleted before the queued message runs; the SafePointer is then null.
        if (safe != nullptr && safe->selector != nullptr)
            DialogTexts::translateBufferSizes (*safe->selector);
    });
    virtualDspButton.setVisible (VirtualCarDsp::isCurrentDevice (engine.deviceManager));
}

//==============================================================================
void DevicePanel::loopbackToggled()
{
    loopbackEnabled = loopbackToggle.getToggleState();
    for (auto* c : std::initializer_list<juce::Component*> { &loopbackDeviceBox, &loopbackChannelBox, &monitorButton })
        c->setEnabled (loopbackEnabled);
}

void DevicePanel::loopbackDeviceChanged()
{
    // The old device must be stopped first, while `usingOwnDevice` still describes it. If the new
    // one cannot be opened, startMonitor returns with monitoring off.
    if (monitoring)
    {
        stopMonitor();
        startMonitor();
    }
    syncMonitorButton();
}

void DevicePanel::loopbackChannelChanged()
{
    // Turns ids 1 to 8 into indices 0 to 7. The audio callback loads the value on each block, so a
    // running monitor follows without a restart.
    loopbackChannel.store (loopbackChannelBox.getSelectedId() - 1);
}

void DevicePanel::monitorClicked()
{
    if (monitoring)
        stopMonitor();
    else
        startMonitor();
    syncMonitorButton();
}

void DevicePanel::clearMeter()
{
    // The length is 0 until a device start has sized the window. Resetting to the same length
    // drops the old history, and startMonitor does so before attaching the callback, when the
    // audio thread is not yet pushing samples.
    if (meter.windowLength() > 0)
        meter.reset (meter.windowLength());
}

bool DevicePanel::openOwnDevice (const juce::String& name, juce::String& reason)
{
    // Done once per panel: the manager appends what it is given, so repeating this would list the
    // types twice.
    if (! loopbackTypesAdded)
    {
        if (addLoopbackDeviceTypes)
            addLoopbackDeviceTypes (loopbackManager);
        loopbackTypesAdded = true;
    }

    // This call also makes the manager scan its types, which getDeviceNames relies on below.
    const auto& types = loopbackManager.getAvailableDeviceTypes();
    auto* current = loopbackManager.getCurrentDeviceTypeObject();
    // The current type is kept if it has any input device; otherwise the first type that has one
    // takes over.
    if (current == nullptr || current->getDeviceNames (true).isEmpty())
        for (auto* type : types)
            if (! type->getDeviceNames (true).isEmpty())
            {
                loopbackManager.setCurrentAudioDeviceType (type->getTypeName(), true);
                break;
            }

    // Asks for up to two inputs and no outputs, as this device is only listened to.
    const auto error = loopbackManager.initialise (2, 0, nullptr, true, name);
    auto* device = loopbackManager.getCurrentAudioDevice();

    // The manager falls back to another device when the named one is missing: a level
    // shown for that one would read as the chosen device's.
    if (error.isNotEmpty())
        reason = k ("장치를 열지 못했습니다");
    else if (device == nullptr)
        reason = k ("장치가 열리지 않았습니다");
    else if (loopbackManager.getAudioDeviceSetup().inputDeviceName != name)
        reason = k ("다른 장치가 열렸습니다: ") + device->getName();
    else
        return true;

    // Reached by the three failure branches, so a wrongly opened device does not stay open.
    loopbackManager.closeAudioDevice();
    return false;
}

void DevicePanel::closeOwnDevice()
{
    // The callback is detached before its device closes. Both calls do nothing when nothing is
    // attached or open, so the destructor and stopActivity need not check first.
    loopbackManager.removeAudioCallback (this);
    loopbackManager.closeAudioDevice();
}

void DevicePanel::startMonitor()
{
    const int id = loopbackDeviceBox.getSelectedId();
    if (id < 2)
    {
        clearMeter();
        // Joins the engine's running device as an additional callback, so playback goes on while
        // the level is watched.
        engine.deviceManager.addAudioCallback (this);
        usingOwnDevice = false;
    }
    else
    {
        const auto name = loopbackDeviceBox.getItemText (loopbackDeviceBox.indexOfItemId (id));
        juce::String reason;
        if (! openOwnDevice (name, reason))
        {
            // `monitoring` stays false and the timer is not started, so this message remains in
            // the label instead of being overwritten by a level.
            loopbackLevelLabel.setText (k ("루프백: 열 수 없음 ") + name + " (" + reason + ")", juce::dontSendNotification);
            syncMonitorButton();
            return;
        }
        clearMeter();
        loopbackManager.addAudioCallback (this);
        // Read back by stopMonitor; it must match the manager that the callback was just added to.
        usingOwnDevice = true;
    }

    monitoring = true;
    syncMonitorButton();
    startTimer (monitorIntervalMs);
}

void DevicePanel::stopMonitor()
{
    // `usingOwnDevice` is not reset, since the next successful start sets it before it is read
    // again for a running monitor.
    if (usingOwnDevice)
        closeOwnDevice();
    else
        engine.deviceManager.removeAudioCallback (this);

    stopTimer();
    monitoring = false;
    syncMonitorButton();
    // paint draws the bar only while `monitoring` is true, so this removes it.
    repaint();
}

void DevicePanel::syncMonitorButton()
{
    monitorButton.setButtonText (k (monitoring ? stopText : monitorText));
    // The button's state follows the flag, not the click, so a failed start leaves it showing "루프백
    // 모니터".
    monitorButton.setToggleState (monitoring, juce::dontSendNotification);
}

//==============================================================================
void DevicePanel::audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                                    float* const* outputChannelData, int numOutputChannels,
                                                    int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    const juce::ScopedNoDenormals noDenormals;

    // The device manager mixes the output of its additional callbacks into what is played, so
    // buffers left unwritten here could be heard as noise.
    for (int c = 0; c < numOutputChannels; ++c)
        if (outputChannelData[c] != nullptr)
            juce::FloatVectorOperations::clear (outputChannelData[c], numSamples);

    // Runs on the audio thread. A choice beyond the device's inputs falls to the last one: with
    // two inputs, index 4 reads 1. With no inputs the result is -1 and the block is skipped.
    const int channel = std::min (numInputChannels - 1, loopbackChannel.load());
    if (channel >= 0 && inputChannelData[channel] != nullptr)
        meter.push (inputChannelData[channel], numSamples);
}

void DevicePanel::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    const double rate = device != nullptr ? device->getCurrentSampleRate() : 48000.0;
    sampleRate.store (rate);
    // The window length depends on the sample rate, so each device start sizes it anew and drops
    // the previous level history.
    meter.reset (SlidingRms::windowFor (rate, 1.0));
}

void DevicePanel::timerCallback()
{
    loopbackLevelLabel.setText (levelText (meter.levelDb.load()), juce::dontSendNotification);
    repaint();
}

juce::String DevicePanel::levelText (float levelDb)
{
    // String (double, 1) formats with the classic locale ("." always); a level that
    // rounds to zero shows as "0.0", never "-0.0".
    const double rounded = std::round ((double) levelDb * 10.0) / 10.0;
    // For example, -23.46 rounds to -23.5, while -0.04 rounds to minus zero, which compares equal
    // to 0.0 and is replaced by it.
    return k ("루프백: ") + juce::String (rounded == 0.0 ? 0.0 : rounded, 1) + " dBFS";
}

//==============================================================================
void DevicePanel::drawLevelMeter (juce::Graphics& g, juce::Rectangle<float> r, float levelDb)
{
    g.setColour (Theme::controlFill);
    g.fillRoundedRectangle (r, 8.0f);

    // Maps -60 dB to 0 and 0 dB to 1, clamping beyond. -30 dB fills half the bar. The colour
    // changes at 0.6, which is -24 dB, and at 0.85, which is -9 dB.
    const float f = juce::jlimit (0.0f, 1.0f, (levelDb + 60.0f) / 60.0f);
    g.setColour (f < 0.6f ? Theme::good : f < 0.85f ? Theme::caution : Theme::bad);
    g.fillRoundedRectangle ({ r.getX() + 2.0f, r.getY() + 2.0f, (r.getWidth() - 4.0f) * f, r.getHeight() - 4.0f }, 8.0f);

    g.setColour (cardOutline);
    g.drawRoundedRectangle ({ r.getX() + 0.5f, r.getY() + 0.5f, r.getWidth() - 1.0f, r.getHeight() - 1.0f }, 8.0f, 1.0f);
}

void DevicePanel::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    g.fillAll (Theme::panelBackground);

    // The bounds come from resized and are empty until the first layout.
    if (micCardBounds.getWidth() > 0 && micCardBounds.getHeight() > 0)
        drawCard (g, micCardBounds, k ("측정 마이크"),
                  { micCardBounds.getX() + 10, micCardBounds.getY() + 6, micCardBounds.getWidth() - 20, 18 });

    // These offsets from the bottom edge must fit the 195-pixel strip that resized reserves;
    // changing one without the other moves the card away from its controls.
    const juce::Rectangle<int> loopbackCard (6, h - 194, w - 12, 188);
    if (loopbackCard.getWidth() > 0)
        drawCard (g, loopbackCard, k ("루프백 설정 (레벨 모니터)"), { 16, h - 186, w - 32, 20 });

    if (monitoring)
        drawLevelMeter (g, juce::Rectangle<int> (16, h - 34, w - 32, 20).toFloat(), meter.levelDb.load());
}

void DevicePanel::resized()
{
    auto content = getLocalBounds().reduced (6);

    // The two bottom strips are cut off first, so the device selector gets what is left and
    // scrolls when that is too little.
    auto loopback = LayoutBands::bottom (content, 195);
    auto micStrip = LayoutBands::bottom (content, 106);
    micCardBounds = micStrip.reduced (0, 5);
    selectorView.setBounds (content);
    // The viewport scrolls by moving the selector, so keeping its y preserves the scroll position.
    // The height is the selector's own; only the width follows the panel.
    selector->setBounds (0, selector->getY(), content.getWidth(), selector->getHeight());

    auto card = micCardBounds.reduced (10, 8);
    // Leaves room for the card title, which paint draws.
    LayoutBands::top (card, 18);
    auto row = LayoutBands::top (card, 30);
    micInputLabel.setBounds (LayoutBands::left (row, 120));
    micInputBox.setBounds (LayoutBands::left (row, 260).reduced (0, 1));
    // Placed even while hidden, so it is in position when a device change makes it visible.
    virtualDspButton.setBounds (LayoutBands::right (row, 150).reduced (0, 1));
    micHintLabel.setBounds (LayoutBands::top (card, 18));
    latencyNoteLabel.setBounds (LayoutBands::top (card, 18));

    const auto cell = [] (juce::Rectangle<int> r) { return r.reduced (4, 2); };
    // Skips the band where paint draws the loopback card's title.
    LayoutBands::top (loopback, 32);
    loopbackToggle.setBounds (cell (LayoutBands::top (loopback, 34)));
    auto controls = LayoutBands::top (loopback, 34);
    loopbackDeviceBox.setBounds (cell (LayoutBands::left (controls, 260)));
    loopbackChannelBox.setBounds (cell (LayoutBands::left (controls, 120)));
    monitorButton.setBounds (cell (LayoutBands::left (controls, 130)));
    loopbackNoteLabel.setBounds (cell (LayoutBands::top (loopback, 50)));
    loopbackLevelLabel.setBounds (cell (LayoutBands::top (loopback, 24)));
}

//==============================================================================
void DevicePanel::connect (ScreenServices& shell)
{
    // The button's callback keeps a reference, so the shell must outlive its use by this panel.
    onOpenVirtualDsp = [&shell] { shell.openVirtualDsp(); };
}
