#include "panels/acoustics/XoverAlignPanel.h"

#include "../../support/Gallery.h"
#include "model/DspChange.h"
#include "model/StoredValues.h"
#include "ui/SorvexLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{
    juce::String k (const char* utf8) { return juce::String::fromUTF8 (utf8); }

    constexpr double rate = 48000.0;
    constexpr int bins = 8193;   // 16384-point FFT grid, 0 Hz to rate / 2

    using Response = std::function<std::complex<double> (double hz)>;

    /** Fourth-order Linkwitz-Riley low or high pass: a squared Butterworth pair. */
    std::complex<double> linkwitzRiley (double hz, double corner, bool highPass)
    {
        const std::complex<double> s (0.0, hz / corner);
        const auto butterworth = (highPass ? s * s : std::complex<double> (1.0)) / (s * s + std::sqrt (2.0) * s + 1.0);
        return butterworth * butterworth;
    }

    XoverAlignPanel::Measured measuredFrom (const char* name, const Response& response)
    {
        XoverAlignPanel::Measured m;
        m.id = name;
        m.name = name;
        m.sampleRate = rate;
        for (int i = 0; i < bins; ++i)
        {
            const auto h = response (i * rate * 0.5 / (bins - 1));
            m.magDb.push_back ((float) (20.0 * std::log10 (std::abs (h) + 1e-12)));
            m.phaseDeg.push_back ((float) (std::arg (h) * 180.0 / juce::MathConstants<double>::pi));
        }
        return m;
    }

    /** A woofer arriving @p wooferLateMs after a tweeter wired with @p tweeterInverted. */
    std::vector<XoverAlignPanel::Measured> twoWay (double wooferLateMs, bool tweeterInverted)
    {
        return { measuredFrom ("Woofer", [=] (double f)
                               { return linkwitzRiley (f, 2000.0, false) * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * f * wooferLateMs * 0.001); }),
                 measuredFrom ("Tweeter", [=] (double f) { return (tweeterInverted ? -1.0 : 1.0) * linkwitzRiley (f, 2000.0, true); }) };
    }

    struct Panel
    {
        explicit Panel (std::vector<XoverAlignPanel::Measured> list)
        {
            panel.getMeasured = [this] { return measured; };
            measured = std::move (list);
            panel.setSize (1200, 700);
            panel.refreshChannels();
        }
        std::vector<XoverAlignPanel::Measured> measured;
        XoverAlignPanel panel;
    };
}

TEST (XoverAlignPanel, AutomaticAlignmentFindsTheDelayAndPolarity)
{
    struct Case { double lateMs; bool inverted; };
    for (const auto& c : { Case { 0.42, true }, Case { 1.25, false }, Case { 0.0, true } })
    {
        // The woofer measured late (its arrival, not its curve, which reads about its own peak).
        auto list = twoWay (0.0, c.inverted);
        list[0].delayMs = 2.0f + (float) c.lateMs;
        list[1].delayMs = 2.0f;
        Panel p (list);
        p.panel.autoAlign();
        EXPECT_NEAR (p.panel.getDelaySlider().getValue(), c.lateMs, 0.05) << c.lateMs;
        EXPECT_EQ (p.panel.isBInverted(), c.inverted);
        EXPECT_EQ (p.panel.getPolarityButton().getToggleState(), c.inverted);
        // A change to what the DSP holds, since the measurement went through it.
        EXPECT_TRUE (p.panel.getResultText().startsWith (c.lateMs > 0.0 ? k ("권장: Tweeter 의 현재 지연에 +")
                                                                         : k ("권장: Tweeter 의 극성을 지금과 반대로 (지연 그대로)")))
            << p.panel.getResultText();
        EXPECT_EQ (p.panel.getResultText().contains (k ("반대로")), c.inverted) << p.panel.getResultText();
        EXPECT_EQ (p.panel.getChart().getCurves().size(), 4u);
        EXPECT_GT (p.panel.getChart().getBandHi(), p.panel.getChart().getBandLo());
        EXPECT_LT (p.panel.getChart().getBandLo(), 2000.0f);
        EXPECT_GT (p.panel.getChart().getBandHi(), 2000.0f);
    }
}

TEST (XoverAlignPanel, SearchStaysWithinThreeMillisecondsAndTiesKeepTheFirst)
{
    // A woofer 4 ms late: the best candidate lies within the searched ±3 ms.
    Panel far (twoWay (4.0, false));
    far.panel.autoAlign();
    EXPECT_LE (std::abs (far.panel.getDelaySlider().getValue()), 3.0 + 1e-6);

    // Identical channels, and an aligned Linkwitz-Riley pair: nothing gains, so nothing is
    // advised and the controls stay at no change (a search can find other settings as loud).
    const auto same = measuredFrom ("Mid", [] (double f) { return linkwitzRiley (f, 300.0, true) * linkwitzRiley (f, 3000.0, false); });
    auto copy = same;
    copy.id = copy.name = "Mid 2";
    for (auto list : { std::vector<XoverAlignPanel::Measured> { same, copy }, twoWay (0.0, false) })
    {
        Panel aligned (list);
        aligned.panel.getDelaySlider().setValue (0.7, juce::sendNotificationSync);
        aligned.panel.autoAlign();
        EXPECT_EQ (aligned.panel.getDelaySlider().getValue(), 0.0);
        EXPECT_FALSE (aligned.panel.isBInverted());
        EXPECT_FALSE (aligned.panel.getPolarityButton().getToggleState());
        EXPECT_TRUE (aligned.panel.getResultText().startsWith (k ("권장: 바꿀 것 없음"))) << aligned.panel.getResultText();
    }

    // A tweeter arriving 0.3 ms late: take it back by that much (or delay the woofer), and the
    // sum gains.
    Panel late ({ measuredFrom ("Woofer", [] (double f) { return linkwitzRiley (f, 2000.0, false); }),
                  measuredFrom ("Tweeter", [] (double f)
                                { return linkwitzRiley (f, 2000.0, true) * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * f * 0.0003); }) });
    late.panel.autoAlign();
    EXPECT_NEAR (late.panel.getDelaySlider().getValue(), -0.3, 0.02);
    EXPECT_TRUE (late.panel.getResultText().startsWith (k ("권장: Tweeter 의 현재 지연에서 0.3"))) << late.panel.getResultText();
    EXPECT_TRUE (late.panel.getResultText().contains (k ("Woofer 에 +0.3"))) << late.panel.getResultText();

    // A silent B scores the same at every delay and polarity: the smallest delay, normal.
    const XoverAlignment::PreparedChannel a { { 100.0f }, { 1.0f }, { 0.0f } }, silent { { 100.0f }, { 0.0f }, { 0.0f } };
    const auto best = XoverAlignment::search (a, silent, 100.0f, 100.0f);
    EXPECT_EQ (best.delayMs, -3.0f);
    EXPECT_FALSE (best.invert);
    EXPECT_FLOAT_EQ (best.score, 1.0f);
}

// Each measured curve reads 0 dB at 1 kHz about its own impulse peak: two channels add as
// in the car only with the level and the arrival each was measured at. A Linkwitz-Riley pair
// whose tweeter arrives 0.4 ms late (as measured, its curve no different) and plays 6 dB down
// is summed so, and the advice takes the tweeter back by what it is late.
TEST (XoverAlignPanel, PairsAddAtTheLevelsAndArrivalsMeasured)
{
    auto list = twoWay (0.0, false);
    list[0].delayMs = 3.0f;
    list[1].delayMs = 3.3f;
    list[1].peakLagMs = 0.1f;   // a crossover held its peak back: the phase is read about the peak
    list[0].levelDb = -20.0f;
    list[1].levelDb = -26.0f;
    ASSERT_TRUE (XoverAlignment::levelsKnown (list[0], list[1]));
    const auto a = XoverAlignment::prepareChannel (list[0]), b = XoverAlignment::prepareChannel (list[1]);
    const auto l = XoverAlignment::levels (a, b, 0.0f, false);
    for (size_t i = 0; i < a.freqs.size(); ++i)
    {
        if (a.freqs[i] > 10000.0f)
        {
            EXPECT_NEAR (l.b[i] - l.a[i], 20.0 * std::log10 (std::abs (linkwitzRiley (a.freqs[i], 2000.0, true) / linkwitzRiley (a.freqs[i], 2000.0, false))) - 6.0, 0.5);
        }
    }

    list[1].peakLagMs = 0.0f;
    list[1].delayMs = 3.4f;
    Panel p (list);
    p.panel.autoAlign();
    EXPECT_NEAR (p.panel.getDelaySlider().getValue(), -0.4, 0.02);
    EXPECT_FALSE (p.panel.isBInverted());
    EXPECT_TRUE (p.panel.getResultText().startsWith (k ("권장: Tweeter 의 현재 지연에서 0.4"))) << p.panel.getResultText();
}

// The pair is set apart by one kind of time: arrivals where both know theirs, else where
// both impulses peak. An older session's peak beside a new arrival whose filters hold its peak
// 0.5 ms back is the same moment, not 0.5 ms apart.
TEST (XoverAlignPanel, APairIsSetApartByOneKindOfTime)
{
    struct Row { DelayKind kindB; float delayB, lagB, apart; };
    for (const auto& r : { Row { DelayKind::pathArrival, 3.2f, 0.0f, -0.2f },
                           Row { DelayKind::impulsePeak, 3.5f, 0.0f, 0.0f },
                           Row { DelayKind::impulsePeak, 3.2f, 0.0f, 0.3f } })
    {
        auto list = twoWay (0.0, false);
        list[0].delayMs = 3.0f;
        list[0].peakLagMs = 0.5f;
        list[1].delayKind = r.kindB;
        list[1].delayMs = r.delayB;
        list[1].peakLagMs = r.lagB;
        EXPECT_NEAR (XoverAlignment::arrivalApartMs (list[0], list[1]), r.apart, 1.0e-4);
    }
}

// A channel whose level was not kept (an older session) beside one measured 30 dB down: the
// unknown one would count as playing at 0 dB and drown the other in the sum. Both go in as
// stored, each 0 dB at its own 1 kHz, and the line under the chart says so.
TEST (XoverAlignPanel, ALevelNotKnownSumsThePairAsStored)
{
    auto list = twoWay (0.0, false);
    list[1].levelDb = -30.0f;
    EXPECT_FALSE (XoverAlignment::levelsKnown (list[0], list[1]));
    Panel p (list);
    EXPECT_EQ (p.panel.getHelpText(), StoredValues::levelsUnknownText());
    const auto& curves = p.panel.getChart().getCurves();
    ASSERT_EQ (curves.size(), 4u);
    const auto& freqs = curves[1].freqs;
    for (size_t i = 0; i < freqs.size(); i += 16)
    {
        if (freqs[i] > 8000.0f)   // the tweeter as stored, not 30 dB under the woofer's scale
        {
            EXPECT_NEAR (curves[2].levelsDb[i] - curves[1].levelsDb[i],
                         20.0 * std::log10 (std::abs (linkwitzRiley (freqs[i], 2000.0, true) / linkwitzRiley (freqs[i], 2000.0, false))),
                         0.5) << freqs[i];
        }
    }

    list[0].levelDb = -20.0f;
    Panel known (list);
    EXPECT_NE (known.panel.getHelpText(), StoredValues::levelsUnknownText());
}

// A pair measured through aligned delays whose sum a tweak of the delay would fill a little
// (a woofer curve 0.1 ms behind its own peak) keeps its alignment: a change past what the time
// alignment keeps is advised only where it mends a cancellation.
TEST (XoverAlignPanel, AlignedDelaysAreKeptForATweak)
{
    const auto list = twoWay (0.1, false);
    const auto a = XoverAlignment::prepareChannel (list[0]), b = XoverAlignment::prepareChannel (list[1]);
    const auto band = XoverAlignment::overlapBand (a, b);
    const auto best = XoverAlignment::search (a, b, band.lo, band.hi);
    EXPECT_NEAR (best.delayMs, 0.1f, 0.015f);
    const auto advised = XoverAlignment::advise (a, b, band.lo, band.hi, 0.0f, best);
    EXPECT_TRUE (DspChange::keepsDelay (advised.delayMs)) << advised.delayMs;
    EXPECT_FALSE (advised.invert);

    Panel p (list);
    p.panel.autoAlign();
    EXPECT_TRUE (DspChange::keepsDelay (p.panel.getDelaySlider().getValue()));
    // It says what it passed over and why, whole in its row.
    const auto text = p.panel.getResultText();
    EXPECT_TRUE (text.startsWith (k ("권장: 바꿀 것 없음 (지연·극성 그대로) — B 지연 +0.1"))) << text;
    EXPECT_TRUE (text.endsWith (k ("타임 얼라인먼트·극성을 되돌립니다"))) << text;
    EXPECT_TRUE (p.panel.resultFits()) << text;
}

TEST (XoverAlignPanel, TextsForUnusablePairsAndMissingOverlap)
{
    Panel none ({});
    EXPECT_EQ (none.panel.getResultText(), k ("타임 얼라인먼트 화면에서 두 개 이상의 채널을 측정하세요."));
    EXPECT_TRUE (none.panel.getChart().getCurves().empty());

    Panel p (twoWay (0.0, false));
    p.panel.getChoiceB().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (p.panel.getResultText(), k ("서로 다른 두 채널을 선택하세요."));
    EXPECT_TRUE (p.panel.getChart().getCurves().empty());

    // Bands far apart: no overlap, and the automatic alignment refuses.
    Panel apart ({ measuredFrom ("Sub", [] (double f) { return linkwitzRiley (f, 60.0, false); }),
                   measuredFrom ("Tweeter", [] (double f) { return linkwitzRiley (f, 6000.0, true); }) });
    EXPECT_EQ (apart.panel.getResultText(), k ("두 채널이 겹치는 대역이 없습니다 — 크로스오버가 서로 떨어져 있으면 정합할 것이 없습니다."));
    apart.panel.autoAlign();
    EXPECT_EQ (apart.panel.getResultText(), k ("겹치는 대역이 없어 자동 정합을 할 수 없습니다."));

    // A measurement of fewer than 4 bins is ignored without a message.
    XoverAlignPanel::Measured tiny;
    tiny.magDb = { 0, 0, 0 };
    tiny.phaseDeg = { 0, 0, 0 };
    EXPECT_TRUE (XoverAlignment::prepareChannel (tiny).freqs.empty());
}

TEST (XoverAlignPanel, RefreshKeepsChosenNamesAndAnalysesAtOnce)
{
    auto list = twoWay (0.3, false);
    list.push_back (measuredFrom ("Sub", [] (double f) { return linkwitzRiley (f, 80.0, false); }));
    Panel p (list);
    EXPECT_EQ (p.panel.getChoiceA().getText(), "Woofer");
    EXPECT_EQ (p.panel.getChoiceB().getText(), "Tweeter");
    EXPECT_TRUE (p.panel.getResultText().startsWith (k ("겹침 대역 "))) << p.panel.getResultText();

    std::swap (p.measured[0], p.measured[2]);
    p.panel.refreshChannels();
    EXPECT_EQ (p.panel.getChoiceA().getText(), "Woofer");
    EXPECT_EQ (p.panel.getChoiceA().getSelectedId(), 3);
    EXPECT_EQ (p.panel.getChoiceB().getText(), "Tweeter");

    SorvexLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    p.panel.autoAlign();
    for (auto size : { juce::Point<int> (1440, 900), juce::Point<int> (760, 480) })
    {
        p.panel.setSize (size.x, size.y);
        EXPECT_TRUE (saveToGallery (p.panel.createComponentSnapshot (p.panel.getLocalBounds()), "xoveralign-" + juce::String (size.x) + ".png"));
    }
    // At the smallest size the recommendation wraps at full width within its row, unsqueezed.
    p.panel.setSize (760, 480);
    juce::Label* result = nullptr;
    for (auto* child : p.panel.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText() == p.panel.getResultText())
            result = label;
    ASSERT_NE (result, nullptr);
    EXPECT_EQ (result->getMinimumHorizontalScale(), 1.0f);
    const auto area = result->getBorderSize().subtractedFrom (result->getLocalBounds());
    const auto font = result->getFont();
    const int lines = (int) (area.getHeight() / font.getHeight());
    EXPECT_GE (lines, 2);
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (font, result->getText(), 0.0f, 0.0f, (float) area.getWidth(), (float) area.getHeight(),
                          juce::Justification::centredLeft, lines, 1.0f);
    juce::String drawn;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        drawn << juce::String::charToString (glyphs.getGlyph (i).getCharacter());
    EXPECT_EQ (drawn.removeCharacters (" "), result->getText().removeCharacters (" "));   // no ellipsis, nothing cut
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

// First shown: two channels whose crossovers meet, on one side before the centre.
TEST (XoverAlignPanel, DefaultPairSharesACrossover)
{
    const auto channel = [] (const char* id, double hp, double lp, bool declared = true)
    {
        auto m = measuredFrom (id, [=] (double f)
        {
            return (hp > 0.0 ? linkwitzRiley (f, hp, true) : 1.0) * (lp > 0.0 ? linkwitzRiley (f, lp, false) : 1.0);
        });
        if (declared)
        {
            m.highPassHz = (float) hp;
            m.lowPassHz = (float) lp;
        }
        return m;
    };
    // In the order the screen lists them (by id): centre woofer, left midwoofer, left tweeter, sub.
    Panel p ({ channel ("ce_wf", 300.0, 5000.0), channel ("fl_mw", 70.0, 2500.0), channel ("fl_tw", 2500.0, 0.0),
               channel ("sub_c", 25.0, 80.0) });
    EXPECT_EQ (p.panel.getChoiceA().getText(), "fl_mw");
    EXPECT_EQ (p.panel.getChoiceB().getText(), "fl_tw");

    const auto pair = XoverAlignment::defaultPair ({ channel ("ce_wf", 300.0, 5000.0), channel ("sub_c", 25.0, 80.0),
                                                     channel ("fl_mw", 70.0, 2500.0) });
    EXPECT_EQ (pair, std::make_pair (1, 2));   // sub 80 Hz meets the midwoofer's 70 Hz
    // Without crossovers, the first two.
    EXPECT_EQ (XoverAlignment::defaultPair ({ channel ("ce_wf", 300.0, 5000.0, false), channel ("sub_c", 25.0, 80.0, false),
                                              channel ("fl_mw", 70.0, 2500.0, false) }), std::make_pair (0, 1));
    EXPECT_EQ (XoverAlignment::defaultPair ({ channel ("a", 0.0, 100.0), channel ("b", 5000.0, 0.0) }), std::make_pair (0, 1));
    EXPECT_EQ (XoverAlignment::defaultPair ({ channel ("a", 0.0, 100.0) }), std::make_pair (-1, -1));
}

// The level view holds the drivers and their sum whatever level the measurements sit at:
// nothing is pinned to the top edge, and a hand-set delay does not move the view.
TEST (XoverAlignPanel, LevelViewHoldsTheSum)
{
    auto list = twoWay (0.0, false);
    for (auto& m : list)
        for (auto& v : m.magDb)
            v += 24.0f;   // a measurement reading 24 dB over the default view's top
    Panel p (list);
    const auto& chart = p.panel.getChart();
    ASSERT_EQ (chart.getCurves().size(), 4u);
    for (const auto& curve : chart.getCurves())
        for (auto v : curve.levelsDb)
            EXPECT_LT (v, chart.getLevelTop() - 1.0f) << curve.name;
    EXPECT_GE (chart.getLevelTop() - chart.getLevelBottom(), 60.0f);
    const float top = chart.getLevelTop();
    p.panel.getDelaySlider().setValue (0.5, juce::sendNotificationSync);
    EXPECT_EQ (chart.getLevelTop(), top);
}

TEST (XoverAlignChart, LegendRowClearsTheYZoomButtons)
{
    XoverAlignChart chart;
    chart.setSize (700, 300);
    int inRow = 0;
    for (auto* child : chart.getChildren())
        if (child->isVisible() && child->getY() < 28)   // the legend row is y 14 to 28
        {
            ++inRow;
            EXPECT_LE ((float) child->getRight(), XoverAlignChart::legendLeft - 4.0f) << child->getBounds().toString();
        }
    EXPECT_EQ (inRow, 2);
}
