#include "docs/NotesDisplay.h"

namespace
{
    // The editor splits its text into words at ASCII white space only (under the C locale
    // no other character counts), so a word here ends only there.
    bool endsWord (juce::juce_wchar c) noexcept     { return c == ' ' || (c >= 9 && c <= 13); }
}

namespace NotesDisplay
{
    bool fitsEditor (const juce::String& notes)
    {
        int characters = 0, word = 0;
        for (auto p = notes.getCharPointer(); ! p.isEmpty();)
        {
            if (++characters > maxShownCharacters)
                return false;
            word = endsWord (p.getAndAdvance()) ? 0 : word + 1;
            if (word > maxWordCharacters)
                return false;
        }
        return true;
    }

    juce::String shortened (const juce::String& notes)
    {
        juce::String shown;
        shown.preallocateBytes ((size_t) maxShownCharacters * 4);
        int characters = 0, word = 0;
        auto p = notes.getCharPointer();
        for (; ! p.isEmpty() && characters < maxShownCharacters; ++characters)
        {
            const auto c = p.getAndAdvance();
            if (endsWord (c))
            {
                word = 0;
            }
            else if (++word > maxWordCharacters)
            {
                shown << '\n';
                word = 1;
            }
            shown << juce::String::charToString (c);
        }
        if (! p.isEmpty())
            shown << juce::String::fromUTF8 (" …");
        return shown;
    }
}
