#pragma once

#include "support/MessagePump.h"
#include "ui/SorvexLookAndFeel.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** Widget tests paint with the program's look-and-feel as the default one, as the running
    program does: fonts resolve through the default look-and-feel, so Hangul and the
    monospaced faces draw only then. */
class WidgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        juce::Typeface::clearTypefaceCache();
    }

    void TearDown() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }

    static juce::Image snapshot (juce::Component& c)
    {
        return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    }

    static bool near (juce::Colour a, juce::Colour b, int tolerance = 6)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
            && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }

    /** The colour of @p over painted on @p under. */
    static juce::Colour blend (juce::uint32 under, juce::uint32 over)
    {
        return juce::Colour (under).overlaidWith (juce::Colour (over));
    }

    /** Pixels of @p image inside @p area close to @p colour. */
    static int count (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 6)
    {
        int n = 0;
        area = area.getIntersection (image.getBounds());
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += near (image.getPixelAt (x, y), colour, tolerance) ? 1 : 0;
        return n;
    }

    /** True when some pixel within @p radius of (x, y) is close to @p colour. */
    static bool colourNear (const juce::Image& image, float x, float y, juce::Colour colour, int radius = 1, int tolerance = 12)
    {
        const auto centre = juce::Point<float> (x, y).roundToInt();
        return count (image, juce::Rectangle<int> (centre.x - radius, centre.y - radius, 2 * radius + 1, 2 * radius + 1),
                      colour, tolerance) > 0;
    }

    /** Pixels that differ from the component's background. */
    static int ink (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
    {
        int n = 0;
        area = area.getIntersection (image.getBounds());
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += near (image.getPixelAt (x, y), background, 20) ? 0 : 1;
        return n;
    }

    static juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position,
                                     juce::ModifierKeys mods = {}, int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), position, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &c, &c, now, position, now, clicks, false };
    }

    /** Writes a picture for a look by eye to <build>/gallery/<name>; true when written. */
    static bool writeGalleryImage (const juce::Image& image, const juce::String& name)
    {
        const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                .getParentDirectory().getParentDirectory().getChildFile ("gallery");
        if (! folder.createDirectory().wasOk())
            return false;
        const auto file = folder.getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream out (file);
        return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
    }

    static juce::MouseWheelDetails wheel (float deltaY)
    {
        juce::MouseWheelDetails w {};
        w.deltaY = deltaY;
        return w;
    }

    SorvexLookAndFeel lookAndFeel;
};
