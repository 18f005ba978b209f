/*
 * Attaches a ChartZoom to a bare component and checks the buttons it adds, where layout puts them
 * in a plot rectangle, and which factors their clicks pass to onZoomX and onZoomY. Clicks are made
 * by calling onClick directly, so no mouse is needed. The mode given to attachTo decides whether
 * the Y pair joins the chart.
 */
#include "WidgetTestSupport.h"

#include "ui/ChartZoom.h"

using ChartZoomTest = WidgetTest;

TEST_F (ChartZoomTest, ButtonsStyleAndPlaces)
{
    juce::Component chart;
    chart.setSize (400, 300);
    ChartZoom zoom;
    zoom.attachTo (chart, ChartZoom::both);
    zoom.layout ({ 52, 10, 300, 200 });

    EXPECT_EQ (chart.getNumChildComponents(), 4);
    // The X pair sits 2 px inside the plot's bottom right corner, the Y pair 2 px inside its top
    // left. The plot ends at 52 + 300 = 352, so X- starts at 352 - 2 - 20 = 330 and X+ 22 px
    // before it.
    const struct { juce::TextButton& button; const char* text; juce::Rectangle<int> bounds; } cases[] {
        { zoom.xIn, "X+", { 308, 192, 20, 16 } }, { zoom.xOut, "X-", { 330, 192, 20, 16 } },
        { zoom.yIn, "Y+", { 54, 12, 20, 16 } }, { zoom.yOut, "Y-", { 76, 12, 20, 16 } },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.button.getButtonText(), c.text);
        EXPECT_EQ (c.button.getBounds(), c.bounds) << c.text;
        EXPECT_EQ (c.button.getParentComponent(), &chart);
        EXPECT_TRUE (c.button.isVisible());
        EXPECT_FLOAT_EQ ((float) c.button.getProperties()["cornerRadius"], 4.0f);
        EXPECT_EQ (c.button.findColour (juce::TextButton::buttonColourId).getARGB(), 0x30ffffffu);
        EXPECT_EQ (c.button.findColour (juce::TextButton::textColourOffId).getARGB(), 0xffb8cce0u);
    }

    // A plot narrower than the two buttons puts "X+" left of it: no minimum.
    zoom.layout ({ 52, 10, 30, 200 });
    // The plot now ends at 82, and 82 - 44 = 38.
    EXPECT_EQ (zoom.xIn.getX(), 38);
}

TEST_F (ChartZoomTest, FactorsAndHorizontalOnly)
{
    juce::Component chart;
    ChartZoom zoom;
    zoom.attachTo (chart, ChartZoom::horizontalOnly);
    std::vector<float> x;
    zoom.onZoomX = [&] (float f) { x.push_back (f); };

    zoom.xIn.onClick();
    zoom.xOut.onClick();
    // 0.8 × 1.25 = 1, so a step in and a step out cancel.
    EXPECT_EQ (x, (std::vector<float> { 0.8f, 1.25f }));
    zoom.yIn.onClick();   // no vertical callback: nothing happens
    zoom.yOut.onClick();

    EXPECT_EQ (chart.getNumChildComponents(), 2);
    EXPECT_EQ (zoom.yIn.getParentComponent(), nullptr);
    zoom.layout ({ 0, 0, 200, 100 });
    EXPECT_TRUE (zoom.yIn.getBounds().isEmpty());
    EXPECT_EQ (zoom.xOut.getBounds(), juce::Rectangle<int> (178, 82, 20, 16));

    std::vector<float> y;
    zoom.onZoomY = [&] (float f) { y.push_back (f); };
    zoom.yOut.onClick();
    zoom.yIn.onClick();
    EXPECT_EQ (y, (std::vector<float> { 1.25f, 0.8f }));
}
