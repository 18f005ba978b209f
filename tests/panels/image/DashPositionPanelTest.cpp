/*
 * Checks where the dashboard sound panel places each point between left and right, and that its
 * sounds play back to back at the expected gains. The playback tests start a sequence by a click
 * or a button, then call the panel's audio callback by hand with one block longer than the whole
 * sequence, so nothing is timed and the playing flag must be down when that call returns. The
 * output is then compared with the panel's own sound buffers times the expected gain. The other
 * tests need no device and look at the pan law, the generated notes and the decoded recordings
 * directly.
 */
#include "panels/image/DashPositionPanel.h"
#include "support/MessagePump.h"
#include "ImageOnCar.h"

#include "panels/image/ImageTexts.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // Zeroed output channels in the form the audio callback takes. The pointers refer to the
    // storage inside data, so data must not be resized, nor the struct copied, while they are in
    // use.
    struct Outputs
    {
        explicit Outputs (int n, int length) : data ((size_t) n, std::vector<float> ((size_t) length, 0.0f))
        {
            for (auto& d : data)
                pointers.push_back (d.data());
        }
        std::vector<std::vector<float>> data;
        std::vector<float*> pointers;
    };
}

// Every point pans with constant power (left² + right² = 1) from fully left to fully right.
TEST (DashPositionPanel, PanIsConstantPower)
{
    struct Case { int point; float left, right; };
    // The points lie 22.5° apart on a quarter circle, left being the cosine and right the sine:
    // point 1 gives cos 22.5° = 0.924 and sin 22.5° = 0.383, whose squares 0.854 and 0.146 add up
    // to 1.
    const Case cases[] = { { 0, 1.0f, 0.0f }, { 1, 0.9238795f, 0.3826834f }, { 2, 0.70710677f, 0.70710677f },
                           { 3, 0.3826834f, 0.9238795f }, { 4, 0.0f, 1.0f } };
    for (const auto& c : cases)
    {
        const auto [l, r] = DashSounds::panGains (DashPositionPanel::pointPan (c.point));
        EXPECT_NEAR (l * l + r * r, 1.0f, 1e-6f) << c.point;
        EXPECT_NEAR (l, c.left, 1e-6f);
        EXPECT_NEAR (r, c.right, 1e-6f);
    }
    EXPECT_EQ (DashPositionPanel::pointName (7), ImageTexts::korean ("오른쪽"));
}

// A click on a point plays the three notes in turn at 0.8 × its pan gains, on the chosen
// outputs only; a click far from every point does nothing.
TEST (DashPositionPanel, ClickPlaysThePannedSequence)
{
    ImageOnCar car (ImageOnCar::pair (0.0, 0.0));
    DashPositionPanel panel (car.engine);
    panel.setSize (1100, 700);

    for (int point : { 3, 0 })
    {
        // The offset is 14·√2 = 19.8 px long, just inside the radius.
        panel.clickAt (panel.pointCentre (point) + juce::Point<float> (14.0f, 14.0f));   // within 21 px
        ASSERT_EQ (panel.selectedPoint, point);
        ASSERT_TRUE (panel.soundPlaying.load());
        const auto [gl, gr] = DashSounds::panGains (DashPositionPanel::pointPan (point));

        size_t total = 0;
        for (const auto& s : panel.sounds)
            total += s.size();
        // The 512 spare samples let the single block run past the last note, which is what clears
        // soundPlaying.
        Outputs out (3, (int) total + 512);
        panel.audioDeviceIOCallbackWithContext (nullptr, 0, out.pointers.data(), 3, (int) total + 512, {});

        // Each note must begin exactly where the one before ends; a gap or overlap would shift
        // every later comparison.
        size_t offset = 0;
        for (const auto& s : panel.sounds)
        {
            for (size_t i = 0; i < s.size(); i += 97)
            {
                EXPECT_FLOAT_EQ (out.data[0][offset + i], s[i] * 0.8f * gl);
                EXPECT_FLOAT_EQ (out.data[1][offset + i], s[i] * 0.8f * gr);
            }
            offset += s.size();
        }
        EXPECT_FALSE (panel.soundPlaying.load());
        EXPECT_EQ (juce::FloatVectorOperations::findMaximum (out.data[2].data(), (int) total), 0.0f);
        // Point 0 has a right gain of 0, so both extremes of the right channel must be exactly
        // zero.
        if (point == 0)
        {
            EXPECT_EQ (juce::FloatVectorOperations::findMaximum (out.data[1].data(), (int) total), 0.0f);
            EXPECT_EQ (juce::FloatVectorOperations::findMinimum (out.data[1].data(), (int) total), 0.0f);
        }
    }

    // The last click left point 0 selected; starting from 2 shows that the far click neither moves
    // nor clears the selection.
    panel.selectedPoint = 2;
    panel.clickAt ({ 5.0f, 5.0f });
    EXPECT_EQ (panel.selectedPoint, 2);
    EXPECT_FALSE (panel.soundPlaying.load());

    panel.stopActivity();
    EXPECT_FALSE (panel.callbackRegistered);
}

// Two builds must match sample for sample, so the notes hold nothing random from run to run. At 48
// kHz they last 0.85, 0.48 and 0.55 s.
TEST (DashPositionPanel, SyntheticSounds)
{
    const auto a = DashSounds::buildSyntheticSounds (48000.0);
    const auto b = DashSounds::buildSyntheticSounds (48000.0);
    const size_t lengths[] = { 40800, 23040, 26400 };
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (a[i], b[i]);
        EXPECT_EQ (a[i].size(), lengths[i]);
        EXPECT_EQ (a[i].front(), 0.0f);
        // The larger of the maximum and the negated minimum is the peak magnitude, whichever sign
        // it has.
        EXPECT_FLOAT_EQ (juce::FloatVectorOperations::findMaximum (a[i].data(), (int) a[i].size())
                             > -juce::FloatVectorOperations::findMinimum (a[i].data(), (int) a[i].size())
                             ? juce::FloatVectorOperations::findMaximum (a[i].data(), (int) a[i].size())
                             : -juce::FloatVectorOperations::findMinimum (a[i].data(), (int) a[i].size()),
                         0.85f);
    }
}

// The five embedded recordings decode as stereo, each placed at its point: the left one
// louder on the left, the middle one even, the right one louder on the right; at another
// device rate they are resampled to that rate's length.
TEST (DashPositionPanel, RecordingsDecodeAtTheirPoints)
{
    const auto at48 = DashSounds::loadRealSounds (48000.0);
    const auto at44 = DashSounds::loadRealSounds (44100.0);
    // A rate 0.3 Hz off counts as 48 kHz: resampling more than 48000 samples by that ratio and
    // rounding up would add at least one sample.
    const auto atAlmost48 = DashSounds::loadRealSounds (48000.3);
    // In dB, left over right: 20·log10(0.924 / 0.383) = 7.7 for point 1. The 99s only mark the
    // outer points, where a difference above 30 dB is enough.
    const float expectedBalanceDb[] = { 99.0f, 7.7f, 0.0f, -7.7f, -99.0f };
    for (int i = 0; i < DashSounds::numPoints; ++i)
    {
        const auto& r = at48[(size_t) i];
        ASSERT_EQ (r.getNumChannels(), 2);
        ASSERT_GT (r.getNumSamples(), 48000);
        EXPECT_EQ (at44[(size_t) i].getNumSamples(), (int) std::ceil (r.getNumSamples() * 44100.0 / 48000.0));
        EXPECT_EQ (atAlmost48[(size_t) i].getNumSamples(), r.getNumSamples());

        const float left = r.getRMSLevel (0, 0, r.getNumSamples()), right = r.getRMSLevel (1, 0, r.getNumSamples());
        // The small offsets keep the logarithm finite when one channel is silent.
        const float balance = 20.0f * std::log10 ((left + 1e-9f) / (right + 1e-9f));
        if (std::abs (expectedBalanceDb[i]) > 50.0f)
            EXPECT_GT (std::abs (balance), 30.0f) << i;
        else
            EXPECT_NEAR (balance, expectedBalanceDb[i], 0.5f) << i;   // 20·log10(cos/sin) of the point's pan
    }

    // Bytes that are no audio give an empty buffer that still has two channels.
    EXPECT_EQ (DashSounds::decodeRecording ("not audio", 9, 48000.0).getNumSamples(), 0);
    EXPECT_EQ (DashSounds::decodeRecording ("not audio", 9, 48000.0).getNumChannels(), 2);
}

// "순차 재생" in the recording mode plays the five recordings in turn, unpanned.
TEST (DashPositionPanel, RecordingSequence)
{
    ImageOnCar car (ImageOnCar::pair (0.0, 0.0));
    DashPositionPanel panel (car.engine);
    panel.setMode (1);
    EXPECT_FALSE (panel.bandButtons[0].isVisible());
    EXPECT_TRUE (panel.recordingButton.getToggleState());
    panel.sequenceButton.triggerClick();
    // triggerClick only posts the click as a message, so playback has not started until the queue
    // has run.
    MessagePump::flush();
    ASSERT_TRUE (panel.recordingPlaying.load());

    int total = 0;
    for (const auto& r : panel.recordings)
        total += r.getNumSamples();
    Outputs out (2, total + 16);
    panel.audioDeviceIOCallbackWithContext (nullptr, 0, out.pointers.data(), 2, total + 16, {});
    EXPECT_FALSE (panel.recordingPlaying.load());
    const auto& last = panel.recordings[4];
    // 1000 samples before the end lies in the last recording, and matches only if the four before
    // it took up their full lengths. The gain is a plain 0.9 with no pan factor.
    EXPECT_FLOAT_EQ (out.data[1][(size_t) (total - 1000)], last.getSample (1, last.getNumSamples() - 1000) * 0.9f);
}
