#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Saves a picture into <build>/gallery/ for a look by eye; false when it could not. */
inline bool saveToGallery (const juce::Image& image, const juce::String& fileName)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                            .getParentDirectory().getParentDirectory().getChildFile ("gallery");
    juce::MemoryOutputStream png;
    return folder.createDirectory().wasOk() && juce::PNGImageFormat().writeImageToStream (image, png)
        && folder.getChildFile (fileName).replaceWithData (png.getData(), png.getDataSize());
}
