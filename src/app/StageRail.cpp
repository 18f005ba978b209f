/*
 * Lays out, paints and hit-tests a column of nine rows, and turns clicks into callbacks. Painting,
 * hovering and clicking share layoutEntries(), which computes the rows from the current size, so
 * what is drawn and what reacts stay aligned. Two numberings run side by side: the hover state is
 * a position in that list, while the current and completed states use stage numbers. A click does
 * not move the highlight itself; that waits for setCurrentStage().
 */
#include "app/StageRail.h"

#include "ui/Theme.h"

#include "app/StageMenu.h"

#include <cmath>

StageRail::StageRail()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Every full repaint of the window (each screenshot, a resize) drew its nine stroked
    // icons again; the rail changes only with the stage, a tick or the pointer.
    setOpaque (true);
    // The cached image is refreshed only after repaint(), so a change to any painted state must
    // call it.
    setBufferedToImage (true);
}

void StageRail::setCurrentStage (int stage)
{
    if (stage == currentStage)
        return;
    currentStage = stage;
    repaint();
}

// The vector is indexed by stage number and may be shorter than the stage list; stages past its
// end count as not completed.
void StageRail::setCompletedStages (const std::vector<bool>& completed)
{
    if (completed == completedStages)
        return;
    completedStages = completed;
    repaint();
}

// The 174 px are 96 above the first row, 14 below the last, seven gaps of 6, and 22 kept between
// the two blocks. A height of 700 gives 526 / 9 = 58; from 768 up the rows stay at 66, and up to
// 632 at 50.
int StageRail::rowHeight (int height)
{
    return juce::jlimit (50, 66, (height - 174) / 9);
}

std::vector<StageRail::Entry> StageRail::layoutEntries() const
{
    const int w = getWidth(), h = getHeight();
    const int r = rowHeight (h);
    const auto row = [&] (int y) { return juce::Rectangle<int> (8, y, w - 16, r); };

    std::vector<Entry> list;
    for (int i = 0; i < 6; ++i)
        list.push_back ({ i, row (96 + i * (r + 6)) });
    // The lower block is placed upwards from the bottom edge. At height 700 help starts at 628,
    // tools at 564 and AUTO at 500, while the last numbered stage ends at 474.
    const int helpY = h - r - 14;
    list.push_back ({ 7, row (helpY) });
    list.push_back ({ 6, row (helpY - r - 6) });
    list.push_back ({ -1, row (helpY - 2 * (r + 6)) });
    return list;
}

// Gaps belong to no row: at height 700 the first row covers y 96 to 153, and 154 to 159 return -1.
int StageRail::entryAt (int x, int y) const
{
    const auto list = layoutEntries();
    for (int p = 0; p < (int) list.size(); ++p)
        if (list[(size_t) p].bounds.contains (x, y))
            return p;
    return -1;
}

void StageRail::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    g.fillAll (Theme::railBackground);
    if (H > 0)
    {
        g.setColour (Theme::railBorder);
        g.drawVerticalLine (W - 1, 0.0f, (float) H);
    }

    const float bx = (float) W * 0.5f - 28.0f;
    g.setGradientFill (juce::ColourGradient (Theme::logoTop, bx, 18.0f,
                                             Theme::logoBottom, bx + 56.0f, 74.0f, false));
    g.fillRoundedRectangle (bx, 18.0f, 56.0f, 56.0f, 14.0f);
    g.setColour (Theme::navigation.withAlpha ((juce::uint8) 0x73));
    g.drawRoundedRectangle (bx + 0.5f, 18.5f, 55.0f, 55.0f, 14.0f, 1.0f);
    g.setColour (Theme::navigation);
    g.setFont (juce::Font (15.0f, juce::Font::bold));
    g.drawText ("Sorvex", juce::Rectangle<int> (juce::roundToInt (bx), 18, 56, 56), juce::Justification::centred, true);

    const auto& stages = StageMenu::stages();
    const auto list = layoutEntries();
    for (int p = 0; p < (int) list.size(); ++p)
    {
        const auto& entry = list[(size_t) p];
        const auto r = entry.bounds.toFloat();
        const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
        const bool completed = entry.stage >= 0 && entry.stage < (int) completedStages.size()
                               && completedStages[(size_t) entry.stage];
        // AUTO carries stage -1, so a current stage of -1 would light that row.
        const bool current = entry.stage == currentStage;

        juce::Colour colour = Theme::bodyText;
        juce::Colour labelColour = colour;
        if (current)
        {
            g.setGradientFill (juce::ColourGradient (Theme::navigation.withAlpha ((juce::uint8) 0x3d), x, y,
                                                     Theme::navigation.withAlpha ((juce::uint8) 0x14), x + w, y + h, false));
            g.fillRoundedRectangle (x, y, w, h, 12.0f);
            g.setColour (Theme::navigation.withAlpha ((juce::uint8) 0x8c));
            g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 12.0f, 1.0f);
            g.setColour (Theme::navigation);
            // Rows start 8 px in, so this accent bar sits on the rail's left edge.
            g.fillRoundedRectangle (x - 8.0f, y + 12.0f, 3.0f, h - 24.0f, 1.5f);
            colour = Theme::navigation;
            labelColour = Theme::valueText;
        }
        else if (p == hoverEntry)
        {
            g.setColour (Theme::valueText.withAlpha ((juce::uint8) 0x0f));
            g.fillRoundedRectangle (x, y, w, h, 12.0f);
            colour = labelColour = Theme::bodyText.brighter (0.3f);
        }

        const bool isStage = entry.stage >= 0 && entry.stage < (int) stages.size();
        // Icon 8 has no case of its own and falls through to the triangle. The icon is centred at
        // 40 % of the row and the label starts at 62 %: in a 58 px row the label begins 35 px
        // down, so its 18 px still fit.
        drawStageIcon (g, isStage ? stages[(size_t) entry.stage].index : 8,
                       { x + w * 0.5f - 13.0f, y + h * 0.4f - 13.0f, 26.0f, 26.0f }, colour);

        g.setColour (labelColour);
        g.setFont (juce::Font (13.0f, current ? juce::Font::bold : juce::Font::plain));
        g.drawText (isStage ? stages[(size_t) entry.stage].name : juce::String ("AUTO"),
                    juce::Rectangle<int> (entry.bounds.getX(), entry.bounds.getY() + (int) (h * 0.62f),
                                          entry.bounds.getWidth(), 18),
                    juce::Justification::centred, true);

        if (completed)
        {
            g.setColour (Theme::good);
            g.fillEllipse (x + w - 16.0f, y + 6.0f, 7.0f, 7.0f);
        }
    }
}

// Each case only adds segments in grid units; scale, colour and stroke are applied once at the
// end. The width alone sets the scale, so the area should be square.
void drawStageIcon (juce::Graphics& g, int number, juce::Rectangle<float> area, juce::Colour colour)
{
    juce::Path p;
    switch (number)
    {
        case 0:
            p.addRoundedRectangle (4.0f, 5.0f, 16.0f, 11.0f, 2.0f);
            p.startNewSubPath (9.0f, 20.0f);  p.lineTo (15.0f, 20.0f);
            p.startNewSubPath (12.0f, 16.0f); p.lineTo (12.0f, 20.0f);
            break;
        case 1:
        {
            // y grows downwards, so a smaller top means a longer bar: 5 gives 13 units above the
            // base at 18.
            const float tops[] = { 9.0f, 5.0f, 11.0f, 14.0f };
            for (int i = 0; i < 4; ++i)
            {
                p.startNewSubPath (5.0f + 5.0f * (float) i, 18.0f);
                p.lineTo (5.0f + 5.0f * (float) i, tops[i]);
            }
            break;
        }
        case 2:
            p.addEllipse (4.0f, 4.0f, 16.0f, 16.0f);
            p.startNewSubPath (12.0f, 7.0f); p.lineTo (12.0f, 12.0f); p.lineTo (15.0f, 14.0f);
            break;
        case 3:
            p.startNewSubPath (3.0f, 15.0f);
            p.cubicTo (6.0f, 7.0f, 8.0f, 7.0f, 10.0f, 13.0f);
            p.cubicTo (12.0f, 19.0f, 14.0f, 19.0f, 16.0f, 12.0f);
            p.cubicTo (17.5f, 8.0f, 19.0f, 8.0f, 21.0f, 10.0f);
            break;
        case 4:
            p.startNewSubPath (5.0f, 12.0f); p.lineTo (9.0f, 16.0f); p.lineTo (19.0f, 6.0f);
            break;
        case 5:
            p.startNewSubPath (7.0f, 3.0f); p.lineTo (14.0f, 3.0f); p.lineTo (19.0f, 8.0f);
            p.lineTo (19.0f, 21.0f); p.lineTo (7.0f, 21.0f); p.closeSubPath();
            p.startNewSubPath (14.0f, 3.0f); p.lineTo (14.0f, 8.0f); p.lineTo (19.0f, 8.0f);
            break;
        case 6:
            p.addEllipse (9.0f, 9.0f, 6.0f, 6.0f);
            for (int k = 0; k < 8; ++k)
            {
                // Eight spokes, 45° apart, run from radius 6.5 to 9 around (12, 12); k = 2 goes
                // straight down from (12, 18.5) to (12, 21).
                const float a = (float) k * juce::MathConstants<float>::pi / 4.0f;
                p.startNewSubPath (12.0f + 6.5f * std::cos (a), 12.0f + 6.5f * std::sin (a));
                p.lineTo (12.0f + 9.0f * std::cos (a), 12.0f + 9.0f * std::sin (a));
            }
            break;
        case 7:
            p.addEllipse (3.0f, 3.0f, 18.0f, 18.0f);
            p.startNewSubPath (9.5f, 9.5f);
            p.cubicTo (9.5f, 6.0f, 14.5f, 6.0f, 14.5f, 9.5f);
            p.cubicTo (14.5f, 11.5f, 12.0f, 11.5f, 12.0f, 14.0f);
            // The 0.2 unit line shows as a round dot because the stroke has rounded ends.
            p.startNewSubPath (12.0f, 17.0f); p.lineTo (12.0f, 17.2f);
            break;
        default:
            p.startNewSubPath (8.0f, 6.0f); p.lineTo (18.0f, 12.0f); p.lineTo (8.0f, 18.0f); p.closeSubPath();
            break;
    }

    const float s = area.getWidth() / 24.0f;
    // Scale first, then move: the reverse order would scale the offset too. The rail's 26 px area
    // gives a factor of about 1.08 and a stroke near 1.8 px.
    p.applyTransform (juce::AffineTransform::scale (s).translated (area.getX(), area.getY()));
    g.setColour (colour);
    g.strokePath (p, juce::PathStrokeType (1.7f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void StageRail::mouseMove (const juce::MouseEvent& e)
{
    const int p = entryAt (e.getPosition().x, e.getPosition().y);
    // Movement within one row changes nothing on screen, so it costs no repaint.
    if (p != hoverEntry)
    {
        hoverEntry = p;
        repaint();
    }
}

void StageRail::mouseExit (const juce::MouseEvent&)
{
    if (hoverEntry != -1)
    {
        hoverEntry = -1;
        repaint();
    }
}

void StageRail::mouseDown (const juce::MouseEvent& e)
{
    const int p = entryAt (e.getPosition().x, e.getPosition().y);
    if (p < 0)
        return;
    // Position and stage differ in the lower block: position 6 is stage 7 (help), 7 is stage 6
    // (tools) and 8 is -1 (AUTO).
    const int stage = layoutEntries()[(size_t) p].stage;
    if (stage < 0)
    {
        if (onAuto)
            onAuto();
    }
    else if (onStage)
        onStage (stage);
}
