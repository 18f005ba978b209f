#include "WidgetTestSupport.h"

#include "ui/KoreanFonts.h"

using LookAndFeelTest = WidgetTest;

namespace
{
    const juce::Colour fill (0xff132231), border (0xff253a4f), accent (0xff1592c8);

    juce::Image paintButtonBackground (juce::LookAndFeel& lf, juce::TextButton& b, bool down)
    {
        juce::Image image (juce::Image::ARGB, b.getWidth(), b.getHeight(), true);
        juce::Graphics g (image);
        lf.drawButtonBackground (g, b, {}, false, down);
        return image;
    }
}

TEST_F (LookAndFeelTest, ButtonCornerRadius)
{
    juce::TextButton button;
    EXPECT_FLOAT_EQ (SorvexLookAndFeel::buttonCornerRadius (button, 100.0f, 30.0f), 10.0f);
    EXPECT_FLOAT_EQ (SorvexLookAndFeel::buttonCornerRadius (button, 100.0f, 20.0f), 7.0f);

    // Radius 10 leaves the corner pixel empty; a "cornerRadius" of 0 fills it, at any size.
    button.setSize (100, 30);
    EXPECT_EQ (snapshot (button).getPixelAt (2, 2).getAlpha(), 0);
    button.getProperties().set ("cornerRadius", 0.0f);
    EXPECT_TRUE (near (snapshot (button).getPixelAt (2, 2), fill));
    button.getProperties().set ("cornerRadius", 4.0f);
    EXPECT_FLOAT_EQ (SorvexLookAndFeel::buttonCornerRadius (button, 300.0f, 200.0f), 4.0f);
}

TEST_F (LookAndFeelTest, ButtonOutlineOnlyOnTheDefaultFill)
{
    juce::TextButton plain, coloured;
    plain.setSize (100, 30);
    coloured.setSize (100, 30);
    coloured.setColour (juce::TextButton::buttonColourId, accent);

    EXPECT_TRUE (near (snapshot (plain).getPixelAt (0, 15), border));
    EXPECT_TRUE (near (snapshot (plain).getPixelAt (4, 15), fill));
    EXPECT_TRUE (near (snapshot (coloured).getPixelAt (0, 15), accent));

    // Disabled: the default fill and the dim outline, whatever the button's colours.
    coloured.setEnabled (false);
    EXPECT_TRUE (near (snapshot (coloured).getPixelAt (0, 15), juce::Colour (0xff1e3043)));
    EXPECT_TRUE (near (snapshot (coloured).getPixelAt (4, 15), fill));

    // Toggled on: the on colour, no outline.
    plain.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (near (snapshot (plain).getPixelAt (0, 15), accent));
}

TEST_F (LookAndFeelTest, PressedButtonIsInset)
{
    juce::TextButton button;
    button.setSize (100, 30);
    button.setColour (juce::TextButton::buttonColourId, accent);
    const auto up = paintButtonBackground (lookAndFeel, button, false);
    const auto down = paintButtonBackground (lookAndFeel, button, true);
    EXPECT_TRUE (near (up.getPixelAt (0, 15), accent));
    EXPECT_EQ (down.getPixelAt (0, 15).getAlpha(), 0);
    EXPECT_EQ (down.getPixelAt (50, 0).getAlpha(), 0);
    EXPECT_TRUE (near (down.getPixelAt (3, 15), accent.darker (0.1f)));
}

TEST_F (LookAndFeelTest, ToggleIsASwitch)
{
    juce::ToggleButton toggle (juce::String::fromUTF8 ("자동 저장"));
    toggle.setSize (160, 50);
    // A 50 px toggle keeps a 30 px track: rows 10..39, 48.6 px wide.
    auto image = snapshot (toggle);
    EXPECT_TRUE (near (image.getPixelAt (40, 25), juce::Colour (0xff1a2c3e)));
    EXPECT_EQ (image.getPixelAt (40, 8).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (52, 25).getAlpha(), 0);
    EXPECT_TRUE (near (image.getPixelAt (14, 25), juce::Colours::white));       // knob on the left
    EXPECT_GT (ink (image, { 60, 0, 100, 50 }, juce::Colours::transparentBlack), 60);  // Hangul text

    toggle.setToggleState (true, juce::dontSendNotification);
    image = snapshot (toggle);
    EXPECT_TRUE (near (image.getPixelAt (8, 25), juce::Colour (0xff3ddc97)));
    EXPECT_TRUE (near (image.getPixelAt (34, 25), juce::Colours::white));       // knob on the right
}

TEST_F (LookAndFeelTest, LabelPillOnlyForSingleClickEditing)
{
    juce::Label pill ({}, "1000 Hz"), doubleClick ({}, "1000 Hz"), inCombo;
    for (auto* l : { &pill, &doubleClick })
        l->setSize (100, 30);
    pill.setEditable (true);
    doubleClick.setEditable (false, true);

    EXPECT_TRUE (near (snapshot (pill).getPixelAt (3, 15), fill));
    EXPECT_EQ (snapshot (doubleClick).getPixelAt (3, 15).getAlpha(), 0);

    // Inside a combo box an editable label stays plain too.
    juce::ComboBox box;
    box.setSize (140, 30);
    box.setEditableText (true);
    auto* label = dynamic_cast<juce::Label*> (box.getChildComponent (0));
    ASSERT_NE (label, nullptr);
    juce::Image image (juce::Image::ARGB, label->getWidth(), label->getHeight(), true);
    juce::Graphics g (image);
    lookAndFeel.drawLabel (g, *label);
    EXPECT_EQ (count (image, image.getBounds(), fill, 2), 0);
}

// A long note in a label tall enough for two lines wraps at full width instead of being
// squeezed onto one line, and a longer one is squeezed only as far as two lines need; a
// one-line label, a text that fits and a scale the label sets keep JUCE's squeeze.
TEST_F (LookAndFeelTest, TallLabelsWrapRatherThanSqueeze)
{
    const juce::Font font (11.0f);
    const auto text = juce::String::fromUTF8 ("마이크 모니터를 켜고 기준 신호를 재생한 뒤, 입력 레벨이 위 목표에 닿을 때까지 "
                                              "오디오 인터페이스의 입력 게인을 조절하세요.");
    const int length = (int) font.getStringWidthFloat (text);
    struct Case { int width, height; float labelScale, expected; };
    for (const auto c : { Case { length * 3 / 4, 60, 0.0f, 1.0f }, Case { length * 3 / 4, 18, 0.0f, 0.0f },
                          Case { length + 10, 60, 0.0f, 0.0f }, Case { length / 2, 60, 0.0f, 0.9f },
                          Case { length / 3, 60, 0.0f, 0.7f }, Case { length * 3 / 4, 60, 0.5f, 0.5f } })
        EXPECT_NEAR (SorvexLookAndFeel::labelHorizontalScale (font, text, c.width, c.height, c.labelScale), c.expected, 0.01f)
            << c.width << " x " << c.height;

    juce::Label label ({}, text);
    label.setFont (font);
    label.setJustificationType (juce::Justification::topLeft);
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setSize (length * 3 / 4 + 4, 60);
    const auto image = snapshot (label);
    const auto transparent = juce::Colours::transparentBlack;
    EXPECT_GT (ink (image, { 0, 14, label.getWidth(), 12 }, transparent), 20);   // a second line
}

TEST_F (LookAndFeelTest, EditorComboAndSlider)
{
    juce::TextEditor editor;
    editor.setSize (160, 30);
    const auto unfocused = snapshot (editor);
    EXPECT_EQ (count (unfocused, unfocused.getBounds(), accent, 20), 0);   // no focus, no outline
    EXPECT_TRUE (near (unfocused.getPixelAt (80, 1), fill));

    juce::ComboBox combo;
    combo.setSize (140, 30);
    const auto comboImage = snapshot (combo);
    EXPECT_TRUE (near (comboImage.getPixelAt (20, 15), fill));
    EXPECT_GT (count (comboImage, { 140 - 23, 8, 10, 15 }, juce::Colour (0xffa7b5c4), 30), 6);  // the chevrons

    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setSize (200, 30);
    slider.setRange (0.0, 100.0);
    slider.setValue (50.0);
    const auto sliderImage = snapshot (slider);
    EXPECT_GT (count (sliderImage, { 0, 12, 70, 6 }, accent), 50);
    EXPECT_GT (count (sliderImage, { 130, 12, 70, 6 }, juce::Colour (0xff1a2c3e)), 50);
    EXPECT_TRUE (near (sliderImage.getPixelAt (100, 15), juce::Colours::white));   // the thumb
}

TEST_F (LookAndFeelTest, HangulFacesStandInForDefaultAndWindowsFonts)
{
    ASSERT_TRUE (KoreanFonts::isAvailable());
    EXPECT_EQ (juce::Font (14.0f).getTypefacePtr()->getName(), KoreanFonts::sansName);
    EXPECT_EQ (juce::Font (14.0f, juce::Font::bold).getTypefacePtr()->getStyle(), "Bold");
    EXPECT_EQ (juce::Font (juce::Font::getDefaultMonospacedFontName(), 14.0f, 0).getTypefacePtr()->getName(),
               KoreanFonts::monoName);
    EXPECT_EQ (juce::Font ("Consolas", 8.5f, 0).getTypefacePtr()->getName(), KoreanFonts::monoName);
    EXPECT_EQ (juce::Font ("Consolas", 8.5f, juce::Font::italic).getTypefacePtr()->getName(), KoreanFonts::monoName);

    // Hangul in the "Consolas" stand-in draws glyphs.
    juce::Image image (juce::Image::ARGB, 80, 30, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font ("Consolas", 20.0f, 0));
    g.drawText (juce::String::fromUTF8 ("위상"), image.getBounds(), juce::Justification::centred);
    EXPECT_GT (ink (image, image.getBounds(), juce::Colours::transparentBlack), 40);
}

// The icon circle of an alert sits at (w - 46, 16), 30 px, tinted by type; an alert
// without an icon has none, and the message text is drawn either way.
TEST_F (LookAndFeelTest, AlertBoxIconByType)
{
    const struct { juce::MessageBoxIconType type; juce::uint32 rgb; } cases[] = {
        { juce::MessageBoxIconType::QuestionIcon, 0x1592c8 },
        { juce::MessageBoxIconType::WarningIcon, 0xff9f43 },
        { juce::MessageBoxIconType::InfoIcon, 0x4fd1ff },
        { juce::MessageBoxIconType::NoIcon, 0 },
    };

    for (const auto& c : cases)
    {
        juce::AlertWindow alert (juce::String::fromUTF8 ("채널 선택 필요"),
                                 juce::String::fromUTF8 ("선택된 채널이 없습니다."), c.type);
        alert.setLookAndFeel (&lookAndFeel);
        alert.addButton (juce::String::fromUTF8 ("확인"), 1);
        alert.setSize (420, 180);
        const auto image = snapshot (alert);
        const int w = alert.getWidth();

        // Inside the circle, off the glyph and the ring: the fill at alpha 0x2e on the surface.
        const auto inside = image.getPixelAt (w - 46 + 6, 16 + 15);
        if (c.rgb != 0)
            EXPECT_TRUE (near (inside, blend (0xff0d1925, (0x2eu << 24) | c.rgb))) << inside.toDisplayString (true);
        else
            EXPECT_TRUE (near (inside, juce::Colour (0xff0d1925))) << inside.toDisplayString (true);

        EXPECT_TRUE (near (image.getPixelAt (w / 2, 2), juce::Colour (0xff0d1925)));

        int textPixels = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < w - 50; ++x)
                textPixels += image.getPixelAt (x, y).getBrightness() > 0.8f ? 1 : 0;
        EXPECT_GT (textPixels, 100);
    }
}

// Text too wide for a button shrinks into the space between the side margins, but never
// below a font height of 8.
TEST_F (LookAndFeelTest, WideButtonTextShrinksDownToHeightEight)
{
    juce::TextButton button (juce::String::fromUTF8 ("아주 긴 버튼 텍스트가 줄어듭니다"));
    button.setSize (40, 30);   // margin 5, 30 px for the text
    const auto image = snapshot (button);

    juce::Rectangle<int> inked;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            if (near (image.getPixelAt (x, y), juce::Colour (0xffa7b5c4), 60))
                inked = inked.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : inked.getUnion ({ x, y, 1, 1 });

    ASSERT_FALSE (inked.isEmpty());
    EXPECT_GE (inked.getX(), 5);
    EXPECT_LE (inked.getRight(), 35);
    const int unshrunk = (int) juce::Font (13.0f, juce::Font::bold).getAscent();   // Hangul fills about the ascent
    EXPECT_LT (inked.getHeight(), unshrunk);
    EXPECT_GE (inked.getHeight(), 5);   // an 8 px font, not the 4 px the width alone would give
}

// Only the horizontal linear slider has the theme's own look.
TEST_F (LookAndFeelTest, VerticalSliderIsTheStandardOne)
{
    juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    slider.setSize (30, 200);
    slider.setRange (0.0, 100.0);
    slider.setValue (30.0);

    juce::LookAndFeel_V4 standard;
    for (int id : { juce::Slider::backgroundColourId, juce::Slider::trackColourId, juce::Slider::thumbColourId })
        standard.setColour (id, lookAndFeel.findColour (id));

    const auto drawn = [&] (juce::LookAndFeel& lf) {
        juce::Image image (juce::Image::ARGB, 30, 200, true);
        juce::Graphics g (image);
        lf.drawLinearSlider (g, 0, 0, 30, 200, 140.0f, 0.0f, 0.0f, juce::Slider::LinearVertical, slider);
        return image;
    };
    const auto ours = drawn (lookAndFeel), theirs = drawn (standard);
    EXPECT_GT (ink (ours, ours.getBounds(), juce::Colours::transparentBlack), 100);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ (ours.getPixelAt (x, y), theirs.getPixelAt (x, y)) << x << ", " << y;
}
