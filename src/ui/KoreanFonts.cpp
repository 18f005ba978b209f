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
}
