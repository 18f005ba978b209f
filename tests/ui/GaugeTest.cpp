#include "WidgetTestSupport.h"

#include "ui/HarmanGaugeComponent.h"
#include "ui/QualityGauge.h"

#include <cmath>

using GaugeTest = WidgetTest;

namespace
{
    const juce::Colour trackColour (0xff1a2c3e), valueColour (0xffff9f43);
    constexpr float pi = juce::MathConstants<float>::pi;

    /** Point at radius r and angle a (degrees clockwise from twelve o'clock). */
    juce::Point<float> polar (float cx, float cy, float r, float degrees)
    {
        const float a = juce::degreesToRadians (degrees);
        return { cx + r * std::sin (a), cy - r * std::cos (a) };
    }

    /** The component painted over an opaque background, as on a panel. */
    juce::Image onBackground (juce::Component& c, juce::uint32 background)
    {
        juce::Image image (juce::Image::RGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (juce::Colour (background));
        c.paintEntireComponent (g, false);
        return image;
    }
}

TEST_F (GaugeTest, QualityGaugeArcGeometry)
{
    // 100 x 118: dial 94 px, stroke 10.34, arc radius 41.83 about (50, 50).
    QualityGauge gauge;
    gauge.setSize (100, 118);
    const float r = (94.0f - 94.0f * 0.11f) / 2.0f;
    const auto at = [&] (float degrees) { return polar (50.0f, 50.0f, r, degrees); };

    auto image = snapshot (gauge);
    EXPECT_TRUE (near (image.getPixelAt ((int) at (270).x, (int) at (270).y), trackColour));   // left
    EXPECT_TRUE (near (image.getPixelAt ((int) at (0).x, (int) at (0).y), trackColour));       // top
    EXPECT_EQ (image.getPixelAt ((int) at (180).x, (int) at (180).y).getAlpha(), 0);           // open bottom
    EXPECT_EQ (gauge.text, "-");

    // Not on screen: the arc is at its final position straight away.
    gauge.setValue (0.5f, "12 dB", valueColour);
    EXPECT_FLOAT_EQ (gauge.smoothed.current, 0.5f);
    image = snapshot (gauge);
    EXPECT_TRUE (near (image.getPixelAt ((int) at (270).x, (int) at (270).y), valueColour));   // 1/6 of the arc
    EXPECT_TRUE (near (image.getPixelAt ((int) at (350).x, (int) at (350).y), valueColour));   // just short of half
    EXPECT_TRUE (near (image.getPixelAt ((int) at (20).x, (int) at (20).y), trackColour));

    gauge.setValue (1.4f, "max", valueColour);
    image = snapshot (gauge);
    EXPECT_FLOAT_EQ (gauge.smoothed.current, 1.0f);
    EXPECT_TRUE (colourNear (image, at (130).x, at (130).y, valueColour));                     // the far end

    for (float tiny : { -0.2f, 0.002f })
    {
        gauge.setValue (tiny, "0", valueColour);
        EXPECT_EQ (count (snapshot (gauge), gauge.getLocalBounds(), valueColour, 10), 0) << tiny;
    }

    gauge.clear();
    EXPECT_FALSE (gauge.hasValue);
    EXPECT_EQ (gauge.text, "-");
    EXPECT_EQ (count (snapshot (gauge), gauge.getLocalBounds(), valueColour, 10), 0);
}

TEST_F (GaugeTest, QualityGaugeTextCaptionAndTinySizes)
{
    QualityGauge gauge;
    gauge.setSize (100, 118);
    gauge.setCaption (juce::String::fromUTF8 ("극성 명확도"));
    gauge.setValue (0.9f, "38 dB", juce::Colour (0xff3ddc97));
    const auto image = snapshot (gauge);
    EXPECT_GT (count (image, { 0, 100, 100, 18 }, juce::Colour (0xffa7b5c4), 40), 20);   // Hangul caption
    EXPECT_GT (count (image, { 25, 35, 50, 30 }, juce::Colour (0xffecf1f6), 40), 20);    // bright value text

    gauge.setSize (100, 30);   // dial of 6 px: nothing at all, not even the caption
    EXPECT_EQ (ink (snapshot (gauge), gauge.getLocalBounds(), juce::Colours::transparentBlack), 0);
}

TEST_F (GaugeTest, QualityGaugeTickerSettlesAndStops)
{
    QualityGauge gauge;
    gauge.setValue (0.7f, "x", valueColour);
    EXPECT_TRUE (gauge.ticker.running);
    gauge.ticker.tickAt (10.0);   // already at its target: settles on the first frame
    EXPECT_FALSE (gauge.ticker.running);
    bool self = true, children = true;
    gauge.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children);
}

TEST_F (GaugeTest, HarmanGaugeNeedleAndZones)
{
    HarmanGaugeComponent gauge;
    gauge.setSize (200, 200);
    const float R = 68.0f, cx = 100.0f, cy = 100.0f;
    const auto needleAt = [&] (float score) {
        const float a = juce::radiansToDegrees (HarmanGaugeComponent::angleOf (score));
        return polar (cx, cy, 0.6f * R, a);
    };

    const struct { float score; juce::uint32 colour; } cases[] {
        { 0.0f, 0xffff5d6c }, { 50.0f, 0xffff9f43 }, { 70.0f, 0xffff9f43 }, { 70.5f, 0xff3ddc97 }, { 100.0f, 0xff3ddc97 },
    };
    for (const auto& c : cases)
    {
        gauge.setScore (c.score);
        const auto image = onBackground (gauge, 0xff07101a);
        const auto p = needleAt (c.score);
        EXPECT_TRUE (near (image.getPixelAt ((int) p.x, (int) p.y), juce::Colour (c.colour), 10)) << c.score;
    }

    // 0 points to the lower right, 50 to the left, 100 to the upper right.
    EXPECT_GT (needleAt (0.0f).x, cx);
    EXPECT_GT (needleAt (0.0f).y, cy);
    EXPECT_NEAR (needleAt (50.0f).y, cy, 0.01f);
    EXPECT_LT (needleAt (50.0f).x, cx);
    EXPECT_GT (needleAt (100.0f).x, cx);
    EXPECT_LT (needleAt (100.0f).y, cy);
    EXPECT_NEAR (HarmanGaugeComponent::angleOf (-20.0f), 3.0f * pi / 4.0f, 1e-6f);
    EXPECT_NEAR (HarmanGaugeComponent::angleOf (140.0f), 9.0f * pi / 4.0f, 1e-6f);
}

// The caption keeps a readable size on the small dials of the live EQ and the channel
// target (radius about 40 px), where a fixed share of the radius would make it 5 px, and
// both captions fit their box there.
TEST_F (GaugeTest, HarmanGaugeCaptionStaysReadable)
{
    EXPECT_FLOAT_EQ (HarmanGaugeComponent::captionFontHeight (200.0f), 26.0f);
    EXPECT_TRUE (HarmanGaugeComponent::showsCaption (true, 200.0f));
    EXPECT_FALSE (HarmanGaugeComponent::showsCaption (true, 40.0f));   // "HARMAN SCORE" would cross the scale
    EXPECT_TRUE (HarmanGaugeComponent::showsCaption (false, 40.0f));   // "신호 없음" stays
    for (const float R : { 30.0f, 40.0f, 68.0f })
    {
        const float height = HarmanGaugeComponent::captionFontHeight (R);
        EXPECT_GE (height, 9.0f) << R;
        const auto area = HarmanGaugeComponent::captionArea (100.0f, 100.0f, R);
        EXPECT_GE (area.getHeight(), height) << R;
        const juce::Font font (height, juce::Font::bold);
        EXPECT_LE (font.getStringWidthFloat (juce::String::fromUTF8 ("신호 없음")), area.getWidth()) << R;
        if (R >= 40.0f)
        {
            EXPECT_LE (font.getStringWidthFloat ("HARMAN SCORE"), area.getWidth()) << R;
        }
    }
}

TEST_F (GaugeTest, HarmanGaugeWithoutScore)
{
    HarmanGaugeComponent gauge;
    gauge.setSize (200, 200);
    const float R = 68.0f, r = 0.86f * R;
    const auto background = juce::Colour (0xff07101a).overlaidWith (juce::Colour (0x8c07101a))
                                                     .overlaidWith (juce::Colour (0xeb132231));
    const auto band = [&] (juce::uint32 colour, juce::uint8 alpha) {
        return background.overlaidWith (juce::Colour (colour).withAlpha (alpha));
    };
    const auto bandPoint = polar (100.0f, 100.0f, r, juce::radiansToDegrees (HarmanGaugeComponent::angleOf (20.0f)) + 8.0f);

    auto image = onBackground (gauge, 0xff07101a);
    EXPECT_TRUE (near (image.getPixelAt ((int) bandPoint.x, (int) bandPoint.y), band (0xffff5d6c, 46), 8));
    EXPECT_TRUE (near (image.getPixelAt (100, 100), juce::Colour (0xff6f8094), 10));        // grey hub centre
    const juce::Rectangle<int> caption ((int) (100 - R), (int) (100 + 0.56f * R), (int) (2 * R), (int) (0.2f * R));
    EXPECT_GT (count (image, caption, juce::Colour (0xffff9f43), 25), 5);                  // "신호 없음" in amber
    const juce::Rectangle<int> value ((int) (100 - R), (int) (100 + 0.12f * R), (int) (2 * R), (int) (0.5f * R));
    EXPECT_GT (count (image, value, juce::Colour (0xff6f8094), 30), 10);                   // "--"
    EXPECT_EQ (count (image, value, juce::Colour (0xffff5d6c), 30), 0);

    gauge.setScore (35.0f);
    gauge.clearScore();
    EXPECT_FALSE (gauge.hasScore);
    EXPECT_FLOAT_EQ (gauge.score, 35.0f);

    gauge.setScore (20.0f);
    image = onBackground (gauge, 0xff07101a);
    EXPECT_TRUE (near (image.getPixelAt ((int) bandPoint.x, (int) bandPoint.y), band (0xffff5d6c, 217), 8));
    EXPECT_EQ (count (image, caption, juce::Colour (0xffff9f43), 25), 0);
}
