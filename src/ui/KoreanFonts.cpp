#include "ui/KoreanFonts.h"

namespace KoreanFonts
{
    void installDefaults (juce::LookAndFeel& lookAndFeel)
    {
        lookAndFeel.setDefaultSansSerifTypefaceName (sansName);
    }

    bool isAvailable()
    {
        return juce::Font::findAllTypefaceNames().contains (sansName);
    }

    juce::Typeface::Ptr typefaceFor (const juce::Font& font)
    {
        const auto& name = font.getTypefaceName();
        juce::String face;
        if (name == juce::Font::getDefaultSansSerifFontName())
            face = sansName;
        else if (name == juce::Font::getDefaultMonospacedFontName() || name == "Consolas")
            face = monoName;
        else
            return nullptr;

        // The Nanum families have Regular and Bold only: any other style takes the first.
        const auto styles = juce::Font::findAllTypefaceStyles (face);
        if (styles.isEmpty())
            return nullptr;

        juce::Font hangul (font);
        hangul.setTypefaceName (face);
        if (! styles.contains (font.getTypefaceStyle()))
            hangul.setTypefaceStyle (styles[0]);
        return juce::Typeface::createSystemTypefaceFor (hangul);
    }
}
