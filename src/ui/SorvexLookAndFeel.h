#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The program's dark theme: flat, rounded buttons, switches, editors, menus, combo boxes,
    labels, sliders and scroll bars. A button's corner radius comes from its component
    property "cornerRadius" when set. Text resolves to the Hangul faces of KoreanFonts;
    fonts are looked up through the default look-and-feel, so the owner of the main window
    also makes its instance the default one. */
class SorvexLookAndFeel : public juce::LookAndFeel_V4
{
public:
    SorvexLookAndFeel();

    /** Corner radius of a button background of the given size. */
    static float buttonCornerRadius (const juce::Component& button, float width, float height);

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                        int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    juce::CaretComponent* createCaretComponent (juce::Component* keyFocusOwner) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;

    /** JUCE's file list writes sizes and dates in English ("bytes", "14 Dec"): drawn in Korean forms. */
    void drawFileBrowserRow (juce::Graphics&, int width, int height, const juce::File& file, const juce::String& filename,
                             juce::Image* icon, const juce::String& fileSizeDescription,
                             const juce::String& fileTimeDescription, bool isDirectory, bool isItemSelected,
                             int itemIndex, juce::DirectoryContentsDisplayComponent&) override;

    /** JUCE leaves 50 px left of the file-name box for its label, which "파일 이름:" does not
        fit: the box moves right until the label fits with the dialog's margin before it. */
    void layoutFileBrowserComponent (juce::FileBrowserComponent&, juce::DirectoryContentsDisplayComponent*,
                                     juce::FilePreviewComponent*, juce::ComboBox* currentPathBox,
                                     juce::TextEditor* filenameBox, juce::Button* goUpButton) override;
    juce::Font getLabelFont (juce::Label&) override;

    /** The horizontal squeeze a label's text may take. JUCE squeezes a line of up to 1/0.7
        of the width onto one line even when a second line is free; where the label is tall
        enough for two lines, the text wraps onto them instead, unsqueezed when it fits and
        squeezed no more than needed when it does not. A scale the label sets itself is kept. */
    static float labelHorizontalScale (const juce::Font& font, const juce::String& text, int width, int height,
                                       float labelScale);

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, const juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SorvexLookAndFeel)
};
