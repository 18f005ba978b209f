#include "panels/timealign/SweepLayout.h"

#include <algorithm>
#include <cmath>

namespace SweepLayout
{
namespace
{
    using R = juce::Rectangle<int>;

    /** Takes bands off the sides of a rectangle, never more than remains. */
    struct Remaining
    {
        R r;

        R left (int w) { return r.removeFromLeft (std::min (w, r.getWidth())); }

        /** A band from the left, then a gap after it. */
        R left (int w, int gap)
        {
            const auto band = left (w);
            left (gap);
            return band;
        }
        R right (int w) { return r.removeFromRight (std::min (w, r.getWidth())); }
        R top (int h) { return r.removeFromTop (std::min (h, r.getHeight())); }
        R bottom (int h) { return r.removeFromBottom (std::min (h, r.getHeight())); }
    };

    /** A button inset 2 px on each side of its slot. */
    R slot (Remaining& row, int w)
    {
        const auto s = row.left (w);
        return { s.getX() + 2, s.getY(), std::max (0, s.getWidth() - 4), s.getHeight() };
    }
}

int rightColumnWidth (int width) noexcept
{
    return std::min (std::clamp (width / 3, 300, 390), std::max (0, width));
}

Areas compute (const Input& in)
{
    Areas a;
    const int W = std::max (0, in.width), H = std::max (0, in.height);
    Remaining rest { { 0, 0, W, H } };

    // The control row at its own widths when it fits; a little short, the first view button
    // gives way down to a minimum; shorter still, everything else shrinks by one common factor
    // so that every control keeps a usable width down to the smallest window.
    const int leftWidth = 816 + (in.stopVisible ? 80 : 0), rightWidth = 412;
    const int firstViewWidth = 72, firstViewMin = 56;
    const int othersWidth = leftWidth + rightWidth - firstViewWidth - 2;  // without the first view button and its gap
    const bool squeezed = W < othersWidth + firstViewMin;
    const double f = squeezed ? std::max (0.0, double (W - firstViewMin) / double (othersWidth)) : 1.0;
    const auto scaled = [f] (int w) { return (int) std::lround (w * f); };

    Remaining row { rest.top (44) };
    a.sequenceButton = row.left (scaled (196), scaled (8));
    if (in.stopVisible)
        a.stopButton = row.left (scaled (72), scaled (8));
    a.loopbackButton = row.left (scaled (168), scaled (8));
    a.lengthChoice = row.left (scaled (96), scaled (4));
    a.averagingChoice = row.left (scaled (108), scaled (4));
    a.outputChoice = row.left (scaled (108), scaled (4));
    a.smoothingChoice = row.left (scaled (104), scaled (8));
    a.resetButton = row.right (scaled (76));
    row.right (scaled (8));
    const int viewWidths[4] = { firstViewWidth, 72, 104, 72 };
    for (int i = 3; i >= 0; --i)
    {
        // Squeezed, the first view button takes what the others leave.
        a.viewButtons[i] = row.right (i == 0 && squeezed ? row.r.getWidth() : scaled (viewWidths[i]));
        row.right (scaled (2));
    }

    rest.top (4);
    const auto status = rest.top (20);
    const int half = W / 2, R2 = W - W / 2;
    a.statusLabel = { 0, status.getY(), half, status.getHeight() };
    a.loopbackLabel = { half, status.getY(), (2 * R2) / 3, status.getHeight() };
    if (in.virtualDspVisible)
    {
        // At the end of the prompt it serves; the loopback note keeps its room.
        const int w = std::min (136, a.statusLabel.getWidth());
        a.virtualDspButton = a.statusLabel.removeFromRight (w);
        a.statusLabel.removeFromRight (std::min (8, a.statusLabel.getWidth()));
    }
    a.activityLabel = { half + (2 * R2) / 3, status.getY(), R2 - (2 * R2) / 3, status.getHeight() };

    rest.top (4);
    a.cardViewport = rest.bottom (150);
    const bool scrolls = in.cardsWidth > W;
    a.cards = { 0, 0, std::max (in.cardsWidth, 0), std::max (0, a.cardViewport.getHeight() - (scrolls ? 8 : 0)) };
    rest.bottom (12);

    const int c = rightColumnWidth (W);
    Remaining column { { W - c, rest.r.getY(), c, rest.r.getHeight() } };
    // The gauges give up to 40 px of their 150 when the column is short, so the car plan
    // keeps room for its drawing and label columns at the smallest windows.
    a.gaugeCard = column.bottom (std::clamp (column.r.getHeight() - 12 - minPlanCardHeight, minGaugeCardHeight, 150));
    column.bottom (12);
    a.planCard = column.r;
    a.mainCard = { 0, rest.r.getY(), std::max (0, W - c - 12), rest.r.getHeight() };

    {
        const auto g = a.gaugeCard;
        const int avail = std::max (g.getWidth() - 24, 0);
        const int s = std::min (avail / 2, 150);
        const int x0 = g.getX() + 12 + (avail - 2 * s) / 2;
        const int gh = std::max (g.getHeight() - 34, 0);
        a.snrGauge = { x0, g.getY() + 26, s, gh };
        a.clarityGauge = { x0 + s, g.getY() + 26, s, gh };
    }

    const int my = a.mainCard.getY(), mw = a.mainCard.getWidth(), mh = a.mainCard.getHeight();
    const int iw = std::max (mw - 24, 0), ih = std::max (mh - 16, 0);
    a.inner = { 12, my + 8, iw, ih };

    {
        Remaining view { a.inner };
        Remaining band { view.top (30) };
        a.phaseChoice = band.right (180);
        view.top (4);
        const int P = view.r.getHeight();
        a.magnitudeChart = view.top (std::max (0, std::min (P, (P - 4) / 2)));
        view.top (4);
        a.phaseChart = view.r;
    }

    {
        Remaining view { a.inner };
        // The table's controls at their own widths when they fit; a little short, the slider
        // and the reference choice give way by up to 70 and 50 px; shorter still, everything
        // shrinks by one common factor.
        Remaining band { view.top (32) };
        const int natural = 808, give = std::clamp (natural - iw, 0, 120);
        const int sliderShare = 220 - std::min (give, 70), referenceShare = 200 - std::max (0, give - 70);
        const int squeezedWidth = natural - 120;
        const double g = iw < squeezedWidth ? (double) iw / squeezedWidth : 1.0;
        const auto fit = [g] (int w) { return (int) std::lround (w * g); };
        a.offsetLabel = band.left (fit (96));
        a.offsetSlider = band.left (fit (sliderShare));
        a.autoOffsetButton = slot (band, fit (64));
        a.zeroOffsetButton = slot (band, fit (44));
        band.left (fit (12));
        a.referenceChoice = band.left (fit (referenceShare), fit (12));
        a.showAllButton = slot (band, fit (80));
        a.hideAllButton = slot (band, fit (80));
        view.top (8);
        a.dspTextLabel = view.right (std::min (iw / 3, 320));
        view.right (8);
        a.table = view.r;
    }

    // The card stands at the lanes' bottom right, beside them (the panel narrows the lanes
    // while it shows), 6 px clear of their heading row (its bottom at inner y + 34).
    const int dspHeight = std::max (0, std::min (ih - 66, in.dspPreferredHeight));
    const int dspWidth = std::max (0, std::min (mw - 224, 300));
    a.dspCard = { 12 + iw - dspWidth, my + 8 + ih - 26 - dspHeight, dspWidth, dspHeight };
    return a;
}
}
