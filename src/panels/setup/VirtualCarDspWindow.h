#pragma once

#include "panels/setup/VirtualCarDspEditor.h"
#include "panels/setup/VirtualDspPlacement.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The window "가상 차량 DSP" around its editor. Its owner keeps one; closing it hides it,
    so the editor's selection stays for the next opening. Where it goes is decided by its
    `VirtualDspPlacement` from what the screen shown needs in sight. */
class VirtualCarDspWindow final : public juce::DocumentWindow,
                                  private juce::FocusChangeListener
{
public:
    VirtualCarDspWindow (AudioEngine& engine, juce::LookAndFeel* look);
    ~VirtualCarDspWindow() override;

    void resized() override;

    /** Hides it, remembering where it was: a window manager places a window shown again
        where it likes (the screen's corner, over the panel's buttons). */
    void closeButtonPressed() override;

    /** Shows the window in front, reading the car again, and keeps it above @p owner (the
        main window), so a click on the owner's "계속" does not bury it. It is not the owner's
        transient: window managers minimise a transient with its owner, and this window is
        minimised alone; it is raised again whenever the owner takes the focus. It goes where
        its placement says for @p keepClear (screen coordinates: what the screen shown needs
        in sight now) and @p alsoClear (what the person presses or reads next); back from a
        minimise, wholly on the screen. */
    void present (juce::Component* owner = nullptr, const juce::RectangleList<int>& keepClear = {},
                  const juce::RectangleList<int>& alsoClear = {});

    /** The screen under the open window changed: it moves where its placement says (off
        what the new screen needs, also from the person's place when that covers it); it is
        not brought to the front. Nothing while it is hidden. */
    void makeRoom (juce::Component* owner, const juce::RectangleList<int>& keepClear,
                   const juce::RectangleList<int>& alsoClear = {});

    static constexpr int minimumWidth = VirtualDspPlacement::minimumWidth, minimumHeight = VirtualDspPlacement::minimumHeight;

    VirtualCarDspEditor& getEditor() { return *editor; }
    /** The editor's own size: the window's wherever it fits. */
    juce::Point<int> ownSize() const noexcept { return placement.ownSize(); }

    /** Whether the person's last click among our windows was in this one (or it was just
        brought forward by the program): only then does a click on a value change it. The
        window manager's word on which window is active is not asked, as it lags a click. */
    bool isInFront() const noexcept { return inFront; }

private:
    /** Over the editor while the window is not in front: a click on a control that changes
        the car (a number field, its "−" / "+", a switch, "이것만", "전체 켜기", "초기화") then
        only brings the window forward. A click meant for the main window's button under it
        once stepped an EQ gain; choosing a row acts on the first click. */
    struct FirstClickGuard final : juce::Component
    {
        explicit FirstClickGuard (VirtualCarDspWindow& w) : window (w) {}
        bool hitTest (int x, int y) override;
        void mouseDown (const juce::MouseEvent&) override { window.toFront (true); }
        VirtualCarDspWindow& window;
    };

    /** Every click among our windows: one elsewhere puts this window behind. */
    struct ClickWatch final : juce::MouseListener
    {
        explicit ClickWatch (VirtualCarDspWindow& w) : window (w) {}
        void mouseDown (const juce::MouseEvent&) override;
        VirtualCarDspWindow& window;
    };

    void globalFocusChanged (juce::Component* focused) override;
    void activeWindowStatusChanged() override;
    void moved() override;
    void minimisationStateChanged (bool isNowMinimised) override;
    /** Whether @p top is another window of ours, not a menu or list popped up from this one. */
    bool isAnotherWindow (const juce::Component* top) const;
    VirtualDspPlacement::Setting settingFor (juce::Component* owner, const juce::RectangleList<int>& keepClear,
                                             const juce::RectangleList<int>& alsoClear) const;
    void putAt (juce::Rectangle<int> bounds);

    juce::Viewport viewport;
    VirtualCarDspEditor* editor = nullptr;        // owned by the viewport
    VirtualDspPlacement placement;
    FirstClickGuard guard { *this };
    ClickWatch clickWatch { *this };
    juce::Component::SafePointer<juce::Component> presentedOver;   // the main window it keeps above
    VirtualDspPlacement::Setting lastSetting;     // what the screen shown needed when last told
    bool placing = false;                         // a move of ours, not the person's
    bool inFront = false;
    bool backFromMinimise = false;                // wholly on the screen again once it shows

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VirtualCarDspWindow)
};
