/*
 * Opaque ARGB constants, with the alpha in the top byte, ready to hand to juce::Colour. Being
 * inline, each keeps a single definition however many sources include it, and constexpr makes it
 * usable at compile time.
 */
#pragma once

#include <juce_core/juce_core.h>

/** The status colours the time-alignment views share (ARGB). */
namespace StatusColours
{
    inline constexpr juce::uint32 measuring = 0xff4fd1ff;
    inline constexpr juce::uint32 good = 0xff3ddc97;
    inline constexpr juce::uint32 caution = 0xffff9f43;
    inline constexpr juce::uint32 bad = 0xffff5d6c;
    inline constexpr juce::uint32 secondary = 0xff6f8094;
    inline constexpr juce::uint32 body = 0xffa7b5c4;
    inline constexpr juce::uint32 value = 0xffecf1f6;
    inline constexpr juce::uint32 cardFill = 0xff0d1925;
    inline constexpr juce::uint32 plotFill = 0xff09131d;
    inline constexpr juce::uint32 outline = 0xff253a4f;
}
