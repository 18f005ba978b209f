/*
 * Drives a graphic equaliser display through its setters, typed values, keys, wheel and drag, then
 * checks its geometry, label text and painted pixels. Most tests build an Edited, which owns a
 * 31-band display and logs each change callback, so a test can compare the stored gains with what
 * a listener was told. State carries over between the steps of a test: the selected band, the open
 * editor and the gains left by one step are the starting point of the next, so the order of steps
 * matters.
 */
#include "ui/WidgetTestSupport.h"

#include "panels/live/EQ31Display.h"

#include <utility>

namespace
{
    // The callback captures this, so an Edited has to stay where it was constructed; a copied
    // callback would still write to the old object's calls.
    struct Edited
    {
        Edited (float range = 12.0f) : display (31, range)
        {
            // Gives each band 30 px, plus 104 px for the side margins. The height of 224 is what
            // the drag distances in WheelAndDrag are worked out from.
            display.setSize (31 * 30 + 104, 224);
            display.onChange = [this] (int band, float gain) { calls.emplace_back (band, gain); };
        }

        void key (int code, juce::ModifierKeys mods = {}, juce::juce_wchar c = 0)
        {
            lastKeyUsed = display.keyPressed (juce::KeyPress (code, mods, c));
        }

        // Replaces the whole editor text without a change notification, then commits it. An
        // advance of 1 acts like Return and 0 like losing focus. It acts on the band being edited,
        // so beginEdit or an earlier advancing commit must come first.
        void type (const juce::String& text, int advance = 1)
        {
            display.valueEditor.setText (text, false);
            display.commitEdit (advance);
        }

        EQ31Display display;
        std::vector<std::pair<int, float>> calls;
        bool lastKeyUsed = false;
    };
}

using EQ31DisplayTest = WidgetTest;

TEST (EQ31Display, SetBandGainRoundsToTenthsAndClamps)
{
    // Halves round away from zero: -3.25 becomes -3.3 and 0.05 becomes 0.1. The limit follows the
    // range given at construction, so 13.0 passes unchanged at 15 dB but would be cut to 12.0 at
    // 12 dB.
    const struct { float range, in, out; } cases[] {
        { 12.0f, 15.0f, 12.0f }, { 12.0f, -3.25f, -3.3f }, { 12.0f, 0.05f, 0.1f }, { 12.0f, -0.04f, 0.0f },
        { 12.0f, -40.0f, -12.0f }, { 15.0f, 14.96f, 15.0f }, { 15.0f, 13.0f, 13.0f },
    };
    for (const auto& c : cases)
    {
        Edited e (c.range);
        e.display.setBandGain (4, c.in);
        EXPECT_FLOAT_EQ (e.display.bandGains[4], c.out) << c.in;
        // One callback is expected even for -0.04, which rounds to the 0.0 already stored. The
        // assertion also has to stop the test here, because the next lines index calls[0].
        ASSERT_EQ (e.calls.size(), 1u);
        EXPECT_EQ (e.calls[0].first, 4);
        EXPECT_FLOAT_EQ (e.calls[0].second, c.out);
    }

    Edited e;
    // Band numbers just outside 0 to 30 are ignored, not clamped, unlike in beginEdit.
    e.display.setBandGain (-1, 3.0f);
    e.display.setBandGain (31, 3.0f);
    EXPECT_TRUE (e.calls.empty());
}

TEST (EQ31Display, SetGainsTakesExactlyBandCountValuesUnchangedAndSilently)
{
    Edited e;
    // One value short: the whole vector is rejected and no band is partly filled.
    e.display.setGains (std::vector<float> (30, 5.0f));
    EXPECT_EQ (e.display.bandGains, std::vector<float> (31, 0.0f));

    std::vector<float> values (31, 0.0f);
    values[3] = 14.0f;     // beyond the range: kept
    values[4] = 0.04f;     // not a tenth: kept
    e.display.setGains (values);
    EXPECT_EQ (e.display.bandGains, values);

    e.display.resetGains();
    EXPECT_EQ (e.display.bandGains, std::vector<float> (31, 0.0f));
    EXPECT_TRUE (e.calls.empty());
}

TEST (EQ31Display, TypedValues)
{
    Edited e;
    e.display.beginEdit (5, "1");
    EXPECT_EQ (e.display.editingBand, 5);
    EXPECT_TRUE (e.display.valueEditor.isVisible());

    // Return stores the value and walks on to the next band with its value selected.
    e.type ("15");
    EXPECT_FLOAT_EQ (e.display.bandGains[5], 12.0f);
    EXPECT_EQ (e.display.editingBand, 6);
    EXPECT_EQ (e.display.selectedBand, 6);
    EXPECT_EQ (e.display.valueEditor.getText(), "0.0");
    EXPECT_EQ (e.display.valueEditor.getHighlightedRegion().getLength(), 3);

    // A comma works as the decimal separator. The text lands in band 6 because the previous commit
    // moved the editor there.
    e.type ("-3,25");
    EXPECT_FLOAT_EQ (e.display.bandGains[6], -3.3f);

    e.type ("-");        // no digit: nothing stored, but the editor still moves on
    EXPECT_FLOAT_EQ (e.display.bandGains[7], 0.0f);
    EXPECT_EQ (e.display.editingBand, 8);

    e.type ("1.2.3", 0); // leading number; losing focus closes the editor
    EXPECT_FLOAT_EQ (e.display.bandGains[8], 1.2f);
    EXPECT_EQ (e.display.editingBand, -1);
    EXPECT_FALSE (e.display.valueEditor.isVisible());
    // Bands 5, 6 and 8 each reported a change; the lone minus sign on band 7 reported none.
    EXPECT_EQ (e.calls.size(), 3u);

    // Return on the last band closes the editor; Escape discards the text.
    e.display.beginEdit (40, "2");   // clamped to band 30
    EXPECT_EQ (e.display.editingBand, 30);
    e.type ("2");
    EXPECT_FLOAT_EQ (e.display.bandGains[30], 2.0f);
    EXPECT_EQ (e.display.editingBand, -1);
    EXPECT_FALSE (e.display.valueEditor.isVisible());

    e.display.beginEdit (2, "9");
    e.display.cancelEdit();
    EXPECT_FLOAT_EQ (e.display.bandGains[2], 0.0f);
    EXPECT_FALSE (e.display.valueEditor.isVisible());
}

TEST (EQ31Display, Keys)
{
    Edited e;
    e.key (juce::KeyPress::upKey);
    EXPECT_FALSE (e.lastKeyUsed);            // nothing selected yet
    e.key (juce::KeyPress::leftKey);
    EXPECT_TRUE (e.lastKeyUsed);
    EXPECT_EQ (e.display.selectedBand, 0);   // the first arrow selects band 0
    // Left on band 0 stays there and does not wrap round to band 30.
    e.key (juce::KeyPress::leftKey);
    EXPECT_EQ (e.display.selectedBand, 0);
    e.key (juce::KeyPress::rightKey);
    EXPECT_EQ (e.display.selectedBand, 1);

    // Two plain steps of 0.5 dB up and one Shift step of 0.1 dB down: 0.5 + 0.5 - 0.1 = 0.9.
    e.key (juce::KeyPress::upKey);
    e.key (juce::KeyPress::upKey);
    e.key (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier);
    EXPECT_FLOAT_EQ (e.display.bandGains[1], 0.9f);
    e.key (juce::KeyPress::deleteKey);
    EXPECT_FLOAT_EQ (e.display.bandGains[1], 0.0f);
    EXPECT_TRUE (e.lastKeyUsed);

    // A number character starts a new value with that character.
    e.key ('7', {}, '7');
    EXPECT_TRUE (e.lastKeyUsed);
    EXPECT_EQ (e.display.editingBand, 1);
    EXPECT_EQ (e.display.valueEditor.getText(), "7");
    // Storing and closing first lets the Return below reopen the editor with the stored gain,
    // formatted as 7.0, rather than the typed 7.
    e.display.commitEdit (0);
    e.key (juce::KeyPress::returnKey);
    EXPECT_EQ (e.display.editingBand, 1);
    EXPECT_EQ (e.display.valueEditor.getText(), "7.0");
    e.display.cancelEdit();

    e.key ('a', {}, 'a');
    EXPECT_FALSE (e.lastKeyUsed);
}

TEST_F (EQ31DisplayTest, WheelAndDrag)
{
    Edited e;
    const float x = e.display.bandCentreX (10);

    std::vector<float> gains (31, 0.0f);
    // A notch is 0.5 dB, so 11.8 would reach 12.3 and is held at 12.0. With Shift it is 0.1 dB,
    // giving 11.9.
    gains[10] = 11.8f;
    e.display.setGains (gains);
    e.display.mouseWheelMove (mouseAt (e.display, { x, 100.0f }), wheel (1.0f));
    EXPECT_EQ (e.display.selectedBand, 10);
    EXPECT_FLOAT_EQ (e.display.bandGains[10], 12.0f);

    e.display.setGains (gains);
    e.display.mouseWheelMove (mouseAt (e.display, { x, 100.0f }, juce::ModifierKeys::shiftModifier), wheel (1.0f));
    EXPECT_FLOAT_EQ (e.display.bandGains[10], 11.9f);
    e.display.mouseWheelMove (mouseAt (e.display, { x, 100.0f }), wheel (-1.0f));
    EXPECT_FLOAT_EQ (e.display.bandGains[10], 11.4f);
    e.display.mouseWheelMove (mouseAt (e.display, { x, 100.0f }), wheel (0.0f));
    EXPECT_FLOAT_EQ (e.display.bandGains[10], 11.4f);

    // From the vertical centre to the top of a 224 px display: half the height, 12 dB.
    const float bx = e.display.bandCentreX (3);
    e.display.mouseDown (mouseAt (e.display, { bx, 112.0f }));
    EXPECT_EQ (e.display.dragBand, 3);
    EXPECT_FLOAT_EQ (e.display.bandGains[3], 0.0f);   // a press alone changes nothing
    // The pointer is 200 px to the right, more than six bands away, yet the drag keeps changing
    // the band that was pressed.
    e.display.mouseDrag (mouseAt (e.display, { bx + 200.0f, 0.0f }));
    EXPECT_FLOAT_EQ (e.display.bandGains[3], 12.0f);
    // 56 px below the press point is a quarter of the height: 56 / 112 * 12 = 6 dB down.
    e.display.mouseDrag (mouseAt (e.display, { bx, 168.0f }));
    EXPECT_FLOAT_EQ (e.display.bandGains[3], -6.0f);
}

TEST (EQ31Display, GeometryAndLabels)
{
    EQ31Display d (31, 12.0f);
    d.setSize (31 * 20 + 104, 224);
    // The left margin is 52 px and a band is 20 px wide here, so the first centre is at 52 + 10 =
    // 62.
    EXPECT_FLOAT_EQ (d.bandCentreX (0), 62.0f);
    EXPECT_EQ (d.bandAtX (62.0f), 0);
    EXPECT_EQ (d.bandAtX (52.0f + 20.0f * 17.5f), 17);
    EXPECT_EQ (d.bandAtX (-100.0f), 0);
    EXPECT_EQ (d.bandAtX (5000.0f), 30);
    // The plot keeps 12 px free at top and bottom, so 24 dB spans 200 px. Dragging uses the full
    // 224 px instead.
    EXPECT_FLOAT_EQ (d.gainToY (12.0f), 12.0f);
    EXPECT_FLOAT_EQ (d.gainToY (0.0f), 112.0f);
    EXPECT_FLOAT_EQ (d.gainToY (-12.0f), 212.0f);

    // Too narrow for any band: band 0, never a cast of an infinite or NaN position.
    for (int width : { 0, 60, 104 })
    {
        // The margins take 104 px, so these widths leave a band width of zero or less.
        d.setSize (width, 224);
        EXPECT_EQ (d.bandAtX (30.0f), 0) << width;
        EXPECT_EQ (d.bandAtX (80.0f), 0) << width;
    }

    const std::vector<std::pair<float, const char*>> labels {
        { 31.5f, "31" }, { 800.0f, "800" }, { 1000.0f, "1.0k" }, { 6300.0f, "6.3k" },
        { 10000.0f, "10k" }, { 12500.0f, "12.5k" }, { 20000.0f, "20k" },
    };
    for (const auto& [hz, text] : labels)
        EXPECT_EQ (EQ31Display::frequencyLabel (hz), text) << hz;
    // Rounding must not leave a minus sign on zero.
    EXPECT_EQ (EQ31Display::gainText (-0.04f), "0.0");
    EXPECT_EQ (EQ31Display::gainText (-3.5f), "-3.5");
}

TEST_F (EQ31DisplayTest, PaintsTheSelectionAndGainLabels)
{
    Edited e;
    e.display.setSize (1000, 260);
    std::vector<float> gains (31, 0.0f);
    gains[8] = -6.0f;
    e.display.setGains (gains);
    e.display.selectedBand = 20;
    const auto image = snapshot (e.display);
    EXPECT_TRUE (writeGalleryImage (image, "eq31.png"));

    // The selected band's column is tinted; a negative gain's label is red.
    const int sx = (int) e.display.bandCentreX (20);
    EXPECT_TRUE (near (image.getPixelAt (sx + 8, 60), blend (0xff09131d, 0x1a4fd1ff), 3));
    const int x8 = (int) e.display.bandCentreX (8), y8 = (int) e.display.gainToY (-6.0f);
    // The searched box ends 7 px above the -6 dB point, where the gain label is drawn.
    EXPECT_GT (count (image, { x8 - 20, y8 - 22, 40, 15 }, juce::Colour (0xffff5d6c), 40), 3);

    // More than 40 bands: no gain labels and no hint.
    EQ31Display dense (61, 12.0f);
    dense.setSize (1000, 260);
    std::vector<float> many (61, 0.0f);
    // A negative gain would give a red label if labels were drawn, so the zero count below really
    // tests their absence.
    many[10] = -6.0f;
    dense.setGains (many);
    const auto denseImage = snapshot (dense);
    EXPECT_EQ (count (denseImage, { 0, 0, 1000, 260 }, juce::Colour (0xffff5d6c), 40), 0);
    EXPECT_EQ (count (denseImage, { 500, 4, 490, 16 }, juce::Colour (0xff6f8094), 30), 0);
}
