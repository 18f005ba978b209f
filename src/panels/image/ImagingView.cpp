/*
 * Turns two measured sides into a left-minus-right level curve, a position bar with a verdict, and
 * a clickable list of regions. computeLayout works out the rectangles from the current bounds on
 * each call, so resizing, painting and mouse handling share one geometry with nothing cached. The
 * curve passes through frequencyToX and dbToY, which read the window held in minHz, maxHz and
 * dbRange; zooming changes just those fields and asks for a repaint. Mouse moves store a position
 * and a hover flag, and the next paint finds the nearest curve point from them. The list draws
 * from the panel's regions and writes the chosen index back to the panel.
 */
#include "panels/image/ImagingPanel.h"

#include "panels/image/ImageTexts.h"
#include "ui/LayoutBands.h"
#include "ui/Theme.h"

#include <cmath>

// The view of the imaging panel: layout, painting, the graph's read-out and zoom, and the
// region list.

namespace
{
    using ImageTexts::korean;
}

// Each LayoutBands call cuts a strip off the rectangle it is given, and a call whose result is
// dropped leaves a gap, so the order of the calls is the order on screen. Top strips go downwards,
// bottom strips upwards, and the middle keeps the rest. In a panel 600 px high, 568 remain after
// the border, 192 go to the top and 124 to the bottom, which leaves 252 for the graph and list.
ImagingPanel::Layout ImagingPanel::computeLayout() const
{
    using namespace LayoutBands;
    Layout l;
    auto area = getLocalBounds().reduced (16);
    l.controls = LayoutBands::top (area, 46);
    LayoutBands::top (area, 16);
    l.outputCard = LayoutBands::top (area, 96);
    LayoutBands::top (area, 8);
    l.hint = LayoutBands::top (area, 18);
    LayoutBands::top (area, 8);
    // The 62 px are cut as one block so that the bar (30), a gap (4) and the verdict (28) stay
    // together at the bottom.
    auto block = LayoutBands::bottom (area, 62);
    l.bar = LayoutBands::top (block, 30);
    LayoutBands::top (block, 4);
    l.verdict = block;
    LayoutBands::bottom (area, 8);
    l.previewRow = LayoutBands::bottom (area, 46);
    LayoutBands::bottom (area, 8);
    // Stored before the list is cut off, because the list's share is taken from the full width. At
    // 1000 px the list gets 380 and the graph 604 after the 16 px gap; at 600 px they get 300 and
    // 284.
    l.main = area;
    l.regionList = LayoutBands::right (area, std::min (l.main.getWidth() / 2, 380));
    LayoutBands::right (area, 16);
    l.graph = area;
    return l;
}

void ImagingPanel::resized()
{
    using namespace LayoutBands;
    const auto l = computeLayout();

    // A copy, used up from the left. The fixed controls and gaps take 600 px, and the status label
    // gets whatever is left.
    auto row = l.controls;
    measureButton.setBounds (LayoutBands::left (row, 130));
    LayoutBands::left (row, 8);
    stopButton.setBounds (LayoutBands::left (row, 90));
    LayoutBands::left (row, 16);
    durationBox.setBounds (LayoutBands::left (row, 86));
    LayoutBands::left (row, 8);
    resolutionBox.setBounds (LayoutBands::left (row, 128));
    LayoutBands::left (row, 8);
    colourBox.setBounds (LayoutBands::left (row, 110));
    LayoutBands::left (row, 16);
    statusLabel.setBounds (row);

    auto card = l.outputCard.reduced (12);
    // Half the card less 8 px, so that with the 16 px gap both columns come out equal: 800 px
    // gives 392, 16 and 392.
    auto leftColumn = LayoutBands::left (card, std::min (card.getWidth() / 2 - 8, card.getWidth()));
    LayoutBands::left (card, 16);
    leftHeading.setBounds (LayoutBands::top (leftColumn, 18));
    leftList.setBounds (leftColumn);
    rightHeading.setBounds (LayoutBands::top (card, 18));
    rightList.setBounds (card);

    hintLabel.setBounds (l.hint);
    regionList.setBounds (l.regionList);

    auto preview = l.previewRow;
    previewLabel.setBounds (LayoutBands::left (preview, 250));
    LayoutBands::left (preview, 8);
    previewLeftButton.setBounds (LayoutBands::left (preview, 90));
    LayoutBands::left (preview, 4);
    previewRightButton.setBounds (LayoutBands::left (preview, 90));
    LayoutBands::left (preview, 4);
    previewBothButton.setBounds (LayoutBands::left (preview, 80));
    LayoutBands::left (preview, 8);
    previewStopButton.setBounds (LayoutBands::left (preview, 70));

    // The zoom gets the same plot rectangle that paintGraph uses, without the 20 px strip kept for
    // the frequency labels.
    auto plot = l.graph;
    LayoutBands::bottom (plot, 20);
    zoom.layout (plot);
}

// Scales the window in log10 about its geometric centre, so both sides gain or lose the same
// number of octaves until an end meets its limit of 10 Hz or 24 kHz. A factor of 0.5 turns 20 Hz
// to 20 kHz into about 112 Hz to 3.56 kHz: the centre 2.801 stays and the half width 1.5 becomes
// 0.75.
void ImagingPanel::zoomFrequency (float factor)
{
    const float a = std::log10 (minHz), b = std::log10 (maxHz);
    const float c = (a + b) / 2.0f, e = (b - a) / 2.0f * factor;
    minHz = std::pow (10.0f, std::max (c - e, 1.0f));
    maxHz = std::pow (10.0f, std::min (c + e, std::log10 (24000.0f)));
    repaint();
}

// dbRange is half the height of the graph, which runs from -dbRange to +dbRange. The lower limit
// of 1 also keeps the divisor in dbToY away from zero.
void ImagingPanel::zoomDb (float factor)
{
    dbRange = juce::jlimit (1.0f, 48.0f, dbRange * factor);
    repaint();
}

// Log axis with minHz on the left edge and maxHz on the right. With 20 Hz to 20 kHz, 200 Hz lands
// a third of the way across. The floor of 1 Hz keeps the logarithm defined, but the result isn't
// limited to the plot, so callers must drop frequencies outside the window themselves.
float ImagingPanel::frequencyToX (float f, juce::Rectangle<float> p) const
{
    return p.getX() + p.getWidth() * (std::log10 (std::max (f, 1.0f)) - std::log10 (minHz)) / (std::log10 (maxHz) - std::log10 (minHz));
}

// Puts +dbRange at the top, 0 dB in the middle and -dbRange at the bottom. With a range of 12 on a
// plot 240 px high, +6 dB lies 60 px below the top. Larger differences fall outside the plot
// unless the caller limits them.
float ImagingPanel::dbToY (float d, juce::Rectangle<float> p) const
{
    return p.getY() + p.getHeight() - p.getHeight() * (dbRange + d) / (2.0f * dbRange);
}

// Whole multiples of 3 dB, or of 6 dB once the range passes 12, leaving out lines within half a dB
// of the edge, where their labels would be cut. A range of 12 gives -9 to 9 in steps of 3; a range
// of 1 gives only the zero line.
std::vector<int> ImagingPanel::levelLines() const
{
    const int step = dbRange > 12.0f ? 6 : 3;
    const int top = (int) std::floor (dbRange);
    std::vector<int> lines;
    for (int i = -top; i <= top; ++i)
        if (i % step == 0 && (float) std::abs (i) <= dbRange - 0.5f)
            lines.push_back (i);
    return lines;
}

// Mode 1 colours by sign, mode 2 by size, with limits at 1 and 3 dB like the two bands behind the
// curve. The caller passes the mean of a segment's two ends, so a segment from 0.8 to 1.4 dB
// counts as 1.1 and gets the caution colour.
juce::Colour ImagingPanel::segmentColour (int mode, float mid)
{
    if (mode == 1)
        return mid >= 0.0f ? Theme::measuring : Theme::targetTrace;
    if (mode == 2)
        return std::abs (mid) < 1.0f ? Theme::good : (std::abs (mid) < 3.0f ? Theme::caution : Theme::bad);
    return Theme::accent;
}

// hover also covers the label strip under the plot; paintGraph narrows it to the plot itself. The
// graph is repainted on moves outside it too, which is what wipes the read-out when the pointer
// leaves it but stays in the panel.
void ImagingPanel::mouseMove (const juce::MouseEvent& e)
{
    const auto g = computeLayout().graph;
    mousePosition = e.position;
    hover = g.contains (e.getPosition());
    repaint (g);
}

// No further move reaches the panel once the pointer has left it or gone onto a child component,
// so the read-out has to be cleared here.
void ImagingPanel::mouseExit (const juce::MouseEvent&)
{
    if (hover)
    {
        hover = false;
        repaint (computeLayout().graph);
    }
}

void ImagingPanel::paint (juce::Graphics& g)
{
    const auto l = computeLayout();
    g.fillAll (Theme::panelBackground);
    g.setColour (Theme::cardFill);
    g.fillRoundedRectangle (l.outputCard.toFloat(), 12.0f);

    paintGraph (g, l.graph);

    const auto bar = l.bar.toFloat();
    g.setColour (Theme::controlFill);
    g.fillRoundedRectangle (bar, 8.0f);
    g.setColour (Theme::good.withAlpha (0.18f));
    // The centre zone is 8 % of the bar's width. The marker travels half the width per unit of
    // position, so it reaches the zone's edge at a position of ±0.08.
    g.fillRect (bar.withSizeKeepingCentre (bar.getWidth() * 0.08f, bar.getHeight()));
    g.setColour (Theme::secondaryText);
    g.setFont (juce::Font (12.0f));
    g.drawText (korean ("좌"), juce::Rectangle<float> (bar.getX() + 6, bar.getY(), 30, bar.getHeight()), juce::Justification::centredLeft);
    g.drawText (korean ("우"), juce::Rectangle<float> (bar.getRight() - 36, bar.getY(), 30, bar.getHeight()), juce::Justification::centredRight);
    g.drawText (korean ("대시보드 정중앙"), bar, juce::Justification::centred);

    // Fetched even without a measurement, because its headline and detail are drawn in either
    // case; just the marker needs both sides.
    const auto verdict = imagePosition();
    if (left.valid && right.valid)
    {
        const float x = bar.getCentreX() + bar.getWidth() * verdict.position * 0.5f;
        g.setColour (juce::Colour (verdict.colour));
        g.fillRoundedRectangle (x - 3.0f, bar.getY() + 3.0f, 6.0f, bar.getHeight() - 6.0f, 3.0f);
    }

    auto v = l.verdict;
    const auto headlineArea = LayoutBands::top (v, 16);
    g.setColour (juce::Colour (verdict.colour));
    g.setFont (juce::Font (17.0f, juce::Font::bold));
    g.drawText (verdict.headline, headlineArea, juce::Justification::centredLeft);
    g.setColour (Theme::bodyText);
    g.setFont (juce::Font (12.0f));
    g.drawText (verdict.detail, v, juce::Justification::centredLeft);
}

// Paints from back to front: bands, grid, labels, zero line, curve and read-out. It returns early
// when the plot is empty, when a side has no valid measurement, and when the pointer isn't over a
// usable point, so anything needed in those cases must come before the return.
void ImagingPanel::paintGraph (juce::Graphics& g, juce::Rectangle<int> area)
{
    g.setColour (Theme::plotFill);
    g.fillRoundedRectangle (area.toFloat(), 12.0f);
    auto plotArea = area;
    LayoutBands::bottom (plotArea, 20);
    const auto P = plotArea.toFloat();
    if (P.getWidth() <= 0.0f || P.getHeight() <= 0.0f)
        return;

    const auto band = [&] (float db, juce::Colour c)
    {
        g.setColour (c);
        g.fillRect (juce::Rectangle<float>::leftTopRightBottom (P.getX(), dbToY (db, P), P.getRight(), dbToY (-db, P)));
    };
    // The wider band goes first so that the narrow one tints its middle.
    band (3.0f, Theme::caution.withAlpha (0.06f));
    band (1.0f, Theme::good.withAlpha (0.09f));

    for (float f : { 20.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f })
        if (f >= minHz && f <= maxHz)
        {
            g.setColour (Theme::outline.withAlpha (0.5f));
            // Cutting the position to a whole pixel keeps the 1 px line from being smeared over
            // two columns.
            g.fillRect ((float) (int) frequencyToX (f, P), P.getY(), 1.0f, P.getHeight());
        }
    g.setFont (juce::Font (12.0f));
    g.setColour (Theme::secondaryText);
    const std::pair<float, const char*> labels[] = { { 20.0f, "20" }, { 100.0f, "100" }, { 1000.0f, "1k" }, { 10000.0f, "10k" }, { 20000.0f, "20k" } };
    for (const auto& [f, text] : labels)
        if (f >= minHz && f <= maxHz)
            g.drawText (text, juce::Rectangle<float> (frequencyToX (f, P) - 20.0f, P.getBottom() + 2.0f, 40.0f, 14.0f), juce::Justification::centred);

    for (int i : levelLines())
    {
        const int y = (int) dbToY ((float) i, P);
        g.setColour (Theme::outline.withAlpha (0.35f));
        g.fillRect (P.getX(), (float) y, P.getWidth(), 1.0f);
        g.setColour (Theme::secondaryText);
        g.drawText (juce::String (i), juce::Rectangle<float> (P.getX() + 4.0f, (float) y - 8.0f, 34.0f, 16.0f), juce::Justification::centredLeft);
    }
    g.setColour (Theme::bodyText);
    g.fillRect (P.getX(), dbToY (0.0f, P), P.getWidth(), 1.0f);

    if (! (left.valid && right.valid))
    {
        g.setColour (Theme::secondaryText);
        g.setFont (juce::Font (15.0f));
        // The prompt is centred in the upper half of the plot, clear of the zero line across its
        // middle.
        g.drawText (korean ("좌우 출력을 고르고 [측정 시작]을 누르세요."), P.withHeight (P.getHeight() - P.getHeight() / 2.0f),
                    juce::Justification::centred);
        return;
    }

    // x and y are screen positions, and y is held inside the plot. d keeps the unlimited
    // difference in dB, so colours and the read-out stay right for points pinned to the edge.
    struct Point { float x, y, d, f; };
    std::vector<Point> points;
    // Stops at the shortest of the three vectors, so an index found here is valid in each of them.
    // Bins where a side is NaN are skipped, and the curve then runs straight between the
    // neighbours.
    for (size_t i = 0; i < frequencyGrid.size() && i < left.smoothedDb.size() && i < right.smoothedDb.size(); ++i)
    {
        const float f = frequencyGrid[i], l = left.smoothedDb[i], r = right.smoothedDb[i];
        if (std::isnan (l) || std::isnan (r) || f < minHz || f > maxHz)
            continue;
        const float d = l - r;
        points.push_back ({ frequencyToX (f, P), juce::jlimit (P.getY(), P.getBottom(), dbToY (d, P)), d, f });
    }

    const float y0 = dbToY (0.0f, P);
    if (colourMode == 0)
    {
        juce::Path path;
        for (size_t k = 0; k < points.size(); ++k)
            k == 0 ? path.startNewSubPath (points[k].x, points[k].y) : path.lineTo (points[k].x, points[k].y);
        g.setColour (Theme::accent);
        g.strokePath (path, juce::PathStrokeType (2.0f));
    }
    else
    {
        // Written as k + 1 < size because size() - 1 would wrap round on an empty list. Each pair
        // of points gets its own filled shape down to the zero line, since the colour can change
        // from one segment to the next.
        for (size_t k = 0; k + 1 < points.size(); ++k)
        {
            const auto& a = points[k];
            const auto& b = points[k + 1];
            const auto colour = segmentColour (colourMode, (a.d + b.d) / 2.0f);
            juce::Path quad;
            quad.startNewSubPath (a.x, y0);
            quad.lineTo (a.x, a.y);
            quad.lineTo (b.x, b.y);
            quad.lineTo (b.x, y0);
            quad.closeSubPath();
            g.setColour (colour.withAlpha ((juce::uint8) 0x4c));
            g.fillPath (quad);
            g.setColour (colour);
            g.drawLine (a.x, a.y, b.x, b.y, 1.6f);
        }
    }

    g.setColour (Theme::secondaryText);
    g.setFont (juce::Font (12.0f));
    g.drawText (korean ("위 = 왼쪽이 큼"), juce::Rectangle<float> (P.getX() + 50.0f, P.getY() + 4.0f, 200.0f, 14.0f), juce::Justification::centredLeft);
    g.drawText (korean ("아래 = 오른쪽이 큼"), juce::Rectangle<float> (P.getX() + 50.0f, P.getBottom() - 32.0f, 200.0f, 14.0f), juce::Justification::centredLeft);

    const auto mouse = mousePosition.toInt();
    // The empty test has to come before points.front() below.
    if (! hover || points.empty() || ! plotArea.contains (mouse))
        return;

    // Compares horizontal distance alone, so the read-out follows the pointer across the plot
    // whatever its height.
    const Point* nearest = &points.front();
    for (const auto& p : points)
        if (std::abs (p.x - (float) mouse.x) < std::abs (nearest->x - (float) mouse.x))
            nearest = &p;
    const auto colour = nearest->d >= 0.0f ? Theme::measuring : Theme::targetTrace;
    g.setColour (Theme::secondaryText.withAlpha ((juce::uint8) 0x99));
    g.fillRect ((float) (int) nearest->x, P.getY(), 1.0f, P.getHeight());
    const auto dot = juce::Rectangle<float> (7.0f, 7.0f).withCentre ({ nearest->x, nearest->y });
    g.setColour (colour);
    g.fillEllipse (dot);
    g.setColour (Theme::panelBackground);
    g.drawEllipse (dot, 1.2f);

    // The box starts up and to the right of the point and flips at the edges. With the plot ending
    // at 600 and a point at x = 500, it would reach 628, so it moves to the left side and starts
    // at 372.
    juce::Rectangle<float> box (nearest->x + 10.0f, nearest->y - 8.0f - 50.0f, 118.0f, 50.0f);
    if (box.getRight() > P.getRight())
        box.setX (nearest->x - 10.0f - 118.0f);
    if (box.getY() < P.getY())
        box.setY (nearest->y + 10.0f);
    g.setColour (Theme::cardFill.withAlpha ((juce::uint8) 0xf5));
    g.fillRoundedRectangle (box, 6.0f);
    g.setColour (Theme::outline);
    g.drawRoundedRectangle (box, 6.0f, 1.0f);

    // The exact float comparison finds the bin again because f was copied unchanged from the grid.
    const size_t index = (size_t) (std::find (frequencyGrid.begin(), frequencyGrid.end(), nearest->f) - frequencyGrid.begin());
    g.setFont (juce::Font (12.0f, juce::Font::bold));
    g.setColour (Theme::valueText);
    g.drawText (Imaging::readoutFrequencyText (nearest->f), juce::Rectangle<float> (box.getX() + 8, box.getY() + 4, 102, 16), juce::Justification::centredLeft);
    g.setColour (colour);
    // Negative numbers bring their own minus sign, so just the plus has to be added; zero reads
    // "+0.00 dB".
    g.drawText ((nearest->d >= 0.0f ? "+" : "") + juce::String (nearest->d, 2) + " dB",
                juce::Rectangle<float> (box.getX() + 8, box.getY() + 20, 102, 14), juce::Justification::centredLeft);
    g.setColour (Theme::secondaryText);
    // Left and right levels, rounded separately from the difference above: -20.04 and -22.06 show
    // as -20.0 / -22.1 beside +2.02 dB.
    g.drawText (juce::String (left.smoothedDb[index], 1) + " / " + juce::String (right.smoothedDb[index], 1) + " dB",
                juce::Rectangle<float> (box.getX() + 8, box.getY() + 34, 102, 14), juce::Justification::centredLeft);
}

//==============================================================================
int ImagingPanel::RegionList::rowAt (int y) const
{
    // Rows start below the title; a click on the title or above it selects nothing.
    const int ih = std::max (getHeight() - 24, 0), titleHeight = std::min (ih, 20);
    // Must give the same start as paint does, or clicks would pick the wrong row. With room for
    // the full title and gap it is 12 + 20 + 4 = 36.
    const int rowsTop = 12 + titleHeight + std::min (4, ih - titleHeight);
    if (y < rowsTop)
        return -1;
    // Rows are 38 px high, so y = 36 to 73 is row 0 and y = 80 is row 1.
    const int row = (y - rowsTop) / 38;
    return row < (int) panel.regions.size() ? row : -1;
}

// A click that hits no row keeps the earlier selection. The index is stored in the panel before
// its preview controls are updated, as they belong to the newly chosen region.
void ImagingPanel::RegionList::mouseDown (const juce::MouseEvent& e)
{
    const int row = rowAt (e.getPosition().y);
    if (row < 0)
        return;
    panel.selectedRegion = row;
    panel.updatePreviewControls();
    repaint();
}

void ImagingPanel::RegionList::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const int iw = std::max (w - 24, 0), ih = std::max (h - 24, 0);
    g.setColour (Theme::cardFill);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 12.0f);

    const int titleHeight = std::min (ih, 20);
    g.setColour (Theme::valueText);
    g.setFont (juce::Font (15.0f, juce::Font::bold));
    g.drawText (korean ("치우친 대역"), 12, 12, iw, titleHeight, juce::Justification::centredLeft);
    // In a very low list the title and then the gap shrink, so the remaining height never goes
    // below zero.
    const int gap = std::min (4, ih - titleHeight);
    int y = 12 + titleHeight + gap;
    int remaining = ih - titleHeight - gap;

    const auto& regions = panel.regions;
    // An empty list has two meanings, told apart by whether both sides were measured: nothing
    // leans far enough, or there is no result yet.
    if (regions.empty())
    {
        g.setColour (Theme::secondaryText);
        g.setFont (juce::Font (13.0f));
        g.drawFittedText (panel.left.valid && panel.right.valid ? korean ("1.5 dB 넘게 치우친 대역이 없습니다.")
                                                                : korean ("측정하면 여기에 표시됩니다."),
                          12, y, iw, remaining, juce::Justification::topLeft, 3);
        return;
    }

    // Draws whole rows only. A list 200 px high has 152 px left under the title, enough for four
    // rows.
    for (size_t r = 0; r < regions.size() && remaining >= 38; ++r, y += 38, remaining -= 38)
    {
        const auto& region = regions[r];
        if ((int) r == panel.selectedRegion)
        {
            g.setColour (Theme::accent.withAlpha ((juce::uint8) 0x29));
            g.fillRoundedRectangle (12.0f, (float) y, (float) iw, 38.0f, 8.0f);
        }
        g.setColour (region.meanDiffDb > 0.0f ? Theme::measuring : Theme::targetTrace);
        g.setFont (juce::Font (13.0f, juce::Font::bold));
        g.drawText (Imaging::regionTitle (region), 20, y + 2, std::max (iw - 16, 0), 16, juce::Justification::centredLeft);
        g.setColour (Theme::bodyText);
        g.setFont (juce::Font (12.0f));
        g.drawText (Imaging::regionAdvice (region), 20, y + 18, std::max (iw - 16, 0), 18, juce::Justification::topLeft);
    }
}
