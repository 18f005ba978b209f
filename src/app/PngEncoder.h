#pragma once

#include <juce_graphics/juce_graphics.h>

/** PNG for screenshots at a fast compression level: deflate level 1 with the "up" row
    filter, about four times quicker than JUCE's writer (libpng's default level and
    adaptive filtering) for pictures of the user interface, at a slightly larger file.
    Colours are the same as JUCE's writer gives. Empty when the picture cannot be encoded
    (an empty image, a libpng failure). */
namespace PngEncoder
{
    juce::MemoryBlock encodeFast (const juce::Image& image);
}
