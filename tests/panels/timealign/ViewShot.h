/*
 * Renders a component off screen and saves it as a PNG; a failed ASSERT returns from this helper
 * only, so the calling test runs on.
 */
#pragma once

#include "ui/Theme.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** Writes a view's picture, on the panel background, to <build>/gallery/<name>.png for a
    look by eye. */
inline void writeViewShot (juce::Component& view, const juce::String& name)
{
    /* An unsized view still gets a valid 1x1 image. */
    juce::Image image (juce::Image::RGB, std::max (1, view.getWidth()), std::max (1, view.getHeight()), true);
    {
        /* The scope destroys the Graphics, finishing its drawing, before the image is encoded. */
        juce::Graphics g (image);
        g.fillAll (Theme::panelBackground);
        view.paintEntireComponent (g, true);
    }
    /* Two levels up: build/tests/run gives build/gallery. */
    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                            .getParentDirectory().getParentDirectory().getChildFile ("gallery");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto file = folder.getChildFile (name + ".png");
    /* FileOutputStream appends to an existing file, so an old picture would stay in front of the
       new one. */
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}
