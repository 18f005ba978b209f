#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** JUCE 7 on Linux has no per-glyph font fallback, so Hangul only draws when the
    default typefaces themselves carry it. These are the faces the setup installs. */
namespace KoreanFonts
{
    inline constexpr const char* sansName = "NanumGothic";
    inline constexpr const char* monoName = "NanumGothicCoding";

    /** Makes the Hangul face the default sans-serif face of @p lookAndFeel. */
    void installDefaults (juce::LookAndFeel& lookAndFeel);

    /** True when the Hangul face is installed on this machine. */
    bool isAvailable();

    /** The Hangul typeface (with symbols it lacks taken from SymbolText::symbolFaceName)
        standing in for a font that asks for the default sans-serif or
        monospaced face, or for "Consolas" (a Windows face: monospaced Hangul here); null
        for any other face, which resolves as usual. */
    juce::Typeface::Ptr typefaceFor (const juce::Font& font);
}
