/*
 * Plays pink noise or a sound file through the engine, compares what the microphone hears with
 * what was sent, and lets the user or an automatic step correct the difference with a 31-band
 * equaliser. The timer or a display frame leads to tick(), whose step() reads the analysers,
 * draws, scores the response and hands the spectra to runAutomaticEq(). The working set is gains:
 * showGains() pushes it to the editor and the engine, storeChannelEq() files it under
 * selectedChannel, so a channel switch has to store first. The engine's output is shared with
 * other panels; ownPlayback and transferUserHeld record what this panel itself started or took.
 */
#include "panels/live/LiveEQPanel.h"

#include "dsp/CurveHelpers.h"
#include "dsp/VolumeLaw.h"
#include "engine/AudioEngine.h"
#include "engine/PlayableFile.h"
#include "model/ChannelCatalogue.h"
#include "model/MicCalibration.h"
#include "dsp/BandPower.h"
#include "dsp/SpectrumSmoothing.h"
#include "ui/ButtonStyles.h"
#include "ui/Theme.h"

#include <cmath>

namespace
{
    // The analysis step while something plays, and while the engine plays nothing.
    constexpr int activeTickMs = 33, restTickMs = 250;
    // On screen at rest the window's frames take the rest steps; the timer stays on as the
    // shell's switch (it stops the timer of a hidden panel) and steps this seldom, should the
    // frames stop.
    constexpr int restOnFramesTickMs = 1000;

    constexpr juce::uint32 micColour = 0xffffd60a, crossoverColour = 0xfffbbf24;

    // Milliseconds, read through the item ids of delayBox: id 4 gives entry 3, which is 60 ms. The
    // box builds its texts from this table too, so the two cannot drift apart.
    constexpr int delayTable[] { 0, 20, 40, 60, 80, 100, 150, 200, 300 };
    // Widths in octaves, in the same order as smoothingNames in the constructor; the two lists
    // have to change together. The last entry, 0, belongs to the unsmoothed FFT item.
    constexpr float smoothingTable[] { 1.0f / 3.0f, 1.0f / 6.0f, 1.0f / 12.0f, 1.0f / 24.0f, 0.0f };
    // Frames averaged for one automatic correction in spectrum mode; at the 33 ms step that is
    // about one second of sound.
    constexpr int autoEqFrames = 30;

    // Looks up a combo box's 1-based item id. The clamp covers id 0, which JUCE returns when
    // nothing is selected: it gives the first entry instead of an index below the table.
    template <typename T, size_t N>
    T tableValue (const T (&table)[N], int id)
    {
        return table[(size_t) juce::jlimit (1, (int) N, id) - 1];
    }

    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    /** Lays out fixed slots along a row, each never wider than what remains. */
    struct Slots
    {
        // The free part of the row lies between left and right; slots are cut from either end
        // until the two meet.
        int left = 0, right;
        explicit Slots (int width) : right (juce::jmax (0, width)) {}
        int rest() const { return juce::jmax (0, right - left); }
        // With 100 px free, asking for 130 returns 0 to 100, and the next request returns an empty
        // range at 100. Crowded-out controls thus get zero width and do not overlap their
        // neighbours.
        juce::Range<int> takeLeft (int w) { w = juce::jmin (w, rest()); left += w; return { left - w, left }; }
        juce::Range<int> takeRight (int w) { w = juce::jmin (w, rest()); right -= w; return { right, right + w }; }
    };
}

// Sets the controls to the panel's starting state, silently except for the volume. Order matters
// at the end: the editor has to exist before the loop that makes the children visible, and the
// timer starts last because a tick reads nearly everything built here.
LiveEQPanel::LiveEQPanel (AudioEngine& e) : engine (e)
{
    display = std::make_unique<SpectrumDisplay>();
    display->sampleRate = 48000.0;
    display->setFftSize (16384);
    display->setDbRange (-90.0f, 15.0f);
    display->showLegend = true;
    addAndMakeVisible (*display);
    gauge = std::make_unique<HarmanGaugeComponent>();
    addAndMakeVisible (*gauge);
    phaseStrip = std::make_unique<PhaseCoherenceStrip>();
    // Added hidden, because the panel starts outside transfer mode; toggleTransferMode() shows it.
    addChildComponent (*phaseStrip);

    transferButton.setClickingTogglesState (true);
    transferButton.onClick = [this] { toggleTransferMode(); };

    sourceBox.addItem (utf8 ("핑크노이즈"), 1);
    sourceBox.addItem (utf8 ("음원 파일"), 2);
    sourceBox.setSelectedId (1, juce::dontSendNotification);
    sourceBox.onChange = [this] { onSourceChanged(); };

    browseButton.onClick = [this] { browseForFile(); };

    fileLabel.setText (utf8 ("불러온 파일 없음"), juce::dontSendNotification);
    fileLabel.setFont (10.5f);
    fileLabel.setColour (juce::Label::textColourId, Theme::secondaryText);

    volumeSlider.setRange (0.0, 100.0, 1.0);
    volumeSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    volumeSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    volumeSlider.onValueChange = [this]
    {
        applyVolume();
        volumeLabel.setText (volumeText (volumeSlider.getValue()), juce::dontSendNotification);
    };
    // The slider holds the new value at once, but an asynchronous notification runs onValueChange
    // later from the message loop. That is why the volume label below is also filled in directly.
    volumeSlider.setValue (gainToVolumePercent (0.064), juce::sendNotificationAsync);

    volumeLabel.setText (volumeText (volumeSlider.getValue()), juce::dontSendNotification);
    volumeLabel.setFont (10.5f);
    volumeLabel.setColour (juce::Label::textColourId, Theme::bodyText);

    // The position is a fraction of the file, not seconds, so the range need not change when
    // another file loads.
    positionSlider.setRange (0.0, 1.0, 0.0001);
    positionSlider.setValue (0.0, juce::dontSendNotification);
    positionSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    positionSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    positionSlider.setColour (juce::Slider::trackColourId, Theme::accent);
    // While this flag is set, updatePlaybackUi() leaves the slider and the time text alone;
    // otherwise the next step would pull the thumb back to the playing position.
    positionSlider.onDragStart = [this] { draggingPosition = true; };
    positionSlider.onDragEnd = [this]
    {
        draggingPosition = false;
        // The seek is requested once, on release. A length of 0 means there is nothing to seek in,
        // and the request is left out.
        const double length = engine.fileLengthSeconds.load();
        if (length > 0.0)
            engine.seekRequestSeconds.store (juce::jmax (0.0, positionSlider.getValue() * length));
    };
    // Previews the time under the thumb during a drag: 0.5 of a 200 s file reads "1:40 / 3:20".
    // Nothing is sent to the engine from here.
    positionSlider.onValueChange = [this]
    {
        if (! draggingPosition)
            return;
        const double length = engine.fileLengthSeconds.load();
        timeLabel.setText (formatTime (positionSlider.getValue() * length) + " / " + formatTime (length),
                           juce::dontSendNotification);
    };

    positionCaption.setText (utf8 ("재생 위치"), juce::dontSendNotification);
    positionCaption.setFont (13.0f);
    positionCaption.setColour (juce::Label::textColourId, Theme::bodyText);
    timeLabel.setText ("0:00 / 0:00", juce::dontSendNotification);
    timeLabel.setFont (12.5f);
    timeLabel.setColour (juce::Label::textColourId, Theme::bodyText);
    timeLabel.setJustificationType (juce::Justification::centredRight);

    delayCaption.setText (utf8 ("그래프 지연"), juce::dontSendNotification);
    delayCaption.setFont (13.0f);
    delayCaption.setColour (juce::Label::textColourId, Theme::bodyText);
    delayCaption.setJustificationType (juce::Justification::centredRight);
    delayBox.addItem (utf8 ("지연 없음"), 1);
    for (int id = 2; id <= 9; ++id)
        delayBox.addItem (juce::String (delayTable[id - 1]) + " ms", id);
    delayBox.setSelectedId (1, juce::dontSendNotification);
    delayBox.setTooltip (utf8 ("마이크 신호는 변환 지연과 소리가 날아오는 시간 때문에 원본보다 늦게 도착합니다.\n"
                               "그만큼 Origin 그래프를 늦춰 그리면 두 곡선이 같은 순간을 가리킵니다.\n"
                               "소리와 측정값은 그대로이고 화면 표시만 늦춰집니다."));
    delayBox.onChange = [this]
    {
        // The held source frames go as well, so frames gathered under the previous delay are not
        // picked after the change.
        graphDelayMs = tableValue (delayTable, delayBox.getSelectedId());
        sourceFrames.clear();
    };

    const char* smoothingNames[] { "1/3 oct", "1/6 oct", "1/12 oct", "1/24 oct", "FFT 원본" };
    for (int id = 1; id <= 5; ++id)
        smoothingBox.addItem (utf8 (smoothingNames[id - 1]), id);
    smoothingBox.setSelectedId (2, juce::dontSendNotification);
    smoothingBox.onChange = [this] { smoothingOctaves = tableValue (smoothingTable, smoothingBox.getSelectedId()); };

    barButton.setClickingTogglesState (true);
    barButton.onClick = [this]
    {
        // The display owns the mode. The click has already flipped the button by itself, so its
        // state is set again from the display to keep the two in step.
        display->barMode = ! display->barMode;
        display->repaint();
        barButton.setToggleState (display->barMode, juce::dontSendNotification);
    };

    crossoverButton.setClickingTogglesState (true);
    crossoverButton.onClick = [this]
    {
        crossoverShown = ! crossoverShown;
        crossoverButton.setToggleState (crossoverShown, juce::dontSendNotification);
        // The button may be on before any crossover curve has arrived. Nothing is drawn then, and
        // setCrossoverCurve() draws the curve when it comes, because crossoverShown is already
        // set.
        if (crossoverShown && ! crossoverFreqs.empty())
            showCrossover();
        else
            display->clearCurve (2);
    };

    channelBox.onChange = [this] { selectChannelFromBox(); };
    rebuildChannelCombo();

    styleStartStopButton (playButton);
    playButton.onClick = [this] { onPlayClicked(); };

    eqDisplay = std::make_unique<EQ31Display> (31, 12.0f);
    // A hand edit always becomes audible: it switches the EQ on if needed, then the gain goes into
    // the working set, the engine and the channel's stored set. The editor already shows the
    // value, so showGains() is not needed.
    eqDisplay->onChange = [this] (int band, float gain)
    {
        if (! eqOn)
            switchEqOn();
        if (band >= 0 && band < LiveEqAnalysis::numBands)
            gains[(size_t) band] = gain;
        engine.setLiveEq (gains.data());
        storeChannelEq();
    };

    eqButton.setClickingTogglesState (true);
    eqButton.onClick = [this] { setEqOn (! eqOn); };

    // Automatic correction needs the EQ running, so switching it on switches the EQ on too.
    // Switching it off leaves the EQ and the gains reached so far in place.
    autoButton.onClick = [this]
    {
        autoEqOn = ! autoEqOn;
        autoButton.setToggleState (autoEqOn, juce::dontSendNotification);
        autoButton.setButtonText (utf8 (autoEqOn ? "자동: 켬" : "자동 EQ"));
        if (autoEqOn && ! eqOn)
            switchEqOn();
    };

    // Flattens the working set and removes the channel's stored entry instead of storing zeros; a
    // channel without an entry reads as flat in selectChannelFromBox(). The EQ's on/off state
    // stays as it is.
    resetButton.onClick = [this]
    {
        gains.fill (0.0f);
        eqDisplay->resetGains();
        engine.setLiveEq (gains.data());
        channelEqs.erase (selectedChannel);
    };

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &transferButton, &sourceBox, &browseButton, &fileLabel, &volumeSlider, &volumeLabel, &playButton,
             &positionSlider, &positionCaption, &timeLabel, &delayBox, &delayCaption, &smoothingBox, &barButton,
             &crossoverButton, &channelBox, eqDisplay.get(), &eqButton, &autoButton, &resetButton })
        addAndMakeVisible (c);

    startTimer (activeTickMs);
}

LiveEQPanel::~LiveEQPanel()
{
    stopTimer();
}

//==============================================================================
void LiveEQPanel::visibilityChanged()
{
    // Hiding needs no work here. On showing, this panel's own volume is written to the engine
    // again, since outputGain is one value for the whole engine.
    if (! isVisible())
        return;
    applyVolume();
    updatePlaybackUi();
}

// With output already running, the transfer-function user is taken or given back at once.
// Otherwise startOutputWithSource() takes it when playback begins. The layout follows, because the
// phase strip takes its height from the chart.
void LiveEQPanel::toggleTransferMode()
{
    transferMode = ! transferMode;
    transferButton.setToggleState (transferMode, juce::dontSendNotification);
    phaseStrip->setVisible (transferMode);
    if (engine.outputEnabled.load())
        holdTransferUser (transferMode);
    resized();
}

// Choosing the file source with no file loaded asks for one straight away. The layout is redone
// because the position row has space only for the file source.
void LiveEQPanel::onSourceChanged()
{
    if (sourceBox.getSelectedId() == 2 && engine.readerSource == nullptr)
        browseForFile();
    updatePlaybackUi();
    resized();
}

// Decides by the engine's state, not by ownPlayback, so the button also stops output that another
// panel started.
void LiveEQPanel::onPlayClicked()
{
    if (engine.outputEnabled.load())
        stopActivity();
    else
        startPlayback();
    // The click toggled the button by itself; it must show what really runs (a click
    // that opened the chooser started nothing).
    syncPlayButton();
}

// Silent update from the engine's state. It also runs on each visible step, which is how the
// button follows output started or stopped elsewhere.
void LiveEQPanel::syncPlayButton()
{
    const bool running = engine.outputEnabled.load();
    playButton.setToggleState (running, juce::dontSendNotification);
    playButton.setButtonText (utf8 (running ? "중지" : "재생"));
}

// For the file source with nothing loaded this starts no sound: it opens the chooser, or waits if
// a file is already on its way.
void LiveEQPanel::startPlayback()
{
    if (sourceBox.getSelectedId() == 2 && engine.readerSource == nullptr)
    {
        // A file still opening starts by itself once it is in place.
        if (! engine.isLoadingFile())
            browseForFile();
        return;
    }
    startOutputWithSource();
}

void LiveEQPanel::holdTransferUser (bool hold)
{
    // Never gives back a user this panel did not take (output another panel started),
    // nor takes a second one.
    if (hold == transferUserHeld)
        return;
    transferUserHeld = hold;
    if (hold)
    {
        engine.acquireTransferFunction();
        // Only results published from now on count as new for this panel.
        transferSeen = engine.tfAnalyser->publishedSequence();
    }
    else
        engine.releaseTransferFunction();
}

// Common start for the play button and a freshly loaded file. Mode 2 is the file, 1 the noise. If
// the engine refuses, ownPlayback, the timer and the transfer-function user stay as they were.
void LiveEQPanel::startOutputWithSource()
{
    applyVolume();
    const int mode = sourceBox.getSelectedId() == 2 ? 2 : 1;
    if (! engine.startOutput (mode))
        return;
    // Allows runAutomaticEq() to act; output started elsewhere leaves this flag alone.
    ownPlayback = true;
    // At rest the timer may be up to a second from its next call, so it is restarted at the fast
    // step. A stopped timer is left stopped.
    if (isTimerRunning())
        startTimer (activeTickMs);
    syncPlayButton();
    if (transferMode)
        holdTransferUser (true);
}

// Gives up the claim on the playback and the transfer-function user first, then stops the output.
// It may be called with nothing running or held: both steps check for that.
void LiveEQPanel::stopActivity()
{
    ownPlayback = false;
    holdTransferUser (false);
    if (engine.outputEnabled.load())
        engine.stopOutput();
    syncPlayButton();
}

void LiveEQPanel::browseForFile()
{
    // A caller that sets launchChooser replaces the native dialog altogether, and is then the one
    // to pass a file to onFileChosen().
    if (launchChooser)
    {
        launchChooser();
        return;
    }

    // Kept in a member because an asynchronous FileChooser has to outlive this call; destroying it
    // would close the dialog.
    chooser = std::make_unique<juce::FileChooser> (utf8 ("재생할 음원 파일을 고르세요"), juce::File(),
                                                   PlayableFile::chooserPatterns);
    // The dialog may answer after the panel is gone; the safe pointer is null by then and the
    // answer is dropped.
    juce::Component::SafePointer<LiveEQPanel> safe (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [safe] (const juce::FileChooser& fc)
                          {
                              if (safe != nullptr)
                                  safe->onFileChosen (fc.getResult());
                          });
}

void LiveEQPanel::onFileChosen (const juce::File& file)
{
    // An empty File means the dialog was cancelled. A file loaded earlier stays selected; with
    // none there is nothing to play, so the source returns to noise, silently, so that
    // onSourceChanged() does not run.
    if (file == juce::File())
    {
        if (engine.readerSource == nullptr)
            sourceBox.setSelectedId (1, juce::dontSendNotification);
        updatePlaybackUi();
        resized();
        return;
    }

    // Opened off the message thread (an MP3 is scanned whole for its true length, a cut
    // file counted): the label says which file is coming meanwhile, the previous one plays on.
    juce::Component::SafePointer<LiveEQPanel> safe (this);
    engine.loadFileInBackground (file, [safe, file] (bool loaded)
    {
        if (safe != nullptr)
            safe->fileLoaded (file, loaded);
    });
    fileLabel.setText (utf8 ("불러오는 중: ") + file.getFileName(), juce::dontSendNotification);
    fileLabel.setTooltip ({});
    fileLabel.setColour (juce::Label::textColourId, Theme::secondaryText);
    updatePlaybackUi();
}

// Ends a background load. On failure the reason stays in the label and a previously loaded file
// remains usable; on success the file becomes the source and playback starts without another
// click.
void LiveEQPanel::fileLoaded (const juce::File& file, bool loaded)
{
    if (! loaded)
    {
        // The engine's own reason is preferred, the file name being the fallback. The tooltip
        // repeats the text because the label can be too narrow for it, or hidden.
        const auto why = engine.loadError.isNotEmpty() ? engine.loadError : utf8 ("불러오기 실패: ") + file.getFileName();
        fileLabel.setText (why, juce::dontSendNotification);
        fileLabel.setTooltip (why);
        fileLabel.setColour (juce::Label::textColourId, Theme::bad);
        if (engine.readerSource == nullptr)
            sourceBox.setSelectedId (1, juce::dontSendNotification);
        updatePlaybackUi();
        resized();
        return;
    }

    // Covers a file that arrives while noise is selected: startOutputWithSource() reads its mode
    // from this box, so it has to be set first.
    sourceBox.setSelectedId (2, juce::dontSendNotification);
    fileLabel.setText (engine.loadedFileName, juce::dontSendNotification);
    fileLabel.setTooltip ({});
    fileLabel.setColour (juce::Label::textColourId, Theme::bodyText);
    applyVolume();
    updatePlaybackUi();
    resized();

    // A running output keeps the transfer-function user it already holds.
    startOutputWithSource();
}

// Brings the playback controls in line with the engine, on each visible step and after source or
// file changes. It sends no notifications, so moving the slider here cannot cause a seek.
void LiveEQPanel::updatePlaybackUi()
{
    const bool fileSource = sourceBox.getSelectedId() == 2;
    const bool loaded = fileSource && engine.readerSource != nullptr;
    positionSlider.setVisible (fileSource);
    positionCaption.setVisible (fileSource);
    timeLabel.setVisible (fileSource);
    positionSlider.setEnabled (loaded);
    syncPlayButton();

    if (! loaded)
    {
        positionSlider.setValue (0.0, juce::dontSendNotification);
        timeLabel.setText (utf8 (engine.isLoadingFile() ? "불러오는 중" : "파일 없음"), juce::dontSendNotification);
        return;
    }
    if (draggingPosition)
        return;

    // A refusal stays in sight until a file loads, and a file opening keeps its line: the
    // previous file plays on meanwhile.
    if (engine.loadError.isEmpty() && ! engine.isLoadingFile() && engine.loadedFileName.isNotEmpty()
        && engine.loadedFileName != fileLabel.getText())
    {
        fileLabel.setText (engine.loadedFileName, juce::dontSendNotification);
        fileLabel.setColour (juce::Label::textColourId, Theme::bodyText);
    }
    const double length = engine.fileLengthSeconds.load(), pos = engine.playPositionSeconds.load();
    const double fraction = length > 0.0 ? pos / length : 0.0;
    // 30 s into a 120 s file gives 0.25. An unknown length, a negative position or a NaN gives 0,
    // and a position past the end is held at 1.
    positionSlider.setValue (length > 0.0 && fraction >= 0.0 ? juce::jmin (1.0, fraction) : 0.0,
                             juce::dontSendNotification);
    timeLabel.setText (formatTime (pos) + " / " + formatTime (length), juce::dontSendNotification);
}

// Minutes and whole seconds, cut and not rounded: 75.9 gives "1:15". There is no hour field, so
// 3725 gives "62:05". Negative and non-finite input reads "0:00".
juce::String LiveEQPanel::formatTime (double seconds)
{
    if (! std::isfinite (seconds) || seconds < 0.0)
        seconds = 0.0;
    const auto s = (juce::int64) seconds;
    const auto rest = (int) (s % 60);
    return juce::String (s / 60) + ":" + (rest < 10 ? "0" : "") + juce::String (rest);
}

// Converts the slider's percentage to decibels and then to a linear factor: -20 dB gives 0.1. At
// -100 dB and below the factor is exactly 0, for true silence.
void LiveEQPanel::applyVolume()
{
    const float db = volumePercentToDb (volumeSlider.getValue());
    engine.outputGain.store (db > -100.0f ? std::pow (10.0f, db * 0.05f) : 0.0f);
}

//==============================================================================
void LiveEQPanel::switchEqOn()
{
    eqOn = true;
    engine.liveEqEnabled.store (true);
    eqButton.setButtonText (utf8 ("EQ: 켬"));
    eqButton.setToggleState (true, juce::dontSendNotification);
}

// Switches the processing and the button only. The gains are kept, so switching on again brings
// back the same correction.
void LiveEQPanel::setEqOn (bool on)
{
    eqOn = on;
    engine.liveEqEnabled.store (on);
    eqButton.setButtonText (utf8 (on ? "EQ: 켬" : "EQ: 끔"));
    eqButton.setToggleState (on, juce::dontSendNotification);
}

// Pushes the working set to the editor and the engine. It does not store it under the channel;
// callers that changed the gains do that with storeChannelEq().
void LiveEQPanel::showGains()
{
    // The editor ignores a list of the wrong length, so the copy is made only when the counts
    // agree. The engine gets the gains in either case.
    if (eqDisplay->bandCount == LiveEqAnalysis::numBands)
        eqDisplay->setGains (std::vector<float> (gains.begin(), gains.end()));
    engine.setLiveEq (gains.data());
}

// With no channel chosen, selectedChannel is the empty id, and that id has an entry of its own in
// the map.
void LiveEQPanel::storeChannelEq()
{
    channelEqs[selectedChannel] = gains;
}

// The old channel's gains are stored before selectedChannel changes; the other way round they
// would overwrite the new channel's set. A channel with nothing stored starts flat.
void LiveEQPanel::selectChannelFromBox()
{
    storeChannelEq();
    const int id = channelBox.getSelectedId();
    // Item 1 is "no channel", so item 5 is index 3 of listedChannelIds. No selection (id 0) or an
    // id past the list falls back to the empty id.
    selectedChannel = id >= 2 && id - 2 < (int) listedChannelIds.size() ? listedChannelIds[(size_t) id - 2]
                                                                         : juce::String();
    const auto it = channelEqs.find (selectedChannel);
    gains = it != channelEqs.end() ? it->second : Gains {};
    showGains();
}

void LiveEQPanel::rebuildChannelCombo()
{
    const auto keep = selectedChannel;
    channelBox.clear (juce::dontSendNotification);
    channelBox.addItem (utf8 ("(채널 없음)"), 1);
    listedChannelIds.clear();

    int keptItem = 1;
    for (const auto& channel : ChannelCatalogue::instance().channels)
    {
        // An empty set of enabled channels means no filter: the whole catalogue is listed.
        if (! enabledChannels.empty() && enabledChannels.count (channel.id) == 0)
            continue;
        // Numbered by listed channels, not by catalogue position, so that id - 2 indexes
        // listedChannelIds even when channels are skipped. The third listed channel gets item 4.
        const int item = (int) listedChannelIds.size() + 2;
        channelBox.addItem (channel.name, item);
        listedChannelIds.push_back (channel.id);
        if (channel.id == keep)
            keptItem = item;
    }
    channelBox.setSelectedId (keptItem, juce::dontSendNotification);
    if (keptItem == 1)
        selectedChannel = {};
}

void LiveEQPanel::setEnabledChannels (const std::set<juce::String>& ids)
{
    enabledChannels = ids;
    rebuildChannelCombo();
}

// Hands out a copy without the flat sets. The working set is stored first, so the result includes
// the latest gains of the selected channel.
LiveEQPanel::ChannelEqMap LiveEQPanel::getChannelEqs()
{
    storeChannelEq();
    auto copy = channelEqs;
    for (auto it = copy.begin(); it != copy.end();)
    {
        // A set is flat only if each band is below 0.05 dB, which is less than half the editor's
        // 0.1 dB step. One band at 0.1 keeps the whole set.
        const bool flat = std::all_of (it->second.begin(), it->second.end(), [] (float g) { return std::abs (g) < 0.05f; });
        it = flat ? copy.erase (it) : std::next (it);
    }
    return copy;
}

// Replaces all stored sets. The old working gains are deliberately not stored first, as they would
// end up in the new map. Selected is then the empty id if it has a set, else the first listed
// channel with one, else no channel and flat gains.
void LiveEQPanel::setChannelEqs (const ChannelEqMap& eqs, bool on)
{
    channelEqs = eqs;
    selectedChannel = {};
    int item = 1;
    if (channelEqs.count ({}) == 0)
    {
        for (size_t k = 0; k < listedChannelIds.size(); ++k)
            if (channelEqs.count (listedChannelIds[k]) != 0)
            {
                item = (int) k + 2;
                selectedChannel = listedChannelIds[k];
                break;
            }
    }
    channelBox.setSelectedId (item, juce::dontSendNotification);
    const auto it = channelEqs.find (selectedChannel);
    gains = it != channelEqs.end() ? it->second : Gains {};
    showGains();
    setEqOn (on);
}

// Gives one set to several channels and selects the first of them. The current gains are stored
// beforehand so that switching away does not lose them. With no ids, or a first id that is not
// listed, the set becomes that of the empty id.
void LiveEQPanel::applyEqToChannels (const juce::StringArray& ids, const Gains& set)
{
    storeChannelEq();
    for (const auto& id : ids)
        channelEqs[id] = set;

    int item = 1;
    selectedChannel = {};
    if (! ids.isEmpty())
    {
        const auto it = std::find (listedChannelIds.begin(), listedChannelIds.end(), ids[0]);
        if (it != listedChannelIds.end())
        {
            item = (int) (it - listedChannelIds.begin()) + 2;
            selectedChannel = ids[0];
        }
    }
    channelBox.setSelectedId (item, juce::dontSendNotification);
    gains = set;
    showGains();
    storeChannelEq();
    if (! eqOn)
        switchEqOn();
}

// Builds a fresh set from pairs of frequency and dB, each added to its nearest band. The previous
// gains of the selected channel are replaced, not added to.
void LiveEQPanel::applyBandCorrections (const std::vector<std::pair<float, float>>& corrections)
{
    gains.fill (0.0f);
    const auto& fc = LiveEqAnalysis::bandCentres();
    for (const auto& [hz, db] : corrections)
    {
        int best = 0;
        float bestDistance = std::numeric_limits<float>::infinity();
        for (int i = 0; i < LiveEqAnalysis::numBands; ++i)
        {
            // Distance in octaves, as pitch is heard. With centres at 125 and 160 Hz, 142 Hz goes
            // to 160: 0.172 octaves against 0.184, although 125 is nearer in hertz.
            const float distance = std::abs (std::log2 (fc[(size_t) i] / hz));
            if (distance < bestDistance)   // on a tie the lower band stays
            {
                bestDistance = distance;
                best = i;
            }
        }
        // Corrections meeting in one band add up and are limited after each addition: +8, +8 and
        // -4 dB give 8, 12 and then 8, not 12. A non-finite value is skipped, since one NaN would
        // spoil the band's sum.
        if (std::isfinite (db))
            gains[(size_t) best] = juce::jlimit (-12.0f, 12.0f, gains[(size_t) best] + db);
    }
    showGains();
    storeChannelEq();
    if (! eqOn)
        switchEqOn();
}

// The curve is kept in target as given, besides being drawn: step() works out its placement from
// this copy each time, so placements do not build on one another.
void LiveEQPanel::setTargetCurve (const std::vector<float>& freqs, const std::vector<float>& db)
{
    display->setTarget (freqs, db);
    target.freqs = freqs;
    target.db = db;
}

// Kept even while hidden, so that the button can show the latest curve later.
void LiveEQPanel::setCrossoverCurve (const std::vector<float>& freqs, const std::vector<float>& db)
{
    crossoverFreqs = freqs;
    crossoverDb = db;
    if (crossoverShown)
        showCrossover();
}

void LiveEQPanel::showCrossover()
{
    display->sampleRate = engine.sampleRate;
    display->setCurve (2, crossoverDb, crossoverColour, "크로스오버", false, true);
}

//==============================================================================
void LiveEQPanel::timerCallback()
{
    tick ((std::int64_t) juce::Time::getMillisecondCounterHiRes());
}

void LiveEQPanel::tick (std::int64_t nowMs)
{
    step (nowMs);
    // Set here for timer and frame steps alike; stepOnFrame() measures its 250 ms from it.
    lastStepMs = nowMs;

    // At rest (the engine plays nothing) the microphone hears only the background, which
    // the chart and the background estimate follow four times a second instead of thirty:
    // the panel at rest then costs what the others cost. In a window those steps ride the
    // display's frames, which wake the message thread anyway, instead of a timer firing four
    // times a second. Anything playing brings the 33 ms step back, at once when this panel starts
    // it. A stopped timer (a hidden panel, or tests driving the ticks) stays stopped.
    // (In a window the frames come, minimised or not; isShowing() would ask the X server.)
    const int wanted = engine.outputEnabled.load() ? activeTickMs
                     : getPeer() != nullptr        ? restOnFramesTickMs
                                                   : restTickMs;
    // Restarting a JUCE timer begins its countdown anew, so it is done only when the interval
    // really changes.
    if (isTimerRunning() && getTimerInterval() != wanted)
        startTimer (wanted);
}

// Called with the display's frames, it acts only while tick() has chosen the slow timer. At 60
// frames a second about every fifteenth call makes a step; the rest return after the time check.
void LiveEQPanel::stepOnFrame()
{
    if (! isTimerRunning() || getTimerInterval() != restOnFramesTickMs)
        return;

    const auto now = (std::int64_t) juce::Time::getMillisecondCounterHiRes();
    // Output that another panel started brings the 33 ms timer back at once.
    if (engine.outputEnabled.load() || now - lastStepMs >= restTickMs)
        tick (now);
}

// One round of analysis. Drawing and scoring need a visible panel; reading the spectra, learning
// the background and the automatic EQ do not.
void LiveEQPanel::step (std::int64_t nowMs)
{
    const bool visible = isVisible();
    if (visible)
        updatePlaybackUi();

    const double fs = engine.sampleRate;
    std::vector<float> src, mic;
    const bool srcOk = engine.outputAnalyser->getSpectrum (src);
    const bool micOk = engine.inputAnalyser->getSpectrum (mic);

    if (srcOk)
        src = sourceFrames.addAndPick (nowMs, src, graphDelayMs);

    // Stands for "no microphone": it lies below the -50 dB limit, so a missing spectrum counts as
    // too quiet and stops both the score and the automatic EQ.
    float level = -120.0f;
    if (micOk)
    {
        // Has to come before the powers are taken, so that the background, the level and the
        // curves all rest on calibrated values.
        MicCalibration::instance().applyTo (mic, fs);
        // Each bin's power once: the background, the level and the curve's ceilings read it.
        LiveEqAnalysis::binPowers (mic, micPower);
        // Learned only while the engine is silent; otherwise the played sound itself would be
        // counted as background.
        if (! engine.outputEnabled.load())
            background.addPowers (micPower);
        level = LiveEqAnalysis::micLevelDbOfPowers (micPower, fs);
    }
    const bool tooQuiet = level < -50.0f;

    TransferFunctionAnalyser::Snapshot snap;
    // Its own "new since I last read", so the analyser's other readers keep theirs.
    const bool haveSnap = transferMode && engine.tfAnalyser->takeResultIfNew (transferSeen, snap);

    if (visible)
    {
        const auto& grid = LiveEqAnalysis::displayGrid();
        std::vector<float> s, c;
        // Both spectra are shown as the power in each band, so pink noise reads flat; the
        // score below takes microphone minus source, where the band width cancels.
        if (srcOk)
        {
            // Smoothing and resampling are repeated only if the frame, the smoothing width or the
            // sample rate differs from the last drawn one. A repeated frame reuses the stored
            // bands and curve.
            if (src != drawnSource || smoothingOctaves != drawnSourceOctaves || fs != drawnSourceRate)
            {
                drawnSource = src;
                drawnSourceOctaves = smoothingOctaves;
                drawnSourceRate = fs;
                drawnSourceBands = src;
                bandPowerSpectrum (drawnSourceBands, smoothingOctaves);
                drawnSourceCurve = LiveEqAnalysis::resampleToDisplayGrid (drawnSourceBands, fs);
            }
            // The banded source is kept for the score below; s stays empty when there is no source
            // spectrum.
            s = drawnSourceBands;
            display->setCurvePoints (0, grid, drawnSourceCurve, Theme::measuring.getARGB(), "원신호", true, false);
        }

        // Cleared when this step has no response to judge; the target and the gauge then keep what
        // they last showed.
        bool scoreStep = true;
        double rate = fs;
        if (transferMode)
        {
            if (! snap.valid)
                scoreStep = false;
            else
            {
                // The bins of a transfer result belong to the rate it was measured at, so
                // everything done with c below uses this rate instead of the engine's.
                rate = snap.sampleRate;
                // Copied because it is shifted and smoothed for the chart; the automatic EQ gets
                // the snapshot with its own magnitudes.
                c = snap.magnitudeDb;
                if (micOk)
                {
                    auto micBands = mic;
                    bandPowerSpectrum (micBands, smoothingOctaves);
                    // A transfer function is a ratio without an absolute level, so it is moved to
                    // the level of the microphone's bands to sit with the other curves. Without a
                    // microphone spectrum it is drawn unshifted.
                    alignCurveLevel (c, rate, micBands, fs);
                }
                smoothSpectrum (c, rate, smoothingOctaves);
                display->setCurvePoints (1, grid, LiveEqAnalysis::resampleToDisplayGrid (c, rate), micColour,
                                         "마이크 (H1)", false, false);
                auto p = snap.phaseDeg;
                addDelayPhase (p, rate, snap.peakMs);
                smoothPhase (p, rate, smoothingOctaves, &snap.coherence);
                phaseStrip->setData (p, snap.coherence, rate);
            }
        }
        else if (micOk)
        {
            // At rest the microphone hears the background, mostly below the chart's floor.
            // When even the ceilings of its points lie there and the chart already draws the
            // curve there, it would be drawn the same, and with the score off (too quiet)
            // and no target to place nothing else reads it.
            const bool drawnAlikeBelow = tooQuiet && ! target.held()
                                         && display->curveDrawnBelowPlot (1, micColour, "마이크")
                                         && display->drawnBelowPlot (LiveEqAnalysis::displayGridCeilings (micPower, fs, smoothingOctaves));
            // When skipped, c stays empty. That is harmless here, because the skip requires no
            // held target and a signal too quiet to score.
            if (! drawnAlikeBelow)
            {
                c = mic;
                bandPowerSpectrum (c, smoothingOctaves);
                display->setCurvePoints (1, grid, LiveEqAnalysis::resampleToDisplayGrid (c, fs), micColour,
                                         "마이크", false, false);
            }
        }
        else
        {
            scoreStep = false;
        }

        // The second argument is the width of a bin: at 48000 Hz with 8193 bins, 24000 / 8192 is
        // about 2.93 Hz. The size check also keeps the divisor above zero.
        if (scoreStep && target.held() && c.size() >= 4)
            display->setTarget (target.freqs, LiveEqAnalysis::placeTarget (c, rate * 0.5 / (double) (c.size() - 1), target));

        if (scoreStep)
        {
            if (tooQuiet)
            {
                // Forgets the running average, so the first score after a quiet spell is shown as
                // measured and not blended with an old one.
                scoreValid = false;
                gauge->clearScore();
            }
            else
            {
                // Subtracting dB values leaves what the speaker and room added to the source. A
                // transfer function is already that ratio, so nothing is taken off it. Without a
                // matching source spectrum the microphone's own bands are judged.
                auto v = c;
                if (! transferMode && s.size() == v.size())
                    for (size_t k = 0; k < v.size(); ++k)
                        v[k] -= s[k];
                const float score = harmanScore (v, rate, [this] (float f) { return target.at (f); }, false);
                // Steadies the needle: a shown 60 and a new 80 give 0.85 * 60 + 0.15 * 80 = 63.
                // The first valid score is taken whole.
                smoothedScore = scoreValid ? 0.85f * smoothedScore + 0.15f * score : score;
                scoreValid = true;
                gauge->setScore (smoothedScore);
            }
        }
    }

    // The snapshot is passed only if it is new to this panel, so one measurement cannot be
    // corrected for twice.
    runAutomaticEq (srcOk, src, micOk, mic, tooQuiet, haveSnap ? &snap : nullptr);
}

// Moves the gains one step towards the target, from a transfer result or from averaged spectra
// depending on the mode. The step functions change gains in place and report whether they did;
// only then are the editor, the engine and the channel's set updated.
void LiveEQPanel::runAutomaticEq (bool srcOk, const std::vector<float>& src, bool micOk,
                                  const std::vector<float>& mic, bool tooQuiet,
                                  const TransferFunctionAnalyser::Snapshot* snap)
{
    // Only while this panel's own playback runs: a hidden panel never corrects the
    // output another panel plays.
    if (! autoEqOn || ! ownPlayback || ! engine.outputEnabled.load() || tooQuiet)
        return;

    bool changed = false;
    if (transferMode)
    {
        if (snap == nullptr || ! snap->valid)
            return;
        changed = LiveEqAnalysis::transferFunctionStep (gains, snap->magnitudeDb, snap->coherence, snap->sampleRate,
                                                        target);
    }
    else
    {
        if (! srcOk || ! micOk)
            return;
        micHistory.push_back (mic);
        sourceHistory.push_back (src);
        while (micHistory.size() > (size_t) autoEqFrames)
            micHistory.pop_front();
        while (sourceHistory.size() > (size_t) autoEqFrames)
            sourceHistory.pop_front();
        if (micHistory.size() < (size_t) autoEqFrames)
            return;

        // Averages bin by bin. The shorter length bounds each inner loop, so frames held from
        // before a change of spectrum size cannot be read past their end.
        const size_t n = mic.size();
        std::vector<float> a (n, 0.0f), b (n, 0.0f);
        for (const auto& frame : micHistory)
            for (size_t k = 0; k < std::min (n, frame.size()); ++k)
                a[k] += frame[k];
        for (const auto& frame : sourceHistory)
            for (size_t k = 0; k < std::min (n, frame.size()); ++k)
                b[k] += frame[k];
        for (size_t k = 0; k < n; ++k)
        {
            a[k] /= (float) autoEqFrames;
            b[k] /= (float) autoEqFrames;
        }
        // Emptied after each average, so the next correction waits for 30 new frames and does not
        // count the old ones again.
        micHistory.clear();
        sourceHistory.clear();

        // Bin spacing is the sample rate over the transform size: 48000 / 16384 is about 2.93 Hz.
        const double binHz = engine.sampleRate / engine.outputAnalyser->size;
        changed = LiveEqAnalysis::spectrumStep (gains, a, b, binHz, target, background);
    }

    if (changed)
    {
        showGains();
        storeChannelEq();
    }
}

//==============================================================================
void LiveEQPanel::resized()
{
    // Lays the rows out from top to bottom. Each take() cuts from what is left, so in a low window
    // the lower rows shrink to nothing first.
    const int width = getWidth(), height = getHeight();
    const int W = juce::jmax (0, width - 12);
    int y = 6;
    int remaining = juce::jmax (0, height - 12);
    // Returns the row's top and the height really granted, which is less than asked once the space
    // runs out.
    const auto take = [&remaining, &y] (int h)
    {
        h = juce::jmin (h, remaining);
        const int top = y;
        y += h;
        remaining -= h;
        return std::make_pair (top, h);
    };

    // Top row.
    const auto [rowTop, rowH] = take (40);
    juce::ignoreUnused (rowTop);
    Slots top (W);
    // Reserves the right end of the row for playButton, which is placed by the panel's width
    // further down and not through a slot.
    top.takeRight (112);
    // Each control is 4 px narrower than its slot, which makes the gap to the next: slot 0 to 130
    // gives x = 8 and a width of 126.
    const auto place = [&] (juce::Component& c, juce::Range<int> slot, int ry, int rh)
    {
        c.setBounds (8 + slot.getStart(), ry, juce::jmax (0, slot.getLength() - 4), juce::jmax (0, rh));
    };
    place (sourceBox, top.takeLeft (130), 8, rowH - 4);
    place (browseButton, top.takeLeft (28), 8, rowH - 4);
    place (volumeSlider, top.takeLeft (120), 8, rowH - 4);
    place (volumeLabel, top.takeLeft (88), 8, rowH - 4);
    // The order of the takes is the order of priority: slots cut later are the first to shrink.
    // The delay pair is cut here, ahead of the smoothing box and the buttons after it.
    place (delayBox, top.takeRight (112), 8, rowH - 4);
    place (delayCaption, top.takeRight (72), 8, rowH - 4);   // its caption is 60 px; the crossover button takes the rest
    place (smoothingBox, top.takeLeft (90), 8, rowH - 4);
    place (barButton, top.takeLeft (60), 8, rowH - 4);
    place (crossoverButton, top.takeLeft (76), 8, rowH - 4);   // wide enough for its 13 px text
    place (transferButton, top.takeLeft (90), 8, rowH - 4);
    // The other slots use 978 px of W, so the file name needs W of at least 1088, a panel 1100 px
    // wide. Below that it is hidden instead of squeezed.
    fileLabel.setVisible (top.rest() >= 110);
    place (fileLabel, { top.left, top.right }, 8, rowH - 4);

    playButton.setBounds (width - 106, 2, 100, 36);

    take (4);

    // The row takes space only for the file source, the same condition by which updatePlaybackUi()
    // shows its controls. A source change therefore needs both calls.
    if (sourceBox.getSelectedId() == 2)
    {
        const auto [py, ph] = take (26);
        positionCaption.setBounds (8, py, 68, ph);
        timeLabel.setBounds (6 + juce::jmax (0, W - 110) + 2, py, 106, ph);
        positionSlider.setBounds (80, py, juce::jmax (0, W - 186), ph);
        take (6);
    }

    // The chart gets 45 % of the height still free: a 700 px panel with the noise source has 644
    // left here, which gives 289.
    const int chartHeight = (int) (0.45 * remaining);
    const auto [chartTop, chartH] = take (chartHeight);
    if (transferMode)
    {
        // The phase strip is cut from the bottom of the chart's area, 90 px at most, with a 4 px
        // gap above it; the rows below do not move.
        const int stripH = juce::jmin (chartH, 90);
        phaseStrip->setBounds (6, chartTop + chartH - stripH, W, stripH);
        display->setBounds (6, chartTop, W, juce::jmax (0, chartH - stripH - 4));
    }
    else
    {
        display->setBounds (6, chartTop, W, chartH);
    }

    // Reads the display's height, so it has to follow setBounds above. A chart 289 px high gives
    // 115, one of 500 px would give 200 and is held at 190.
    const int side = juce::jlimit (110, 190, (int) (0.4f * (float) juce::jmin (display->getHeight(), W)));
    // The gauge lies over the chart's top right corner, 10 px in from its edges.
    gauge->setBounds (width - 6 - side - 10, chartTop + 10, side, side);

    take (6);
    const auto [buttonTop, buttonH] = take (34);
    Slots buttons (W);
    place (eqButton, buttons.takeLeft (88), buttonTop + 2, buttonH - 4);
    place (autoButton, buttons.takeLeft (96), buttonTop + 2, buttonH - 4);
    place (resetButton, buttons.takeLeft (76), buttonTop + 2, buttonH - 4);
    place (channelBox, buttons.takeLeft (140), buttonTop + 2, buttonH - 4);

    take (2);
    // The editor gets whatever height is left, so it takes up the changes of the rows above.
    eqDisplay->setBounds (6, y, W, remaining);
}

// Draws the card behind the equaliser from the editor's current bounds, so it follows resized()
// without figures of its own.
void LiveEQPanel::paint (juce::Graphics& g)
{
    g.fillAll (Theme::panelBackground);
    const auto card = eqDisplay->getBounds().expanded (6).toFloat();
    g.setColour (Theme::cardFill);
    g.fillRoundedRectangle (card, 16.0f);
    g.setColour (Theme::outline.withAlpha ((juce::uint8) 0x99));
    // Drawn half a pixel inside, so that the 1 px line falls within the filled card and not across
    // its edge.
    g.drawRoundedRectangle (card.reduced (0.5f), 16.0f, 1.0f);
}
