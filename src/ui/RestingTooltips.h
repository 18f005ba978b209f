#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The application's tooltips: a juce::TooltipWindow (by default the framework's 700 ms
    before a tip appears), kept only while the pointer moves or a tip shows. For as long as
    it exists JUCE's window polls the pointer some eighteen times a second (its own timer
    and the desktop's, which its global mouse listener starts), and a pointer left still
    needs none of that. Once the pointer has rested for restMs with no tip showing, the
    window goes; a pointer event in the watched component, or a look at the pointer's
    position every pollMs (it may move over a dialog), brings it back at once. Where a tip
    was, the windows below are drawn again when it goes or moves. */
class RestingTooltips final : private juce::MouseListener,
                              private juce::Timer,
                              private juce::ComponentListener
{
public:
    explicit RestingTooltips (juce::Component& watched, int restMs = 3000, int pollMs = 1000, int tipDelayMs = 700);
    ~RestingTooltips() override;

    /** True while the tooltip window exists and follows the pointer. */
    bool isAwake() const noexcept { return window != nullptr; }

    /** True while juce::Desktop polls the pointer for its global mouse listeners. */
    static bool isDesktopPolling();

private:
    // An event carries the pointer's position: no need to ask the display server for it.
    void mouseEnter (const juce::MouseEvent& e) override { wake (e.getScreenPosition()); }
    void mouseMove (const juce::MouseEvent& e) override { wake (e.getScreenPosition()); }
    void mouseDown (const juce::MouseEvent& e) override { wake (e.getScreenPosition()); }
    void mouseDrag (const juce::MouseEvent& e) override { wake (e.getScreenPosition()); }
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails&) override { wake (e.getScreenPosition()); }

    void timerCallback() override;
    static void stopPointerPolling();
    void wake (juce::Point<int> pointer);
    static juce::Point<int> pointerNow();

    // Where a tip was, our windows draw again: an X server without a window manager (Xvfb,
    // a bare VNC session) was seen to leave the tip's last picture on screen after it went.
    void componentVisibilityChanged (juce::Component&) override;
    void componentMovedOrResized (juce::Component&, bool, bool) override;
    void redrawBeneath (juce::Rectangle<int> screenArea) const;
    juce::Rectangle<int> tipArea;

    juce::Component& watched;
    const int restMs, tipDelayMs;
    std::unique_ptr<juce::TooltipWindow> window;
    juce::Point<int> lastPointer;
    double lastMovedMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE (RestingTooltips)
};
