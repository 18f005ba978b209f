#include "panels/timealign/SweepLayout.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    using R = juce::Rectangle<int>;

    SweepLayout::Areas at (int w, int h, bool stop = false, int cardsWidth = 1112)
    {
        SweepLayout::Input in;
        in.width = w;
        in.height = h;
        in.stopVisible = stop;
        in.cardsWidth = std::max (cardsWidth, w);
        in.dspPreferredHeight = 8 * 22 + 58;
        return SweepLayout::compute (in);
    }
}

TEST (SweepLayout, RectanglesAtTheDefaultSize)
{
    const auto a = at (1296, 682);
    EXPECT_EQ (a.sequenceButton, R (0, 0, 196, 44));
    EXPECT_EQ (a.statusLabel, R (0, 48, 648, 20));
    EXPECT_EQ (a.loopbackLabel, R (648, 48, 432, 20));
    EXPECT_EQ (a.activityLabel, R (1080, 48, 216, 20));
    EXPECT_EQ (a.cardViewport, R (0, 532, 1296, 150));
    EXPECT_EQ (a.cards.getHeight(), 150);
    EXPECT_EQ (a.gaugeCard, R (906, 370, 390, 150));
    EXPECT_EQ (a.planCard, R (906, 72, 390, 286));
    EXPECT_EQ (a.mainCard, R (0, 72, 894, 448));
    EXPECT_EQ (a.snrGauge, R (951, 396, 150, 116));
    EXPECT_EQ (a.clarityGauge, R (1101, 396, 150, 116));
    EXPECT_EQ (a.viewButtons[0].getX(), 886);
    EXPECT_EQ (a.resetButton, R (1220, 0, 76, 44));
    EXPECT_EQ (a.inner, R (12, 80, 870, 432));

    // The frequency view: phase choice top right, two charts sharing the rest.
    EXPECT_EQ (a.phaseChoice, R (12 + 870 - 180, 80, 180, 30));
    EXPECT_EQ (a.magnitudeChart, R (12, 114, 870, 197));
    EXPECT_EQ (a.phaseChart, R (12, 315, 870, 197));

    // The table view: controls in their slots, advice on the right, the table beside it.
    EXPECT_EQ (a.offsetSlider, R (108, 80, 220, 32));
    EXPECT_EQ (a.autoOffsetButton, R (330, 80, 60, 32));
    EXPECT_EQ (a.dspTextLabel, R (12 + 870 - 290, 120, 290, 392));
    EXPECT_EQ (a.table, R (12, 120, 870 - 290 - 8, 392));

    // The DSP values card of eight rows at the lanes' bottom right, 26 px above their bottom.
    EXPECT_EQ (a.dspCard, R (12 + 870 - 300, 80 + 432 - 26 - 234, 300, 234));
}

TEST (SweepLayout, StopButtonAndNarrowPanels)
{
    const auto withStop = at (1296, 682, true);
    const auto plain = at (1296, 682);
    EXPECT_EQ (withStop.stopButton, R (204, 0, 72, 44));
    EXPECT_EQ (withStop.viewButtons[0].getWidth(), 62);
    EXPECT_EQ (withStop.loopbackButton.getX() - plain.loopbackButton.getX(), 80);
    EXPECT_EQ (withStop.smoothingChoice.getX() - plain.smoothingChoice.getX(), 80);
    EXPECT_EQ (withStop.resetButton, plain.resetButton);

    struct Case { int width, column; };
    for (const auto c : { Case { 900, 300 }, Case { 1500, 390 }, Case { 1000, 333 }, Case { 200, 200 } })
        EXPECT_EQ (SweepLayout::rightColumnWidth (c.width), c.column) << c.width;

    // Eight cards: they scroll in a 1000 px panel (room for the scroll bar) and stretch in 1300.
    EXPECT_EQ (at (1000, 682, false, 1112).cards, R (0, 0, 1112, 142));
    EXPECT_EQ (at (1300, 682, false, 1112).cards, R (0, 0, 1300, 150));

    // A tiny panel: nothing negative anywhere.
    const auto tiny = at (40, 30);
    for (const auto& r : { tiny.mainCard, tiny.planCard, tiny.gaugeCard, tiny.inner, tiny.dspCard, tiny.table, tiny.magnitudeChart,
                           tiny.phaseChart, tiny.snrGauge, tiny.cardViewport })
    {
        EXPECT_GE (r.getWidth(), 0);
        EXPECT_GE (r.getHeight(), 0);
    }
}

TEST (SweepLayout, TopRowStaysUsableInNarrowPanels)
{
    // 956 px is the panel in the smallest window; 1210 is where the first view button has given
    // all it may; 900 and 700 are narrower than any window gives.
    for (const int w : { 1210, 1100, 956, 900, 700 })
        for (const bool stop : { false, true })
        {
            const auto a = at (w, 482, stop);
            std::vector<R> row { a.sequenceButton, a.loopbackButton, a.lengthChoice, a.averagingChoice, a.outputChoice,
                                 a.smoothingChoice, a.viewButtons[0], a.viewButtons[1], a.viewButtons[2], a.viewButtons[3],
                                 a.resetButton };
            if (stop)
                row.insert (row.begin() + 1, a.stopButton);

            for (size_t i = 0; i < row.size(); ++i)
            {
                EXPECT_GE (row[i].getX(), 0) << w << " " << i;
                EXPECT_LE (row[i].getRight(), w) << w << " " << i;
                EXPECT_EQ (row[i].getHeight(), 44);
                if (i > 0)
                {
                    EXPECT_GE (row[i].getX(), row[i - 1].getRight()) << w << " " << i;  // left to right, no overlap
                }
            }
            // Every control keeps at least half its own width; the view buttons, the only way
            // between views, no less than the first of them may give way to.
            EXPECT_GE (a.sequenceButton.getWidth(), 98) << w;
            EXPECT_GE (a.smoothingChoice.getWidth(), 52) << w;
            EXPECT_GE (a.resetButton.getWidth(), 38) << w;
            if (w >= 956)
            {
                for (const auto& b : a.viewButtons)
                    EXPECT_GE (b.getWidth(), 50) << w << " " << stop;
            }
        }

    // The table view's controls in the main card of the smallest window: all there, in order.
    for (const int w : { 1296, 1100, 956 })
    {
        const auto a = at (w, 482);
        const R band[] = { a.offsetLabel, a.offsetSlider, a.autoOffsetButton, a.zeroOffsetButton, a.referenceChoice,
                           a.showAllButton, a.hideAllButton };
        for (size_t i = 0; i < std::size (band); ++i)
        {
            EXPECT_GE (band[i].getWidth(), i == 3 ? 30 : 50) << w << " " << i;
            EXPECT_LE (band[i].getRight(), a.inner.getRight()) << w << " " << i;
            if (i > 0)
            {
                EXPECT_GE (band[i].getX(), band[i - 1].getRight()) << w << " " << i;
            }
        }
    }

    // The DSP values card of eight rows stays below the lanes' heading row (which ends 34 px
    // into the inner area) with room for its shadow, at the smallest and the usual size.
    for (const int h : { 482, 682 })
    {
        const auto a = at (956, h);
        EXPECT_GE (a.dspCard.getY(), a.inner.getY() + 34 + 6) << h;
        EXPECT_GT (a.dspCard.getHeight(), 100) << h;
    }

    // The boundary: the first view button has shrunk to its minimum and nothing else has moved.
    const auto edge = at (1210, 482), roomy = at (1296, 482);
    EXPECT_EQ (edge.viewButtons[0].getWidth(), 56);
    EXPECT_EQ (edge.smoothingChoice, roomy.smoothingChoice);
    EXPECT_EQ (edge.viewButtons[1].getWidth(), 72);
}
