/*
 * Paints a table of rows as an overlay card, fades the card in and out, and copies the same rows
 * to the clipboard as text. setRevealed sets the fade's target, and the ticker then calls step,
 * which hides the component once a fade-out has ended. The button shows the outcome of a copy
 * until a timer restores its text. preferredHeight and paint both take a row's height from
 * rowHeight, so that the two agree.
 */
#include "panels/timealign/DspValuesCard.h"

#include "ui/Theme.h"
#include "ui/Clipboard.h"

namespace
{
    juce::String korean (const char* text) { return juce::String::fromUTF8 (text); }
    juce::Font monospaced (float height, int style = juce::Font::plain)
    {
        return juce::Font (juce::Font::getDefaultMonospacedFontName(), height, style);
    }
}

DspValuesCard::DspValuesCard()
    : ticker (*this, [this] (double dt) { return step (dt); })
{
    ticker.running = false;
    copyButton.setButtonText (korean ("복사"));
    copyButton.onClick = [this] { copyToClipboard(); };
    addAndMakeVisible (copyButton);
    setAlpha (0.0f);
}

void DspValuesCard::setRows (std::vector<Row> newRows)
{
    rows = std::move (newRows);
    repaint();
}

void DspValuesCard::setRevealed (bool shouldBeRevealed)
{
    revealed = shouldBeRevealed;
    // The card is made visible before the test below, because isShowing is false for a hidden
    // component and the fade-in would be skipped. On the way out it stays visible until step has
    // finished the fade; without an animation the end state is set here at once.
    if (revealed)
        setVisible (true);

    opacity.target = revealed ? 1.0f : 0.0f;
    if (animationsEnabled.load() && isShowing())
    {
        ticker.restart();
        return;
    }

    opacity.current = opacity.target;
    applyOpacity();
    if (! revealed)
        setVisible (false);
}

bool DspValuesCard::step (double dt)
{
    const bool moving = opacity.step (dt);
    applyOpacity();
    // Checks revealed too, so a finished fade-in leaves the card visible.
    if (! moving && ! revealed)
        setVisible (false);
    return moving;
}

void DspValuesCard::applyOpacity()
{
    // Bounds the value to 0 to 1 and rounds it to the nearest 255th, so 0.5 becomes 128/255.
    setAlpha (std::round (juce::jlimit (0.0f, 1.0f, opacity.current) * 255.0f) / 255.0f);
}

juce::String DspValuesCard::clipboardText (const std::vector<Row>& rows)
{
    auto text = korean ("채널\t극성\t지연\n");
    for (const auto& row : rows)
        text << row.name << "\t" << row.polarityText << "\t" << row.delayText
             << (row.noteText.isEmpty() ? juce::String() : " " + row.noteText) << "\n";
    return text;
}

int DspValuesCard::preferredHeight() const
{
    // 58 is the 44 px above the first row in paint plus 14 px below the last: a plain row and one
    // with a note give 58 + 22 + 38 = 118.
    int height = 58;
    for (const auto& row : rows)
        height += rowHeight (row);
    return height;
}

void DspValuesCard::copyToClipboard()
{
    const bool copied = Clipboard::copyText (clipboardText (rows));
    copyButton.setButtonText (korean (copied ? "복사됨" : "복사 실패"));

    // Restarts the countdown if it is still running, so a second click gets its full time.
    startTimer (1400);
}

void DspValuesCard::timerCallback()
{
    // A JUCE timer repeats until it is stopped.
    stopTimer();
    copyButton.setButtonText (korean ("복사"));
}

void DspValuesCard::resized()
{
    copyButton.setBounds (getWidth() - 72, 8, 62, 26);
}

void DspValuesCard::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const juce::Rectangle<float> card (0.5f, 0.5f, std::max (0.0f, w - 1.0f), std::max (0.0f, h - 1.0f));
    g.setColour (Theme::cardFill.withAlpha (0.97f));
    g.fillRoundedRectangle (card, 12.0f);
    g.setColour (Theme::measuring.withAlpha (0.4f));
    g.drawRoundedRectangle (card, 12.0f, 1.0f);

    g.setColour (Theme::secondaryText);
    g.setFont (juce::Font (12.0f, juce::Font::bold));
    // A width of w - 90 ends the heading at w - 76, 4 px short of the copy button.
    g.drawText (korean ("DSP 변경 · 측정 때 설정에서"), juce::Rectangle<float> (14.0f, 12.0f, std::max (0.0f, w - 90.0f), 18.0f),
                juce::Justification::centredLeft, true);

    float y = 44.0f;
    for (const auto& row : rows)
    {
        if (w > 28.0f)
        {
            g.setColour (Theme::disabledOutline);
            g.fillRect (14.0f, y, w - 28.0f, 1.0f);
        }

        g.setFont (juce::Font (12.5f));
        g.setColour (Theme::bodyText);
        g.drawText (row.name, juce::Rectangle<float> (14.0f, y, 112.0f, 22.0f), juce::Justification::centredLeft, true);
        g.setColour (juce::Colour (row.attention ? Theme::bad : Theme::bodyText));
        g.drawText (row.polarityText, juce::Rectangle<float> (130.0f, y, 62.0f, 22.0f), juce::Justification::centredLeft, true);

        // "현재 값에 +1.23 ms" is squeezed rather than cut: its number is the advice.
        g.setFont (monospaced (12.0f, juce::Font::bold));
        g.setColour (row.remeasure ? Theme::bad : Theme::valueText);
        g.drawFittedText (row.delayText, juce::Rectangle<float> (196.0f, y, std::max (0.0f, w - 210.0f), 22.0f).toNearestInt(),
                          juce::Justification::centredRight, 1, 0.7f);

        // The doubt and its cure get the card's whole width: squeezed beside the value they
        // were cut to "± 0.7 ms — 평…".
        if (row.noteText.isNotEmpty())
        {
            g.setFont (juce::Font (12.0f));
            g.setColour (Theme::bad);
            // Starts 19 px down and is 17 px high, so it ends at 36 of the 38 px that rowHeight
            // gives a row with a note.
            g.drawFittedText (row.noteText, juce::Rectangle<float> (14.0f, y + 19.0f, std::max (0.0f, w - 28.0f), 17.0f).toNearestInt(),
                              juce::Justification::centredRight, 1, 0.8f);
        }
        y += (float) rowHeight (row);
    }
}
