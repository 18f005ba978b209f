/*
 * Shows the current step and passes button clicks on to installed callbacks. setStep and setState
 * are independent: changing the step leaves the stripe in its previous colour until setState is
 * called as well. Both end in a repaint, and paint reads the stored state.
 */
#include "guide/auto/AutoStatusBar.h"

#include "guide/auto/AutoGuideContent.h"
#include "ui/ButtonStyles.h"
#include "ui/Theme.h"

namespace
{
    // The literals hold Korean text and symbols as UTF-8 bytes, which have to be decoded
    // explicitly; juce::String's plain char constructor expects ASCII.
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    // Calling an empty std::function throws, so a button without an installed callback does
    // nothing instead.
    void runIfSet (const std::function<void()>& callback)
    {
        if (callback)
            callback();
    }
}

AutoStatusBar::AutoStatusBar()
{
    stepLabel.setColour (juce::Label::textColourId, Theme::accent);
    stepLabel.setFont (juce::Font (13.0f, juce::Font::bold));
    titleLabel.setColour (juce::Label::textColourId, Theme::valueText);
    titleLabel.setFont (juce::Font (16.0f, juce::Font::bold));
    addAndMakeVisible (stepLabel);
    addAndMakeVisible (titleLabel);

    prevButton.setButtonText (utf8 ("◀ 이전"));
    nextButton.setButtonText (utf8 ("확인하고 다음 ▶"));
    guideButton.setButtonText (utf8 ("안내 다시 보기"));
    listButton.setButtonText (utf8 ("전체 단계"));
    exitButton.setButtonText (utf8 ("AUTO 종료"));

    styleSecondaryButton (guideButton);
    styleSecondaryButton (listButton);
    styleSecondaryButton (prevButton);
    styleSecondaryButton (exitButton);
    stylePrimaryButton (nextButton);

    // The lambdas look the member up at click time, so callbacks may be assigned or replaced after
    // construction.
    prevButton.onClick = [this] { runIfSet (onPrev); };
    nextButton.onClick = [this] { runIfSet (onNext); };
    guideButton.onClick = [this] { runIfSet (onGuide); };
    listButton.onClick = [this] { runIfSet (onList); };
    exitButton.onClick = [this] { runIfSet (onExit); };

    for (auto* b : { &prevButton, &nextButton, &guideButton, &listButton, &exitButton })
        addAndMakeVisible (*b);
}

juce::String AutoStatusBar::stepText (int index, int count, bool isRequired)
{
    return utf8 ("단계 ") + juce::String (index + 1) + " / " + juce::String (count)
           + (isRequired ? utf8 ("  ·  필수") : juce::String());
}

void AutoStatusBar::setStep (int index, int count, const juce::String& title, bool isRequired)
{
    required = isRequired;
    stepLabel.setText (stepText (index, count, isRequired), juce::dontSendNotification);
    titleLabel.setText (title, juce::dontSendNotification);
    // Only going back is limited here. nextButton stays enabled on the last step, so onNext can
    // run there too.
    prevButton.setEnabled (index > 0);
    repaint();
}

void AutoStatusBar::setState (AutoFlow::Verdict::State newState)
{
    state = newState;
    repaint();
}

void AutoStatusBar::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (Theme::cardFill);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 12.0f);
    g.setColour (Theme::outline);
    // The half-pixel inset keeps the one-pixel outline, which is centred on its path, inside the
    // component.
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 12.0f, 1.0f);
    g.setColour (stateColour (state));
    // The stripe stops 8 px short of the top and bottom, 44 px long in a bar of 60; the lower
    // limit avoids a negative length in a bar under 16 px.
    g.fillRoundedRectangle (0.0f, 8.0f, 4.0f, juce::jmax (0.0f, h - 16.0f), 2.0f);
}

void AutoStatusBar::resized()
{
    // Space is handed out from the right, so this call order is the reverse of the order on
    // screen. The buttons and gaps take 634 px and the step label 140; at a width of 1000 the
    // title gets 968 - 634 - 140 = 194. In a narrow bar the title vanishes first, then the step
    // label, and exitButton is the last to shrink.
    auto area = getLocalBounds().reduced (16, 8);
    const auto fromRight = [&area] (juce::Component& c, int width, int gap)
    {
        c.setBounds (area.removeFromRight (juce::jmin (width, area.getWidth())));
        area.removeFromRight (juce::jmin (gap, area.getWidth()));
    };
    fromRight (exitButton, 104, 6);
    fromRight (nextButton, 170, 6);
    fromRight (guideButton, 136, 6);
    fromRight (listButton, 100, 6);
    fromRight (prevButton, 86, 14);
    stepLabel.setBounds (area.removeFromLeft (juce::jmin (140, area.getWidth())));
    titleLabel.setBounds (area);
}
