#include "ui/RestingTooltips.h"

#include "support/MessagePump.h"

#include <gtest/gtest.h>

// The tooltip window goes once the pointer has rested, and comes back as soon as the
// pointer moves over the application; a tip still appears after the usual delay and keeps
// the window for as long as it shows.
TEST (RestingTooltips, SleepsWhileThePointerRestsAndWakesWhenItMoves)
{
    struct Tipped final : public juce::Component, public juce::SettableTooltipClient {};
    struct Window final : public juce::Component
    {
        void paint (juce::Graphics& g) override { ++paints; g.fillAll (juce::Colours::black); }
        int paints = 0;
    } window;
    window.setBounds (100, 100, 400, 300);
    Tipped button;
    button.setTooltip ("tip");
    button.setBounds (50, 50, 100, 40);
    window.addAndMakeVisible (button);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (MessagePump::until ([&] { return window.isShowing(); }));

    // The pointer moves on the display and the window hears of it, as from a real mouse.
    auto& desktop = juce::Desktop::getInstance();
    const auto movePointer = [&] (juce::Point<int> onScreen)
    {
        desktop.setMousePosition (onScreen);
        window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                            (onScreen - window.getScreenPosition()).toFloat(), {},
                                            juce::MouseInputSource::defaultPressure,
                                            juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    };
    movePointer ({ 10, 10 });   // outside the window
    constexpr int restMs = 250, tipDelayMs = 100;
    RestingTooltips tooltips (window, restMs, 20, tipDelayMs);
    EXPECT_TRUE (tooltips.isAwake());
    ASSERT_TRUE (MessagePump::until ([&] { return ! tooltips.isAwake(); }));

    movePointer (button.getScreenBounds().getCentre());
    ASSERT_TRUE (MessagePump::until ([&] { return tooltips.isAwake(); }));
    // Tips show only for the application in front, and other test processes on the same
    // display may take the focus meanwhile: the window is brought back whenever it lost it.
    const auto inFront = [&] (auto condition)
    {
        return MessagePump::until ([&]
        {
            if (! juce::Process::isForegroundProcess())
                window.toFront (true);
            return condition();
        });
    };
    const auto tipShown = [&]
    {
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* tip = dynamic_cast<juce::TooltipWindow*> (desktop.getComponent (i)); tip != nullptr && tip->isVisible())
                return true;
        return false;
    };
    // Tests run side by side on one display, and another may move the pointer away: it is put
    // back over the button whenever it is elsewhere.
    const auto tipShownOverButton = [&]
    {
        if (! button.getScreenBounds().contains (desktop.getMousePosition()))
            movePointer (button.getScreenBounds().getCentre());
        return tipShown();
    };
    ASSERT_TRUE (inFront (tipShownOverButton));

    // Rest times pass while the tip shows; it stays.
    const auto shownAt = juce::Time::getMillisecondCounterHiRes();
    bool sleptWhileShown = false;
    inFront ([&]
    {
        sleptWhileShown = sleptWhileShown || ! tooltips.isAwake();
        return juce::Time::getMillisecondCounterHiRes() > shownAt + 3.0 * restMs;
    });
    EXPECT_FALSE (sleptWhileShown);
    EXPECT_TRUE (inFront (tipShownOverButton));

    // Gone, the tip leaves the window below drawn again where it was.
    const int paintsBefore = window.paints;
    movePointer ({ 10, 10 });
    EXPECT_TRUE (MessagePump::until ([&] { return ! tipShown() && window.paints > paintsBefore; }));
    EXPECT_TRUE (MessagePump::until ([&] { return ! tooltips.isAwake(); }));
}

// A text editor anywhere makes JUCE poll the pointer ten times a second for the whole
// desktop; once the pointer rests that poll stops, and after an editor is added (which
// starts it again) it stops at the next look.
TEST (RestingTooltips, ARestingPointerStopsTheDesktopsPointerPoll)
{
    juce::Component window;
    window.setBounds (100, 100, 300, 200);
    auto first = std::make_unique<juce::TextEditor>();
    first->setBounds (10, 10, 200, 24);
    window.addAndMakeVisible (*first);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (MessagePump::until ([&] { return window.isShowing(); }));
    EXPECT_TRUE (RestingTooltips::isDesktopPolling());

    RestingTooltips tooltips (window, 100, 20, 100);
    // Other tests on the display may move the pointer and wake the tooltips now and then.
    EXPECT_TRUE (MessagePump::until ([&] { return ! tooltips.isAwake() && ! RestingTooltips::isDesktopPolling(); }));

    juce::TextEditor second;
    window.addAndMakeVisible (second);
    EXPECT_TRUE (RestingTooltips::isDesktopPolling());
    EXPECT_TRUE (MessagePump::until ([&] { return ! RestingTooltips::isDesktopPolling(); }));

    // Clicks still reach the editors' desktop-wide listener: JUCE dispatches them directly.
    window.removeChildComponent (first.get());
    first.reset();
    EXPECT_TRUE (MessagePump::until ([&] { return ! RestingTooltips::isDesktopPolling(); }));
}
