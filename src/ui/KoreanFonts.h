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

    /** Starts looking up the Hangul faces on a thread of its own: JUCE's first look at
        the font folders opens every font file, while the program's start mostly waits on
        the window system. Until it has finished no font may be looked up but through this
        namespace or SorvexLookAndFeel, which wait for it; so call it before the window
        system and any look-and-feel are set up. */
    void loadInBackground();

    /** Returns once a background load has finished (at once when none runs). */
    void waitUntilLoaded();

    /** True when the Hangul face is installed on this machine. */
    bool isAvailable();

    /** The Hangul typeface (with symbols it lacks taken from SymbolText::symbolFaceName)
        standing in for a font that asks for the default sans-serif or
        monospaced face, or for "Consolas" (a Windows face: monospaced Hangul here); null
        for any other face, which resolves as usual. */
    juce::Typeface::Ptr typefaceFor (const juce::Font& font);
}
