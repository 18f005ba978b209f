#pragma once

#include "panels/setup/VirtualCarDspEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The window "가상 차량 DSP" around its editor. Its owner keeps one; closing it hides it,
    so the editor's selection stays for the next opening. */
class VirtualCarDspWindow final : public juce::DocumentWindow,
                                  private juce::FocusChangeListener
{
public:
    VirtualCarDspWindow (AudioEngine& engine, juce::LookAndFeel* look);
    ~VirtualCarDspWindow() override;

    void resized() override;

    /** Hides it, remembering where it was: a window manager places a window shown again
        where it likes (the screen's corner, over the panel's buttons). */
    void closeButtonPressed() override
    {
        lastBounds = getBounds();
        setVisible (false);
    }

    /** Shows the window in front, reading the car again, and keeps it above @p owner (the
        main window), so a click on the owner's "계속" does not bury it. It is not the owner's
        transient: window managers minimise a transient with its owner, and this window is
        minimised alone; it is raised again whenever the owner takes the focus. It is placed wholly
        inside the owner's work area with a margin below, clear of @p keepClear (screen
        coordinates: the controls the screen that opened it needs while it is open) and then
        of @p alsoClear (what the person presses or reads next) as far as it can be, also when
        it is still open from another screen; once the person has moved it, it comes back
        where they left it and stays there, at the size the screen there allows (up to its own)
        unless they resized it. */
    void present (juce::Component* owner = nullptr, const juce::RectangleList<int>& keepClear = {},
                  const juce::RectangleList<int>& alsoClear = {});

    /** While it is open where it was put (not moved by the person), moves it clear of what
        the screen now shown needs (@p keepClear, then @p alsoClear), as present places it;
        it is not brought to the front. Nothing when it is hidden or was moved by hand. */
    void makeRoom (juce::Component* owner, const juce::RectangleList<int>& keepClear,
                   const juce::RectangleList<int>& alsoClear = {});

    /** The smallest the window is made to leave a screen's controls in sight; its editor
        scrolls in it. */
    static constexpr int minimumWidth = 320, minimumHeight = 240;

    /** Where the window goes on a work area @p screen for a main window at @p ownerArea
        (screen coordinates; empty: the screen's centre): its own size, shrunk to fit, low on
        the screen or else at its top, centred on the owner or against the screen's left or
        right edge; where that covers part of @p keepClear, in a gap between those controls,
        made smaller down to its minimum size if it must. The place covering least of
        @p keepClear wins, among those one of the window's own size, then the one covering
        least of @p alsoClear, then the larger; a tie keeps the earlier, centred low first. */
    static juce::Rectangle<int> placement (juce::Rectangle<int> screen, juce::Rectangle<int> ownerArea, int width, int height,
                                           const juce::RectangleList<int>& keepClear = {},
                                           const juce::RectangleList<int>& alsoClear = {});

    /** Whether a window at @p now was moved from @p put by more than a window manager's
        @p frame shifts a window it shows (or resized): a move the person made. */
    static bool movedBeyond (juce::Rectangle<int> now, juce::Rectangle<int> put, juce::BorderSize<int> frame);

    VirtualCarDspEditor& getEditor() { return *editor; }
    /** The editor's own size: the window's wherever it fits. */
    juce::Point<int> ownSize() const noexcept { return naturalSize; }

private:
    /** Over the editor while the window is not the active one: a click on a number field (its
        text or its "−" / "+") then only brings the window forward. The click meant for the
        main window's button under it once stepped an EQ gain. Buttons act on the first click. */
    struct FirstClickGuard final : juce::Component
    {
        explicit FirstClickGuard (VirtualCarDspWindow& w) : window (w) {}
        bool hitTest (int x, int y) override;
        void mouseDown (const juce::MouseEvent&) override { window.toFront (true); }
        VirtualCarDspWindow& window;
    };

    void globalFocusChanged (juce::Component* focused) override;
    bool movedByPerson (juce::Rectangle<int> where);
    void moved() override;
    /** Where the person moved a window we had made smaller, it grows back towards its own size. */
    void regainSize();
    void placeFor (juce::Component* owner, const juce::RectangleList<int>& keepClear, const juce::RectangleList<int>& alsoClear);

    juce::Viewport viewport;
    VirtualCarDspEditor* editor = nullptr;        // owned by the viewport
    juce::Point<int> naturalSize;                  // the editor's own size, the window's when it fits
    FirstClickGuard guard { *this };
    juce::Component::SafePointer<juce::Component> presentedOver;   // the main window it keeps above
    bool placed = false;
    bool placing = false, putByPerson = false;   // once moved by the person, it stays theirs
    juce::Rectangle<int> lastBounds, placedBounds; // where it was closed; where it was put last

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VirtualCarDspWindow)
};
