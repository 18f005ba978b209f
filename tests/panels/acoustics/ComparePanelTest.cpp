#include "panels/acoustics/ComparePanel.h"

#include "../../support/Gallery.h"
#include "../../support/EngineOnCar.h"
#include "../timealign/SweepPanelOnCar.h"
#include "ui/SorvexLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    juce::String k (const char* utf8) { return juce::String::fromUTF8 (utf8); }

    /** A take whose magnitude is @p level(f) on a 4097-bin grid at 48 kHz. */
    ComparePanel::Take take (const char* id, const std::function<float (double)>& level, float delayMs = 1.0f, bool positive = true)
    {
        ComparePanel::Take t;
        t.id = id;
        t.name = juce::String ("Ch ") + id;
        t.colour = 0xff33aa55;
        t.delayMs = delayMs;
        t.polarityPositive = positive;
        for (int i = 0; i < 4097; ++i)
            t.magDb.push_back (level (i * 24000.0 / 4096.0));
        return t;
    }

    float flat (double) { return -6.0f; }
    float tilted (double f) { return (float) (-6.0 + 3.0 * std::log2 (juce::jmax (f, 1.0) / 1000.0)); }
}

TEST (ComparePanel, NothingMeasured)
{
    ComparePanel panel;
    panel.setSize (1200, 700);
    panel.refresh();
    EXPECT_TRUE (panel.getRows().empty());
    EXPECT_EQ (panel.getChannelCombo().getText(), "");
    EXPECT_EQ (panel.getChannelCombo().getTextWhenNothingSelected(), k ("비교할 측정이 없습니다"));
    EXPECT_EQ (panel.getStatusText(), k ("타임 얼라인먼트에서 측정하면, 각 채널의 첫 측정이 '보정 전'으로 저장됩니다."));
    for (const auto& c : panel.getChart().curves)
        EXPECT_TRUE (c.values.empty());
}

TEST (ComparePanel, RowsStatusAndTexts)
{
    ComparePanel panel;
    panel.setSize (1200, 700);
    panel.getBefore = [] { return std::vector<ComparePanel::Take> { take ("1", tilted, 1.0f), take ("2", flat, 2.0f) }; };
    panel.getAfter = [] { return std::vector<ComparePanel::Take> { take ("3", flat), take ("1", flat, 1.5f, false), take ("2", flat, 2.0f) }; };
    panel.refresh();

    const auto& rows = panel.getRows();
    ASSERT_EQ (rows.size(), 3u);
    EXPECT_EQ (rows[0].id, "3");   // the order of the after takes
    EXPECT_EQ (panel.getStatusText(), k ("2개 채널 비교 가능 · 보정 후 다시 측정하면 '보정 후'가 갱신됩니다"));
    EXPECT_EQ (rows[0].freqs.size(), 479u);

    // A 3 dB/octave tilt against a flat target before, flat after: the tilt is the error.
    EXPECT_GT (rows[1].errBeforeDb, 3.0f);
    EXPECT_NEAR (rows[1].errAfterDb, 0.0f, 0.05f);
    // Level-matched: the flat curve sits on the 0 dB target.
    EXPECT_NEAR (rows[1].after[200], 0.0f, 0.05f);

    const auto newChannel = CompareAnalysis::errorLine (rows[0]);
    EXPECT_EQ (newChannel.text, k ("- → 0.0 dB"));
    EXPECT_EQ (CompareAnalysis::delayLine (rows[1]).text, k ("1.00 → 1.50 ms · 극성 바뀜"));
    EXPECT_EQ (CompareAnalysis::delayLine (rows[1]).colour, 0xffffb547u);
    EXPECT_EQ (CompareAnalysis::delayLine (rows[2]).colour, 0xffa7b5c4u);
    EXPECT_EQ (CompareAnalysis::errorLine (rows[1]).colour, 0xff3ddc97u);

    // Chart shows the selected row; another selection changes it without rebuilding.
    EXPECT_EQ (panel.getChannelCombo().getSelectedId(), 1);
    panel.getChannelCombo().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (panel.getChart().curves[0].values, rows[1].before);
    EXPECT_EQ (panel.getChart().curves[1].values, rows[1].after);

    // The legend names both takes (and the target when there is one).
    juce::StringArray named;
    for (const auto& item : panel.getChart().legendItems())
        named.add (item.name);
    EXPECT_TRUE (named.contains (k ("보정 전")) && named.contains (k ("보정 후"))) << named.joinIntoString (", ");
    EXPECT_FALSE (panel.getChart().legendLayout().empty());
}

TEST (ComparePanel, ErrorColoursAndBand)
{
    struct Case { float before, after; juce::uint32 colour; };
    for (const auto& c : { Case { 3.0f, 2.8f, 0xffa7b5c4 }, Case { 3.0f, 2.6f, 0xff3ddc97 }, Case { 3.0f, 3.4f, 0xffff9f43 } })
    {
        CompareAnalysis::Row row;
        row.hasBefore = row.hasAfter = true;
        row.errBeforeDb = c.before;
        row.errAfterDb = c.after;
        EXPECT_EQ (CompareAnalysis::errorLine (row).colour, c.colour) << c.after;
    }

    // A response only within 15 dB of its peak below 55 Hz: no band, no error, levels kept.
    const auto sub = take ("1", [] (double f) { return f < 55.0 ? 0.0f : -40.0f; });
    const auto rows = CompareAnalysis::buildRows ({ sub }, { sub }, {}, {});
    ASSERT_EQ (rows.size(), 1u);
    EXPECT_EQ (rows[0].errBeforeDb, 0.0f);
    EXPECT_EQ (rows[0].errAfterDb, 0.0f);

    // Too few bins: an empty curve.
    auto tiny = take ("1", flat);
    tiny.magDb.resize (3);
    std::vector<float> f, v;
    CompareAnalysis::resampleTake (tiny, f, v);
    EXPECT_TRUE (f.empty() && v.empty());
}

TEST (ComparePanel, TwoSweepRunsOfTheCarBeforeAndAfterAChangedEq)
{
    // Before: output 1 plays through a woofer's band. After the EQ change it plays flat.
    auto beforeCar = oneSpeaker (48);
    beforeCar.speakers[0].driverType = 3;
    auto afterCar = oneSpeaker (48);

    PanelOnCar before (beforeCar), after (afterCar);
    before.measure (0);
    after.measure (0);

    const auto takes = CompareAnalysis::takesFrom;

    ComparePanel panel;
    panel.setSize (1440, 900);
    panel.getBefore = [&] { return takes (before.panel->getBaseline()); };
    panel.getAfter = [&] { return takes (after.panel->getResults()); };
    panel.refresh();

    ASSERT_EQ (panel.getRows().size(), 1u);
    const auto& row = panel.getRows()[0];
    ASSERT_TRUE (row.hasBefore && row.hasAfter);
    // The woofer's roll-off above 2 kHz is the error before; the flat speaker has almost none.
    EXPECT_GT (row.errBeforeDb, 3.0f);
    EXPECT_LT (row.errAfterDb, 0.5f);
    EXPECT_EQ (CompareAnalysis::errorLine (row).colour, 0xff3ddc97u);
    // The flat speaker sits 48 samples from the microphone: 1 ms.
    EXPECT_NEAR (row.delayAfterMs, 1.0f, 0.02f);

    // A rebase makes the current results the baseline: identical sides.
    panel.getBefore = [&] { return takes (after.panel->getBaseline()); };
    panel.onRebase = [&] { after.panel->setBaselineFromCurrent(); };
    panel.getRebaseButton().onClick();
    const auto& rebased = panel.getRows()[0];
    EXPECT_EQ (rebased.before, rebased.after);
    EXPECT_EQ (rebased.errBeforeDb, rebased.errAfterDb);

    SorvexLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    panel.getBefore = [&] { return takes (before.panel->getBaseline()); };
    panel.refresh();
    for (auto size : { juce::Point<int> (1440, 900), juce::Point<int> (760, 480) })
    {
        panel.setSize (size.x, size.y);
        EXPECT_TRUE (saveToGallery (panel.createComponentSnapshot (panel.getLocalBounds()), "compare-" + juce::String (size.x) + ".png"));
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
