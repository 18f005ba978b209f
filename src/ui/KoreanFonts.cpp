/*
 * Finds the Hangul typefaces that stand in for the default faces and caches them, optionally
 * filling the cache ahead of time on a background thread. typefaceFor and isAvailable first wait
 * for a running load, then go on, while the loader fills the same cache through lookUp. Two locks
 * are involved: one inside lookUp guards the cache, and loadLock with loadDone guards the loading
 * flag.
 */
#include "ui/KoreanFonts.h"

#include "ui/FallbackTypeface.h"
#include "ui/FontFileTypeface.h"
#include "ui/SymbolText.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace KoreanFonts
{
    void installDefaults (juce::LookAndFeel& lookAndFeel)
    {
        lookAndFeel.setDefaultSansSerifTypefaceName (sansName);
    }

    namespace
    {
        juce::Typeface::Ptr lookUp (const juce::Font& font)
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
            // No styles means the face is not installed; null leaves the font to resolve as usual.
            if (styles.isEmpty())
                return nullptr;

            juce::Font hangul (font);
            hangul.setTypefaceName (face);
            if (! styles.contains (font.getTypefaceStyle()))
                hangul.setTypefaceStyle (styles[0]);

            // One wrapped face per style, so the characters each has are looked up once.
            static std::mutex lock;
            static std::map<juce::String, juce::Typeface::Ptr> cache;
            // The lock is held while a face is built, so two threads cannot build the same one
            // twice.
            const std::lock_guard<std::mutex> guard (lock);
            // The key is face and style, such as "NanumGothic/Bold", without the height, so all
            // sizes share one typeface. A null result is not kept as an answer: the next call
            // tries again.
            auto& cached = cache[face + "/" + hangul.getTypefaceStyle()];
            if (cached == nullptr)
            {
                auto primary = juce::Typeface::createSystemTypefaceFor (hangul);
                // The same glyphs, with each character's kerning found without a search
                // through the whole font (see FontFileTypeface).
                if (primary != nullptr)
                    if (auto faster = FontFileTypeface::create (hangul, *primary))
                        primary = faster;
                // The weight comes from hangul after its style was settled, so symbols match the
                // face really used.
                const juce::Font symbols (SymbolText::symbolFaceName, font.getHeight(),
                                          hangul.isBold() ? juce::Font::bold : juce::Font::plain);
                auto fallback = juce::Typeface::createSystemTypefaceFor (symbols);
                // The system may answer with a substitute face, so the name is compared before it
                // is used as the fallback.
                const bool fallbackFound = fallback != nullptr && fallback->getName() == SymbolText::symbolFaceName;
                cached = fallbackFound ? juce::Typeface::Ptr (new FallbackTypeface (primary, fallback)) : primary;
            }
            return cached;
        }

        std::mutex loadLock;
        std::condition_variable loadDone;
        std::atomic<bool> loading { false };
    }

    void loadInBackground()
    {
        {
            const std::lock_guard<std::mutex> guard (loadLock);
            if (loading.load())
                return;
            // Set before the thread starts, so a caller that asks for a font straight after this
            // function returns already waits.
            loading = true;
        }
        std::thread ([]
        {
            // The faces every screen draws with: the look-ups on the message thread then
            // find them ready.
            const auto sans = juce::Font::getDefaultSansSerifFontName();
            // The loader must call lookUp directly: typefaceFor would wait for the loading flag,
            // which only this thread clears, and never return.
            for (const auto& font : { juce::Font (sans, 14.0f, juce::Font::plain), juce::Font (sans, 14.0f, juce::Font::bold),
                                      juce::Font (juce::Font::getDefaultMonospacedFontName(), 14.0f, juce::Font::plain) })
                lookUp (font);
            {
                // Clearing the flag under the lock keeps a waiter from missing the wake-up between
                // testing the flag and going to sleep.
                const std::lock_guard<std::mutex> guard (loadLock);
                loading = false;
            }
            loadDone.notify_all();
        }).detach();
    }

    void waitUntilLoaded()
    {
        if (! loading.load())
            return;
        std::unique_lock<std::mutex> hold (loadLock);
        loadDone.wait (hold, [] { return ! loading.load(); });
    }

    bool isAvailable()
    {
        waitUntilLoaded();
        return juce::Font::findAllTypefaceNames().contains (sansName);
    }

    juce::Typeface::Ptr typefaceFor (const juce::Font& font)
    {
        waitUntilLoaded();
        return lookUp (font);
    }
}
