/*
 * Polls a running save every 100 ms through two callbacks and draws its progress on a card over
 * the window. Each tick turns the fraction into a whole percentage and repaints only when that
 * changes; the headline and the bar read the stored value. The tick that finds the save finished
 * stops the timer and runs the completion callback.
 */
#include "app/ClosingNotice.h"

#include "ui/Theme.h"

#include <cmath>
#include <utility>

ClosingNotice::ClosingNotice (std::function<double()> progressOf, std::function<bool()> isFinished,
                              std::function<void()> whenFinished)
    : progress (std::move (progressOf)), finished (std::move (isFinished)), onFinished (std::move (whenFinished))
{
    setInterceptsMouseClicks (true, true);
    // A reading before the timer starts lets the first paint show real progress.
    timerCallback();
    startTimer (100);
}

juce::String ClosingNotice::getHeadline() const
{
    // Before the writing starts (the curves are being gathered) there is no fraction yet.
    return juce::String::fromUTF8 ("세션을 저장하는 중입니다 — ")
         + (percent < 0 ? juce::String::fromUTF8 ("준비 중") : juce::String (percent) + " %");
}

juce::String ClosingNotice::getText() const
{
    auto text = juce::String::fromUTF8 ("저장을 끝까지 마친 뒤에 Sorvex가 닫힙니다. 저장이 끝나기 전에는 Sorvex를 다시 "
                                        "시작해도 새 창이 열리지 않습니다.");
    if (anotherStart)
        text << "\n" << juce::String::fromUTF8 ("새로 시작한 Sorvex는 이 저장이 끝나고 창이 닫힌 뒤에 다시 시작하세요.");
    return text;
}

void ClosingNotice::anotherStartWasAsked()
{
    anotherStart = true;
    repaint();
}

void ClosingNotice::timerCallback()
{
    const auto fraction = progress();
    // A negative fraction becomes -1, shown as the preparing text. Otherwise the value is rounded
    // down, so 0.876 gives 87 and 100 appears only once the fraction reaches 1.
    const auto now = fraction < 0.0 ? -1 : juce::jlimit (0, 100, (int) std::floor (100.0 * fraction));
    if (now != percent)
    {
        percent = now;
        repaint();
    }
    if (finished())
    {
        stopTimer();
        // The callback moves into a local and the member is emptied before the call, so a further
        // tick finds nothing to run.
        if (auto done = std::exchange (onFinished, nullptr))
            done();
    }
}

void ClosingNotice::paint (juce::Graphics& g)
{
    g.fillAll (Theme::panelBackground.withAlpha (0.85f));

    const auto card = getLocalBounds().withSizeKeepingCentre (juce::jmin (640, getWidth() - 40), 190);
    g.setColour (Theme::cardFill);
    g.fillRoundedRectangle (card.toFloat(), 10.0f);
    g.setColour (Theme::outline);
    g.drawRoundedRectangle (card.toFloat().reduced (0.5f), 10.0f, 1.0f);

    auto area = card.reduced (28, 22);
    g.setColour (Theme::valueText);
    g.setFont (juce::Font (21.0f, juce::Font::bold));
    g.drawFittedText (getHeadline(), area.removeFromTop (34), juce::Justification::centredLeft, 1);

    auto bar = area.removeFromTop (10).reduced (0, 2).toFloat();
    g.setColour (Theme::track);
    g.fillRoundedRectangle (bar, 3.0f);
    g.setColour (Theme::measuring);
    // The -1 of the preparing state is drawn as an empty bar.
    g.fillRoundedRectangle (bar.withWidth (bar.getWidth() * (float) juce::jmax (0, percent) / 100.0f), 3.0f);

    area.removeFromTop (12);
    g.setColour (Theme::bodyText);
    g.setFont (juce::Font (15.0f, juce::Font::plain));
    g.drawFittedText (getText(), area, juce::Justification::topLeft, 4);
}
