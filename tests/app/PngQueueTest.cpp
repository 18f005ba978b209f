#include "app/PngQueue.h"

#include <gtest/gtest.h>

namespace
{
    juce::Image filled (juce::Colour colour)
    {
        juce::Image image (juce::Image::RGB, 40, 30, false);
        image.clear (image.getBounds(), colour);
        return image;
    }
}

TEST (PngQueue, WritesInOrderSoTheLaterPictureOfAFileWins)
{
    juce::TemporaryFile temp;
    ASSERT_TRUE (temp.getFile().createDirectory());
    const auto twice = temp.getFile().getChildFile ("twice.png");

    PngQueue queue (2, {});
    for (int i = 0; i < 9; ++i)   // more than fit in flight
        queue.add (filled (juce::Colour::greyLevel (i / 10.0f)), temp.getFile().getChildFile (juce::String (i) + ".png"));
    queue.add (filled (juce::Colours::red), twice);
    queue.add (filled (juce::Colours::blue), twice);
    EXPECT_TRUE (queue.finish());

    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE (temp.getFile().getChildFile (juce::String (i) + ".png").existsAsFile()) << i;
    const auto last = juce::ImageFileFormat::loadFrom (twice);
    ASSERT_TRUE (last.isValid());
    EXPECT_EQ (last.getWidth(), 40);
    EXPECT_EQ (last.getPixelAt (5, 5), juce::Colour (juce::Colours::blue));
    temp.getFile().deleteRecursively();
}

TEST (PngQueue, UnwritableFileIsReportedAndTheRestStillWritten)
{
    juce::TemporaryFile temp;
    ASSERT_TRUE (temp.getFile().createDirectory());
    const auto blocked = temp.getFile().getChildFile ("not-a-folder");
    ASSERT_TRUE (blocked.replaceWithText ("x"));

    juce::StringArray failed;
    PngQueue queue (3, [&] (const juce::File& file, const juce::String& error)
    {
        failed.add (file.getFileName());
        EXPECT_TRUE (error.isNotEmpty());
    });
    queue.add (filled (juce::Colours::green), blocked.getChildFile ("a.png"));
    queue.add (filled (juce::Colours::green), temp.getFile().getChildFile ("b.png"));
    queue.add (juce::Image(), temp.getFile().getChildFile ("empty.png"));   // nothing to encode
    EXPECT_FALSE (queue.finish());

    EXPECT_EQ (failed, juce::StringArray ({ "a.png", "empty.png" }));
    EXPECT_TRUE (temp.getFile().getChildFile ("b.png").existsAsFile());
    EXPECT_FALSE (temp.getFile().getChildFile ("empty.png").exists());
    temp.getFile().deleteRecursively();
}
