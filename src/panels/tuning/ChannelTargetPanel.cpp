/*
 * Lets the user pick channels, plays pink noise through their outputs and shows how close the
 * response comes to the target and what would correct it. Changes to the selection, the target or
 * the sweeps lead to updateScore(), which has ChannelTargetScoring evaluate the shared state and
 * spreads the outcome over chart, gauge and labels. A measurement has two phases: the timer
 * averages the room while the outputs are silent, then averages the response while the audio
 * callback plays noise. Averages and target adjustments are filed under selectionKey(), so each
 * combination of channels keeps its own.
 */
#include "panels/tuning/ChannelTargetPanel.h"

#include "engine/CallbackBlocks.h"
#include "engine/AudioEngine.h"
#include "engine/VirtualCarDsp.h"
#include "guide/auto/AutoFlow.h"
#include "model/ChangeOrder.h"
#include "model/ChannelCatalogue.h"
#include "model/HeardChanges.h"
#include "model/MicCalibration.h"
#include "panels/setup/ChannelGroupBox.h"
#include "ui/HarmanGaugeComponent.h"
#include "ui/SpectrumDisplay.h"
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace
{
    // The literals hold UTF-8 Korean, which juce::String's plain char constructor does not decode.
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    const juce::Colour scoreGood { 0xff30d158 };
    const juce::Colour scoreFair { 0xffffd60a };
    const juce::Colour scoreBad { 0xffff453a };
    // A factor of 0.1 puts the noise 20 dB below what the generator gives.
    constexpr float noiseGain = 0.1f;
    // Counted in timer ticks that delivered a spectrum. At 33 ms a tick, the silent phase lasts
    // about 0.66 s or longer.
    constexpr int noiseFramesNeeded = 20;
}

ChannelTargetPanel::ChannelTargetPanel (AudioEngine& e)
    : engine (e),
      playButton (utf8 ("핑크노이즈 재생")),
      clearButton (utf8 ("선택 해제")),
      applyButton (utf8 ("이 보정을 라이브 EQ로"))
{
    display = std::make_unique<SpectrumDisplay>();
    display->setDbRange (-60.0f, 15.0f);
    display->showLegend = true;
    addAndMakeVisible (*display);
    gauge = std::make_unique<HarmanGaugeComponent>();
    addAndMakeVisible (*gauge);

    introLabel.setText (utf8 ("채널을 눌러 고르세요. 두 개 이상 고르면 함께 울려서 잽니다. 고른 뒤 핑크노이즈를 재생하면 "
                              "목표에 얼마나 가까운지 점수로 나옵니다."),
                        juce::dontSendNotification);
    introLabel.setFont (juce::Font (16.0f));
    introLabel.setColour (juce::Label::textColourId, Theme::bodyText);
    infoLabel.setFont (juce::Font (12.0f));
    infoLabel.setColour (juce::Label::textColourId, Theme::secondaryText);
    statusLabel.setFont (juce::Font (16.0f));
    statusLabel.setColour (juce::Label::textColourId, Theme::secondaryText);
    unitAverageLabel.setFont (juce::Font (16.0f, juce::Font::bold));
    unitAverageLabel.setColour (juce::Label::textColourId, Theme::bodyText);
    for (auto* label : { &introLabel, &infoLabel, &statusLabel, &unitAverageLabel })
        addAndMakeVisible (*label);

    playButton.setName (utf8 ("재생"));
    // The button flips its own state before onClick runs, so the handler reads the state the user
    // asked for, not the one before the click.
    playButton.setClickingTogglesState (true);
    playButton.onClick = [this]
    {
        if (playButton.getToggleState())
            startMeasurement();
        else
            stopMeasurement();
    };
    clearButton.setName (utf8 ("지우기"));
    clearButton.onClick = [this]
    {
        selection.clear();
        selectionChanged();
    };
    applyButton.setName (utf8 ("EQ에 적용"));
    applyButton.onClick = [this] { applyCorrections(); };

    // Item ids run two ahead of the zero-based output index: id 1 is "all" (index -1) and "output
    // 1" is id 2 (index 0). onOutputChanged() and selectionChanged() convert with the same offset.
    outputCombo.addItem (utf8 ("출력: 전체"), 1);
    for (int n = 1; n <= 8; ++n)
        outputCombo.addItem (utf8 ("출력: ") + juce::String (n), n + 1);
    outputCombo.setSelectedId (1, juce::dontSendNotification);
    outputCombo.onChange = [this] { onOutputChanged(); };

    tendencyLabel.setText (utf8 ("성향"), juce::dontSendNotification);
    levelLabel.setText (utf8 ("레벨"), juce::dontSendNotification);
    for (auto* label : { &tendencyLabel, &levelLabel })
    {
        label->setFont (juce::Font (12.0f));
        label->setColour (juce::Label::textColourId, Theme::secondaryText);
    }
    tendencyCombo.addItem (utf8 ("기본"), 1);
    tendencyCombo.addItem (utf8 ("밝게 (+1dB/oct)"), 2);
    tendencyCombo.addItem (utf8 ("부드럽게 (-1dB/oct)"), 3);
    tendencyCombo.setSelectedId (1, juce::dontSendNotification);
    tendencyCombo.onChange = [this] { onTendencyChanged(); };

    levelSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    levelSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 62, 28);
    levelSlider.setTextValueSuffix (" dB");
    levelSlider.setRange (-20.0, 20.0, 0.5);
    levelSlider.setValue (0.0, juce::dontSendNotification);
    levelSlider.onValueChange = [this] { onLevelChanged(); };

    for (juce::Component* c : std::initializer_list<juce::Component*> { &playButton, &clearButton, &outputCombo,
                                                                         &tendencyLabel, &tendencyCombo, &levelLabel,
                                                                         &levelSlider, &applyButton })
        addAndMakeVisible (c);

    virtualDspButton.setButtonText (utf8 ("가상 차량 DSP"));
    virtualDspButton.setTooltip (utf8 ("가상 차량의 DSP 창: 잴 스피커만 켜고('이것만') 보정값을 그 줄의 EQ에 넣으세요."));
    virtualDspButton.onClick = [this] { if (onOpenVirtualDsp) onOpenVirtualDsp(); };
    // Added hidden; resized() decides whether it is shown.
    addChildComponent (virtualDspButton);

    // The thread is checked before rows is read, because rows belongs to the message thread. Until
    // getHeardChange is set, a noted change could not alter the score, so it is ignored.
    heardListener.onNoted = [this] (const juce::String& key)
    {
        // Noted on the message thread (the screens and the car's DSP window); only a shown
        // channel's reading can change what the card says.
        if (! juce::MessageManager::existsAndIsCurrentThread() || ! getHeardChange)
            return;
        if (std::any_of (rows.begin(), rows.end(), [&key] (const Row& r) { return r.key == key; }))
            updateScore();
    };
    // The listener holds a pointer to this panel, so the destructor has to take it off again.
    HeardChanges::instance().addListener (&heardListener);
}

ChannelTargetPanel::~ChannelTargetPanel()
{
    // Everything that can call into the panel is cut off before its members go: first the
    // listener, then the timer, then the audio callback. Once removeAudioCallback() returns, the
    // audio thread no longer enters this object.
    HeardChanges::instance().removeListener (&heardListener);
    stopTimer();
    playing = false;
    if (callbackAdded)
        engine.deviceManager.removeAudioCallback (this);
    callbackAdded = false;
    // Rows before their boxes, so no box lays out a deleted row.
    channelButtons.clear();
    groupBoxes.clear();
}

//==============================================================================
void ChannelTargetPanel::setEnabledChannels (const std::set<juce::String>& ids)
{
    // Passing the panel's own set is allowed and just rebuilds the rows.
    if (&ids != &enabledChannels)
        enabledChannels = ids;
    rebuildChannels();
}

void ChannelTargetPanel::refreshMeasured()
{
    // While noise is playing, the key of the running selection goes along; otherwise it is empty.
    // The rebuild that follows ends a running measurement, because it passes through
    // selectionChanged().
    ChannelTargetScoring::takeMeasured (state, getMeasured ? getMeasured() : std::vector<Measured>(),
                                        playing.load() ? selectionKey() : juce::String());
    rebuildChannels();
}

void ChannelTargetPanel::setTarget (const std::vector<float>& frequencies, const std::vector<float>& levels)
{
    // The two lists run in parallel, one level for each frequency, and the caller has to see to
    // equal lengths, as connect() does.
    state.targetFreqs = frequencies;
    state.targetDb = levels;
    updateScore();
}

juce::String ChannelTargetPanel::selectionKey() const { return ChannelTargetScoring::selectionKey (selection); }
juce::String ChannelTargetPanel::selectionLabel() const { return ChannelTargetScoring::selectionLabel (rows, selection); }
int ChannelTargetPanel::computeOutputMask() const { return ChannelTargetScoring::computeOutputMask (rows, selection); }

void ChannelTargetPanel::addRow (ChannelGroupBox& box, const Row& row, const juce::String& bandLabel)
{
    // The row holds the channel's data and the button only shows it; they find each other by key,
    // so both are made here. A click goes to toggleChannel(), which changes the selection and then
    // sets each button's on flag from it.
    rows.push_back (row);
    auto* button = channelButtons.add (new ChannelBtn (row.key, row.name, row.colour, bandLabel));
    button->on = selection.count (row.key) != 0;
    button->repaint();
    button->onToggle = [this] (const juce::String& id, bool) { toggleChannel (id); };
    box.addButton (button);
}

void ChannelTargetPanel::rebuildChannels()
{
    // The rows are thrown away and made again, so the output chosen for each is saved by key
    // first. Only the rows of the last build are remembered: a channel that disappears for one
    // rebuild comes back with output -1, meaning all.
    std::map<juce::String, int> outputs;
    for (const auto& row : rows)
        outputs[row.key] = row.outputIndex;
    const auto outputOf = [&outputs] (const juce::String& key)
    {
        const auto it = outputs.find (key);
        return it != outputs.end() ? it->second : -1;
    };
    rows.clear();

    // A channel is shown if it is enabled or has been measured, so a result stays reachable after
    // its channel is switched off.
    auto shown = enabledChannels;
    for (const auto& m : measured)
        shown.insert (m.key);
    // Channels no longer shown leave the selection, or the selection key would name a channel
    // without a row. erase() returns the next iterator, which keeps the loop valid while it
    // removes.
    for (auto it = selection.begin(); it != selection.end();)
        it = shown.count (*it) != 0 ? std::next (it) : selection.erase (it);

    // Buttons go before the boxes that lay them out, as in the destructor.
    channelButtons.clear();
    groupBoxes.clear();
    groupRowHeight = 0;

    std::set<juce::String> placed;
    for (const auto& group : ChannelCatalogue::instance().getGroups())
    {
        std::vector<const ChannelDef*> channels;
        for (const auto& c : group.channels)
            if (shown.count (c.id) != 0)
                channels.push_back (&c);
        if (channels.empty())
            continue;

        auto* box = groupBoxes.add (new ChannelGroupBox (group));
        addAndMakeVisible (box);
        for (const auto* c : channels)
        {
            addRow (*box, { c->id, c->name, c->colour, outputOf (c->id) }, c->bandLabel);
            placed.insert (c->id);
        }
        // All groups share one row, so the one with the most channels sets its height: 44 pixels a
        // channel plus 36 for the box, which makes 168 for three channels.
        groupRowHeight = std::max (groupRowHeight, (int) channels.size() * 44 + 36);
    }

    // placed holds only keys that are also in shown, so a smaller count means some keys are
    // unknown to the catalogue. They are gathered in an extra group instead of being dropped.
    if (placed.size() < shown.size())
    {
        ChannelGroupDef other;
        other.name = utf8 ("기타");
        auto* box = groupBoxes.add (new ChannelGroupBox (other));
        addAndMakeVisible (box);
        int count = 0;
        for (const auto& key : shown)
        {
            if (placed.count (key) != 0)
                continue;
            // Used when the key has no measurement to take a colour from.
            juce::uint32 colour = 0xff4fd1ff;
            for (const auto& m : measured)
                if (m.key == key)
                    colour = m.colour;
            addRow (*box, { key, channelDisplayName (key, key), colour, outputOf (key) }, {});
            ++count;
        }
        groupRowHeight = std::max (groupRowHeight, count * 44 + 36);
    }

    // A rebuild does not leave the selection empty while there are rows. The clear button can
    // empty it, but the next rebuild picks the first row again.
    if (selection.empty() && ! rows.empty())
        selection.insert (rows.front().key);

    // Both calls need the finished rows: selectionChanged() reads names and outputs from them, and
    // resized() needs the new boxes and groupRowHeight.
    selectionChanged();
    resized();
}

void ChannelTargetPanel::toggleChannel (const juce::String& key)
{
    // erase() returns how many keys it removed, so 0 means the channel was not selected and has to
    // be added.
    if (selection.erase (key) == 0)
        selection.insert (key);
    selectionChanged();
}

void ChannelTargetPanel::selectionChanged()
{
    // Stopped before anything else is updated. If it ran on, the noise would keep playing through
    // the old outputs while the timer filed its frames under the new selection's key.
    if (playing)
        stopMeasurement();

    // Each combination of channels has its own tilt and level; one not adjusted yet starts from
    // the defaults. The controls are set without notification, because their handlers would write
    // the restored values back and create an entry for a selection the user never adjusted.
    const auto it = targetAdjust.find (selectionKey());
    const auto adj = it != targetAdjust.end() ? it->second : TargetAdjust {};
    tendencyCombo.setSelectedId (adj.tiltDbPerOct > 0.5f ? 2 : adj.tiltDbPerOct < -0.5f ? 3 : 1, juce::dontSendNotification);
    levelSlider.setValue (adj.levelDb, juce::dontSendNotification);

    for (auto* button : channelButtons)
    {
        button->on = selection.count (button->getId()) != 0;
        button->repaint();
    }

    // An output can be assigned to one channel at a time. With several selected the box is
    // disabled and shows how many of them have an output of their own, or "all" when none has.
    outputCombo.setEnabled (selection.size() == 1);
    if (selection.size() == 1)
    {
        int index = -1;
        for (const auto& row : rows)
            if (row.key == *selection.begin())
                index = row.outputIndex;
        // The reverse of the offset in onOutputChanged(): index 0 is item 2, and a negative index
        // is item 1.
        outputCombo.setSelectedId (index < 0 ? 1 : index + 2, juce::dontSendNotification);
    }
    else if (selection.size() > 1)
    {
        int assigned = 0;
        for (const auto& row : rows)
            if (selection.count (row.key) != 0 && row.outputIndex >= 0)
                ++assigned;
        outputCombo.setText (assigned == 0 ? utf8 ("출력: 전체") : utf8 ("출력 ") + juce::String (assigned) + utf8 ("개"),
                             juce::dontSendNotification);
    }

    outputMask = computeOutputMask();
    updateScore();
}

void ChannelTargetPanel::onOutputChanged()
{
    if (selection.size() != 1)
        return;
    // Item 1 gives -1, meaning all outputs, and item 2 gives the first output, index 0. The audio
    // callback reads the mask anew for each block, so a change made during the noise is heard at
    // once.
    for (auto& row : rows)
        if (row.key == *selection.begin())
            row.outputIndex = outputCombo.getSelectedId() - 2;
    outputMask = computeOutputMask();
}

void ChannelTargetPanel::onTendencyChanged()
{
    if (selection.empty())
        return;
    // The three items stand for tilts of 0, +1 and -1 dB per octave. selectionChanged() maps them
    // back with limits at ±0.5, so no exact float comparison is needed.
    const int id = tendencyCombo.getSelectedId();
    targetAdjust[selectionKey()].tiltDbPerOct = id == 2 ? 1.0f : id == 3 ? -1.0f : 0.0f;
    updateScore();
}

void ChannelTargetPanel::onLevelChanged()
{
    if (selection.empty())
        return;
    targetAdjust[selectionKey()].levelDb = (float) levelSlider.getValue();
    updateScore();
}

std::vector<ChannelTargetScoring::Reading> ChannelTargetPanel::readings() const
{
    // Works on a copy, so that a caller can ask for readings at any time without changing the
    // selection, the rows or the chart on screen.
    auto now = state;
    now.getCrossoverBand = getCrossoverBand;
    now.getHeardChange = getHeardChange;
    // What the screen would show if opened now: it re-reads the sweeps when shown, and a
    // check made while another screen is in front judges the latest ones, not the copy
    // taken when this screen was last open.
    if (getMeasured)
    {
        ChannelTargetScoring::takeMeasured (now, getMeasured(), playing.load() ? selectionKey() : juce::String());
        // A sweep taken since the last rebuild may have no row yet. It gets one in the copy, with
        // output -1, so that its channel is not missed.
        for (const auto& m : now.measured)
            if (std::none_of (now.rows.begin(), now.rows.end(), [&m] (const Row& r) { return r.key == m.key; }))
                now.rows.push_back ({ m.key, channelDisplayName (m.key, m.name), m.colour, -1 });
    }
    return ChannelTargetScoring::readings (now);
}

void ChannelTargetPanel::updateScore()
{
    using ChannelTargetScoring::Stage;
    // Handed over on each call, because the callbacks can be set after the panel was built.
    state.getCrossoverBand = getCrossoverBand;
    state.getHeardChange = getHeardChange;
    outcome = ChannelTargetScoring::evaluate (state);

    // Nothing to score: curves, target, score and info line are emptied together, so no figure of
    // an earlier selection stays behind.
    if (outcome.stage != Stage::scored)
    {
        display->clearCurves();
        display->clearTarget();
        gauge->clearScore();
        infoLabel.setText ({}, juce::dontSendNotification);
    }
    else
    {
        display->clearCurves();
        display->sampleRate = outcome.sampleRate;
        // A sweep reads 0 dB at 1 kHz, where a tweeter or a subwoofer is far outside its
        // band: its band would sit above the chart's top. Both curves are drawn from where
        // the target was placed on the measurement, so the band sits near 0 dB; the level
        // asked for still shows as the target's offset.
        const auto adjust = targetAdjust.find (selectionKey());
        // If the target was placed 12 dB up and 2 dB of that was the level asked for, the shift is
        // 10 dB: the target is drawn 2 dB high and the measurement moves down by the same 10,
        // which keeps the distance between them.
        const float shift = score.valid ? score.targetOffsetDb - (adjust != targetAdjust.end() ? adjust->second.levelDb : 0.0f) : 0.0f;
        auto measuredDb = outcome.sourceDb;
        auto targetDb = outcome.targetDbOut;
        for (auto& v : measuredDb)
            v -= shift;
        for (auto& v : targetDb)
            v -= shift;
        display->setCurve (0, measuredDb, outcome.colour, selectionLabel().toStdString(), false, true);
        display->setTarget (outcome.targetHz, targetDb);
        display->targetToleranceDb = 3.6f;
        display->repaint();
        // A figure needs a valid score from a recording that was loud enough and still matches
        // what is heard. When it is merely out of date, the gauge asks for a new measurement
        // instead; when it was too quiet, the gauge stays empty and the advice card gives the
        // reason.
        if (score.valid && ! outcome.tooQuiet && ! outcome.stale)
            gauge->setScore (score.score);
        else
            gauge->clearScore (outcome.stale && ! outcome.tooQuiet ? juce::String::fromUTF8 ("다시 재세요") : juce::String());
        const auto adj = targetAdjust.find (selectionKey());
        infoLabel.setText (ChannelTargetScoring::infoLine (outcome, adj != targetAdjust.end() ? adj->second.levelDb : 0.0f),
                           juce::dontSendNotification);
    }

    // True while this selection's live average exists but holds too few frames to be scored, so
    // the status line can say that it is still gathering.
    const auto live = liveAverages.find (selectionKey());
    const bool liveWaiting = live != liveAverages.end() && live->second.frames < ChannelTargetScoring::minLiveFrames;
    statusLabel.setText (ChannelTargetScoring::statusText (outcome, playing, noisePhase, liveWaiting),
                         juce::dontSendNotification);

    if (outcome.stage != Stage::noSelection)
    {
        unitAverageLabel.setText (ChannelTargetScoring::unitAverageText (outcome), juce::dontSendNotification);
        // The count is checked first, as the colour comes from the mean and would otherwise divide
        // by zero.
        if (outcome.unitCount > 0)
            unitAverageLabel.setColour (juce::Label::textColourId,
                                        juce::Colour (ChannelTargetScoring::scoreColour (outcome.unitScoreSum / (float) outcome.unitCount)));
    }

    // Without rows or a selection the button keeps its last state; applyCorrections() checks for
    // itself that there is something to apply.
    if (outcome.stage != Stage::noRows && outcome.stage != Stage::noSelection)
        applyButton.setEnabled (! score.corrections.empty() && onApplyCorrections != nullptr);
    repaint();
}

void ChannelTargetPanel::applyCorrections()
{
    if (! onApplyCorrections || score.corrections.empty())
        return;
    // Copied before any change is noted, because a note can come back through heardListener and
    // recompute the score. Just frequency and gain are passed on; the Q of a correction is not
    // part of the pair.
    std::vector<std::pair<float, float>> pairs;
    for (const auto& c : score.corrections)
        pairs.emplace_back (c.hz, c.gainDb);
    // The live EQ is on the program's own output, which no measurement plays through: the
    // readings stay as they are (the same bands entered in the car's DSP outdate them).
    for (const auto& key : selection)
        HeardChanges::instance().note (key, HeardChanges::Kind::liveEq);
    onApplyCorrections (pairs);
    updateScore();
}

//==============================================================================
void ChannelTargetPanel::startMeasurement()
{
    // The click has already switched the button on, so it is switched back off here.
    if (selection.empty())
    {
        playButton.setToggleState (false, juce::dontSendNotification);
        return;
    }
    // The flag keeps the callback from being registered twice. On a running device, registering
    // also calls audioDeviceAboutToStart(), so the noise buffer is sized before the first block
    // arrives.
    if (! callbackAdded)
    {
        engine.deviceManager.addAudioCallback (this);
        callbackAdded = true;
    }
    // A new run replaces the earlier average of this selection, so old frames are not mixed with
    // new ones. startedAt puts the run in order with the other noted changes.
    liveAverages[selectionKey()] = LiveAverage {};
    liveAverages[selectionKey()].startedAt = ChangeOrder::next();
    // The mask and the phase are set before playing, the flag that lets the audio thread go on. In
    // the other order a block could slip through with the previous selection's outputs, or with
    // noise before the room was measured.
    outputMask = computeOutputMask();
    noisePhase = true;
    playing = true;
    playButton.setToggleState (true, juce::dontSendNotification);
    startTimer (33);
}

void ChannelTargetPanel::stopMeasurement()
{
    // Cleared first, so that a block still running goes silent while the callback is being
    // removed. The average stays in liveAverages, and the last call scores what was gathered.
    playing = false;
    noisePhase = true;
    playButton.setToggleState (false, juce::dontSendNotification);
    if (callbackAdded)
    {
        engine.deviceManager.removeAudioCallback (this);
        callbackAdded = false;
    }
    stopTimer();
    updateScore();
}

void ChannelTargetPanel::stopActivity()
{
    // Does nothing when idle, which spares a needless rescoring.
    if (playing || callbackAdded)
        stopMeasurement();
}

void ChannelTargetPanel::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // Runs on registration and again whenever the device restarts, so a new sample rate is picked
    // up. Any allocation happens here, outside the audio callback.
    sampleRate = device != nullptr ? device->getCurrentSampleRate() : 48000.0;
    noiseBuffer.assign (2048, 0.0f);
    pink.reset();
}

void ChannelTargetPanel::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs,
                                                           int numOutputs, int numSamples,
                                                           const juce::AudioIODeviceCallbackContext&)
{
    juce::ScopedNoDenormals noDenormals;

    // The device's buffers may hold old data, so they are cleared on each call, also when nothing
    // is played.
    CallbackBlocks::clearOutputs (outputs, numOutputs, numSamples);

    // The outputs stay silent in the first phase, because the timer is then averaging the room's
    // own noise.
    if (! playing.load() || noisePhase.load())
        return;

    // Sized in audioDeviceAboutToStart; a longer block is generated in pieces of it, so the
    // callback never allocates and the noise runs on as one sequence.
    if (noiseBuffer.empty())
        return;

    // Read once, so that the whole block goes to the same outputs even if the choice changes
    // meanwhile.
    const int mask = outputMask.load();
    for (int start = 0; start < numSamples;)
    {
        // With the 2048-sample buffer, a block of 5000 is made in pieces of 2048, 2048 and 904.
        const int count = std::min (numSamples - start, (int) noiseBuffer.size());
        // nextDouble() lies in 0 to 1, so the generator is fed white noise between -1 and 1.
        for (int i = 0; i < count; ++i)
            noiseBuffer[(size_t) i] = pink.next (2.0 * random.nextDouble() - 1.0) * noiseGain;

        // Each bit of the mask is one output, which limits this to 32. The same samples go to all
        // chosen outputs, so the speakers play together in step.
        for (int c = 0; c < std::min (numOutputs, 32); ++c)
            if (outputs[c] != nullptr && (mask & (1 << c)) != 0)
                std::copy (noiseBuffer.begin(), noiseBuffer.begin() + count, outputs[c] + start);
        start += count;
    }
}

void ChannelTargetPanel::timerCallback()
{
    // A tick without a usable spectrum is skipped and not counted, so both phases last until
    // enough real frames have come in.
    if (! playing || selection.empty() || engine.inputAnalyser == nullptr
        || ! engine.inputAnalyser->getSpectrum (spectrumScratch) || spectrumScratch.empty())
        return;

    // The sweep's response is corrected for the microphone; the live one must be too, or
    // the two disagree by the microphone's own curve.
    MicCalibration::instance().applyTo (spectrumScratch, sampleRate);

    // The entry was made by startMeasurement() under the same key; a change of selection stops the
    // run before another tick can come.
    auto& rec = liveAverages[selectionKey()];
    rec.sampleRate = sampleRate;

    if (noisePhase)
    {
        // accumulate() updates the running average and returns the new frame count, here for the
        // room's noise alone.
        rec.noiseFrames = ChannelTargetScoring::accumulate (rec.noiseDb, rec.noiseFrames, spectrumScratch);
        // Clearing the flag is what starts the noise: the audio callback sees it at its next
        // block. The frame just taken still belongs to the silent phase, hence the return below
        // before anything reaches the response average.
        if (rec.noiseFrames >= noiseFramesNeeded)
            noisePhase = false;
        if (rec.noiseFrames % 5 == 0)
        {
            statusLabel.setText (ChannelTargetScoring::noiseLevelText (rec.noiseDb, sampleRate), juce::dontSendNotification);
            repaint();
        }
        return;
    }

    rec.frames = ChannelTargetScoring::accumulate (rec.spectrumDb, rec.frames, spectrumScratch);
    // Scoring on each third frame refreshes the chart about ten times a second at a 33 ms tick.
    if (rec.frames % 3 == 0)
        updateScore();
}

//==============================================================================
juce::Rectangle<int> ChannelTargetPanel::chartRow() const
{
    // Repeats the steps by which resized() reaches the chart, because paint() and the advice card
    // need the same rectangle. Margins, gaps and the height formula have to be changed in both
    // places.
    auto area = getLocalBounds().reduced (16);
    area.removeFromTop (30);
    area.removeFromTop (12);
    if (! groupBoxes.isEmpty())
    {
        area.removeFromTop (groupRowHeight);
        area.removeFromTop (12);
    }
    // The chart takes what is left after 166 pixels for the controls and lines below, but at least
    // 220 as long as there is room: 600 pixels give 434, 300 give 220, and 150 give all 150.
    return area.removeFromTop (std::min (area.getHeight(), std::max (area.getHeight() - 166, 220)));
}

juce::Rectangle<int> ChannelTargetPanel::readingArea() const
{
    // From the gauge's left edge over the advice card beside the chart.
    const auto row = chartRow();
    const int left = juce::jmin (gauge->getX(), row.getRight());
    return row.withLeft (left);
}

void ChannelTargetPanel::resized()
{
    auto area = getLocalBounds().reduced (16);
    auto intro = area.removeFromTop (30);
    // Checked again on each layout, so the button appears only while the virtual car is the
    // current device. Its width is taken from the intro text just when it is visible.
    virtualDspButton.setVisible (VirtualCarDsp::isCurrentDevice (engine.deviceManager));
    if (virtualDspButton.isVisible())
    {
        virtualDspButton.setBounds (intro.removeFromRight (130));
        intro.removeFromRight (8);
    }
    introLabel.setBounds (intro);
    area.removeFromTop (12);

    if (! groupBoxes.isEmpty())
    {
        auto row = area.removeFromTop (std::min (groupRowHeight, area.getHeight()));
        // The boxes share the width equally; the division rounds down, so a few pixels may stay
        // free at the right.
        const int w = row.getWidth() / groupBoxes.size();
        for (auto* box : groupBoxes)
            box->setBounds (row.removeFromLeft (w).reduced (4, 0));
        area.removeFromTop (12);
    }

    auto chart = area.removeFromTop (std::min (area.getHeight(), std::max (area.getHeight() - 166, 220)));
    // The chart takes 62 percent of the width. adviceCard() and paint() use the same share, and
    // the rest is left for the advice.
    const auto chartBounds = chart.withWidth ((int) std::floor (0.62 * area.getWidth())).reduced (8);
    display->setBounds (chartBounds);
    // The gauge lies over the chart, 52 pixels in from its right edge and 62 up from its bottom.
    gauge->setBounds (chartBounds.getRight() - 52 - 128, chartBounds.getBottom() - 62 - 128, 128, 128);

    area.removeFromTop (12);
    auto controls = area.removeFromTop (46);
    // Cuts the controls off the row from left to right, so the order of the calls is the order on
    // screen. An inset control loses 4 pixels above and below, which leaves 38 of the 46.
    const auto place = [&controls] (juce::Component& c, int width, bool inset)
    {
        auto cell = controls.removeFromLeft (width);
        c.setBounds (inset ? cell.reduced (0, 4) : cell);
    };

    place (playButton, 150, true);       controls.removeFromLeft (8);
    place (clearButton, 100, true);      controls.removeFromLeft (8);
    place (outputCombo, 110, true);      controls.removeFromLeft (12);
    place (tendencyLabel, 36, false);
    place (tendencyCombo, 140, true);    controls.removeFromLeft (8);
    place (levelLabel, 36, false);
    // In a narrow window the slider gives up width first, so the apply button keeps its text.
    place (levelSlider, juce::jlimit (80, 200, controls.getWidth() - 8 - 180), true);
    // This gap and the 180 of the apply button are what the slider's width left free. With 300
    // pixels remaining the slider gets 112, and 112 + 8 + 180 fills the row exactly.
    controls.removeFromLeft (8);
    place (applyButton, 180, true);

    // Taken from the bottom before the lines above it, so in a low window the average keeps its
    // place and the others shrink.
    unitAverageLabel.setBounds (area.removeFromBottom (std::min (30, area.getHeight())));
    area.removeFromTop (12);
    infoLabel.setBounds (area.removeFromTop (22));
    area.removeFromTop (8);
    statusLabel.setBounds (area.removeFromTop (40));
}

juce::Rectangle<int> ChannelTargetPanel::adviceCard() const
{
    const auto row = chartRow();
    const int chartWidth = (int) std::floor (0.62 * row.getWidth());
    const int adviceWidth = row.getWidth() - chartWidth - 12;
    // An empty rectangle means there is no room for a card. A row of 1000 pixels gives the chart
    // 620 and the card 368; a row of 500 would leave 178, too narrow, so there is none.
    return adviceWidth > 200 ? juce::Rectangle<int> { row.getX() + chartWidth + 12, row.getY(), adviceWidth, row.getHeight() }
                             : juce::Rectangle<int>();
}

void ChannelTargetPanel::paint (juce::Graphics& g)
{
    g.fillAll (Theme::panelBackground);
    // The two cards are drawn here as background; the chart and the gauge are child components and
    // paint themselves on top. The advice is no component, its texts are drawn straight onto the
    // card.
    const auto row = chartRow();
    const int chartWidth = (int) std::floor (0.62 * row.getWidth());
    g.setColour (Theme::cardFill);
    g.fillRoundedRectangle (row.withWidth (chartWidth).toFloat(), 16.0f);

    const auto card = adviceCard();
    if (card.isEmpty())
        return;
    g.setColour (Theme::cardFill);
    g.fillRoundedRectangle (card.toFloat(), 16.0f);
    for (const auto& item : adviceItems (card))
    {
        // Single-line items are cut with an ellipsis when too long; the others are wrapped at
        // words within their bounds.
        if (! item.wraps)
        {
            g.setColour (item.colour);
            g.setFont (item.font);
            g.drawText (item.text, item.bounds, juce::Justification::centredLeft, true);
            continue;
        }
        juce::AttributedString text;
        text.append (item.text, item.font, item.colour);
        text.setJustification (juce::Justification::centredLeft);
        text.setWordWrap (juce::AttributedString::byWord);
        text.draw (g, item.bounds.toFloat());
    }
}

std::vector<ChannelTargetPanel::AdviceItem> ChannelTargetPanel::adviceItems() const
{
    // The same items that paint() draws, or an empty list when the card has no room.
    const auto card = adviceCard();
    return card.isEmpty() ? std::vector<AdviceItem>() : adviceItems (card);
}

std::vector<ChannelTargetPanel::AdviceItem> ChannelTargetPanel::adviceItems (juce::Rectangle<int> card) const
{
    std::vector<AdviceItem> items;
    const int innerX = card.getX() + 16, innerW = card.getWidth() - 32;
    const juce::Rectangle<int> title (innerX, card.getY() + 12, std::min (innerW, 200), std::min (card.getHeight() - 24, 26));
    items.push_back ({ utf8 ("이렇게 맞추세요"), juce::Font (20.0f, juce::Font::bold), Theme::valueText, title, false });
    if (! selection.empty())
        items.push_back ({ selectionLabel(), juce::Font (12.0f), Theme::secondaryText,
                           { title.getRight(), title.getY(), innerX + innerW - title.getRight(), title.getHeight() }, false });

    // What is left under the title, with 12 pixels free above and below. Each text added takes its
    // height off the top, so the order of the calls below is also the order of priority when space
    // runs out.
    juce::Rectangle<int> area (innerX, title.getBottom() + 12, innerW, std::max (0, card.getBottom() - title.getBottom() - 24));
    // The height a text needs at the card's width, wrapped at words.
    const auto heightOf = [innerW] (const juce::String& text, const juce::Font& font)
    {
        // Lays the text out at the card's inner width to learn its height, takes at least one line
        // of the font, and adds 4 pixels of space.
        juce::AttributedString a;
        a.append (text, font);
        a.setWordWrap (juce::AttributedString::byWord);
        juce::TextLayout layout;
        layout.createLayout (a, (float) innerW);
        return std::max ((int) std::ceil (font.getHeight()), (int) std::ceil (layout.getHeight())) + 4;
    };
    // A text that does not fit whole is left out, not cut.
    const auto add = [&] (const juce::String& text, const juce::Font& font, juce::Colour colour, int minHeight = 0)
    {
        // Returns whether the text was placed. An empty text is refused as well, so lines that may
        // be empty can be passed without a check.
        const int h = std::max (minHeight, heightOf (text, font));
        if (text.isEmpty() || h > area.getHeight())
            return false;
        items.push_back ({ text, font, colour, area.removeFromTop (h), true });
        return true;
    };

    const bool crossover = score.driverHighPassHz > 0.0f || score.driverLowPassHz > 0.0f;
    // What the sweeps could not give comes first: the advice below stands on it.
    if (outcome.stage == ChannelTargetScoring::Stage::scored)
        add (ChannelTargetScoring::readingNotes (outcome), juce::Font (12.0f), Theme::caution);
    // The cases exclude one another and go from the least to the most usable reading: too quiet,
    // out of date, something to correct, nothing to correct, no score yet. Corrections are
    // therefore not shown from a reading that can't support them.
    if (outcome.tooQuiet)
    {
        add (utf8 ("측정이 너무 조용해서 무엇을 고쳐야 할지 알 수 없습니다."), juce::Font (16.0f, juce::Font::bold), scoreBad, 28);
        add (utf8 ("출력이나 앰프 게인을 올려 신호가 차 안 소음보다 충분히 커지게 한 뒤 다시 재세요."), juce::Font (16.0f),
             Theme::secondaryText, 26);
    }
    else if (outcome.stage == ChannelTargetScoring::Stage::scored && outcome.stale)
    {
        add (utf8 ("잰 뒤에 크로스오버나 DSP 값이 바뀌었습니다."), juce::Font (16.0f, juce::Font::bold), scoreFair, 28);
        add (utf8 ("지난 측정은 바뀐 소리가 아니어서 고칠 곳을 말할 수 없습니다. 핑크노이즈를 다시 재생하거나 스윕으로 다시 재세요."),
             juce::Font (16.0f), Theme::secondaryText, 26);
    }
    else if (score.valid && ! (score.corrections.empty() && score.shortfalls.empty() && ! crossover))
    {
        // The crossover first, as AUTO's step asks: what it takes out no EQ could fill.
        add (ChannelTargetScoring::crossoverLine (score), juce::Font (14.0f, juce::Font::bold), scoreFair);
        if (! score.corrections.empty())
            add (ChannelTargetScoring::correctionsIntro (score, selection.size() == 1), juce::Font (12.0f), Theme::secondaryText);
        area.removeFromTop (std::min (8, area.getHeight()));

        // Every correction and the gain that counts them all; rows give up height first.
        const auto level = ChannelTargetScoring::levelLine (outcome);
        // The level line's height is set aside before the rows are sized, since it is added after
        // them.
        const int levelHeight = level.isNotEmpty() ? heightOf (level, juce::Font (12.0f)) : 0;
        const int rowCount = (int) score.corrections.size();
        // With 200 pixels, a level line of 20 and six corrections, a row gets 30. Ten corrections
        // would get 18, which is raised to 24, and the check in the loop stops after the eighth
        // row.
        const int rowHeight = rowCount == 0 ? 0 : juce::jlimit (24, 34, (area.getHeight() - levelHeight) / rowCount);
        // With Qs that differ the intro sends the user to the rows: every row names its own.
        const auto& corrections = score.corrections;
        // Q is shown with two decimals, so a difference below 0.005 counts as the same value.
        const bool qsDiffer = std::any_of (corrections.begin(), corrections.end(),
                                           [&corrections] (const auto& c) { return std::abs (c.q - corrections.front().q) >= 0.005f; });
        int number = 1;
        for (const auto& c : score.corrections)
        {
            if (area.getHeight() < rowHeight)
                break;
            auto row = area.removeFromTop (rowHeight);
            // The cells are cut off the row from the left: number, frequency, gain, and then the
            // remark in whatever width is left.
            items.push_back ({ juce::String (number++), juce::Font (16.0f), Theme::secondaryText, row.removeFromLeft (24), false });
            items.push_back ({ ChannelTargetScoring::formatFrequency (c.hz), juce::Font (16.0f, juce::Font::bold), Theme::valueText,
                               row.removeFromLeft (90), false });
            // The minus sign comes with the number and only the plus has to be added. Cuts are
            // drawn in the good colour and boosts in the fair one.
            items.push_back ({ (c.gainDb > 0.0f ? "+" : "") + juce::String (c.gainDb, 1) + " dB", juce::Font (16.0f, juce::Font::bold),
                               c.gainDb < 0.0f ? scoreGood : scoreFair, row.removeFromLeft (90), false });
            // Towards half the sample rate the band's own Q keeps it a third of an octave wide.
            items.push_back ({ (c.gainDb < 0.0f ? utf8 ("지금 이 대역이 큽니다") : utf8 ("지금 이 대역이 작습니다"))
                                   + (qsDiffer || std::abs (c.q - ChannelTargetScoring::correctionQ) >= 0.005f
                                          ? utf8 (" · Q ") + juce::String (c.q, 2) + utf8 ("로")
                                          : juce::String()),
                               juce::Font (12.0f), Theme::secondaryText, row, true });
        }
        add (level, juce::Font (12.0f), Theme::bodyText);
        for (const auto& text : ChannelTargetScoring::shortfallLines (score))
            add (text, juce::Font (12.0f), scoreFair);
        // The bands a noisy sweep could not judge, under the advice.
        add (ChannelTargetScoring::noiseHeldLine (score), juce::Font (12.0f), Theme::caution);
    }
    else if (score.valid)
    {
        // "Nothing to correct" is said only if no band was held back for noise; otherwise the text
        // claims no more than that this measurement shows nothing certain.
        add (score.heldForNoise.empty() ? utf8 ("고칠 곳이 없습니다. 이대로 두세요.") : utf8 ("이 측정으로 확실히 고칠 곳은 없습니다."),
             juce::Font (16.0f, juce::Font::bold), scoreGood, 30);
        add (ChannelTargetScoring::noiseHeldLine (score), juce::Font (12.0f), Theme::caution);
    }
    else
    {
        // Gets the whole remaining area without a check of its height, unlike the texts placed by
        // add().
        items.push_back ({ utf8 ("핑크노이즈를 재생하면 고칠 곳이 여기에 나옵니다."), juce::Font (16.0f), Theme::secondaryText, area, true });
    }
    return items;
}

KeepInSight::Areas ChannelTargetPanel::keepInSight() const
{
    // The hint asks first for a channel chip, then the noise; the chart, the score and the
    // corrections are read while one speaker plays alone, beside the row of controls and the
    // line that says what to do next. The header's tabs lead on from here.
    Areas areas;
    addShown (areas.now, *this, { &introLabel, &playButton, &clearButton, &outputCombo, &tendencyCombo, &levelSlider,
                                  &applyButton, &statusLabel, display.get() });
    for (const auto* box : groupBoxes)
        addShown (areas.now, *this, { box });
    // Added as an area, because the advice card is painted by the panel and has no component to
    // name.
    areas.now.add (readingArea());
    // Read after each speaker's noise, from whatever screen the window was opened on.
    areas.later.add (readingArea());
    areas.headerTabs = true;
    // The corrections are a speaker's delay, gain and EQ.
    areas.columns = delayColumn | gainColumn | eqColumn;
    return areas;
}

//==============================================================================
void ChannelTargetPanel::connect (ScreenServices& shell)
{
    // The callbacks hold a reference to shell, so it has to live as long as they can be called.
    onOpenVirtualDsp = [&shell] { shell.openVirtualDsp(); };
    getMeasured = [&shell]
    {
        using Fault = ChannelTargetScoring::SweepFault;
        std::vector<Measured> list;
        // The list is built anew on each call, so the panel sees the latest results. A channel
        // without values goes in with an empty response and the reason, checked in the order
        // clipped, buried, silent; a clipped recording is therefore reported as clipped even if
        // noise is flagged too.
        for (const auto& m : shell.measuredChannels())
            if (m.hasValues())
                list.push_back ({ m.id, m.name, m.colour, m.magDb, m.sampleRate, m.snrDb, shell.measuredAt (m.id), m.noiseDoubtDb, m.levelDb,
                                  m.noiseDoubtDamaged });
            else   // noise or an overload is no response to score: kept without one, to say why
                list.push_back ({ m.id, m.name, m.colour, {}, m.sampleRate, m.snrDb, shell.measuredAt (m.id), {}, m.levelDb, false,
                                  m.clipped ? Fault::clipped : m.noiseBuried ? Fault::buried : Fault::silent });
        return list;
    };
    getCrossoverBand = [&shell] (const juce::String& key, ChannelTarget::Band& band) { return shell.crossoverBand (key, band); };
    getHeardChange = [] (const juce::String& key) { return HeardChanges::instance().lastHeard (key); };
    onApplyCorrections = [&shell] (const std::vector<std::pair<float, float>>& corrections) { shell.applyBandCorrections (corrections); };

    // Scores against the target screen's curve from the start, as AUTO's channel-target step
    // does: one target, so the screen and the verdict advise alike.
    std::vector<float> freqs, db;
    // A curve needs at least two points and one level for each frequency; otherwise the panel
    // keeps the target it has. This comes after the callbacks are set, because setTarget() scores
    // at once and uses them.
    if (shell.targetCurve (freqs, db) && freqs.size() >= 2 && freqs.size() == db.size())
        setTarget (freqs, db);
}
