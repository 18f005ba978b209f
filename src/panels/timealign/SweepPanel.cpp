/*
 * Measures a car's channels by playing a sweep and recording it, and shows the results. The
 * message thread builds the sweep and buffers and registers the audio callback; the callback
 * plays, records and posts how the run ended; handOver then removes the callback and lets
 * processResult average, analyse and store the recording before the views are refreshed. Atomic
 * flags and positions carry the state between the threads, and a generation number raised by every
 * stop makes handOver ignore a run that is already over. A new start is refused while the panel is
 * busy, because the buffers are shared by both threads.
 */
#include "panels/timealign/SweepPanel.h"

#include "dsp/SweepDsp.h"
#include "engine/CallbackBlocks.h"
#include "engine/VirtualCarDsp.h"
#include "model/ChangeOrder.h"
#include "model/ChannelCatalogue.h"
#include "panels/timealign/SweepLayout.h"
#include "panels/timealign/SweepViewRecords.h"
#include "ui/ButtonStyles.h"
#include "ui/CardBackground.h"
#include "ui/Theme.h"

namespace
{
    juce::String korean (const char* text) { return juce::String::fromUTF8 (text); }

    const char* const noInputMessage = "입력 신호가 들어오지 않아 측정을 끝냈습니다. 마이크 입력과 오디오 장치 연결을 확인하세요.";
}

//==============================================================================
void SweepPanel::TableModel::paintRowBackground (juce::Graphics& g, int row, int, int, bool selected)
{
    g.fillAll (selected ? Theme::track : (row % 2 == 1 ? Theme::controlFill : Theme::cardFill));
}

void SweepPanel::TableModel::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    // JUCE may ask for rows past the end of the model's list, so the index is checked before rows
    // is read.
    if (row < 0 || row >= (int) rows.size())
        return;
    const auto& r = rows[(size_t) row];
    g.setFont (juce::Font (13.0f));
    g.setColour (juce::Colour (SweepTable::cellColour (r, columnId)));
    g.drawText (SweepTable::cellText (r, columnId), 4, 0, width - 4, height, juce::Justification::centredLeft, true);
}

//==============================================================================
SweepPanel::SweepPanel (AudioEngine& e)
    : engine (e),
      progressTicker (*this, [this] (double dt) { return progressStep (dt); })
{
    // Nothing is measured yet; startMeasurement restarts the ticker for each pass.
    progressTicker.running = false;

    // Every catalogue channel counts as switched on until the shell hands over its set.
    reloadChannelList();
    for (const auto& c : channels)
        enabledChannels.insert (c.key);

    lengthChoice.addItemList ({ korean ("0.5초"), korean ("1초"), korean ("2초"), korean ("4초") }, 1);
    // Item ids count from 1, so id 2 is one second. sweepLengthMs turns the id into an index of
    // its own table, which must keep the order of these items; averagingCount depends on its list
    // in the same way.
    lengthChoice.setSelectedId (2, juce::dontSendNotification);

    averagingChoice.addItemList ({ korean ("평균 1회"), korean ("평균 2회"), korean ("평균 4회") }, 1);
    averagingChoice.setSelectedId (1, juce::dontSendNotification);

    outputChoice.addItem (korean ("출력: 전체"), 1);
    for (int n = 1; n <= 8; ++n)
        outputChoice.addItem (korean ("출력 ") + juce::String (n), n + 1);
    outputChoice.setSelectedId (1, juce::dontSendNotification);
    outputChoice.onChange = [this]
    {
        // Id 1 means all outputs and gives −1. Id 2, shown as output 1, gives the zero-based index
        // 0, and id 9 gives 7.
        const int id = outputChoice.getSelectedId();
        outputIndex = id >= 2 ? id - 2 : -1;
    };

    smoothingChoice.addItemList ({ "1/48 oct", "1/12 oct", "1/6 oct", "1/3 oct", "1/1 oct", korean ("없음") }, 1);
    smoothingChoice.setSelectedId (3, juce::dontSendNotification);
    smoothingChoice.onChange = [this]
    {
        // In the order of the items above, with 0 for no smoothing. Without a valid selection the
        // width falls back to 1/6 octave, the preselected item.
        const float widths[] = { 1.0f / 48.0f, 1.0f / 12.0f, 1.0f / 6.0f, 1.0f / 3.0f, 1.0f, 0.0f };
        const int id = smoothingChoice.getSelectedId();
        smoothingOctaves = id >= 1 && id <= 6 ? widths[id - 1] : 1.0f / 6.0f;
        refreshDisplayCurves();
        updateCharts();
    };

    phaseChoice.addItem (korean ("위상: 도달시간 제거"), 1);
    phaseChoice.addItem (korean ("위상: 원본"), 2);
    phaseChoice.setSelectedId (1, juce::dontSendNotification);
    // The display curves are made anew before the charts are updated; in the other order the
    // charts would show the former phase setting.
    phaseChoice.onChange = [this] { refreshDisplayCurves(); updateCharts(); };

    referenceChoice.addItem (korean ("자동 (가장 빠른 채널)"), 1);
    referenceChoice.setSelectedId (1, juce::dontSendNotification);
    referenceChoice.onChange = [this]
    {
        // Id 1 is the automatic reference and is kept as an empty key. Channels start at id 2, so
        // id 2 stands for referenceKeys[0]; updateTable fills the list with the same shift of two.
        const int id = referenceChoice.getSelectedId();
        referenceKey = id >= 2 && id - 2 < referenceKeys.size() ? referenceKeys[id - 2] : juce::String();
        updateTable();
    };

    sequenceButton.setButtonText (korean ("전 채널 연속 측정"));
    sequenceButton.setTooltip (korean ("켜 둔 채널을 순서대로 모두 측정합니다. 출력 번호를 지정한 채널(카드 오른쪽 클릭)은 자동으로 넘어가고, "
                                       "지정하지 않은 채널은 DSP에서 그 채널만 켤 수 있도록 매번 잠깐 멈춥니다."));
    stylePrimaryButton (sequenceButton);
    sequenceButton.onClick = [this] { sequenceButtonClicked(); };
    virtualDspButton.setButtonText (korean ("가상 차량 DSP"));
    virtualDspButton.setTooltip (korean ("사운드카드 없이 가상 차량으로 측정할 때, 안내대로 스피커를 켜고 끄거나 DSP 입력값을 넣는 창을 엽니다."));
    virtualDspButton.onClick = [this] { if (onOpenVirtualDsp) onOpenVirtualDsp(); };
    addChildComponent (virtualDspButton);
    stopButton.setButtonText (korean ("중지"));
    stopButton.onClick = [this] { stopClicked(); };

    loopbackButton.setTooltip (korean ("출력을 입력에 바로 연결(루프백)한 뒤 누르면 인터페이스 자체의 왕복 지연을 재서 빼 줍니다.\n"
                                       "보정하면 지연값이 실제 소리 이동 시간이 되고, 카드에 거리 추정도 표시됩니다."));
    averagingChoice.setTooltip (korean ("같은 채널을 여러 번 재서 평균합니다. 두 배마다 SNR이 3 dB 좋아집니다 — 차 안이 시끄러울 때 쓰세요."));
    outputChoice.setTooltip (korean ("테스트 신호를 인터페이스의 어느 출력으로 내보낼지 고릅니다.\nAll = 모든 출력으로 동시에. 1~8 = 그 출력 하나로만.\n"
                                     "채널을 하나씩 재려면 그 스피커가 연결된 출력 번호를 고르세요."));
    phaseChoice.setTooltip (korean ("도달시간 제거: 유닛이 멀리 있어서 생기는 위상 회전을 빼고, 그 유닛 자체의 위상만 봅니다.\n"
                                    "원본: 잰 그대로. 지연이 있으면 1/지연 Hz마다 한 바퀴씩 돌기 때문에 고역으로 갈수록 촘촘해집니다."));

    const char* viewNames[] = { "채널별", "임펄스", "주파수·위상", "표" };
    for (int i = 0; i < 4; ++i)
    {
        viewButtons[i].setButtonText (korean (viewNames[i]));
        styleChoiceButton (viewButtons[i]);
        // A click does not switch the button by itself. It only calls selectView, whose views are
        // numbered from 1 while the buttons are counted from 0.
        viewButtons[i].setClickingTogglesState (false);
        viewButtons[i].setRadioGroupId (0x5eeb);
        viewButtons[i].onClick = [this, i] { selectView (i + 1); };
    }

    offsetSlider.setRange (-2000.0, 2000.0, 0.1);
    offsetSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    offsetSlider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 60, 20);
    offsetSlider.setValue (0.0, juce::dontSendNotification);
    offsetSlider.onValueChange = [this] { updateCharts(); };
    offsetLabel.setText (korean ("기준 오프셋:"), juce::dontSendNotification);
    offsetLabel.setColour (juce::Label::textColourId, Theme::secondaryText);
    autoOffsetButton.setButtonText (korean ("자동"));
    autoOffsetButton.onClick = [this] { autoOffset(); };
    zeroOffsetButton.setButtonText ("0");
    zeroOffsetButton.onClick = [this] { setOffset (0.0); };
    showAllButton.setButtonText (korean ("모두 표시"));
    showAllButton.onClick = [this] { setAllVisible (true); };
    hideAllButton.setButtonText (korean ("모두 숨김"));
    hideAllButton.onClick = [this] { setAllVisible (false); };

    loopbackButton.setButtonText (korean ("루프백 보정"));
    loopbackButton.onClick = [this] { startLoopbackCalibration(); };
    resetButton.setButtonText (korean ("초기화"));
    resetButton.onClick = [this] { resetResults(); };

    loopbackLabel.setText (korean ("루프백 미보정 · 드라이버가 알려준 지연으로 보정 중"), juce::dontSendNotification);
    loopbackLabel.setColour (juce::Label::textColourId, Theme::bodyText);
    loopbackLabel.setFont (juce::Font (12.0f));
    statusLabel.setColour (juce::Label::textColourId, Theme::bodyText);
    statusLabel.setFont (juce::Font (13.0f));
    activityLabel.setColour (juce::Label::textColourId, Theme::secondaryText);
    dspTextLabel.setColour (juce::Label::textColourId, Theme::caution);
    dspTextLabel.setJustificationType (juce::Justification::topLeft);

    auto& header = table.getHeader();
    header.addColumn ("Channel", SweepTable::channelColumn, 120, 50, 200);
    // Wide enough for a doubtful arrival whole: "19.99 ± 9.9 ms" in the cells' 13 px.
    const int delayWidth = (int) std::ceil (juce::Font (13.0f).getStringWidthFloat (korean ("19.99 ± 9.9 ms"))) + 12;
    header.addColumn ("Delay", SweepTable::delayColumn, delayWidth, 40, delayWidth + 40);
    header.addColumn ("vs Ref", SweepTable::relativeColumn, 70, 40, 100);
    header.addColumn ("SNR", SweepTable::snrColumn, 50, 30, 80);
    header.addColumn (korean ("극성"), SweepTable::polarityColumn, 64, 40, 110);
    table.setRowHeight (28);
    table.setColour (juce::ListBox::backgroundColourId, Theme::cardFill);
    header.setColour (juce::TableHeaderComponent::backgroundColourId, Theme::controlFill);
    header.setColour (juce::TableHeaderComponent::textColourId, Theme::secondaryText);
    // The table keeps only a pointer to the model, which the destructor takes away again.
    table.setModel (&tableModel);

    irLanes.onAlignedChanged = [this] (bool) { refreshCards(); };
    carPlan.onSpeakerClicked = [this] (const juce::String& key)
    {
        if (isBusy() || sequenceRunning)
            return;
        // A speaker that already has a result shows its gauges at once, while the new measurement
        // is still running. One without a result leaves the gauges as they are until processResult
        // stores it.
        if (details.count (key) > 0)
        {
            gaugeChannelKey = key;
            updateQualityGauges();
        }
        measureChannel (key);
    };
    cards.onCardClicked = [this] (const juce::String& key)
    {
        if (! isBusy() && ! sequenceRunning)
            measureChannel (key);
    };
    cards.onCardMenu = [this] (const juce::String& key) { showCardMenu (key); };
    // The false keeps ownership with the panel, as cards is a member and must not be deleted by
    // the viewport.
    cardViewport.setViewedComponent (&cards, false);
    cardViewport.setScrollBarsShown (false, true);
    cardViewport.setScrollBarThickness (6);
    snrGauge.setCaption (korean ("신호 대 소음"));
    clarityGauge.setCaption (korean ("피크 선명도 (극성 판정)"));

    impulseChart.setMode (SweepChartView::impulse);
    magnitudeChart.setMode (SweepChartView::frequency);
    phaseChart.setMode (SweepChartView::phase);

    for (auto* c : std::initializer_list<juce::Component*> { &lengthChoice, &averagingChoice, &outputChoice, &smoothingChoice,
                                                             &phaseChoice, &loopbackButton, &loopbackLabel, &resetButton,
                                                             &statusLabel, &activityLabel, &offsetSlider, &offsetLabel,
                                                             &autoOffsetButton, &zeroOffsetButton, &showAllButton, &hideAllButton,
                                                             &referenceChoice, &dspTextLabel, &irLanes, &carPlan, &cardViewport,
                                                             &snrGauge, &clarityGauge })
        addAndMakeVisible (c);
    addChildComponent (dspCard);
    addAndMakeVisible (sequenceButton);
    addChildComponent (stopButton);
    for (auto& b : viewButtons)
        addAndMakeVisible (b);
    for (auto* c : std::initializer_list<juce::Component*> { &table, &impulseChart, &magnitudeChart, &phaseChart })
        addAndMakeVisible (c);

    // Done after the children and handlers are in place, since refreshCards fills the views and
    // lays the panel out. The timer then runs for the panel's whole life and serves both the
    // activity line and the stall check.
    refreshCards();
    selectView (1);
    startTimer (500);
}

SweepPanel::~SweepPanel()
{
    // An open colour chooser still has this panel as its listener.
    closeColourChooser();
    // The audio callback has to be off before the buffers it writes are destroyed with the other
    // members. stopMeasurement sees to that, and also raises the generation so that an end already
    // posted is ignored.
    stopTimer();
    stopMeasurement();
    table.setModel (nullptr);
    // Closed in the middle of a sequence: the saved switches already are those before it.
    if (! speakersBeforeSequence.empty())
        VirtualCarDsp::releaseSpeakersOn();
}

//==============================================================================
int SweepPanel::sweepLengthMs() const
{
    const int lengths[] = { 500, 1000, 2000, 4000 };
    const int id = lengthChoice.getSelectedId();
    return id >= 1 && id <= 4 ? lengths[id - 1] : 1000;
}

// Ids 1, 2 and 3 stand for 1, 2 and 4 passes; anything else counts as a single pass.
int SweepPanel::averagingCount() const
{
    const int id = averagingChoice.getSelectedId();
    return id == 2 ? 2 : id == 3 ? 4 : 1;
}

juce::String SweepPanel::displayName (const juce::String& key) const
{
    return SweepOffThread::nameOf (channels, key);
}

juce::uint32 SweepPanel::channelColour (const juce::String& key) const
{
    return SweepOffThread::colourOf (channels, customColours, key);
}

ChannelMeasurement SweepPanel::buildChannelMeasurement (const juce::String& key, const ChannelDetail& detail) const
{
    return SweepAnalysis::buildChannelMeasurement (key, displayName (key), channelColour (key), detail);
}

juce::String SweepPanel::currentDeviceName() const
{
    if (auto* device = engine.deviceManager.getCurrentAudioDevice())
        return device->getName();
    return {};
}

// Gathers the loopback calibration and the driver's reported latencies for one analysis. The name
// of the calibrated device travels beside that of the current one, so a calibration made on
// another device can be told apart.
SweepAnalysis::LatencySource SweepPanel::latencySource() const
{
    SweepAnalysis::LatencySource s;
    s.loopbackCalibrated = loopbackCalibrated;
    s.loopbackLatencyMs = loopbackLatencyMs;
    s.loopbackSampleRate = loopbackSampleRate;
    s.loopbackDeviceName = loopbackDeviceName;
    s.currentDeviceName = currentDeviceName();
    s.inputLatencySamples = inputLatencySamples.load();
    s.outputLatencySamples = outputLatencySamples.load();
    return s;
}

// Refreshes the rate and both latencies from the open device. With no device open the last known
// values stay, so a sweep can still be built.
void SweepPanel::readDevice()
{
    // The sweep is built for the rate the device runs at now, not the one it started with.
    if (auto* device = engine.deviceManager.getCurrentAudioDevice())
    {
        sampleRate = SweepAnalysis::normalisedSampleRate (device->getCurrentSampleRate());
        outputLatencySamples = device->getOutputLatencyInSamples();
        inputLatencySamples = device->getInputLatencyInSamples();
    }
}

//==============================================================================
int SweepPanel::outputForChannel (const juce::String& key) const
{
    // An output assigned to the channel wins over the general choice. Without one, id 1 gives −1
    // for all outputs and id 4, shown as output 3, gives index 2.
    if (const auto it = outputAssignments.find (key); it != outputAssignments.end())
        return it->second;
    const int id = outputChoice.getSelectedId();
    return id > 1 ? id - 2 : -1;
}

void SweepPanel::measureChannel (const juce::String& key)
{
    // The output is settled here and not in startMeasurement. The repeats of an average and a
    // restart after a rate change call startMeasurement directly and so do not look the channel's
    // output up again.
    outputIndex = outputForChannel (key);
    startMeasurement (key);
}

void SweepPanel::startLoopbackCalibration()
{
    if (isBusy() || sequenceRunning)
        return;
    // The calibration follows the general output choice, not a channel's assignment, and works on
    // its own key so that processResult can keep its result out of the channel details.
    currentChannelKey = loopbackChannelKey;
    const int id = outputChoice.getSelectedId();
    outputIndex = id >= 2 ? id - 2 : -1;
    startMeasurement (loopbackChannelKey);
}

// Starts one pass, for a channel or for the loopback key. The sweep, buffer and counters are set
// up before the recording flag is raised, because the audio callback leaves them alone until then.
// An average calls this once for each of its passes.
void SweepPanel::startMeasurement (const juce::String& key)
{
    // A finished recording whose analysis has not run yet still owns the buffers.
    if (isBusy())
        return;

    readDevice();
    currentChannelKey = key;
    // A repeat for the same key keeps the running sum, while another key starts a new one. The key
    // is emptied after the last pass, a stop or a failure, so measuring that channel again does
    // not add to an old sum.
    if (key != averageChannelKey)
    {
        averageSum.clear();
        averageCount = 0;
        averageClipped = false;
        averageChannelKey = key;
    }

    const double fs = sampleRate.load();
    const int lengthMs = sweepLengthMs();
    // Kept apart from sampleRate, which follows the device. audioDeviceAboutToStart compares the
    // two to notice that this sweep no longer fits.
    builtSampleRate = fs;
    currentSweep = LogSweep (fs, lengthMs, 20.0, 20000.0);
    // The recording holds 0.3 s of silence, the sweep and 0.5 s for the sound to arrive and die
    // away. At 48000 Hz and 1000 ms that is 14400 samples of pre-roll and 72000 + 14400 = 86400
    // samples in all.
    preRollSamples = (int) (0.3 * fs);
    recordLength = (int) (((double) lengthMs / 1000.0 + 0.5) * fs) + (int) (0.3 * fs);
    recordBuffer.assign ((size_t) recordLength, 0.0f);
    SweepDsp::prepareDeconvolution (recordLength, recordLength, currentSweep);
    // Two seconds more than the recording needs: 86400 + 96000 = 182400 samples in the same
    // example. The audio callback gives up at this count when blocks arrive without microphone
    // data.
    stallLimitSamples = recordLength + (juce::int64) (2.0 * fs);

    // Playback and recording both count from 0, so the pre-roll length is also the place in the
    // recording where the sweep begins to play. A delay is measured from there.
    recordPosition = 0;
    recordPeak = 0.0f;
    deviceSamples = 0;
    rateChanged = false;
    playPosition = 0;
    startedAtMs = juce::Time::getMillisecondCounterHiRes();
    playing = true;
    recording = true;

    handOff.arm();
    // With a device open, JUCE calls audioDeviceAboutToStart from within this call. The recording
    // flag is already up by then, so a rate that changed since readDevice is noticed at once.
    engine.deviceManager.addAudioCallback (this);

    // The loopback key is no channel, so the car plan, cards and lanes get no mark for it.
    if (key != loopbackChannelKey)
    {
        carPlan.setMeasuring (key);
        cards.setMeasuring (key);
        irLanes.setProgress (key, 0.0f, {});
    }

    progressTicker.restart();

    // During a sequence the status line is not touched here, so the sequence's own text stays.
    if (! sequenceRunning)
        statusLabel.setText (key == loopbackChannelKey ? korean ("루프백 보정 측정 중...") : korean ("측정 중: ") + displayName (key),
                             juce::dontSendNotification);
}

// Ends whatever is running, also the pause between two passes of an average, during which nothing
// records: with averageChannelKey empty the delayed restart finds no match. May be called when
// idle.
void SweepPanel::stopMeasurement()
{
    const bool wasRecording = recording.load();
    averageChannelKey = {};
    averageSum.clear();
    averageCount = 0;

    // Raised before anything else, so an end the audio callback has already posted carries an old
    // number and handOver drops it.
    ++generation;
    recording = false;
    playing = false;
    playPosition = 0;
    // JUCE waits for a block in progress before this returns, so afterwards the audio thread no
    // longer touches the buffers.
    engine.deviceManager.removeAudioCallback (this);
    handOff.disarm();
    analysisPending = false;

    clearMeasuringMarks();
    // Only a recording that was cut short is reported. A call while idle leaves the status text as
    // it was.
    if (wasRecording)
        statusLabel.setText (korean ("중지됨"), juce::dontSendNotification);
}

void SweepPanel::leave()
{
    // The sequence goes first, so it is no longer waiting for a result when the measurement is
    // stopped.
    stopSequence();
    stopMeasurement();
}

void SweepPanel::clearMeasuringMarks()
{
    carPlan.setMeasuring ({});
    cards.setMeasuring ({});
    irLanes.setProgress ({}, 0.0f, {});
    activityLabel.setText ({}, juce::dontSendNotification);
}

// Common end for a run that brought no usable recording; the callers have already taken the audio
// callback off. The generation rises here too, so a second end posted for the same run is ignored.
void SweepPanel::endWithoutResult (const juce::String& message)
{
    ++generation;
    analysisPending = false;
    averageChannelKey = {};
    averageSum.clear();
    averageCount = 0;
    clearMeasuringMarks();
    stopSequence();
    // Written after stopSequence, so this message is the one that remains on the status line.
    statusLabel.setText (message, juce::dontSendNotification);
    if (onRecordingFailed)
        onRecordingFailed();
}

// Catches a device that has stopped calling back altogether, which the sample count in the audio
// callback cannot notice. It goes by the clock: 86400 samples at 48000 Hz take 1800 ms, so the run
// is ended at the first timer tick later than 3800 ms after its start.
void SweepPanel::checkForStall (double nowMs)
{
    if (! recording.load())
        return;

    const double expectedMs = (double) recordLength * 1000.0 / builtSampleRate;
    if (nowMs - startedAtMs <= expectedMs + 2000.0)
        return;

    // The flag drops before the callback is removed, so a block arriving in between returns early
    // and posts nothing.
    recording = false;
    playing = false;
    engine.deviceManager.removeAudioCallback (this);
    handOff.disarm();
    endWithoutResult (korean (noInputMessage));
}

void SweepPanel::timerCallback()
{
    // The activity line names the channel as the cards do, and says nothing once the run ended.
    if (recording.load())
        activityLabel.setText (currentChannelKey == loopbackChannelKey ? korean ("루프백 보정 중 (출력을 입력에 직접 연결)")
                                                                      : korean ("측정 중: ") + displayName (currentChannelKey),
                               juce::dontSendNotification);
    else if (activityLabel.getText().isNotEmpty())
        activityLabel.setText ({}, juce::dontSendNotification);
    checkForStall (juce::Time::getMillisecondCounterHiRes());
}

// Called by the progress ticker. It returns false once recording is over and true while there is
// still progress to follow.
bool SweepPanel::progressStep (double)
{
    if (! recording.load())
        return false;

    // Progress covers the sweep alone: the pre-roll counts as 0 and the tail as 1. With 14400
    // samples of pre-roll and a sweep of 48000, position 38400 gives 24000 / 48000 = 0.5.
    const float p = sweep.empty() ? 0.0f
                                  : juce::jlimit (0.0f, 1.0f, (float) (recordPosition.load() - preRollSamples) / (float) sweep.size());
    if (currentChannelKey == loopbackChannelKey)
        return true;

    irLanes.setProgress (currentChannelKey, p, SweepAnalysis::progressCaption (displayName (currentChannelKey), p));
    cards.setProgress (p);
    return true;
}

//==============================================================================
void SweepPanel::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (device == nullptr)
        return;
    // Only values and a flag are set here. The restart at a new rate is left to the next audio
    // block, which ends the recording and posts restartForRate; differences under 0.5 Hz do not
    // count as a change.
    const double fs = SweepAnalysis::normalisedSampleRate (device->getCurrentSampleRate());
    sampleRate = fs;
    outputLatencySamples = device->getOutputLatencyInSamples();
    inputLatencySamples = device->getInputLatencyInSamples();

    // A device restarted at another rate would play a sweep built for the old one.
    if (recording.load() && std::abs (fs - builtSampleRate) >= 0.5)
        rateChanged = true;
}

// Finishes a run the audio callback has ended. kind tells how it ended and gen is the generation
// in force when it was posted. Components and the callback list are touched here and not in the
// audio callback, which must not block.
void SweepPanel::handOver (int kind, int gen)
{
    // A stop (or an end without result) since the post: that run is over already.
    if (gen != generation.load())
        return;

    handOff.disarm();
    engine.deviceManager.removeAudioCallback (this);

    const auto key = currentChannelKey;
    if (kind == completed)
    {
        processResult (key);
    }
    else if (kind == restartForRate)
    {
        // Cleared before the restart, since startMeasurement turns back while the panel is busy.
        // The same key goes in again, so the passes already summed for it are kept until
        // processResult compares their length.
        analysisPending = false;
        statusLabel.setText (korean ("샘플레이트가 바뀌어 측정을 다시 시작합니다."), juce::dontSendNotification);
        startMeasurement (key);
    }
    else
    {
        endWithoutResult (korean (noInputMessage));
    }
}

// Plays the sweep and records the microphone, block by block. It allocates nothing: the buffer was
// sized in startMeasurement, and anything slower is left to handOver. A run ends here in one of
// three ways: complete, at a changed rate, or without microphone input.
void SweepPanel::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                                   int numOutputs, int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    const juce::ScopedNoDenormals noDenormals;

    // Comes before every return, so blocks outside a recording, the pre-roll and the unused
    // outputs carry no leftover data.
    CallbackBlocks::clearOutputs (outputs, numOutputs, numSamples);

    if (! recording.load())
        return;

    // Taking the flag and clearing it in one step handles a change once. The exchange on recording
    // then decides who ends the run: if the message thread has stopped it meanwhile, nothing is
    // posted.
    if (rateChanged.exchange (false))
    {
        if (recording.exchange (false))
        {
            playing = false;
            analysisPending = true;
            handOff.post (restartForRate, generation.load());
        }
        return;
    }

    // Counts every block, with or without microphone data, which is what lets the stall check
    // below work.
    deviceSamples += numSamples;

    if (playing.load())
    {
        // The pre-roll is passed over sample by sample, so the sweep can begin inside a block.
        // With 14400 samples of pre-roll and blocks of 512, 28 blocks cover 14336 and the sweep
        // starts 64 samples into the next one.
        const int total = preRollSamples + (int) sweep.size();
        const int out = outputIndex.load();
        for (int i = 0; i < numSamples && playPosition < total; ++i, ++playPosition)
        {
            if (playPosition < preRollSamples)
                continue;
            const float v = sweep[(size_t) (playPosition - preRollSamples)] * 0.7f;
            // A negative index sends the sweep to every output. Otherwise one output plays, and an
            // index the device does not have stays silent instead of writing past the array.
            if (out < 0)
            {
                for (int c = 0; c < numOutputs; ++c)
                    if (outputs[c] != nullptr)
                        outputs[c][i] = v;
            }
            else if (out < numOutputs && outputs[out] != nullptr)
            {
                outputs[out][i] = v;
            }
        }
        if (playPosition >= total)
            playing = false;
    }

    if (numInputs > 0)
    {
        // A microphone index beyond the device's inputs falls back to the last one: index 5 with
        // two inputs reads input 1.
        const int mic = juce::jlimit (0, numInputs - 1, engine.micInputChannel.load());
        if (const float* in = inputs[mic])
        {
            const int position = recordPosition.load();
            // The last block is cut to the room left. With 86400 samples and blocks of 512, the
            // block at position 86016 adds only 384.
            const int count = std::min (recordLength - position, numSamples);
            if (count > 0)
            {
                std::copy (in, in + count, recordBuffer.begin() + position);
                const auto range = juce::FloatVectorOperations::findMinAndMax (in, count);
                // The peak is the larger distance from zero on either side, so a block between
                // −0.9 and 0.4 counts as 0.9.
                recordPeak = std::max (recordPeak.load(), std::max (range.getEnd(), -range.getStart()));
                recordPosition = position + count;
            }
        }
    }

    // Both conditions are needed: the buffer is full and the sweep has been played out. The
    // exchange lets just one block post the end of the run.
    if (recordPosition.load() >= recordLength && ! playing.load())
    {
        if (recording.exchange (false))
        {
            analysisPending = true;
            handOff.post (completed, generation.load());
        }
    }
    else if (deviceSamples.load() >= stallLimitSamples)
    {
        // Blocks keep coming but carry no microphone: end instead of waiting for ever.
        if (recording.exchange (false))
        {
            playing = false;
            analysisPending = true;
            handOff.post (noInput, generation.load());
        }
    }
}

//==============================================================================
void SweepPanel::processResult (const juce::String& key)
{
    // Cleared first, so the steps that follow, such as the next pass of an average, are not
    // refused as busy.
    analysisPending = false;

    // Only the samples really recorded are copied. The copy also frees recordBuffer for the next
    // pass while this one is analysed.
    const auto available = (size_t) std::max (0, recordPosition.load());
    std::vector<float> x (recordBuffer.begin(), recordBuffer.begin() + (std::ptrdiff_t) std::min (available, recordBuffer.size()));
    clearMeasuringMarks();

    // A recording that ends before the sweep does cannot be analysed. With 14400 samples of
    // pre-roll and a sweep of 48000, at least 62400 are needed.
    if (x.size() < (size_t) preRollSamples + sweep.size())
    {
        if (sequenceRunning)
        {
            stopSequence();
            statusLabel.setText (korean ("녹음이 끝까지 되지 않아 연속 측정을 멈췄습니다. 장치 연결을 확인하세요."), juce::dontSendNotification);
            if (onRecordingFailed)
                onRecordingFailed();
        }
        return;
    }

    bool clipped = recordPeak.load() > SweepAnalysis::overloadThreshold;
    const bool loopback = key == loopbackChannelKey;

    const int wanted = averagingCount();
    if (wanted > 1 && ! loopback)
    {
        // The first pass finds an empty sum. A pass of another length, as after a change of sweep
        // length or sample rate between passes, cannot be added sample by sample and starts the
        // average again.
        if (averageSum.size() != x.size())
        {
            averageSum.assign (x.size(), 0.0f);
            averageCount = 0;
            averageClipped = false;
        }
        juce::FloatVectorOperations::add (averageSum.data(), x.data(), (int) x.size());
        // One overloaded pass marks the whole average, because its distortion stays in the sum.
        averageClipped = averageClipped || clipped;
        ++averageCount;

        if (averageCount < wanted)
        {
            statusLabel.setText (korean ("평균 측정 ") + juce::String (averageCount + 1) + " / " + juce::String (wanted),
                                 juce::dontSendNotification);
            // The panel may be closed, or the measurement stopped, during the pause. The safe
            // pointer covers the first case and the key comparison the second, since a stop
            // empties averageChannelKey.
            juce::Timer::callAfterDelay (SweepAnalysis::averagingPauseMs, [safe = self, key]
            {
                if (auto* panel = safe.getComponent())
                    if (panel->averageChannelKey == key)
                        panel->startMeasurement (key);
            });
            return;
        }

        // The sum becomes the mean: four passes are scaled by 0.25. Dividing keeps the level of a
        // single recording, so averaged and single measurements can be compared.
        x = averageSum;
        juce::FloatVectorOperations::multiply (x.data(), 1.0f / (float) wanted, (int) x.size());
        clipped = averageClipped;
        averageSum.clear();
        averageCount = 0;
        averageChannelKey = {};
    }

    SweepAnalysis::Input input;
    input.recording = std::move (x);
    input.preRollSamples = preRollSamples;
    input.sweep = &currentSweep;
    input.recordPeak = recordPeak.load();
    input.clipped = clipped;
    input.loopback = loopback;
    input.latency = latencySource();
    // The band of the driver is set first, for a key the catalogue knows. A crossover band from
    // the shell follows when the handler is connected and has one for this channel.
    if (const auto* channel = ChannelCatalogue::instance().find (key))
    {
        input.band = SweepAnalysis::driverBandHz (channel->driverType);
        input.driverType = channel->driverType;
    }
    if (ChannelTarget::Band crossover; getCrossoverBand && getCrossoverBand (key, crossover))
        SweepAnalysis::setCrossover (input, crossover);
    input.smoothingOctaves = smoothingOctaves;
    input.phaseAsMeasured = phaseChoice.getSelectedId() == 2;
    const auto result = SweepAnalysis::analyse (input);

    if (loopback)
    {
        // A calibration from a signal that never came back would shift every later delay.
        const auto refusal = SweepAnalysis::loopbackRefusal (result);
        if (refusal.isNotEmpty())
        {
            statusLabel.setText (refusal, juce::dontSendNotification);
            return;
        }

        // Stored only once the result has passed the refusal test, so a failed attempt leaves an
        // earlier calibration in force. The rate and device are kept with it, since the latency
        // belongs to that setup.
        loopbackLatencyMs = result.rawDelayMs;
        loopbackCalibrated = true;
        loopbackSampleRate = currentSweep.sampleRate;
        loopbackDeviceName = currentDeviceName();
        loopbackLabel.setText (SweepAnalysis::loopbackLabelText (loopbackLatencyMs, clipped), juce::dontSendNotification);
        statusLabel.setText (korean ("루프백 보정 완료: ") + SweepAnalysis::fixed (loopbackLatencyMs, 3) + " ms",
                             juce::dontSendNotification);
        return;
    }

    // Returns before details is touched, so an earlier result for this channel survives a
    // recording that could not be analysed.
    if (! result.analysed)
    {
        stopSequence();
        statusLabel.setText (korean ("녹음에 잘못된 값이 있어 분석하지 못했습니다. 오디오 장치를 확인하세요."), juce::dontSendNotification);
        if (onRecordingFailed)
            onRecordingFailed();
        return;
    }

    std::unique_lock<std::mutex> changing (resultsGuard);
    // A std::map does not move its entries, so this reference stays valid after the lock is
    // released. The lock covers only the two writes. The first result with a signal and no
    // overload becomes the channel's baseline; later ones replace the detail but not the baseline.
    auto& detail = details[key] = result.detail;
    if (! detail.clipped && ! detail.noSignal && baseline.find (key) == baseline.end())
        baseline[key] = buildChannelMeasurement (key, detail);
    changing.unlock();
    takenAt[key] = ChangeOrder::next();

    // Set before the handlers below run, because the one made in connect reads this key to name
    // the channel it passes to the shell.
    gaugeChannelKey = key;
    updateCharts();
    updateTable();
    refreshCards();

    statusLabel.setText (SweepAnalysis::channelStatusText (displayName (key), result), juce::dontSendNotification);

    // Noise or an overload is no response: nothing to hand on.
    if (onSweepMeasured && ! detail.clipped && ! detail.noSignal)
        onSweepMeasured (detail.ir, detail.sampleRate, detail.magDb, detail.phaseDeg);
    // Also called for a noisy or overloaded result, unlike onSweepMeasured just above.
    if (onChannelAnalysed)
        onChannelAnalysed (key);
    // Comes last, when the result is stored and shown, so the sequence moves on from a finished
    // state.
    if (sequenceRunning)
        continueSequenceLater();
}

// Applies the current smoothing and phase choice to every stored channel. The charts are not
// redrawn here, so callers follow with updateCharts.
void SweepPanel::refreshDisplayCurves()
{
    for (auto& [key, detail] : details)
        SweepAnalysis::prepareDisplay (detail, smoothingOctaves, phaseChoice.getSelectedId() == 2);
}

std::vector<ChannelMeasurement> SweepPanel::baselineArrivals() const
{
    // What the delay plan reads of the first measurements, without their curves.
    std::vector<ChannelMeasurement> list;
    for (const auto& [key, m] : baseline)
    {
        ChannelMeasurement arrival;
        arrival.id = m.id;
        arrival.delayMs = m.delayMs;
        arrival.peakLagMs = m.peakLagMs;
        arrival.delayKind = m.delayKind;
        arrival.clipped = m.clipped;
        arrival.noSignal = m.noSignal;
        list.push_back (std::move (arrival));
    }
    return list;
}

// Rebuilds the rows, the reference list and the DSP advice together from details. The list is
// refilled without notifications, as its onChange handler calls this method and would start it
// again.
void SweepPanel::updateTable()
{
    const auto built = SweepTable::build (details, [this] (const juce::String& k) { return displayName (k); },
                                          [this] (const juce::String& k) { return channelColour (k); }, referenceKey,
                                          baselineArrivals());

    referenceChoice.clear (juce::dontSendNotification);
    referenceChoice.addItem (korean ("자동 (가장 빠른 채널)"), 1);
    for (int i = 0; i < built.referenceNames.size(); ++i)
        referenceChoice.addItem (built.referenceNames[i], i + 2);
    referenceChoice.setSelectedId (built.selectedReferenceId, juce::dontSendNotification);
    referenceKeys = built.referenceKeys;
    // Taken back from the build, so the key always agrees with the selected entry, also when the
    // channel chosen before is no longer offered.
    referenceKey = built.referenceKey;

    tableModel.rows = built.rows;
    // Rewritten also when nothing is left, so no advice outlives its results.
    dspTextLabel.setText (built.dspText, juce::dontSendNotification);
    table.updateContent();
    table.repaint();
}

void SweepPanel::resetResults()
{
    if (isBusy() || sequenceRunning)
        return;

    {
        // The lock covers just the two maps and is released before the views are rebuilt.
        const std::lock_guard<std::mutex> changing (resultsGuard);
        details.clear();
        baseline.clear();
    }
    // The loopback calibration is kept through a reset, as it describes the audio device and not
    // the car.
    gaugeChannelKey = {};
    dspCard.setRevealed (false);
    resized();
    irLanes.setAligned (false);
    for (auto* chart : { &impulseChart, &magnitudeChart, &phaseChart })
        chart->clearTraces();
    updateTable();
    refreshCards();
}

// Hands one set of records to the lanes, car plan, cards and DSP card, so that all four show the
// same state. It reads details and the settings without changing them, and may be called whenever
// one of them has changed.
void SweepPanel::refreshCards()
{
    SweepViewRecords::Input input;
    for (const auto& c : channels)
        input.channels.push_back ({ c.key, c.name });
    input.enabled = enabledChannels;
    input.details = &details;
    input.outputAssignments = outputAssignments;
    input.offsetMs = offsetMs();
    input.loopbackCalibrated = loopbackCalibrated;
    input.loopbackSampleRate = loopbackSampleRate;
    input.sampleRate = sampleRate.load();
    input.baseline = baselineArrivals();

    auto records = SweepViewRecords::build (input);
    irLanes.setLanes (std::move (records.lanes), records.lanesKind);
    carPlan.setSpeakers (std::move (records.speakers));
    cards.setCards (std::move (records.cards));
    dspCard.setRows (std::move (records.rows));
    // The gauges let go of a channel whose result no longer exists, before updateQualityGauges
    // looks it up.
    if (gaugeChannelKey.isNotEmpty() && details.find (gaugeChannelKey) == details.end())
        gaugeChannelKey = {};
    updateQualityGauges();
    // The new records can change how much room the cards need, so the layout is worked out again
    // before the repaint.
    resized();
    repaint();
}

KeepInSight::Areas SweepPanel::keepInSight() const
{
    // The sequence's "계속 — <channel>", stop, the line under them that names the speaker
    // to switch on alone in the window, and the channels' cards.
    // Once measured, the DSP values card is what a person types into the window from.
    Areas areas;
    addShown (areas.now, *this, { &sequenceButton, &stopButton, &statusLabel, &dspCard });
    // Read once the sequence has run, from whatever screen the window was opened on.
    if (! dspCard.getBounds().isEmpty())
        areas.later.add (dspCard.getBounds());
    // The channels' cards fill as each is measured (the window once stayed over cards 4-8).
    addShown (areas.now, *this, { &cardViewport });
    // Each speaker's delay and polarity are set from here.
    areas.columns = polarityColumn | delayColumn;
    return areas;
}

//==============================================================================
void SweepPanel::connect (ScreenServices& shell)
{
    // The handlers hold the shell by reference, so it has to outlive every call they may get.
    onOpenVirtualDsp = [&shell] { shell.openVirtualDsp(); };
    onVirtualDspChanged = [&shell] { shell.virtualDspChanged(); };
    getCrossoverBand = [&shell] (const juce::String& key, ChannelTarget::Band& band) { return shell.crossoverBand (key, band); };

    // After each sweep the screens that follow it take the channel just measured: the one
    // the gauge shows.
    onSweepMeasured = [this, &shell] (const std::vector<float>& ir, double fs, const std::vector<float>& magDb,
                                      const std::vector<float>& phaseDeg)
    {
        // Stays empty when no channel is on the gauges. Otherwise the catalogue's name is
        // preferred, and the display name serves for a key the catalogue does not know.
        juce::String name;
        if (gaugeChannelKey.isNotEmpty())
        {
            const auto* def = ChannelCatalogue::instance().find (gaugeChannelKey);
            name = def != nullptr ? def->name : displayName (gaugeChannelKey);
        }
        shell.channelMeasured (name, ir, fs, magDb, phaseDeg);
    };
}
