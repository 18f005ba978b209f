/*
 * Checks the manual's figures: their heights, captions, curve formulas, axis mappings and the
 * drawing itself. A figure is chosen by its kind number, and the drawing test asks for the height
 * first and then draws into a rectangle of that size. A kind outside the range is accepted
 * everywhere and gives a height of 200, an empty caption and no drawing.
 */
#include "guide/figures/ManualFigures.h"
#include "support/Gallery.h"
#include "ui/WidgetTestSupport.h"

namespace
{
    class ManualFiguresTest : public WidgetTest {};
}

// The height rule per kind: the width is clamped to 520 … 1100 and each kind has its cap.
TEST_F (ManualFiguresTest, HeightsPerKindAndWidth)
{
    // Width 300 gives the same 202 as 520, and 2000 the same 230 as 800, so kind 0 has already
    // reached its cap at 800.
    const struct { int kind, width, height; } cases[] = {
        { 0, 520, 202 }, { 0, 800, 230 }, { 0, 300, 202 }, { 0, 2000, 230 },
        { 1, 520, 212 }, { 1, 900, 250 },
        { 2, 520, 265 }, { 2, 800, 300 },
        { 3, 520, 210 }, { 3, 1100, 210 },
        { 4, 520, 242 }, { 7, 900, 280 },
        { 5, 520, 262 }, { 6, 900, 300 },
        { 8, 520, 252 }, { 8, 900, 290 },
        { 9, 800, 200 }, { -1, 800, 200 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ManualFigures::height (c.kind, c.width), c.height) << c.kind << " at " << c.width;
}

TEST_F (ManualFiguresTest, Captions)
{
    EXPECT_TRUE (ManualFigures::caption (0).startsWith (juce::String::fromUTF8 ("그림 1.")));
    EXPECT_TRUE (ManualFigures::caption (6).startsWith (juce::String::fromUTF8 ("그림 7.")));
    // Kind 7 carries no figure number, so kind 6 is figure 7 and kind 8 is figure 8.
    EXPECT_FALSE (ManualFigures::caption (7).contains (juce::String::fromUTF8 ("그림")));
    EXPECT_TRUE (ManualFigures::caption (8).startsWith (juce::String::fromUTF8 ("그림 8.")));
    EXPECT_TRUE (ManualFigures::caption (9).isEmpty());
    EXPECT_TRUE (ManualFigures::caption (-1).isEmpty());
}

// The curves against their formulas' known points: the LR24 pair meets at -6.02 dB at the
// crossover, one octave up the low-pass is at -24.6 dB; the target tilt passes 0 dB at 1 kHz.
TEST_F (ManualFiguresTest, CurvesAndMappings)
{
    EXPECT_NEAR (ManualFigures::lowPassLr24 (2500.0f, 2500.0f), -6.02f, 0.01f);
    EXPECT_NEAR (ManualFigures::highPassLr24 (2500.0f, 2500.0f), -6.02f, 0.01f);
    // The low-pass gain is 1 / (1 + ratio^4): at twice the crossover that is 1/17, or -24.6 dB.
    EXPECT_NEAR (ManualFigures::lowPassLr24 (5000.0f, 2500.0f), -24.6f, 0.05f);
    EXPECT_NEAR (ManualFigures::targetTilt (1000.0f), 0.0f, 1e-5f);
    // 50 Hz lies about 4.3 octaves below 1 kHz and 15 kHz about 3.9 above, yet both read 4 dB in
    // size, so the target is not one straight line per octave.
    EXPECT_EQ (ManualFigures::targetTilt (50.0f), 4.0f);
    EXPECT_EQ (ManualFigures::targetTilt (15000.0f), -4.0f);
    for (int i = 0; i <= 120; ++i)
        EXPECT_LE (std::abs (ManualFigures::afterCorrection (1000.0f, i) - ManualFigures::targetTilt (1000.0f)), 1.2f);

    // The plot spans x 10 to 310 and y 20 to 120, for 12 down to -18 dB. Levels of 40 and -60 dB
    // lie outside that range and must stop at its edges.
    const ManualFigures::ChartArea a { 10, 20, 300, 100, 12, -18 };
    EXPECT_FLOAT_EQ (ManualFigures::xForFrequency (a, 5.0f), 10.0f);
    EXPECT_FLOAT_EQ (ManualFigures::xForFrequency (a, 20000.0f), 310.0f);
    EXPECT_FLOAT_EQ (ManualFigures::yForDb (a, 40.0f), 20.0f);
    EXPECT_FLOAT_EQ (ManualFigures::yForDb (a, -60.0f), 120.0f);
    // -18 dBFS lands where a linear scale from -60 to 0 dBFS puts it: 42/60 of 600 is 420.
    EXPECT_FLOAT_EQ (ManualFigures::xForDbfs (0.0f, 600.0f, -18.0f), 420.0f);
}

// Every kind draws into its rectangle at a narrow and a wide width; an unknown kind draws
// nothing.
TEST_F (ManualFiguresTest, EveryKindDraws)
{
    for (int width : { 400, 900 })
    {
        int total = 0;
        for (int kind = 0; kind < ManualFigures::numKinds; ++kind)
            total += ManualFigures::height (kind, width) + 30;
        juce::Image image (juce::Image::ARGB, width + 20, total, true);
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colour (0xff07101a));
            int y = 10;
            for (int kind = 0; kind < ManualFigures::numKinds; ++kind)
            {
                const int h = ManualFigures::height (kind, width);
                ManualFigures::draw (g, kind, { 10, y, width, h });
                EXPECT_NE (image.getPixelAt (10 + width / 2, y + 2), juce::Colour (0xff07101a)) << kind;
                y += h + 30;
            }
        }
        EXPECT_TRUE (saveToGallery (image, "manual-figures-" + juce::String (width) + ".png"));
    }

    // The image starts fully transparent, so drawing over its centre would show as alpha above
    // zero.
    juce::Image blank (juce::Image::ARGB, 100, 100, true);
    {
        juce::Graphics g (blank);
        ManualFigures::draw (g, 9, blank.getBounds());
        ManualFigures::draw (g, -1, blank.getBounds());
    }
    EXPECT_EQ (blank.getPixelAt (50, 50).getAlpha(), 0);
}
