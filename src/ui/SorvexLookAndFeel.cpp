/*
 * Gives JUCE's standard controls one common look. The constructor installs the default fonts and a
 * table of default colours; JUCE then calls the overrides whenever a control is painted or laid
 * out. Some overrides ask the control for its colour through findColour, so a colour set on that
 * control takes effect, while others use the constants below directly. Scroll bar thumbs,
 * horizontal sliders, combo box fields and menu backgrounds belong to the second group. Controls
 * or cases without drawing code of their own here go to LookAndFeel_V4.
 */
#include "ui/SorvexLookAndFeel.h"

#include "ui/DialogTexts.h"
#include "ui/FocusCaret.h"
#include "ui/KoreanFonts.h"
#include "ui/Theme.h"

namespace
{
    // Shared by drawComboBox and positionComboBoxText, so that the chevrons and the text switch to
    // the narrow layout at the same width.
    constexpr int narrowComboWidth = 80;
}

namespace
{
    using juce::Colour;

    // secondaryText here holds Theme::bodyText, not Theme::secondaryText, which the colour table
    // uses for disabled ticks. Check which of the two is meant before moving code between them.
    const Colour raised = Theme::cardFill, controlFill = Theme::controlFill, track = Theme::track, border = Theme::outline,
        disabledBorder = Theme::disabledOutline, accent = Theme::accent, secondaryText = Theme::bodyText, good = Theme::good;

    // The corner is 35 % of the shorter side up to the cap: with a cap of 12, a field 100 by 20
    // gets 7, and one 100 by 40 would get 14 and is held at 12.
    float fieldRadius (float width, float height, float cap)
    {
        return juce::jmin (juce::jmin (width, height) * 0.35f, cap);
    }

    void fillAndOutline (juce::Graphics& g, float width, float height, float radius, Colour fill, Colour outline)
    {
        g.setColour (fill);
        g.fillRoundedRectangle (0.0f, 0.0f, width, height, radius);
        g.setColour (outline);
        // The half-pixel inset puts the middle of the 1-pixel line on pixel centres, so the
        // outline stays sharp and is not cut off at the component's edge.
        g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (width - 1.0f, 0.0f), juce::jmax (height - 1.0f, 0.0f), radius, 1.0f);
    }

    bool enabledWithParent (const juce::Component& c)
    {
        const auto* parent = c.getParentComponent();
        return c.isEnabled() && (parent == nullptr || parent->isEnabled());
    }

    juce::Font bold (float height) { return juce::Font (height, juce::Font::bold); }

    juce::PathStrokeType roundStroke (float width)
    {
        return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    }
}

SorvexLookAndFeel::SorvexLookAndFeel()
{
    KoreanFonts::installDefaults (*this);

    // These are the defaults findColour returns when a control has no colour of its own. The value
    // for TextButton::buttonColourId has to stay equal to controlFill, because
    // drawButtonBackground recognises a default button by comparing the two.
    const std::pair<int, Colour> table[] {
        { juce::ResizableWindow::backgroundColourId, Theme::panelBackground },
        { juce::AlertWindow::backgroundColourId, Theme::cardFill },
        { juce::AlertWindow::textColourId, Theme::valueText },
        { juce::AlertWindow::outlineColourId, Theme::outline },
        { juce::ResizableWindow::backgroundColourId, Theme::panelBackground },
        { juce::TextButton::buttonColourId, Theme::controlFill },
        { juce::TextButton::buttonOnColourId, Theme::accent },
        { juce::TextButton::textColourOffId, Theme::bodyText },
        { juce::TextButton::textColourOnId, Theme::valueText },
        { juce::ComboBox::backgroundColourId, Theme::controlFill },
        { juce::ComboBox::outlineColourId, Theme::transparent },
        { juce::ComboBox::textColourId, Theme::valueText },
        { juce::ComboBox::arrowColourId, Theme::bodyText },
        { juce::Label::textColourId, Theme::bodyText },
        { juce::Label::backgroundColourId, Theme::transparent },
        { juce::Slider::backgroundColourId, Theme::track },
        { juce::Slider::trackColourId, Theme::accent },
        { juce::Slider::thumbColourId, Theme::accent },
        { juce::ScrollBar::thumbColourId, Theme::white },
        { juce::ScrollBar::backgroundColourId, Theme::transparent },
        { juce::ListBox::backgroundColourId, Theme::controlFill },
        { juce::ListBox::outlineColourId, Theme::outline },
        { juce::ListBox::textColourId, Theme::valueText },
        { juce::ToggleButton::textColourId, Theme::bodyText },
        { juce::ToggleButton::tickColourId, Theme::accent },
        { juce::ToggleButton::tickDisabledColourId, Theme::secondaryText },
        { juce::TextEditor::backgroundColourId, Theme::controlFill },
        { juce::TextEditor::outlineColourId, Theme::outline },
        { juce::TextEditor::focusedOutlineColourId, Theme::accent },
        { juce::TextEditor::textColourId, Theme::valueText },
        { juce::CaretComponent::caretColourId, Theme::accent },
        { juce::PopupMenu::backgroundColourId, Theme::cardFill },
        { juce::PopupMenu::textColourId, Theme::valueText },
        { juce::PopupMenu::highlightedBackgroundColourId, Theme::accent.withAlpha ((juce::uint8) 0x40) },
        { juce::PopupMenu::highlightedTextColourId, Theme::valueText },
    };
    for (const auto& [id, colour] : table)
        setColour (id, colour);
}

// The caller takes ownership of the returned caret.
juce::CaretComponent* SorvexLookAndFeel::createCaretComponent (juce::Component* keyFocusOwner)
{
    return new FocusCaret (keyFocusOwner);
}

juce::Typeface::Ptr SorvexLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // The Korean font code is asked first; a null answer means it has no face for this font, and
    // the standard lookup decides.
    if (auto hangul = KoreanFonts::typefaceFor (font))
        return hangul;
    return LookAndFeel_V4::getTypefaceForFont (font);
}

// A "cornerRadius" property on the button replaces the computed radius and is used as given,
// without the cap of 10. Without it, a button 100 by 20 gets 7 and one 100 by 40 gets 10.
float SorvexLookAndFeel::buttonCornerRadius (const juce::Component& button, float width, float height)
{
    if (const auto* radius = button.getProperties().getVarPointer ("cornerRadius"))
        return (float) *radius;
    return fieldRadius (width, height, 10.0f);
}

void SorvexLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                       bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                       bool isMouseOver, bool)
{
    // The thumb takes the middle 40 % of the bar's thickness: in a bar 10 pixels wide it is 4 wide
    // with 3 free on each side. Position and length along the bar come from the caller unchanged.
    const auto thumb = isScrollbarVertical
        ? juce::Rectangle<float> ((float) x + 0.3f * (float) width, (float) (y + thumbStartPosition), 0.4f * (float) width, (float) thumbSize)
        : juce::Rectangle<float> ((float) (x + thumbStartPosition), (float) y + 0.3f * (float) height, (float) thumbSize, 0.4f * (float) height);
    g.setColour (Theme::white.withAlpha ((juce::uint8) (isMouseOver ? 0x66 : 0x29)));
    g.fillRoundedRectangle (thumb, juce::jmin (thumb.getWidth(), thumb.getHeight()) * 0.5f);
}

void SorvexLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                              bool highlighted, bool down)
{
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    const float radius = buttonCornerRadius (button, w, h);
    // A pressed button shrinks by 1.5 pixels on each side, so 100 by 30 is drawn as 97 by 27. The
    // outline is derived from this area and shrinks with it.
    const auto area = down ? juce::Rectangle<float> (1.5f, 1.5f, juce::jmax (w - 3.0f, 0.0f), juce::jmax (h - 3.0f, 0.0f))
                           : juce::Rectangle<float> (0.0f, 0.0f, w, h);
    const auto outlineArea = juce::Rectangle<float> (area.getX() + 0.5f, area.getY() + 0.5f,
                                                     juce::jmax (area.getWidth() - 1.0f, 0.0f),
                                                     juce::jmax (area.getHeight() - 1.0f, 0.0f));

    // A disabled button is drawn without its own colour or its toggle state, so it looks the same
    // whether on or off.
    if (! enabledWithParent (button))
    {
        g.setColour (controlFill);
        g.fillRoundedRectangle (area, radius);
        g.setColour (disabledBorder);
        g.drawRoundedRectangle (outlineArea, radius, 1.0f);
        return;
    }

    const auto picked = button.findColour (button.getToggleState() ? juce::TextButton::buttonOnColourId
                                                                   : juce::TextButton::buttonColourId);
    // The brightened colour goes into a separate variable because picked is compared with
    // controlFill below. Changing picked itself would make the outline vanish while the pointer is
    // over the button.
    auto base = highlighted ? picked.brighter (0.12f) : picked;
    g.setColour (down ? base.darker (0.1f) : base);
    g.fillRoundedRectangle (area, radius);

    // Only the theme's default button carries an outline; coloured roles stay flat.
    if (picked == controlFill)
    {
        g.setColour (highlighted ? border.brighter (0.25f) : border);
        g.drawRoundedRectangle (outlineArea, radius, 1.0f);
    }
}

juce::Font SorvexLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return bold (buttonHeight < 34 ? 13.0f : 14.0f);
}

void SorvexLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                             : juce::TextButton::textColourOffId);
    // 0x73 is 115 of 255, so disabled text keeps about 45 % opacity.
    if (! enabledWithParent (button))
        colour = colour.withAlpha ((juce::uint8) 0x73);

    const int w = button.getWidth(), h = button.getHeight();
    // The side margin is an eighth of the width, between 1 and 8 pixels: 5 for a button 40 wide,
    // and 8 from 64 upwards.
    const int margin = juce::jlimit (1, 8, w / 8);
    const int available = juce::jmax (w - 2 * margin, 0);

    auto font = getTextButtonFont (button, h);
    const float textWidth = font.getStringWidthFloat (button.getButtonText());
    // Shrinks the font in proportion to the missing room: a 14-pixel font whose text is 100 wide
    // becomes 11.2 when 80 pixels are available. It stops at 8, and drawFittedText handles
    // whatever still does not fit.
    if (textWidth > (float) available && textWidth > 0.0f)
        font = font.withHeight (juce::jlimit (0.1f, 10000.0f, juce::jmax (8.0f, (float) available * font.getHeight() / textWidth)));

    g.setColour (colour);
    g.setFont (font);
    g.drawFittedText (button.getButtonText(), margin, 0, available, juce::jmax (h, 0), juce::Justification::centred, 1);
}

void SorvexLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    const int h = button.getHeight();
    // The switch is as high as the button within 24 to 30 pixels, and all other measures follow
    // from t. In a taller button it stays at 30 and is centred vertically.
    const auto t = (float) juce::jlimit (24, 30, h);
    const auto trackArea = juce::Rectangle<float> (0.0f, (float) h / 2.0f - t / 2.0f, 1.62f * t, t);
    const bool on = button.getToggleState();

    g.setColour (on ? good : track);
    g.fillRoundedRectangle (trackArea, t / 2.0f);
    if (highlighted)
    {
        g.setColour (Theme::white.withAlpha ((juce::uint8) 0x0f));
        g.fillRoundedRectangle (trackArea, t / 2.0f);
    }

    const float d = t - 5.0f;
    // The knob keeps 2.5 pixels to the track on the side where it rests. With t = 30 the track is
    // 48.6 wide and the knob 25, so it sits at 2.5 when off and at 21.1 when on.
    const float knobX = on ? 1.62f * t - 2.5f - d : 2.5f;
    const float knobY = trackArea.getY() + 2.5f;
    g.setColour (Theme::black.withAlpha ((juce::uint8) 0x4c));
    g.fillEllipse (knobX, knobY + 1.0f, d, d);
    g.setColour (Theme::white);
    g.fillEllipse (knobX, knobY, d, d);

    if (button.getButtonText().isNotEmpty())
    {
        // The text starts 12 pixels after the track, at 60 for t = 30, and may use the rest of the
        // width on up to two lines.
        const int textX = (int) (1.62f * t) + 12;
        g.setColour (button.findColour (juce::ToggleButton::textColourId));
        g.setFont (juce::Font (15.0f));
        g.drawFittedText (button.getButtonText(), textX, 0, juce::jmax (button.getWidth() - textX, 0), h,
                          juce::Justification::centredLeft, 2);
    }
}

void SorvexLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    // The same radius formula and cap are used in drawTextEditorOutline; they have to match, or
    // the background would show outside the focus outline.
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, fieldRadius ((float) width, (float) height, 12.0f));
}

void SorvexLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Without focus there is no outline at all, so the outline colours in the table do not affect
    // this drawing. The argument true also counts focus held by a child of the editor.
    if (! editor.hasKeyboardFocus (true))
        return;

    g.setColour (accent);
    g.drawRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f,
                            fieldRadius ((float) width, (float) height, 12.0f), 1.6f);
}

void SorvexLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                      juce::TextLayout& textLayout)
{
    const auto w = (float) alert.getWidth(), h = (float) alert.getHeight();
    fillAndOutline (g, w, h, 14.0f, raised, border);

    Colour colour;
    // Also serves as the flag for the badge: it stays null for alerts without an icon, and the
    // block below is skipped.
    const char* glyph = nullptr;
    switch (alert.getAlertType())
    {
        case juce::MessageBoxIconType::QuestionIcon:    colour = Theme::accent; glyph = "?"; break;
        case juce::MessageBoxIconType::WarningIcon:     colour = Theme::caution; glyph = "!"; break;
        case juce::MessageBoxIconType::InfoIcon:        colour = Theme::measuring; glyph = "i"; break;
        case juce::MessageBoxIconType::NoIcon:
        default:                                        break;
    }

    if (glyph != nullptr)
    {
        // 46 is the badge's diameter of 30 plus a margin of 16 to the right edge, equal to the
        // margin above it.
        const float x = w - 46.0f;
        g.setColour (colour.withAlpha ((juce::uint8) 0x2e));
        g.fillEllipse (x, 16.0f, 30.0f, 30.0f);
        g.setColour (colour);
        // Inset by 0.75, half the stroke width, so the ring's outer edge coincides with the filled
        // circle.
        g.drawEllipse (x + 0.75f, 16.75f, 28.5f, 28.5f, 1.5f);
        g.setFont (bold (17.0f));
        g.drawText (glyph, juce::Rectangle<float> (x, 16.0f, 30.0f, 30.0f), juce::Justification::centred, false);
    }

    textLayout.draw (g, textArea.toFloat());
}

// AlertWindow builds its text layout with the title and message fonts and hands the result to
// drawAlertBox, so a new size here changes how the text wraps and not just how it looks.
juce::Font SorvexLookAndFeel::getAlertWindowTitleFont() { return bold (19.0f); }
juce::Font SorvexLookAndFeel::getAlertWindowMessageFont() { return juce::Font (15.0f); }
juce::Font SorvexLookAndFeel::getAlertWindowFont() { return juce::Font (14.0f); }

void SorvexLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    fillAndOutline (g, (float) width, (float) height, 12.0f, raised, border);
}

juce::Font SorvexLookAndFeel::getPopupMenuFont() { return juce::Font (16.0f); }

void SorvexLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox&)
{
    const auto w = (float) width, h = (float) height;
    g.setColour (controlFill);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, fieldRadius (w, h, 12.0f));

    // Narrow boxes in fixed toolbar cells keep their chevron closer to the edge so the
    // choice itself keeps the room.
    const float x = w - (width < narrowComboWidth ? 10.0f : 18.0f), y = h / 2.0f;
    juce::Path chevrons;
    chevrons.startNewSubPath (x - 4.0f, y - 2.0f);
    chevrons.lineTo (x, y - 6.0f);
    chevrons.lineTo (x + 4.0f, y - 2.0f);
    chevrons.startNewSubPath (x - 4.0f, y + 2.0f);
    chevrons.lineTo (x, y + 6.0f);
    chevrons.lineTo (x + 4.0f, y + 2.0f);
    g.setColour (secondaryText);
    g.strokePath (chevrons, roundStroke (1.6f));
}

juce::Font SorvexLookAndFeel::getComboBoxFont (juce::ComboBox&) { return juce::Font (15.0f); }

void SorvexLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // A narrow box (a fixed toolbar cell) takes a smaller face and margins so its choice
    // stays readable instead of being cut to its first characters.
    const bool narrow = box.getWidth() < narrowComboWidth;
    const int x = narrow ? 6 : juce::jmin (box.getWidth() / 6, 12);
    // The label ends before the chevrons: at width 100 it covers 12 to 76 and they begin at 78; at
    // width 60 it covers 6 to 44 and they begin at 46. The minimum of 10 keeps the width positive
    // in tiny boxes.
    label.setBounds (x, 0, juce::jmax (box.getWidth() - x - (narrow ? 16 : 24), 10), box.getHeight());
    label.setFont (juce::Font (narrow ? 12.0f : 15.0f));
    // Being non-zero, this value passes through labelHorizontalScale unchanged when drawLabel
    // paints the choice.
    label.setMinimumHorizontalScale (0.75f);
}

// Labels that open an editor on a single click, such as those prepared by NumberEntry::attach, are
// drawn as a framed field to show that they can be edited. Other labels are plain text on their
// background colour.
void SorvexLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    const int w = label.getWidth(), h = label.getHeight();
    const bool pill = label.isEditableOnSingleClick()
                   && dynamic_cast<juce::ComboBox*> (label.getParentComponent()) == nullptr;
    // While editing, the TextEditor inside the label shows the text; drawing the label's own text
    // as well would put the old value behind it.
    if (label.isBeingEdited())
        return;

    if (pill)
    {
        const auto shape = juce::Rectangle<float> (0.5f, 1.5f, juce::jmax ((float) w - 1.0f, 0.0f), juce::jmax ((float) h - 3.0f, 0.0f));
        g.setColour (controlFill);
        g.fillRoundedRectangle (shape, 6.0f);
        g.setColour (label.isMouseOver (true) ? border.brighter (0.4f) : border);
        g.drawRoundedRectangle (shape, 6.0f, 1.0f);
    }

    // The larger inset keeps the text clear of the frame and its rounded corners. It is taken off
    // both sides, so a pill 60 wide leaves 44 for text.
    const int inset = pill ? 8 : 2;
    g.setColour (label.findColour (juce::Label::textColourId));
    g.setFont (label.getFont());
    const int textWidth = juce::jmax (w - 2 * inset, 0);
    g.drawFittedText (label.getText(), inset, 0, textWidth, juce::jmax (h, 0), label.getJustificationType(), 2,
                      labelHorizontalScale (label.getFont(), label.getText(), textWidth, h, label.getMinimumHorizontalScale()));
}

// Chooses how far drawFittedText may squeeze a label's text. A scale set on the label wins; zero
// means none was set. The choice is made only where two lines fit, for example from 30 pixels of
// height with a font 15 high; otherwise the zero is passed on.
float SorvexLookAndFeel::labelHorizontalScale (const juce::Font& font, const juce::String& text, int width, int height,
                                               float labelScale)
{
    if (labelScale != 0.0f || width <= 0 || (float) height < 2.0f * font.getHeight())
        return labelScale;
    // Word wrapping leaves the ends of lines short: two lines hold a text of up to about
    // 1.8 widths unsqueezed; a longer one is squeezed just enough to fit them.
    const float length = font.getStringWidthFloat (text.trim());
    if (length <= (float) width)
        return labelScale;
    // At a width of 100, a text 150 long gives 1.2, limited to 1, so it wraps without squeezing.
    // One 240 long gives 0.75. The lower limit is the framework's own default.
    return juce::jlimit (juce::Font::getDefaultMinimumHorizontalScaleFactor(), 1.0f, 1.8f * (float) width / length);
}

juce::Font SorvexLookAndFeel::getLabelFont (juce::Label& label) { return label.getFont(); }

void SorvexLookAndFeel::drawFileBrowserRow (juce::Graphics& g, int width, int height, const juce::File& file,
                                            const juce::String& filename, juce::Image* icon, const juce::String&,
                                            const juce::String& fileTimeDescription, bool isDirectory,
                                            bool isItemSelected, int itemIndex,
                                            juce::DirectoryContentsDisplayComponent& list)
{
    // The supplied time text serves as the sign that the entry's details are available; its
    // wording is replaced by DialogTexts. Entries without it get empty columns, and folders show a
    // time but no size.
    const bool known = file != juce::File() && fileTimeDescription.isNotEmpty();
    LookAndFeel_V4::drawFileBrowserRow (g, width, height, file, filename, icon,
                                        known && ! isDirectory ? DialogTexts::fileSize (file.getSize()) : juce::String(),
                                        known ? DialogTexts::fileTime (file.getLastModificationTime()) : juce::String(),
                                        isDirectory, isItemSelected, itemIndex, list);
}

void SorvexLookAndFeel::layoutFileBrowserComponent (juce::FileBrowserComponent& browser,
                                                    juce::DirectoryContentsDisplayComponent* list,
                                                    juce::FilePreviewComponent* preview, juce::ComboBox* currentPathBox,
                                                    juce::TextEditor* filenameBox, juce::Button* goUpButton)
{
    // The standard layout has to run first, because the code below starts from the positions it
    // gives the path box and the file name box.
    LookAndFeel_V4::layoutFileBrowserComponent (browser, list, preview, currentPathBox, filenameBox, goUpButton);
    if (filenameBox == nullptr || currentPathBox == nullptr)
        return;

    for (auto* child : browser.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getAttachedComponent() == filenameBox)
        {
            const int margin = currentPathBox->getX();
            const int labelWidth = (int) std::ceil (label->getFont().getStringWidthFloat (label->getText()))
                                 + label->getBorderSize().getLeftAndRight();
            // Moves the left edge of the file name box to just after its caption and keeps the
            // right edge. With a margin of 8 and a caption 70 wide the box starts at 82. If that
            // would leave no width, the standard position stays.
            const int left = margin + labelWidth + 4;
            const int right = filenameBox->getRight();
            if (left < right)
                filenameBox->setBounds (left, filenameBox->getY(), right - left, filenameBox->getHeight());
        }
}

void SorvexLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float minSliderPos, float maxSliderPos,
                                          const juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // The drawing below assumes a horizontal slider with one thumb, so vertical, bar, two-value
    // and three-value styles go to the base class.
    if (style != juce::Slider::LinearHorizontal)
    {
        LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    const float cy = (float) y + (float) height / 2.0f;
    g.setColour (track);
    g.fillRoundedRectangle ((float) x, cy - 3.0f, (float) width, 6.0f, 3.0f);
    g.setColour (accent);
    // sliderPos is a pixel position and not a fraction: with x = 10 and sliderPos = 60 the filled
    // part is 50 wide. The lower limit of zero avoids a negative width when the position lies left
    // of x.
    g.fillRoundedRectangle ((float) x, cy - 3.0f, juce::jmax (sliderPos - (float) x, 0.0f), 6.0f, 3.0f);

    g.setColour (Theme::black.withAlpha ((juce::uint8) 0x66));
    // The shadow is the same circle as the thumb, 2 pixels lower, and has to be drawn first so
    // that the thumb covers all but its lower rim.
    g.fillEllipse (sliderPos - 11.0f, cy - 11.0f + 2.0f, 22.0f, 22.0f);
    g.setColour (Theme::white);
    g.fillEllipse (sliderPos - 11.0f, cy - 11.0f, 22.0f, 22.0f);
}

void SorvexLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                          float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                          juce::Slider&)
{
    // 40 % of the shorter side leaves room for the dot on the ring: at 60 by 60 the radius is 24
    // and the dot reaches 28, inside the 30 available.
    const float r = (float) juce::jmin (width, height) * 0.4f;
    const float cx = (float) x + (float) width / 2.0f, cy = (float) y + (float) height / 2.0f;
    const float angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);

    const auto arc = [&] (float to, Colour colour) {
        juce::Path p;
        p.addCentredArc (cx, cy, r, r, 0.0f, rotaryStartAngle, to, true);
        g.setColour (colour);
        g.strokePath (p, roundStroke (3.0f));
    };
    // The full range is drawn first and the part up to the current value over it, so the rest of
    // the ring remains visible as the track.
    arc (rotaryEndAngle, controlFill);
    arc (angle, accent);

    g.setColour (Theme::white);
    // Angles run clockwise from the top, hence sine for x and minus cosine for y: angle 0 puts the
    // dot at the top and a quarter turn puts it at the right. Subtracting 4 centres the 8-pixel
    // dot on that point.
    g.fillEllipse (cx + std::sin (angle) * r - 4.0f, cy - std::cos (angle) * r - 4.0f, 8.0f, 8.0f);
}
