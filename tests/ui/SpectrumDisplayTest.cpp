#include "WidgetTestSupport.h"

#include "support/MessagePump.h"

#include "ui/SpectrumDisplay.h"

#include <cmath>
#include <functional>

namespace
{
    const juce::Colour plotColour (0xff09131d), curveColour (0xff3ddc97);
    constexpr juce::uint32 curveArgb = 0xff3ddc97;

    /** 800 x 400: plot (52, 10, 696, 352), bottom 362, right edge 748. */
    struct SpectrumDisplayTest : WidgetTest
    {
        SpectrumDisplayTest() { display.setSize (800, 400); }

        juce::Image paint() { return snapshot (display); }

        bool curveAt (const juce::Image& image, float f, float db, juce::Colour colour = curveColour)
        {
            return colourNear (image, display.frequencyToX (f), display.dbToY (db), colour, 1);
        }

        void expectView (float lo, float hi, float bottomDb, float topDb)
        {
            EXPECT_NEAR (display.minHz, lo, lo * 1e-3f);
            EXPECT_NEAR (display.maxHz, hi, hi * 1e-3f);
            EXPECT_NEAR (display.minDb, bottomDb, 1e-3f);
            EXPECT_NEAR (display.maxDb, topDb, 1e-3f);
        }

        SpectrumDisplay display;
    };

    std::vector<float> bins (int n, float (*level) (float))
    {
        std::vector<float> v ((size_t) n);
        for (int k = 0; k < n; ++k)
            v[(size_t) k] = level ((float) k * 48000.0f / (2.0f * (float) n));
        return v;
    }
}

TEST_F (SpectrumDisplayTest, Mapping)
{
    EXPECT_EQ (display.plotArea(), juce::Rectangle<int> (52, 10, 696, 352));
    EXPECT_FLOAT_EQ (display.frequencyToX (20.0f), 52.0f);
    EXPECT_NEAR (display.frequencyToX (20000.0f), 748.0f, 1e-3f);
    EXPECT_NEAR (display.frequencyToX (std::sqrt (20.0f * 20000.0f)), 400.0f, 1e-3f);
    EXPECT_FLOAT_EQ (display.frequencyToX (0.0f), 52.0f);
    EXPECT_NEAR (display.frequencyToX (10.0f), 52.0f - 696.0f / 3.0f * std::log10 (2.0f), 1e-3f);   // not clamped
    EXPECT_NEAR (display.dbToY (15.0f), 10.0f, 1e-4f);
    EXPECT_NEAR (display.dbToY (-90.0f), 362.0f, 1e-4f);
    EXPECT_NEAR (display.xToFrequency (display.frequencyToX (1234.0f)), 1234.0f, 0.05f);
    EXPECT_NEAR (display.yToDb (display.dbToY (-37.5f)), -37.5f, 1e-4f);

    display.setSize (90, 40);
    EXPECT_EQ (display.plotArea(), juce::Rectangle<int> (52, 10, 0, 0));
}

TEST_F (SpectrumDisplayTest, GridAndZoomButtons)
{
    const auto image = paint();
    const auto blend = [] (juce::uint32 line) { return juce::Colour (0xff09131d).overlaidWith (juce::Colour (line)); };
    EXPECT_TRUE (near (image.getPixelAt (300, (int) display.dbToY (0.0f)), blend (0x30ffffff), 2));     // 0 dB brighter
    EXPECT_TRUE (near (image.getPixelAt (300, (int) display.dbToY (-40.0f)), blend (0x18ffffff), 2));
    EXPECT_TRUE (near (image.getPixelAt ((int) display.frequencyToX (1000.0f), 200), blend (0x20ffffff), 2));
    EXPECT_TRUE (near (image.getPixelAt ((int) display.frequencyToX (3000.0f), 200), blend (0x0dffffff), 2));
    EXPECT_TRUE (near (image.getPixelAt (400, 10), juce::Colour (0xff07101a).overlaidWith (juce::Colour (0x99253a4f)), 2));

    // Labels: left of the plot for levels, below it for frequencies; none inside.
    EXPECT_GT (ink (image, { 0, (int) display.dbToY (-50.0f) - 8, 44, 16 }, juce::Colour (0xff07101a)), 10);
    EXPECT_GT (ink (image, { (int) display.frequencyToX (1000.0f) - 30, 368, 60, 16 }, juce::Colour (0xff07101a)), 10);
    EXPECT_GT (ink (image, { 4, (int) display.dbToY (10.0f) - 7, 22, 14 }, juce::Colour (0xff07101a)), 10);   // "dB"

    EXPECT_EQ (display.zoom.xIn.getBounds(), juce::Rectangle<int> (704, 344, 20, 16));
    EXPECT_EQ (display.zoom.yOut.getBounds(), juce::Rectangle<int> (76, 12, 20, 16));
}

// A short plot over 100 dB (the level-matching strip) numbers fewer lines, so the labels do
// not stack; a tall one numbers every line.
TEST_F (SpectrumDisplayTest, LevelLabelsThinOutInShortPlots)
{
    struct Case { float pixelsPer10Db; int every; };
    for (const auto c : { Case { 40.0f, 1 }, Case { 16.0f, 1 }, Case { 15.9f, 2 }, Case { 8.0f, 2 },
                          Case { 7.0f, 5 }, Case { 3.2f, 5 }, Case { 1.0f, 10 } })
        EXPECT_EQ (SpectrumDisplay::dbLabelEvery (c.pixelsPer10Db), c.every) << c.pixelsPer10Db;

    display.setDbRange (-90.0f, 10.0f);
    display.setSize (760, 110);
    const auto image = paint();
    const auto background = juce::Colour (0xff07101a);
    const int every = SpectrumDisplay::dbLabelEvery (display.dbToY (0.0f) - display.dbToY (10.0f));
    EXPECT_EQ (every, 5);
    EXPECT_GT (ink (image, { 0, (int) display.dbToY (0.0f) - 8, 44, 16 }, background), 10);        // 0 dB numbered
    EXPECT_GT (ink (image, { 0, (int) display.dbToY (-50.0f) - 8, 44, 16 }, background), 10);
    EXPECT_EQ (ink (image, { 26, (int) display.dbToY (-30.0f) - 3, 18, 6 }, background), 0);      // -30 dB not
    EXPECT_TRUE (writeGalleryImage (image, "spectrum-short.png"));
}

TEST_F (SpectrumDisplayTest, CurvesLandOnTheirFrequencyAndLevel)
{
    // A bin-grid step from -60 dB to -20 dB at 1 kHz, and an explicit-frequency curve.
    display.setCurve (0, bins (4096, [] (float f) { return f < 1000.0f ? -60.0f : -20.0f; }), curveArgb, "step");
    display.setCurvePoints (1, { 100.0f, 10000.0f }, { -75.0f, -75.0f }, 0xffff9f43, "flat");
    auto image = paint();
    EXPECT_TRUE (curveAt (image, 100.0f, -60.0f));
    EXPECT_TRUE (curveAt (image, 300.0f, -60.0f));
    EXPECT_TRUE (curveAt (image, 5000.0f, -20.0f));
    EXPECT_FALSE (curveAt (image, 5000.0f, -60.0f));
    EXPECT_TRUE (curveAt (image, 10000.0f, -75.0f, juce::Colour (0xffff9f43)));
    EXPECT_FALSE (curveAt (image, 50.0f, -75.0f, juce::Colour (0xffff9f43)));   // outside its points

    // Fill: the curve's colour at alpha 0x2e down to the plot bottom.
    display.setCurve (0, bins (4096, [] (float) { return -40.0f; }), curveArgb, "filled", true);
    image = paint();
    EXPECT_TRUE (near (image.getPixelAt (300, (int) display.dbToY (-65.0f)),
                       plotColour.overlaidWith (curveColour.withAlpha ((juce::uint8) 0x2e)), 3));

    // Below -200 dB a curve runs along -200 dB, here below the view: at the plot bottom + 2.
    display.clearCurves();
    display.setCurve (2, bins (64, [] (float) { return -500.0f; }), curveArgb, "deep");
    image = paint();
    EXPECT_TRUE (near (image.getPixelAt (400, 364), curveColour, 20));

    // Slots outside 0..5 are ignored.
    display.setCurve (6, { 1.0f, 2.0f }, curveArgb, "x");
    display.setCurve (-1, { 1.0f, 2.0f }, curveArgb, "x");
    display.clearCurve (9);
}

TEST_F (SpectrumDisplayTest, CurvesTooShortForTheBinGridDrawNothing)
{
    const auto empty = paint();
    for (const auto& values : { std::vector<float> { -30.0f }, std::vector<float> {} })
    {
        display.peakHold = true;
        display.setCurve (0, values, curveArgb, "short");
        display.barMode = false;
        EXPECT_EQ (count (paint(), display.plotArea(), curveColour, 40), 0);
        display.barMode = true;
        EXPECT_EQ (count (paint(), display.plotArea(), curveColour, 40), 0);
        EXPECT_EQ (display.peakDb.size(), values.size());
    }
    display.barMode = false;
    display.clearCurves();
    const auto after = paint();
    EXPECT_EQ (count (after, display.plotArea(), juce::Colour (0xccff5d6c), 40), 0);
    EXPECT_EQ (after.getPixelAt (400, 200), empty.getPixelAt (400, 200));
}

TEST_F (SpectrumDisplayTest, TargetWithToleranceBand)
{
    display.setTarget ({ 20.0f, 20000.0f }, { -30.0f, -30.0f });
    display.targetToleranceDb = 6.0f;
    const auto image = paint();
    const auto bandColour = plotColour.overlaidWith (juce::Colour (0x1affb547));
    EXPECT_TRUE (near (image.getPixelAt (300, (int) display.dbToY (-33.0f)), bandColour, 2));
    EXPECT_TRUE (near (image.getPixelAt (300, (int) display.dbToY (-27.0f)), bandColour, 2));
    EXPECT_TRUE (near (image.getPixelAt (300, (int) display.dbToY (-37.0f)), plotColour, 2));
    EXPECT_TRUE (near (image.getPixelAt (300, (int) display.dbToY (-23.0f)), plotColour, 2));

    // The dashed line: amber along -30 dB, with gaps.
    const int y = (int) std::lround (display.dbToY (-30.0f));
    const int amber = count (image, { 100, y - 1, 600, 3 }, juce::Colour (0xffffb547), 60);
    EXPECT_GT (amber, 100);
    EXPECT_LT (amber, 3 * 600 * 8 / 10);

    // Unequal lengths use the shorter; no band without tolerance.
    display.setTarget ({ 20.0f, 1000.0f, 20000.0f }, { -50.0f, -50.0f });
    display.targetToleranceDb = 0.0f;
    const auto unequal = paint();
    EXPECT_TRUE (colourNear (unequal, display.frequencyToX (300.0f), display.dbToY (-50.0f), juce::Colour (0xffffb547), 2, 60));
    EXPECT_TRUE (near (unequal.getPixelAt (300, (int) display.dbToY (-53.0f)), plotColour, 2));
    EXPECT_FALSE (colourNear (unequal, display.frequencyToX (5000.0f), display.dbToY (-50.0f), juce::Colour (0xffffb547), 2, 60));
}

// The legend names every named curve that is drawn, in slot order, then the target; it
// sits right of the level zoom buttons, wraps within the plot and is written in the body
// colour on a backing of the plot's.
TEST_F (SpectrumDisplayTest, LegendNamesTheCurvesAndTheTarget)
{
    const std::vector<float> values (512, -30.0f);
    display.setCurve (2, values, 0xff3ddc97, "보정 후");
    display.setCurve (0, values, 0xff6f8094, "보정 전");
    display.setCurve (1, values, 0xff4fd1ff, "");          // unnamed: not listed
    display.setTarget ({ 20.0f, 20000.0f }, { -20.0f, -20.0f });
    EXPECT_TRUE (display.legendLayout().empty()) << "off by default";

    display.showLegend = true;
    const auto items = display.legendItems();
    ASSERT_EQ (items.size(), 3u);
    EXPECT_EQ (items[0].name, juce::String::fromUTF8 ("보정 전"));
    EXPECT_EQ (items[1].name, juce::String::fromUTF8 ("보정 후"));
    EXPECT_EQ (items[2].name, juce::String::fromUTF8 ("목표 곡선"));
    EXPECT_TRUE (items[2].dashed);

    const auto boxes = display.legendLayout();
    ASSERT_EQ (boxes.size(), 3u);
    EXPECT_GT (boxes[0].getX(), (float) display.zoom.yOut.getRight());
    EXPECT_FLOAT_EQ (boxes[1].getY(), boxes[0].getY());
    EXPECT_GT (ink (paint(), boxes[1].toNearestInt().withTrimmedLeft (19), plotColour), 10);

    display.curves[2].visible = false;
    EXPECT_EQ (display.legendItems().size(), 2u);

    // A narrow chart puts what does not fit on the next row, never past the plot.
    display.setSize (260, 300);
    display.curves[2].visible = true;
    const auto narrow = display.legendLayout();
    ASSERT_EQ (narrow.size(), 3u);
    EXPECT_GT (narrow[2].getY(), narrow[0].getY());
    for (const auto& b : narrow)
        EXPECT_LE (b.getRight(), (float) display.plotArea().getRight());
}

TEST_F (SpectrumDisplayTest, PeakHoldOfSlotZero)
{
    display.peakHold = true;
    display.setCurve (0, bins (2048, [] (float) { return -20.0f; }), curveArgb, "a");
    display.setCurve (0, bins (2048, [] (float) { return -60.0f; }), curveArgb, "b");
    auto image = paint();
    EXPECT_TRUE (colourNear (image, display.frequencyToX (1000.0f), display.dbToY (-20.0f),
                             plotColour.overlaidWith (juce::Colour (0xccff5d6c)), 1, 25));   // the held maximum
    EXPECT_TRUE (curveAt (image, 1000.0f, -60.0f));

    display.setCurvePoints (0, { 100.0f, 1000.0f }, { 0.0f, 0.0f }, curveArgb, "points");
    EXPECT_FLOAT_EQ (display.peakDb[100], -20.0f);   // explicit points do not feed it

    display.setCurve (0, bins (512, [] (float) { return -70.0f; }), curveArgb, "new length");
    ASSERT_EQ (display.peakDb.size(), 512u);
    EXPECT_FLOAT_EQ (display.peakDb[10], -70.0f);

    display.resetPeakHold();
    EXPECT_EQ (display.peakDb, std::vector<float> (512, -200.0f));
}

TEST_F (SpectrumDisplayTest, BarMode)
{
    // Samples keep off the grid lines (1 kHz, 400 Hz, every 10 dB).
    display.barMode = true;
    display.setCurvePoints (1, { 100.0f, 1000.0f, 10000.0f }, { -30.0f, -30.0f, -30.0f }, curveArgb, "bars");
    display.setCurvePoints (0, { 100.0f, 10000.0f }, { -75.0f, -75.0f }, 0xffff9f43, "line", false, true);
    const auto image = paint();
    const auto barFill = plotColour.overlaidWith (curveColour.withAlpha ((juce::uint8) 0x8c));
    const auto pixel = [&] (const juce::Image& i, float f, float db) {
        return i.getPixelAt ((int) display.frequencyToX (f), (int) display.dbToY (db));
    };
    EXPECT_TRUE (near (pixel (image, 1100.0f, -55.0f), barFill, 4));
    EXPECT_TRUE (near (pixel (image, 1100.0f, -25.0f), plotColour, 2));
    // Bars reach the midpoints between neighbours in log f: 316 Hz and 3162 Hz around 1 kHz.
    EXPECT_TRUE (near (pixel (image, 330.0f, -55.0f), barFill, 4));
    EXPECT_TRUE (near (pixel (image, 2800.0f, -55.0f), barFill, 4));
    EXPECT_TRUE (curveAt (image, 1100.0f, -75.0f, juce::Colour (0xffff9f43)));   // still a line

    display.clearCurves();
    display.setCurve (0, bins (2048, [] (float) { return -40.0f; }), curveArgb, "bin bars");
    const auto binBars = paint();
    EXPECT_TRUE (near (pixel (binBars, 674.0f, -65.0f), barFill, 4));
    EXPECT_TRUE (near (pixel (binBars, 674.0f, -35.0f), plotColour, 2));
}

TEST_F (SpectrumDisplayTest, RangesAndCeiling)
{
    display.setDbRange (-60.0f, 40.0f);
    EXPECT_FLOAT_EQ (display.dbCeiling, 40.0f);
    EXPECT_FLOAT_EQ (display.homeMinDb, -60.0f);
    display.setDbRange (-24.0f, 12.0f);
    EXPECT_FLOAT_EQ (display.dbCeiling, 30.0f);
    display.setFrequencyRange (50.0f, 5000.0f);
    expectView (50.0f, 5000.0f, -24.0f, 12.0f);
    display.zoomFrequency (0.5f);
    display.mouseDoubleClick (mouseAt (display, { 300, 200 }));
    expectView (50.0f, 5000.0f, -24.0f, 12.0f);
}

TEST_F (SpectrumDisplayTest, WheelZoomsAboutTheCursor)
{
    const float x = display.frequencyToX (1000.0f);
    display.mouseWheelMove (mouseAt (display, { x, 200.0f }), wheel (1.0f));
    EXPECT_NEAR (display.frequencyToX (1000.0f), x, 0.05f);
    EXPECT_NEAR (std::log10 (display.maxHz / display.minHz), 0.8f * 3.0f, 1e-3f);

    display.mouseWheelMove (mouseAt (display, { x, 200.0f }), wheel (-1.0f));
    expectView (20.0f, 20000.0f, -90.0f, 15.0f);

    // Ctrl: the level range about the level under the cursor.
    const float y = display.dbToY (-40.0f);
    display.mouseWheelMove (mouseAt (display, { 300.0f, y }, juce::ModifierKeys::ctrlModifier), wheel (1.0f));
    EXPECT_NEAR (display.dbToY (-40.0f), y, 0.01f);
    EXPECT_NEAR (display.maxDb - display.minDb, 105.0f * 0.85f, 1e-3f);

    // Over the labels or below the plot, and sideways scrolling: nothing.
    display.mouseDoubleClick (mouseAt (display, { 300, 200 }));
    display.mouseWheelMove (mouseAt (display, { 40.0f, 200.0f }), wheel (1.0f));
    display.mouseWheelMove (mouseAt (display, { 300.0f, 370.0f }), wheel (1.0f));
    display.mouseWheelMove (mouseAt (display, { 300.0f, 200.0f }), wheel (0.0f));
    expectView (20.0f, 20000.0f, -90.0f, 15.0f);

    for (int i = 0; i < 20; ++i)
        display.mouseWheelMove (mouseAt (display, { 300.0f, 200.0f }), wheel (-1.0f));
    EXPECT_FLOAT_EQ (display.minHz, 15.0f);
    EXPECT_FLOAT_EQ (display.maxHz, 25000.0f);
}

TEST_F (SpectrumDisplayTest, DragPansAndDoubleClickReturnsHome)
{
    const juce::Point<float> start (400.0f, 200.0f), end (380.0f, 150.0f);   // within the 25 kHz limit
    const float startHz = display.xToFrequency (start.x), startDb = display.yToDb (start.y);
    display.mouseDown (mouseAt (display, start));
    display.mouseDrag (mouseAt (display, end));
    // The content follows the mouse.
    EXPECT_NEAR (display.xToFrequency (end.x), startHz, startHz * 1e-3f);
    EXPECT_NEAR (display.yToDb (end.y), startDb, 1e-3f);
    EXPECT_NEAR (display.maxHz / display.minHz, 1000.0f, 0.5f);

    display.mouseDoubleClick (mouseAt (display, end));
    expectView (20.0f, 20000.0f, -90.0f, 15.0f);

    // Far to the right: minHz stops at 15 Hz while maxHz keeps falling, down to 5 % above it.
    display.mouseDown (mouseAt (display, start));
    display.mouseDrag (mouseAt (display, { start.x + 100.0f, start.y }));
    EXPECT_FLOAT_EQ (display.minHz, 15.0f);
    EXPECT_LT (display.maxHz, 20000.0f * 0.5f);
    display.mouseDrag (mouseAt (display, { start.x + 2000.0f, start.y }));
    EXPECT_FLOAT_EQ (display.minHz, 15.0f);
    EXPECT_NEAR (display.maxHz, 15.75f, 1e-3f);

    // Down past the ceiling: maxDb stops at 30 dB, the span never below 1 dB.
    display.mouseDrag (mouseAt (display, { start.x, start.y + 5000.0f }));
    EXPECT_FLOAT_EQ (display.maxDb, 30.0f);
    EXPECT_FLOAT_EQ (display.minDb, 29.0f);
    display.mouseDrag (mouseAt (display, { start.x, start.y - 5000.0f }));
    EXPECT_FLOAT_EQ (display.minDb, -200.0f);
    EXPECT_FLOAT_EQ (display.maxDb, -199.0f);
}

TEST_F (SpectrumDisplayTest, ZoomButtons)
{
    display.zoom.xIn.onClick();
    EXPECT_NEAR (std::sqrt (display.minHz * display.maxHz), std::sqrt (20.0f * 20000.0f), 0.05f);
    EXPECT_NEAR (std::log10 (display.maxHz / display.minHz), 0.8f * 3.0f, 1e-3f);
    display.zoom.yOut.onClick();
    EXPECT_NEAR ((display.minDb + display.maxDb) / 2.0f, -37.5f, 1e-4f);
    EXPECT_NEAR (display.maxDb - display.minDb, 105.0f * 1.25f, 1e-3f);
    display.zoom.yIn.onClick();
    EXPECT_NEAR (display.maxDb - display.minDb, 105.0f * 1.25f * 0.8f, 1e-3f);

    for (int i = 0; i < 40; ++i)
    {
        display.zoom.xOut.onClick();
        display.zoom.yOut.onClick();
    }
    expectView (15.0f, 25000.0f, -200.0f, 30.0f);
}

namespace
{
    // Counts how often the window beneath it is drawn.
    struct PaintCounter final : public juce::Component
    {
        PaintCounter() { setInterceptsMouseClicks (false, false); }
        void paint (juce::Graphics&) override { ++paints; }
        int paints = 0;
    };
}

// In a window on screen the chart is drawn again at the display's next frames when a setter
// changes it or a public setting is written straight into it, and not at all while nothing
// changes: a window's frames pass and the part of the window over the chart stays as it was.
TEST_F (SpectrumDisplayTest, OnScreenChangesAreDrawnAtTheNextFramesAndRestCostsNoDrawing)
{
    juce::Component window;
    window.setBounds (60, 60, 800, 460);
    window.addAndMakeVisible (display);
    PaintCounter overChart, elsewhere;
    window.addAndMakeVisible (overChart);
    overChart.setBounds (300, 150, 40, 40);
    window.addAndMakeVisible (elsewhere);
    elsewhere.setBounds (0, 420, 60, 30);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (MessagePump::until ([&] { return overChart.paints > 0 && elsewhere.paints > 0; }));

    // Every repaint asked for so far has been drawn once the one asked for here is.
    const auto settle = [&]
    {
        const int before = elsewhere.paints;
        elsewhere.repaint();
        return MessagePump::until ([&] { return elsewhere.paints > before; });
    };
    ASSERT_TRUE (settle());

    // The server may still expose the newly mapped window as a whole, a while later on a busy
    // machine: rest begins once a frame passes without the chart being drawn.
    int drawn = overChart.paints;
    for (int tries = 0; tries < 20; ++tries)
    {
        drawn = overChart.paints;
        ASSERT_TRUE (settle());
        if (overChart.paints == drawn)
            break;
    }
    for (int frame = 0; frame < 5; ++frame)
        ASSERT_TRUE (settle());
    EXPECT_EQ (overChart.paints, drawn) << "drawn at rest";

    display.setCurve (0, std::vector<float> (8193, -40.0f), curveArgb, "a");
    EXPECT_TRUE (MessagePump::until ([&] { return overChart.paints > drawn; })) << "a setter's change";

    for (auto write : { std::function<void()> ([&] { display.barMode = true; }),
                        std::function<void()> ([&] { display.maxDb = 0.0f; }),
                        std::function<void()> ([&] { display.peakHold = true; }) })
    {
        ASSERT_TRUE (settle());
        drawn = overChart.paints;
        write();
        EXPECT_TRUE (MessagePump::until ([&] { return overChart.paints > drawn; })) << "a public setting";
        ASSERT_TRUE (settle());
        drawn = overChart.paints;
        ASSERT_TRUE (settle());
        EXPECT_EQ (overChart.paints, drawn) << "drawn again after the change";
    }
}
