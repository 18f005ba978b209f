#pragma once

#include "panels/setup/VirtualCarDspEditor.h"
#include "panels/setup/VirtualDspPlacement.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The window "가상 차량 DSP" around its editor. Its owner keeps one; closing it hides it,
    so the editor's selection stays for the next opening. Where it goes is decided by its
    `VirtualDspPlacement` from what the screen shown needs in sight. */
class VirtualCarDspWindow final : public juce::DocumentWindow,
                                  private juce::FocusChangeListener,
                                  private juce::ComponentListener,
                                  private juce::Timer
{
public:
    /** What the screen shown needs, in screen coordinates, as its owner tells it. */
    struct Needs
    {
        juce::RectangleList<int> keepClear;   // pressed or read now
        juce::RectangleList<int> alsoClear;   // pressed or read next, where that leaves a choice
        juce::RectangleList<int> never;       // the shell's rail and menu
        int columns = 0;                      // the editor's columns the screen needs (KeepInSight::Column)
    };

    /** Asked by the window whenever it is placed, and whenever the main window moves, is
        minimised or comes back: what the screen shown needs now. */
    std::function<Needs()> needsNow;

    VirtualCarDspWindow (AudioEngine& engine, juce::LookAndFeel* look);
    ~VirtualCarDspWindow() override;

    void resized() override;

    /** Hides it, remembering where it was: a window manager places a window shown again
        where it likes (the screen's corner, over the panel's buttons). */
    void closeButtonPressed() override;

    /** Shows the window in front, reading the car again, and keeps it above @p owner (the
        main window), so a click on the owner's "계속" does not bury it. It is not the owner's
        transient (a window manager would tie their stacking and minimising together): it is
        raised again whenever the owner takes the focus, follows the owner's window when that
        moves, hides while that is minimised and comes back with it. It goes where its
        placement says for what `needsNow` answers; back from a minimise, wholly on the screen. */
    void present (juce::Component* owner = nullptr);

    /** The screen under the open window changed: it moves where its placement says (off
        what the new screen needs, also from the person's place when that covers it); it is
        not brought to the front. Nothing while it is hidden. */
    void makeRoom (juce::Component* owner);

    /** The main window was minimised (it hides too) or came back (it shows again, placed for
        the screen shown, unless the person closed it). Called when the owner's window says so;
        a test without a window manager calls it itself. */
    void ownerMinimised (bool isNowMinimised);

    /** Whether the window was just shown, brought forward or moved by the program, and no
        click has come since: a click on it now was not seen to land, and changes nothing. */
    bool justPutByProgram() const;

    /** Whether the last click acted on a switch recently enough for the next one on it to be
        the second of a double click. */
    bool isSecondClickOnSwitchPending() const;

    static constexpr int minimumWidth = VirtualDspPlacement::minimumWidth, minimumHeight = VirtualDspPlacement::minimumHeight;

    VirtualCarDspEditor& getEditor() { return *editor; }
    /** The editor's own size: the window's wherever it fits. */
    juce::Point<int> ownSize() const noexcept { return placement.ownSize(); }

    /** Whether the person's last click among our windows was in this one (or the program
        brought it forward since): only then, and not while `justPutByProgram`, does a click on
        a value change it. The window manager's word on which window is active is not asked,
        as it lags a click. */
    bool isInFront() const noexcept { return inFront; }

private:
    /** Over the editor while the window is not in front: a click on a control that changes
        the car (a number field, its "−" / "+", a switch, "이것만", "전체 켜기", "초기화") then
        only brings the window forward. A click meant for the main window's button under it
        once stepped an EQ gain; choosing a row acts on the first click. So does a click that
        lands right after the program showed or moved the window (the second click of a
        double click on the button that opened it), and the second click of a double click on
        a switch, which would undo the first. */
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

    /** The pointer's target is judged as it moves: resting on the window it is judged
        again once a click could act differently (the program's moment is over, the second
        click of a double click is no longer pending, another window came in front), or a
        click would go where it was judged while that was so. */
    void judgeClicksAgainWhenDue();
    void judgeClicksAgain();
    void timerCallback() override;
    void globalFocusChanged (juce::Component* focused) override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void componentVisibilityChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;
    /** Watches @p owner's window for moves and minimising. */
    void follow (juce::Component* owner);
    void stopFollowing();
    /** Whether a click on @p control would be the second of a double click on the switch the
        last click acted on. */
    bool isSecondClickOnSwitch (const juce::Component& control) const;
    void activeWindowStatusChanged() override;
    void moved() override;
    void minimisationStateChanged (bool isNowMinimised) override;
    /** Whether @p top is another window of ours, not a menu or list popped up from this one. */
    bool isAnotherWindow (const juce::Component* top) const;
    VirtualDspPlacement::Setting settingFor (juce::Component* owner);
    void putAt (juce::Rectangle<int> bounds);
    /** The editor as a strip or at its own layout, as the window's size and the screen's
        columns ask, at least the size that layout needs. */
    void fitEditor();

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
    bool hiddenWithOwner = false;                 // hidden while the main window is minimised
    juce::Component::SafePointer<juce::Component> watched;   // the main window's own window, followed
    juce::Point<int> ownerAt;                     // where the owner was on the screen when last seen
    juce::int64 putByProgramAt = 0;               // when the program last showed or moved it (ms); 0: a click came since
    juce::Component::SafePointer<juce::Component> lastSwitch;   // the switch the last click acted on
    juce::int64 lastSwitchAt = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VirtualCarDspWindow)
};
