/*
 * Draws six stage buttons whose fill shows progress, and reports which one was clicked.
 * setProgress stores target fractions and the active stage and restarts a ticker; on its ticks
 * stepProgress moves the displayed values towards the targets and repaints. paint reads the
 * displayed values, so the fill and the check mark follow the animation. The progress vector gets
 * six entries at construction, which the fixed loops rely on.
 */
#include "app/FlowBar.h"

#include "ui/SymbolText.h"
#include "ui/Theme.h"

#include "app/StageMenu.h"

namespace
{
    // The margin below 1 lets a smoothed value count as complete without reaching 1 exactly.
    bool isComplete (float f) { return f > 0.999f; }
}

FlowBar::FlowBar()
    : progress (6, Motion::Smoothed { 0.0f, 0.0f, 0.35f }),
      ticker (*this, [this] (double dt) { return stepProgress (dt); })
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

bool FlowBar::stepProgress (double dt)
{
    bool moving = false;
    // step stands first because || would otherwise skip the remaining values once one is moving.
    for (auto& value : progress)
        moving = value.step (dt) || moving;
    repaint();
    return moving;
}

void FlowBar::setProgress (const std::vector<float>& fractions, int stage)
{
    for (size_t i = 0; i < progress.size(); ++i)
    {
        // Stages without a fraction go to zero, and surplus fractions are ignored.
        progress[i].target = i < fractions.size() ? fractions[i] : 0.0f;
        if (! animationsEnabled.load())
            progress[i].current = progress[i].target;
    }
    currentStage = stage;
    ticker.restart();
    repaint();
}

juce::String FlowBar::segmentLabel (int i, float fraction)
{
    const auto& stages = StageMenu::stages();
    auto text = juce::String (i + 1) + ". " + stages[(size_t) i].name;
    if (isComplete (fraction))
        text << juce::String::fromUTF8 (" ✓");
    return text;
}

juce::Rectangle<float> FlowBar::segmentBounds (int i) const
{
    // 98 is two margins of 24 plus five gaps of 10. At a width of 1298 a segment is 200 wide and
    // the second starts at 234.
    const float c = (float) (getWidth() - 98) / 6.0f;
    return { (c + 10.0f) * (float) i + 24.0f, (float) (getHeight() - 34) * 0.5f, c, 34.0f };
}

void FlowBar::paint (juce::Graphics& g)
{
    for (int i = 0; i < 6; ++i)
    {
        const auto r = segmentBounds (i);
        const float x = r.getX(), y = r.getY(), c = r.getWidth();
        const float f = progress[(size_t) i].current;
        const bool complete = isComplete (f);
        const bool current = i == currentStage;

        g.setColour (current ? Theme::navigation.withAlpha ((juce::uint8) 0x24) : Theme::cardFill);
        g.fillRoundedRectangle (x, y, c, 34.0f, 8.0f);

        if (f > 0.001f)
        {
            const float fw = juce::jmax (c * f, 0.0f);
            const auto hue = complete ? Theme::good : Theme::navigation;
            g.setGradientFill (juce::ColourGradient (hue.withAlpha ((juce::uint8) 0x29), x, y,
                                                     hue.withAlpha ((juce::uint8) 0x57), x + fw, y, false));
            g.fillRoundedRectangle (x, y, fw, 34.0f, 8.0f);
        }

        if (current)
        {
            g.setColour (Theme::navigation.withAlpha ((juce::uint8) 0xe6));
            g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (c - 1.0f, 0.0f), 33.0f, 8.0f, 1.4f);
        }
        else
        {
            g.setColour (Theme::outline);
            g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (c - 1.0f, 0.0f), 33.0f, 8.0f, 1.0f);
        }

        g.setColour (complete || current ? Theme::valueText : Theme::bodyText);
        SymbolText::draw (g, segmentLabel (i, f), juce::Font (14.0f, current ? juce::Font::bold : juce::Font::plain),
                          juce::Rectangle<int> (juce::roundToInt (x + 14.0f), juce::roundToInt (y),
                                                juce::roundToInt (juce::jmax (c - 14.0f, 0.0f)), 34),
                          juce::Justification::centredLeft);
    }
}

int FlowBar::stageAt (int x) const
{
    // Each stage takes an equal share of the width between the margins, gaps included; the minimum
    // of 1 prevents a division by zero in a narrow bar.
    const int pitch = juce::jmax (1, (getWidth() - 48) / 6);
    const int offset = x - 24;
    // At width 1298 the pitch is 208: x = 240 gives stage 1, x = 10 gives -14 / 208 = 0, the first
    // stage, and x = 1290 gives 6, which is rejected.
    const int i = offset / pitch;   // truncates toward zero, as the click rule wants
    return i >= 0 && i <= 5 ? i : -1;
}

void FlowBar::mouseDown (const juce::MouseEvent& e)
{
    const int i = stageAt (e.getPosition().x);
    if (i >= 0 && onStage)
        onStage (i);
}
