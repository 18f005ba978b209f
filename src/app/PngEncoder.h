#pragma once

#include <juce_graphics/juce_graphics.h>

/** PNG for screenshots at a fast compression level: deflate level 1 on unfiltered rows,
    about four times quicker than JUCE's writer (libpng's default level and adaptive
    filtering) for pictures of the user interface, at a slightly larger file. The screens'
    flat colours repeat along a row, which deflate finds without a row filter; the "up"
    filter cost a sixth more time for a file 3 % larger.
    Colours are the same as JUCE's writer gives. Empty when the picture cannot be encoded
    (an empty image, a libpng failure). */
namespace PngEncoder
{
    juce::MemoryBlock encodeFast (const juce::Image& image);
}
