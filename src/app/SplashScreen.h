#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The small frameless window of a normal start: picture, name, version line and a
    progress bar that is full after 80 ticks of 30 ms. At tick 90 it calls onFinished
    and deletes itself; nothing else holds a pointer to it. */
class SplashScreen final : public juce::DocumentWindow,
                           private juce::Timer
{
public:
    SplashScreen();
    ~SplashScreen() override;

    /** Called once when the splash ends (then the window is gone). */
    std::function<void()> onFinished;

    /** A close request from the window manager: the splash is the only window, so the
        user asked to leave the program. Asks the application to quit by default. */
    std::function<void()> onCloseRequested;

    void paint (juce::Graphics& g) override;
    void closeButtonPressed() override;

    /** One 30 ms tick; public so tests can step the splash. */
    void timerCallback() override;

    static juce::Image loadLogo();

    juce::Image logo;
    float progress = 0.0f;
    int ticks = 0;

    static constexpr int ticksToFull = 80;
    static constexpr int ticksToFinish = 90;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SplashScreen)
};
