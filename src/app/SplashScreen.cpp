/*
 * Draws the startup card and runs it from a 30 ms timer: each tick advances a counter, turns it
 * into a bar fraction and repaints. The window ends in one of two ways, at its last tick or on a
 * close request, and both paths delete the object before running their own callback. The object
 * must therefore be created with new, and nothing may use its pointer afterwards.
 */
#include "app/SplashScreen.h"

#include "ui/KoreanFonts.h"

#include <SorvexAssets.h>

namespace
{
    // The splash's own colours: its card, texts, progress track and fill, border.
    const juce::Colour splashBackground { 0xff08101c };
    const juce::Colour splashTitle { 0xffe8f0ff };
    const juce::Colour splashVersion { 0xff4a6a9a };
    const juce::Colour splashTrack { 0xff1a2a40 };
    const juce::Colour splashFillStart { 0xff00c9a7 };
    const juce::Colour splashFillEnd { 0xff7c3aed };
    const juce::Colour splashBorder { 0xff1e2a42 };
}

SplashScreen::SplashScreen()
    : juce::DocumentWindow ("Sorvex", splashBackground, 0, true)
{
    logo = loadLogo();
    onCloseRequested = []
    {
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    };

    setUsingNativeTitleBar (false);
    setTitleBarHeight (0);
    setResizable (false, false);
    centreWithSize (480, 320);
    setVisible (true);
    toFront (true);
    startTimer (30);
}

SplashScreen::~SplashScreen()
{
    stopTimer();
}

juce::Image SplashScreen::loadLogo()
{
    return juce::ImageCache::getFromMemory (SorvexAssets::splash_png, SorvexAssets::splash_pngSize);
}

void SplashScreen::timerCallback()
{
    ++ticks;
    // The cap holds the bar full for the last ten ticks: tick 40 gives 0.5 and a 160 px fill,
    // ticks 80 to 90 give 1.0.
    progress = juce::jmin ((float) ticks / (float) ticksToFull, 1.0f);
    repaint();

    if (ticks >= ticksToFinish)
    {
        stopTimer();
        // The callback is a member, so it is moved to a local before the object goes; after the
        // delete no member may be touched.
        auto finished = std::move (onFinished);
        delete this;
        if (finished)
            finished();
    }
}

void SplashScreen::closeButtonPressed()
{
    // Closing early runs this callback alone; onFinished is destroyed uncalled.
    auto request = std::move (onCloseRequested);
    delete this;
    if (request)
        request();
}

void SplashScreen::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();

    // The window is opaque: its corners outside the card take the card's colour.
    g.fillAll (splashBackground);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 16.0f);

    if (logo.isValid())
        g.drawImage (logo, juce::Rectangle<float> (160.0f, 30.0f, 160.0f, 160.0f));

    const juce::Font bold (KoreanFonts::sansName, 22.0f, juce::Font::bold);
    g.setColour (splashTitle);
    g.setFont (bold);
    g.drawText ("Sorvex - Kelvra", juce::Rectangle<int> (0, 200, 480, 28), juce::Justification::centred, true);

    g.setColour (splashVersion);
    g.setFont (bold.withHeight (11.0f));
    g.drawText ("v2.0.8  |  JUCE Edition", juce::Rectangle<int> (0, 230, 480, 18), juce::Justification::centred, true);

    g.setColour (splashTrack);
    g.fillRoundedRectangle (80.0f, 282.0f, 320.0f, 6.0f, 3.0f);

    if (progress > 0.0f)
    {
        // The gradient spans the whole track from 80 to 400, not the filled part, so a growing bar
        // uncovers colours instead of stretching them.
        g.setGradientFill (juce::ColourGradient (splashFillStart, 80.0f, 282.0f,
                                                 splashFillEnd, 400.0f, 282.0f, false));
        g.fillRoundedRectangle (80.0f, 282.0f, progress * 320.0f, 6.0f, 3.0f);
    }

    g.setColour (splashBorder);
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 16.0f, 1.0f);
}
