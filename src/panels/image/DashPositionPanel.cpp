/*
 * Drives a dashboard listening test in which a click on one of five points plays panned synthetic
 * notes or a stereo recording through the chosen outputs. Every start goes through beginPlayback,
 * which refuses while something is sounding and copies the ticked outputs under a lock; the caller
 * then writes index, position and remaining count, raises a playing flag, and endPlaybackSetup
 * registers the audio callback. The callback walks the buffers, moves on to the next one in a
 * sequence and clears the flag at the end. It stays registered and writes silence until
 * stopActivity or the destructor removes it.
 */
#include "panels/image/DashPositionPanel.h"

#include "engine/CallbackBlocks.h"
#include "panels/image/ImageTexts.h"
#include "ui/ButtonStyles.h"
#include "ui/LayoutBands.h"
#include "ui/Theme.h"

#include <cmath>

namespace
{
    using ImageTexts::korean;
}

DashPositionPanel::DashPositionPanel (AudioEngine& e) : engine (e)
{
    const char* bandTexts[] = { "미드우퍼 재생", "미드레인지 재생", "트위터 재생" };
    for (int i = 0; i < 3; ++i)
    {
        bandButtons[(size_t) i].setButtonText (korean (bandTexts[i]));
        bandButtons[(size_t) i].onClick = [this, i] { playSound (i); };
        addAndMakeVisible (bandButtons[(size_t) i]);
    }
    sequenceButton.setButtonText (korean ("순차 재생"));
    // Mode 1 runs through all five recordings from the leftmost point. Mode 0 plays the three
    // notes at the selected point's pan.
    sequenceButton.onClick = [this] { mode == 1 ? playRecording (0, true) : playSoundSequence(); };
    syntheticButton.setButtonText (korean ("합성음"));
    recordingButton.setButtonText (korean ("리얼사운드"));
    styleChoiceButton (syntheticButton);
    styleChoiceButton (recordingButton);
    // The choice buttons show the mode; a click asks for it and setMode sets both states.
    syntheticButton.setClickingTogglesState (false);
    recordingButton.setClickingTogglesState (false);
    syntheticButton.setToggleState (true, juce::dontSendNotification);
    syntheticButton.onClick = [this] { setMode (0); };
    recordingButton.onClick = [this] { setMode (1); };

    description.setText (korean ("중앙은 앞유리 룸미러 위치입니다. 각 점은 좌우 -100%~+100% 패닝값이기도 합니다 -- 점을 클릭하면 그 자리에 맞게 패닝된 소리가 바로 나갑니다. 합성음은 특정 대역만 다시 들으려면 아래 버튼을 쓰고, 리얼사운드는 그 자리에서 실제로 녹음된 소리를 그대로 재생합니다. 실제 채널 하나가 중앙에 맞는지는 '채널별 센터' 화면에서 재보세요."),
                         juce::dontSendNotification);
    description.setFont (juce::Font (13.0f));
    description.setColour (juce::Label::textColourId, Theme::secondaryText);
    description.setJustificationType (juce::Justification::topLeft);
    description.setMinimumHorizontalScale (1.0f);
    description.setBorderSize ({});
    leftTitle.setText (korean ("왼쪽 출력"), juce::dontSendNotification);
    rightTitle.setText (korean ("오른쪽 출력"), juce::dontSendNotification);
    for (auto* title : { &leftTitle, &rightTitle })
    {
        title->setFont (juce::Font (13.0f, juce::Font::bold));
        title->setColour (juce::Label::textColourId, Theme::bodyText);
    }
    // The element type is spelled out because the braces hold pointers to different component
    // classes, from which no common type could be deduced.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &sequenceButton, &syntheticButton, &recordingButton,
                                                                          &description, &leftTitle, &rightTitle, &leftList, &rightList })
        addAndMakeVisible (*c);

    // Without an open device the default of 48000 Hz stays in use. audioDeviceAboutToStart
    // rebuilds the sounds if the device turns out to run at another rate.
    if (auto* device = engine.deviceManager.getCurrentAudioDevice())
        sampleRate = device->getCurrentSampleRate();
    sounds = DashSounds::buildSyntheticSounds (sampleRate);
    // The recordings are decoded when one is first played: decoding five of them costs more
    // than building the whole panel, and most visits play none.

    const int outputs = OutputToggleList::outputCount (engine);
    leftList.build (outputs, 0);
    rightList.build (outputs, 1);
    resized();
}

DashPositionPanel::~DashPositionPanel()
{
    // The device manager keeps a plain pointer to this object, so it must be removed before the
    // members the callback reads are destroyed.
    if (callbackRegistered)
        engine.deviceManager.removeAudioCallback (this);
}

juce::String DashPositionPanel::pointName (int index)
{
    switch (index)
    {
        case 0:  return korean ("왼쪽");
        case 1:  return korean ("좌중앙");
        case 2:  return korean ("중앙");
        case 3:  return korean ("우중앙");
        default: return korean ("오른쪽");
    }
}

// Maps the point index linearly to percent in steps of 50: index 0 gives -100, index 2 gives 0 and
// index 3 gives +50. An index outside 0 to 4 is clamped, so 9 gives +100.
float DashPositionPanel::pointPan (int index)
{
    return -100.0f + 50.0f * (float) juce::jlimit (0, 4, index);
}

std::vector<int> DashPositionPanel::selectedOutputs (Side side) const
{
    return side == leftSide ? leftList.selected() : rightList.selected();
}

// Turns the selected point into the two channel gains the callback applies to synthetic sounds.
// The far left gives 1 and 0, the centre about 0.707 on both sides. Recordings ignore these gains
// because their placement is already in the two channels.
void DashPositionPanel::setPointPan()
{
    const auto gains = DashSounds::panGains (pointPan (selectedPoint));
    leftGain = gains.first;
    rightGain = gains.second;
}

// Returns false and changes nothing while a sound or recording is still playing, so a running
// playback is not restarted. On true, the caller must set its positions and flag and then call
// endPlaybackSetup.
bool DashPositionPanel::beginPlayback()
{
    if (soundPlaying.load() || recordingPlaying.load())
        return false;
    engine.stopOutput();
    // The vectors may reallocate while being assigned, so the callback must not read them now. It
    // only tries this lock, and a failed try costs it one silent block.
    const juce::ScopedLock sl (outputLock);
    leftOutputs = selectedOutputs (leftSide);
    rightOutputs = selectedOutputs (rightSide);
    return true;
}

// Registers the callback once and leaves it registered between sounds. With a device open,
// registering also calls audioDeviceAboutToStart, so the sounds match the device rate before the
// first block is requested.
void DashPositionPanel::endPlaybackSetup()
{
    if (! callbackRegistered)
    {
        engine.deviceManager.addAudioCallback (this);
        callbackRegistered = true;
    }
}

void DashPositionPanel::playSound (int index)
{
    if (index < 0 || index > 2 || ! beginPlayback())
        return;
    // The gains come after beginPlayback has agreed, so a refused request cannot shift the pan of
    // the sound already playing.
    setPointPan();
    soundIndex = index;
    soundPosition = 0;
    // No sounds remain after this one, so the callback stops at its end instead of going on to the
    // next band.
    soundsRemaining = 0;
    // The flag goes last: once the callback sees it, the index, position, count and gains it reads
    // are already the new ones.
    soundPlaying = true;
    endPlaybackSetup();
}

void DashPositionPanel::playSoundSequence()
{
    if (! beginPlayback())
        return;
    setPointPan();
    soundIndex = 0;
    soundPosition = 0;
    // Two more follow the first, so indices 0, 1 and 2 play without a gap.
    soundsRemaining = 2;
    soundPlaying = true;
    endPlaybackSetup();
}

// Plays the recording at index, and with sequence set also those to its right. The first call that
// gets past the checks decodes all five on the calling thread; later calls reuse them.
void DashPositionPanel::playRecording (int index, bool sequence)
{
    if (soundPlaying.load() || recordingPlaying.load())
        return;
    if (index < 0 || index >= DashSounds::numPoints)
        return;
    if (! recordingsDecoded.load())
    {
        // Nothing plays a recording now (checked above), so the callback does not read them.
        const juce::ScopedLock sl (outputLock);
        recordings = DashSounds::loadRealSounds (sampleRate);
        recordingsDecoded = true;
    }
    // An unreadable file decodes to an empty buffer. Leaving here keeps beginPlayback from
    // stopping the engine's output for nothing.
    if (recordings[(size_t) index].getNumSamples() == 0)
        return;
    if (! beginPlayback())
        return;
    recordingIndex = index;
    recordingPosition = 0;
    // Counts the recordings to the right of this one: index 0 leaves 4 to follow, index 3 leaves
    // 1.
    recordingsRemaining = sequence ? 4 - index : 0;
    recordingPlaying = true;
    endPlaybackSetup();
}

// Switches what a click and the sequence button play. Playback already running goes on, since the
// callback follows the playing flags and not the mode.
void DashPositionPanel::setMode (int m)
{
    if (m == mode)
        return;
    mode = m;
    syntheticButton.setToggleState (mode == 0, juce::dontSendNotification);
    recordingButton.setToggleState (mode == 1, juce::dontSendNotification);
    // The band buttons only make sense for the synthetic notes. The sequence button stays visible
    // because it works in both modes.
    for (auto& b : bandButtons)
        b.setVisible (mode == 0);
}

// Ends playback at once and detaches from the device. Positions are left as they are, because each
// play method resets its own before raising a flag.
void DashPositionPanel::stopActivity()
{
    soundPlaying = false;
    recordingPlaying = false;
    if (callbackRegistered)
    {
        engine.deviceManager.removeAudioCallback (this);
        callbackRegistered = false;
    }
}

//==============================================================================
void DashPositionPanel::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (device == nullptr)
        return;
    const double fs = device->getCurrentSampleRate();
    // Half a hertz of tolerance avoids a rebuild when the device reports practically the same
    // rate. Going from 48000 to 44100 rebuilds, since the old samples would otherwise play slower
    // and lower.
    if (std::abs (fs - sampleRate) > 0.5)
    {
        sampleRate = fs;
        sounds = DashSounds::buildSyntheticSounds (fs);
        // Recordings not decoded yet need no work here: playRecording will decode them at the rate
        // just stored.
        if (recordingsDecoded.load())
        {
            const juce::ScopedLock sl (outputLock);
            recordings = DashSounds::loadRealSounds (fs);
        }
    }
}

void DashPositionPanel::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                                          int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    const juce::ScopedNoDenormals noDenormals;

    // The outputs are cleared before anything can return, so an idle callback or a missed lock
    // gives silence rather than stale buffer contents.
    CallbackBlocks::clearOutputs (outputs, numOutputs, numSamples);

    const auto addTo = [&] (const std::vector<int>& list, int i, float v)
    {
        CallbackBlocks::addToOutputs (list, outputs, numOutputs, i, v);
    };

    if (soundPlaying.load())
    {
        const juce::ScopedTryLock tl (outputLock);
        if (! tl.isLocked())
            return;
        const float gl = leftGain.load(), gr = rightGain.load();
        int s = juce::jlimit (0, 2, soundIndex.load());
        int position = soundPosition.load();
        for (int i = 0; i < numSamples; ++i)
        {
            // The end is tested before a sample is read, so the switch to the next sound can fall
            // in the middle of a block and the same iteration plays its first sample.
            if (position >= (int) sounds[(size_t) s].size())
            {
                if (soundsRemaining.load() < 1)
                {
                    soundPlaying = false;
                    break;
                }
                --soundsRemaining;
                s = std::min (s + 1, 2);
                soundIndex = s;
                position = 0;
            }
            // The notes peak at 0.85, so this factor brings them to 0.68 before panning, or about
            // 0.48 per side at the centre.
            const float v = sounds[(size_t) s][(size_t) position] * 0.8f;
            addTo (leftOutputs, i, v * gl);
            addTo (rightOutputs, i, v * gr);
            ++position;
        }
        // Written back once per block; the loop works on a local copy.
        soundPosition = position;
    }
    else if (recordingPlaying.load())
    {
        const juce::ScopedTryLock tl (outputLock);
        if (! tl.isLocked())
            return;
        int r = juce::jlimit (0, 4, recordingIndex.load());
        int position = recordingPosition.load();
        for (int i = 0; i < numSamples; ++i)
        {
            if (position >= recordings[(size_t) r].getNumSamples())
            {
                if (recordingsRemaining.load() < 1)
                {
                    recordingPlaying = false;
                    break;
                }
                --recordingsRemaining;
                r = std::min (r + 1, 4);
                recordingIndex = r;
                position = 0;
                // playRecording checked only the first recording. An empty one later in a sequence
                // ends the playback here, before sample 0 of an empty buffer is read.
                if (recordings[(size_t) r].getNumSamples() == 0)
                {
                    recordingPlaying = false;
                    break;
                }
            }
            const auto& buffer = recordings[(size_t) r];
            // Reading channels 0 and 1 relies on decodeRecording, which returns two channels even
            // for a mono file.
            addTo (leftOutputs, i, buffer.getSample (0, position) * 0.9f);
            addTo (rightOutputs, i, buffer.getSample (1, position) * 0.9f);
            ++position;
        }
        recordingPosition = position;
    }
}

//==============================================================================
DashPositionPanel::Areas DashPositionPanel::layoutAreas() const
{
    using namespace LayoutBands;
    Areas a;
    auto area = getLocalBounds().reduced (16);
    a.dash = top (area, 200);
    top (area, 8);
    a.description = top (area, 34);   // two lines: the text is too long for one
    top (area, 12);
    a.modeRow = top (area, 46);
    top (area, 8);
    a.bandRow = top (area, 46);
    top (area, 16);
    a.outputs = top (area, 104);      // two rows of toggles under the titles
    return a;
}

juce::Point<float> DashPositionPanel::pointCentre (int index) const
{
    const auto d = layoutAreas().dash.toFloat();
    // The points lie at 12, 31, 50, 69 and 88 % of the width. A dash area 1000 px wide starting at
    // x = 16 puts them at 136, 326, 516, 706 and 896. With its height of 200 they sit 134 px below
    // its top.
    return { d.getX() + 0.12f * d.getWidth() + (float) index * 0.19f * d.getWidth(), d.getY() + (float) ((int) d.getHeight() / 2) + 34.0f };
}

int DashPositionPanel::pointAt (juce::Point<float> position) const
{
    // The radius reaches 6 px beyond the drawn dot. Neighbours are 0.19 of the width apart, so the
    // hit circles overlap only when the dash is narrower than about 221 px, and then the point
    // further left wins.
    for (int i = 0; i < DashSounds::numPoints; ++i)
        if (pointCentre (i).getDistanceFrom (position) <= 21.0f)
            return i;
    return -1;
}

void DashPositionPanel::clickAt (juce::Point<float> position)
{
    const int point = pointAt (position);
    if (point < 0)
        return;
    // The selection must change before playback starts, because setPointPan reads it. If something
    // is still playing, only the highlight moves.
    selectedPoint = point;
    repaint();
    mode == 1 ? playRecording (point, false) : playSoundSequence();
}

void DashPositionPanel::resized()
{
    using namespace LayoutBands;
    const auto a = layoutAreas();
    description.setBounds (a.description);
    auto row = a.modeRow;
    syntheticButton.setBounds (LayoutBands::left (row, 100));
    LayoutBands::left (row, 8);
    recordingButton.setBounds (LayoutBands::left (row, 120));
    row = a.bandRow;
    bandButtons[0].setBounds (LayoutBands::left (row, 110));
    LayoutBands::left (row, 8);
    bandButtons[1].setBounds (LayoutBands::left (row, 110));
    LayoutBands::left (row, 8);
    bandButtons[2].setBounds (LayoutBands::left (row, 100));
    LayoutBands::left (row, 16);
    sequenceButton.setBounds (LayoutBands::left (row, 110));

    auto out = a.outputs.reduced (12);
    const int w = out.getWidth();
    // Half the width less 8 on the left and a 16 px gap make equal columns: 800 px splits into
    // 392, 16 and 392.
    auto leftColumn = LayoutBands::left (out, std::min (w, w / 2 - 8));
    LayoutBands::left (out, 16);
    leftTitle.setBounds (LayoutBands::top (leftColumn, 18));
    leftList.setBounds (leftColumn);
    rightTitle.setBounds (LayoutBands::top (out, 18));
    rightList.setBounds (out);
}

void DashPositionPanel::paint (juce::Graphics& g)
{
    g.fillAll (Theme::panelBackground);
    const auto d = layoutAreas().dash.toFloat();
    const float x = d.getX(), y = d.getY(), w = d.getWidth();
    g.setColour (Theme::cardFill);
    g.fillRoundedRectangle (d, 12.0f);

    // The arc starts and ends at the same 12 % and 88 % as the outer points. Its middle lies 42 px
    // below the top, just under the mirror drawn from 28 to 38.
    juce::Path windscreen;
    windscreen.startNewSubPath (x + 0.12f * w, y + 64.0f);
    windscreen.quadraticTo (x + w / 2.0f, y + 20.0f, x + 0.88f * w, y + 64.0f);
    g.setColour (Theme::outline);
    g.strokePath (windscreen, juce::PathStrokeType (2.0f));

    g.setColour (Theme::secondaryText);
    g.fillRoundedRectangle (x + w / 2.0f - 16.0f, y + 28.0f, 32.0f, 10.0f, 4.0f);
    g.setFont (juce::Font (12.0f));
    g.drawText (korean ("룸미러"), juce::Rectangle<float> (x + w / 2.0f - 40.0f, y + 8.0f, 80.0f, 16.0f), juce::Justification::centred);

    for (int i = 0; i < DashSounds::numPoints; ++i)
    {
        const auto c = pointCentre (i);
        const bool selected = i == selectedPoint;
        if (selected)
        {
            // The translucent halo is painted first, so the dot drawn next covers its middle and
            // leaves a ring.
            g.setColour (Theme::accent.withAlpha ((juce::uint8) 0x4c));
            g.fillEllipse (c.x - 22.0f, c.y - 22.0f, 44.0f, 44.0f);
        }
        g.setColour (Theme::controlFill);
        g.fillEllipse (c.x - 15.0f, c.y - 15.0f, 30.0f, 30.0f);
        g.setColour (selected ? Theme::accent : Theme::outline);
        g.drawEllipse (c.x - 15.0f, c.y - 15.0f, 30.0f, 30.0f, selected ? 2.0f : 1.0f);
        g.setColour (selected ? Theme::valueText : Theme::bodyText);
        g.setFont (juce::Font (13.0f, selected ? juce::Font::bold : juce::Font::plain));
        g.drawText (pointName (i), juce::Rectangle<float> (c.x - 40.0f, c.y + 21.0f, 80.0f, 16.0f), juce::Justification::centred);
    }
}
