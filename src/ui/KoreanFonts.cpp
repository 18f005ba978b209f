#include "ui/KoreanFonts.h"

#include "ui/FallbackTypeface.h"
#include "ui/FontFileTypeface.h"
#include "ui/SymbolText.h"

#include <map>
#include <mutex>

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

        // One wrapped face per style, so the characters each has are looked up once.
        static std::mutex lock;
        static std::map<juce::String, juce::Typeface::Ptr> cache;
        const std::lock_guard<std::mutex> guard (lock);
        auto& cached = cache[face + "/" + hangul.getTypefaceStyle()];
        if (cached == nullptr)
        {
            auto primary = juce::Typeface::createSystemTypefaceFor (hangul);
            // The same glyphs, with each character's kerning found without a search
            // through the whole font (see FontFileTypeface).
            if (primary != nullptr)
                if (auto faster = FontFileTypeface::create (hangul, *primary))
                    primary = faster;
            const juce::Font symbols (SymbolText::symbolFaceName, font.getHeight(),
                                      hangul.isBold() ? juce::Font::bold : juce::Font::plain);
            auto fallback = juce::Typeface::createSystemTypefaceFor (symbols);
            const bool fallbackFound = fallback != nullptr && fallback->getName() == SymbolText::symbolFaceName;
            cached = fallbackFound ? juce::Typeface::Ptr (new FallbackTypeface (primary, fallback)) : primary;
        }
        return cached;
    }
}
