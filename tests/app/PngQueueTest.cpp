/*
 * Exercises a queue that takes pictures from the caller and writes them as PNG files on a worker.
 * Each test adds its pictures and calls finish() before looking at the disk, because only then are
 * all writes over; its result tells whether every one succeeded. Failures reach the caller through
 * the callback given at construction.
 */
#include "app/PngQueue.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <thread>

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
    TempFolder temp;
    const auto twice = temp.getChildFile ("twice.png");

    PngQueue queue (2, {});
    for (int i = 0; i < 9; ++i)   // more than fit in flight
        queue.add (filled (juce::Colour::greyLevel (i / 10.0f)), temp.getChildFile (juce::String (i) + ".png"));
    queue.add (filled (juce::Colours::red), twice);
    queue.add (filled (juce::Colours::blue), twice);
    EXPECT_TRUE (queue.finish());

    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE (temp.getChildFile (juce::String (i) + ".png").existsAsFile()) << i;
    // Both pictures went to one path, so blue here proves that the earlier red write did not land
    // last.
    const auto last = juce::ImageFileFormat::loadFrom (twice);
    ASSERT_TRUE (last.isValid());
    EXPECT_EQ (last.getWidth(), 40);
    EXPECT_EQ (last.getPixelAt (5, 5), juce::Colour (juce::Colours::blue));
}

TEST (PngQueue, UnwritableFileIsReportedAndTheRestStillWritten)
{
    TempFolder temp;
    const auto blocked = temp.getChildFile ("not-a-folder");
    // A plain file stands where a folder is needed, so nothing can be created beneath it.
    ASSERT_TRUE (blocked.replaceWithText ("x"));

    juce::StringArray failed;
    const auto caller = std::this_thread::get_id();
    PngQueue queue (3, [&] (const juce::File& file, const juce::String& error)
    {
        failed.add (file.getFileName());
        EXPECT_TRUE (error.isNotEmpty());
        EXPECT_EQ (std::this_thread::get_id(), caller);   // written on a worker, told here
    });
    queue.add (filled (juce::Colours::green), blocked.getChildFile ("a.png"));
    queue.add (filled (juce::Colours::green), temp.getChildFile ("b.png"));
    queue.add (juce::Image(), temp.getChildFile ("empty.png"));   // nothing to encode
    EXPECT_FALSE (queue.finish());

    // Failures are told in the order of adding, and the good picture between them is still
    // written.
    EXPECT_EQ (failed, juce::StringArray ({ "a.png", "empty.png" }));
    EXPECT_TRUE (temp.getChildFile ("b.png").existsAsFile());
    EXPECT_FALSE (temp.getChildFile ("empty.png").exists());
}
