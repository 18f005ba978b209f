/*
 * Shows a row of equaliser bands as draggable handles on a smooth curve and lets their gains be
 * changed by mouse, wheel, keys or a small text editor. Those edits all pass through setBandGain,
 * which rounds, limits, stores and reports the value, while setGains and resetGains replace the
 * stored gains without calling onChange. Drawing and hit testing share bandCentreX, bandAtX and
 * gainToY, so the handles stay where the mouse finds them. A negative selectedBand, editingBand or
 * dragBand means none. The editor moves through beginEdit, commitEdit and cancelEdit, which must
 * keep editingBand in step with its visibility.
 */
#include "panels/live/EQ31Display.h"

#include "dsp/CurveFunctions.h"
#include "ui/Theme.h"

#include <cmath>
#include <locale>
#include <sstream>

namespace
{
    // Characters that open the editor when typed on the display. The comma is missing here,
    // although the editor itself accepts it.
    constexpr const char* typedCharacters = "-+0123456789.";

    juce::String shortestNumber (float v)
    {
        std::ostringstream s;
        // The classic locale fixes the decimal point as "." whatever the user's region. Default
        // stream formatting drops trailing zeros, giving "16" and "12.5".
        s.imbue (std::locale::classic());
        s << v;
        return s.str();
    }

    bool hasDigit (const juce::String& text)
    {
        return text.containsAnyOf ("0123456789");
    }
}

// Members initialise in declaration order, so bandCount has to be declared before the two vectors
// built from it. At least one band is kept, because curvePath and paint read band 0. The range
// must be above zero, since gainToY divides by it.
EQ31Display::EQ31Display (int n, float range)
    : bandCount (juce::jmax (1, n)), rangeDb (range), bandFreqs (frequencyGrid (bandCount)),
      bandGains ((size_t) bandCount, 0.0f)
{
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    setWantsKeyboardFocus (true);

    valueEditor.setInputRestrictions (6, "-+0123456789.,");
    valueEditor.setJustification (juce::Justification::centred);
    valueEditor.setFont (juce::Font (15.0f, juce::Font::bold));
    valueEditor.applyFontToAllText (juce::Font (15.0f, juce::Font::bold));
    valueEditor.setColour (juce::TextEditor::backgroundColourId, Theme::controlFill);
    valueEditor.setColour (juce::TextEditor::textColourId, Theme::valueText);
    valueEditor.setColour (juce::TextEditor::outlineColourId, Theme::measuring);
    valueEditor.setColour (juce::TextEditor::focusedOutlineColourId, Theme::measuring);
    valueEditor.onReturnKey = [this] { commitEdit (1); };
    valueEditor.onEscapeKey = [this] { cancelEdit(); };
    // Clicking elsewhere keeps the typed value, and an advance of 0 closes the editor without
    // pulling the focus back.
    valueEditor.onFocusLost = [this] { commitEdit (0); };
    addChildComponent (valueEditor);
}

//==============================================================================
void EQ31Display::setGains (const std::vector<float>& values)
{
    // A list of the wrong length is ignored whole. Accepted values are stored as given, without
    // the rounding and limits of setBandGain.
    if ((int) values.size() != bandCount)
        return;
    bandGains = values;
    repaint();
}

void EQ31Display::resetGains()
{
    std::fill (bandGains.begin(), bandGains.end(), 0.0f);
    repaint();
}

void EQ31Display::setBandGain (int band, float gainDb)
{
    if (band < 0 || band >= bandCount || ! std::isfinite (gainDb))
        return;

    // std::round takes halves away from zero; adding 0 turns a -0 into 0.
    const float v = juce::jlimit (-rangeDb, rangeDb, std::round (gainDb * 10.0f) / 10.0f) + 0.0f;
    // Stored before the callback runs, so a listener that reads the gains back sees the new value.
    // The callback fires even when the value has not changed.
    bandGains[(size_t) band] = v;
    if (onChange)
        onChange (band, v);
    repaint();
}

//==============================================================================
float EQ31Display::bandCentreX (int band) const
{
    // Leaves 52 pixels free on each side. At a width of 724 with 31 bands, each band is 20 pixels
    // wide: band 0 is centred at 62 and band 30 at 662.
    const float w = (float) getWidth();
    return (w - 104.0f) * ((float) band + 0.5f) / (float) bandCount + 52.0f;
}

int EQ31Display::bandAtX (float x) const
{
    // Inverse of bandCentreX: in that 724-pixel layout, x = 100 gives 48 / 620 * 31 = 2.4, band 2.
    // Positions in the side margins go to the nearest end band, and a display too narrow for any
    // span gives 0, so callers can index bandGains without a check.
    const float span = (float) getWidth() - 104.0f;
    if (! (span > 0.0f) || ! std::isfinite (x))
        return 0;
    const float pos = (x - 52.0f) / span * (float) bandCount;
    if (pos <= 0.0f)
        return 0;
    return juce::jmin (bandCount - 1, (int) pos);
}

float EQ31Display::gainToY (float g) const
{
    // Keeps 12 pixels free above and below so handles at the limits stay visible. With a height of
    // 224 and a range of 12, +12 dB is at y = 12, 0 dB at 112 and -12 dB at 212.
    const float h = (float) getHeight();
    return (rangeDb - g) / (2.0f * rangeDb) * (h - 24.0f) + 12.0f;
}

juce::String EQ31Display::frequencyLabel (float hz)
{
    if (hz < 1000.0f)
        return juce::String ((int) hz);
    const float k = hz / 1000.0f;
    if (k < 10.0f)
        return juce::String (k, 1) + "k";
    return shortestNumber (k) + "k";
}

juce::String EQ31Display::gainText (float gainDb)
{
    // A small negative gain, such as -0.04 from setGains, would otherwise print as "-0.0".
    auto text = juce::String (gainDb, 1);
    return text == "-0.0" ? juce::String ("0.0") : text;
}

//==============================================================================
void EQ31Display::mouseDown (const juce::MouseEvent& e)
{
    // An open edit is stored first, so that dragStartGain below already includes it when the same
    // band is clicked.
    if (editingBand >= 0)
        commitEdit (0);
    grabKeyboardFocus();
    const int b = bandAtX (e.position.x);
    dragBand = selectedBand = b;
    repaint();
    dragStartY = e.position.y;
    dragStartGain = bandGains[(size_t) b];
}

void EQ31Display::mouseDrag (const juce::MouseEvent& e)
{
    if (dragBand < 0)
        return;
    const float h = (float) juce::jmax (1, getHeight());
    // Measured from the press rather than the last event, so rounding to tenths does not build up
    // during a drag. The full height covers the full range: 10 pixels up at height 240 with a
    // range of 12 adds 1 dB.
    setBandGain (dragBand, dragStartGain + (dragStartY - e.position.y) / h * 2.0f * rangeDb);
    repaint();
}

void EQ31Display::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (wheel.deltaY == 0.0f)
        return;
    const int b = bandAtX (e.position.x);
    selectedBand = b;
    const float step = e.mods.isShiftDown() ? 0.1f : 0.5f;
    // Uses just the direction of the wheel, so a fast or high-resolution wheel still moves one
    // step per event.
    setBandGain (b, bandGains[(size_t) b] + (wheel.deltaY > 0.0f ? step : -step));
}

void EQ31Display::mouseDoubleClick (const juce::MouseEvent& e)
{
    const int b = bandAtX (e.position.x);
    beginEdit (b, gainText (bandGains[(size_t) b]));
}

// Returns true for keys it uses and false for the rest, which JUCE then offers to the parent
// component. Arrow keys work without a selection and start at band 0; the other keys need a
// selected band.
bool EQ31Display::keyPressed (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        selectedBand = selectedBand < 0 ? 0
                                        : juce::jlimit (0, bandCount - 1,
                                                        selectedBand + (code == juce::KeyPress::leftKey ? -1 : 1));
        repaint();
        return true;
    }

    if (selectedBand < 0)
        return false;

    const float gain = bandGains[(size_t) selectedBand];
    if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
    {
        setBandGain (selectedBand, 0.0f);
        return true;
    }
    if (code == juce::KeyPress::returnKey)
    {
        beginEdit (selectedBand, gainText (gain));
        return true;
    }
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        const float step = key.getModifiers().isShiftDown() ? 0.1f : 0.5f;
        setBandGain (selectedBand, gain + (code == juce::KeyPress::upKey ? step : -step));
        return true;
    }

    const auto c = key.getTextCharacter();
    if (c != 0 && juce::String (typedCharacters).containsChar (c))
    {
        // The typed character replaces the old value, so pressing "5" starts an edit containing
        // just "5".
        beginEdit (selectedBand, juce::String::charToString (c));
        return true;
    }
    return false;
}

//==============================================================================
void EQ31Display::beginEdit (int band, const juce::String& text)
{
    band = juce::jlimit (0, bandCount - 1, band);
    selectedBand = editingBand = band;

    const int w = getWidth(), h = getHeight();
    const int cx = (int) bandCentreX (band);
    const int cy = (int) gainToY (bandGains[(size_t) band]);
    // Places the 64 by 32 editor above the handle and 2 pixels or more inside the right and bottom
    // edges. The two checks below do the same for left and top, and win when the display is too
    // small for both.
    int x = juce::jmin (cx - 32, juce::jmax (w - 66, 2));
    int y = juce::jmin (cy - 42, juce::jmax (h - 34, 2));
    if (cx < 34)
        x = 2;
    if (cy < 44)
        y = 2;
    valueEditor.setBounds (x, y, 64, 32);

    valueEditor.setText (text, false);
    valueEditor.setVisible (true);
    valueEditor.grabKeyboardFocus();
    valueEditor.moveCaretToEnd();
    // When the text is the band's current gain it is selected, so typing replaces it. An edit
    // opened by a typed character stays unselected, or the next key would erase the first.
    if (text == gainText (bandGains[(size_t) band]))
        valueEditor.selectAll();
    repaint();
}

void EQ31Display::commitEdit (int advance)
{
    if (editingBand < 0)
        return;

    const int band = editingBand;
    const auto text = valueEditor.getText().trim().replaceCharacter (',', '.');
    // Cleared before anything else happens, because hiding the editor can take its focus and call
    // commitEdit again; that nested call then returns at the guard above.
    editingBand = -1;
    // Empty text or a lone "-" leaves the gain alone instead of setting 0. "3,25" has become
    // "3.25" by now and is stored as 3.3.
    if (hasDigit (text))
        setBandGain (band, (float) text.getDoubleValue());

    // Enter moves on to the next band, with its gain selected for overtyping; on the last band it
    // closes the editor.
    if (advance != 0 && band + advance >= 0 && band + advance < bandCount)
    {
        beginEdit (band + advance, gainText (bandGains[(size_t) (band + advance)]));
    }
    else
    {
        valueEditor.setVisible (false);
        // The display takes the focus back after Enter, but not when the edit ended because the
        // focus went elsewhere.
        if (advance != 0)
            grabKeyboardFocus();
    }
    repaint();
}

void EQ31Display::cancelEdit()
{
    // Must come before hiding the editor, otherwise the resulting focus loss would commit the text
    // being abandoned.
    editingBand = -1;
    valueEditor.setVisible (false);
    repaint();
    grabKeyboardFocus();
}

void EQ31Display::resized()
{
    // Reopens the edit on the same band to move the editor to the new handle position, keeping
    // text that has not been committed.
    if (editingBand >= 0)
        beginEdit (editingBand, valueEditor.getText());
}

//==============================================================================
juce::Path EQ31Display::curvePath() const
{
    juce::Path p;
    p.startNewSubPath (bandCentreX (0), gainToY (bandGains[0]));
    for (int i = 1; i < bandCount; ++i)
    {
        const float x0 = bandCentreX (i - 1), x1 = bandCentreX (i);
        const float y0 = gainToY (bandGains[(size_t) i - 1]), y1 = gainToY (bandGains[(size_t) i]);
        // Both control points sit halfway across, each at the height of its own end. The curve is
        // therefore flat at every handle and does not rise or dip beyond the two gains it joins.
        const float m = 0.5f * (x0 + x1);
        p.cubicTo (m, y0, m, y1, x1, y1);
    }
    return p;
}

void EQ31Display::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const bool dense = bandCount > 40;

    g.fillAll (Theme::plotFill);

    const float zeroY = gainToY (0.0f);
    g.setColour (Theme::white.withAlpha ((juce::uint8) 0x40));
    g.drawHorizontalLine ((int) zeroY, 0.0f, w);

    for (const float v : { -rangeDb / 2.0f, -rangeDb, rangeDb / 2.0f, rangeDb })
    {
        const int y = (int) gainToY (v);
        g.setColour (Theme::white.withAlpha ((juce::uint8) 0x18));
        g.fillRect (0, y, getWidth(), 1);
        g.setColour (Theme::secondaryText);
        g.setFont (Theme::smallestText);
        g.drawText (juce::String ((int) v) + "dB", 2, y - 8, 30, 16, juce::Justification::centredLeft, false);
    }

    g.setColour (Theme::white.withAlpha ((juce::uint8) 0x0d));
    for (int i = 0; i < bandCount; ++i)
        g.fillRect ((int) bandCentreX (i), 0, 1, getHeight());

    const auto curve = curvePath();
    // The fill works on a copy, so closing it down to the 0 dB line does not add those edges to
    // the stroked curve.
    auto fill = curve;
    fill.lineTo (bandCentreX (bandCount - 1), zeroY);
    fill.lineTo (bandCentreX (0), zeroY);
    fill.closeSubPath();
    g.setGradientFill (juce::ColourGradient (Theme::accent.withAlpha ((juce::uint8) 0x40), 0.0f, 0.0f,
                                             Theme::accent.withAlpha ((juce::uint8) 0x0d), 0.0f, h, false));
    g.fillPath (fill);
    g.setColour (Theme::accent);
    g.strokePath (curve, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const float e = dense ? 3.5f : 5.0f;
    const float pitch = (w - 104.0f) / (float) bandCount;
    for (int i = 0; i < bandCount; ++i)
    {
        const float x = bandCentreX (i), y = gainToY (bandGains[(size_t) i]);
        const float gain = bandGains[(size_t) i];
        if (i == selectedBand)
        {
            g.setColour (Theme::measuring.withAlpha ((juce::uint8) 0x1a));
            g.fillRect (x - pitch / 2.0f, 0.0f, pitch, h);
            g.setColour (Theme::measuring);
            g.drawEllipse (x - (e + 3.0f), y - (e + 3.0f), 2.0f * (e + 3.0f), 2.0f * (e + 3.0f), 1.5f);
        }
        g.setColour (Theme::accent);
        g.fillEllipse (x - e, y - e, 2.0f * e, 2.0f * e);
        g.setColour (Theme::plotFill);
        g.fillEllipse (x - 0.6f * e, y - 0.6f * e, 1.2f * e, 1.2f * e);

        // Above 40 bands, every second frequency is labelled to keep the texts apart.
        if (! dense || i % 2 == 0)
        {
            g.setColour (Theme::secondaryText);
            g.setFont (dense ? 9.0f : 10.5f);
            g.drawText (frequencyLabel (bandFreqs[(size_t) i]), (int) x - 18, (int) h - 15, 36, 13,
                        juce::Justification::centred, false);
        }

        // Gains that would read 0.0 are left out unless selected, and the band being edited is
        // skipped because the editor shows its value.
        if (! dense && (std::abs (gain) >= 0.05f || i == selectedBand) && i != editingBand)
        {
            // High handles get their text below, where it cannot run off the top: with a range of
            // 12, gains above 7.2 dB.
            const int ty = gain > 0.6f * rangeDb ? (int) y + 8 : (int) y - 22;
            if (i == selectedBand)
            {
                g.setColour (Theme::valueText);
                g.setFont (juce::Font (13.0f, juce::Font::bold));
            }
            else
            {
                g.setColour (gain > 0.0f ? Theme::good : Theme::bad);
                g.setFont (10.5f);
            }
            g.drawText (gainText (gain), (int) x - 20, ty, 40, 15, juce::Justification::centred, false);
        }
    }

    if (! dense)
    {
        g.setColour (Theme::secondaryText);
        g.setFont (11.0f);
        g.drawText (juce::String::fromUTF8 ("밴드 클릭 후 숫자 입력 · Enter 다음 밴드 · ↑↓ 0.5 dB (Shift 0.1) · Delete 0 dB"),
                    10, 4, getWidth() - 20, juce::jmin (getHeight() - 8, 16), juce::Justification::topRight, false);
    }

    // Drawn last so that the fill and the selection stripe do not cover the frame.
    g.setColour (Theme::outline.withAlpha ((juce::uint8) 0x99));
    g.drawRect (getLocalBounds(), 1);
}
