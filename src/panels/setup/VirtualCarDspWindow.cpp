#include "panels/setup/VirtualCarDspWindow.h"

#include "ui/DialogLaunch.h"
#include "ui/Theme.h"
#include "ui/WindowStacking.h"

VirtualCarDspWindow::VirtualCarDspWindow (AudioEngine& engine, juce::LookAndFeel* look)
    : juce::DocumentWindow (juce::String::fromUTF8 ("가상 차량 DSP"), Theme::panelBackground,
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton),
      editor (new VirtualCarDspEditor (engine)),
      placement ({ editor->getWidth(), editor->getHeight() })
{
    if (look != nullptr)
        setLookAndFeel (look);
    setUsingNativeTitleBar (true);
    // The editor keeps its own layout and scrolls in a window made smaller than it, so the
    // window can sit where it leaves a screen's controls in sight; its scroll bars then show
    // a person the columns out of sight (the gain, on the level screen).
    viewport.setViewedComponent (editor, true);
    viewport.setScrollBarsShown (true, true);
    viewport.setSize (ownSize().x, ownSize().y);
    setContentNonOwned (&viewport, true);
    setResizable (true, false);
    setResizeLimits (minimumWidth, minimumHeight, 1600, 1200);
    // The car is set here while an AUTO guide explains the step: the guide must not block it.
    keepUsableBesideDialogs (*this);
    Component::addAndMakeVisible (guard);
    juce::Desktop::getInstance().addFocusChangeListener (this);
    juce::Desktop::getInstance().addGlobalMouseListener (&clickWatch);
}

VirtualCarDspWindow::~VirtualCarDspWindow()
{
    stopTimer();
    stopFollowing();
    juce::Desktop::getInstance().removeGlobalMouseListener (&clickWatch);
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    clearContentComponent();
}

void VirtualCarDspWindow::resized()
{
    juce::DocumentWindow::resized();
    fitEditor();
    if (auto* content = getContentComponent())
        guard.setBounds (content->getBounds());
    guard.toFront (false);
}

void VirtualCarDspWindow::fitEditor()
{
    // Made smaller than its own size for a screen that names the columns it needs, it shows
    // them as a strip, whole, rather than the first columns of its own layout.
    // Its shape is the one the window holds whole: a column of rows, two side by side where
    // it is low and wide, or each row on two lines where it is narrow.
    // Only where its own layout would cut them: narrower than that, or lower than its rows.
    if (editor != nullptr)
        editor->setStrip (getWidth() < ownSize().x || getHeight() < editor->ownHeightForColumns(),
                          editor->shapeFor (viewport.getWidth(), viewport.getHeight()));
    // At least the size its layout needs, else as large as the view: twice, as a scroll bar
    // that comes or goes changes the view.
    for (int pass = 0; pass < 2 && editor != nullptr; ++pass)
        editor->setSize (juce::jmax (editor->layoutSize().x, viewport.getMaximumVisibleWidth()),
                         juce::jmax (editor->layoutSize().y, viewport.getMaximumVisibleHeight()));
}

void VirtualCarDspWindow::closeButtonPressed()
{
    placement.closed (getBounds());
    setVisible (false);
    inFront = false;
    backFromMinimise = false;
    hiddenWithOwner = false;
}

bool VirtualCarDspWindow::justPutByProgram() const
{
    // As long as the second click of a double click may take: one that started on the
    // button that opened the window lands in it.
    return putByProgramAt != 0 && juce::Time::currentTimeMillis() - putByProgramAt < juce::MouseEvent::getDoubleClickTimeout();
}

bool VirtualCarDspWindow::isSecondClickOnSwitchPending() const
{
    return lastSwitch != nullptr && juce::Time::currentTimeMillis() - lastSwitchAt < juce::MouseEvent::getDoubleClickTimeout();
}

bool VirtualCarDspWindow::isSecondClickOnSwitch (const juce::Component& control) const
{
    return isSecondClickOnSwitchPending() && lastSwitch.getComponent() == &control;
}

bool VirtualCarDspWindow::FirstClickGuard::hitTest (int x, int y)
{
    auto* content = window.getContentComponent();
    if (content == nullptr)
        return false;
    // Behind another window, or just shown or moved there by the program, a click was not
    // seen to land: it changes nothing.
    const bool unseen = ! window.inFront || window.justPutByProgram();
    const auto at = content->getLocalPoint (this, juce::Point<int> (x, y));
    for (auto* c = content->getComponentAt (at); c != nullptr && c != content; c = c->getParentComponent())
        if (VirtualCarDspEditor::changesTheCar (*c))
            return unseen || (VirtualCarDspEditor::isCarSwitch (*c) && window.isSecondClickOnSwitch (*c));
    return false;
}

bool VirtualCarDspWindow::isAnotherWindow (const juce::Component* top) const
{
    // The main window (the shell's component, framed or not) and every dialog are windows of
    // their own; a combo box's list is part of the window that opened it.
    if (top == nullptr || top == this)
        return false;
    if (presentedOver != nullptr && top == presentedOver->getTopLevelComponent())
        return true;
    return dynamic_cast<const juce::TopLevelWindow*> (top) != nullptr;
}

void VirtualCarDspWindow::ClickWatch::mouseDown (const juce::MouseEvent& e)
{
    // After the guard has judged the click: one on this window puts it in front for the next.
    auto* top = e.eventComponent != nullptr ? e.eventComponent->getTopLevelComponent() : nullptr;
    window.putByProgramAt = 0;
    if (top == &window)
    {
        window.inFront = true;
        // A switch this click reaches (not the guard): a second click on it at once is the
        // rest of a double click, not a second change.
        window.lastSwitch = nullptr;
        if (e.eventComponent != &window.guard)
            for (auto* c = e.eventComponent; c != nullptr && c != &window; c = c->getParentComponent())
                if (VirtualCarDspEditor::isCarSwitch (*c))
                {
                    window.lastSwitch = c;
                    window.lastSwitchAt = e.eventTime.toMilliseconds();
                    window.judgeClicksAgainWhenDue();
                    break;
                }
    }
    else if (window.isAnotherWindow (top))
        window.inFront = false;
}

void VirtualCarDspWindow::judgeClicksAgainWhenDue()
{
    const auto now = juce::Time::currentTimeMillis();
    const auto timeout = (juce::int64) juce::MouseEvent::getDoubleClickTimeout();
    juce::int64 due = 0;
    if (putByProgramAt != 0)
        due = juce::jmax (due, putByProgramAt + timeout - now);
    if (lastSwitch != nullptr)
        due = juce::jmax (due, lastSwitchAt + timeout - now);
    if (due > 0)
        startTimer ((int) due + 1);
    else
    {
        stopTimer();
        judgeClicksAgain();
    }
}

void VirtualCarDspWindow::timerCallback()
{
    judgeClicksAgainWhenDue();
}

void VirtualCarDspWindow::judgeClicksAgain()
{
    for (auto& source : juce::Desktop::getInstance().getMouseSources())
        if (auto* under = source.getComponentUnderMouse(); under != nullptr && under->getTopLevelComponent() == this)
            source.triggerFakeMove();
}

void VirtualCarDspWindow::activeWindowStatusChanged()
{
    juce::DocumentWindow::activeWindowStatusChanged();
    // Only the window manager's word that another window is active counts: the word that this
    // one is lags a click in the main window.
    if (! isActiveWindow() && inFront)
    {
        inFront = false;
        judgeClicksAgain();
    }
}

void VirtualCarDspWindow::globalFocusChanged (juce::Component* focused)
{
    if (focused == nullptr)
        return;
    auto* top = focused->getTopLevelComponent();
    if (isAnotherWindow (top) && inFront)
    {
        inFront = false;
        judgeClicksAgain();
    }
    // The main window taking the focus would bury this one: it comes up again, unfocused.
    if (presentedOver != nullptr && isVisible() && ! isMinimised() && top == presentedOver->getTopLevelComponent())
        toFront (false);
}

VirtualDspPlacement::Setting VirtualCarDspWindow::settingFor (juce::Component* owner)
{
    const auto needs = needsNow ? needsNow() : Needs();
    editor->setColumns (needs.columns);
    fitEditor();
    VirtualDspPlacement::Setting setting;
    setting.owner = owner != nullptr ? owner->getScreenBounds() : juce::Rectangle<int>();
    setting.keepClear = needs.keepClear;
    setting.alsoClear = needs.alsoClear;
    setting.never = needs.never;
    setting.strips = editor->stripShapes();
    if (owner != nullptr)
        ownerAt = owner->getScreenPosition();
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    for (const auto& display : displays.displays)
        setting.displays.push_back (display.userArea);
    const auto* display = setting.owner.isEmpty() ? displays.getPrimaryDisplay() : displays.getDisplayForRect (setting.owner);
    // Without a display (no screen at all) the work area of a common one.
    setting.workArea = display != nullptr ? display->userArea : juce::Rectangle<int> (0, 0, 1920, 1040);
    return setting;
}

void VirtualCarDspWindow::putAt (juce::Rectangle<int> bounds)
{
    const juce::ScopedValueSetter<bool> ours (placing, true);
    if (bounds != getBounds())
    {
        putByProgramAt = juce::Time::currentTimeMillis();
        judgeClicksAgainWhenDue();
    }
    setBounds (bounds);
}

void VirtualCarDspWindow::follow (juce::Component* owner)
{
    auto* top = owner != nullptr ? owner->getTopLevelComponent() : nullptr;
    if (top == watched.getComponent())
        return;
    stopFollowing();
    watched = top;
    if (top != nullptr)
        top->addComponentListener (this);
}

void VirtualCarDspWindow::stopFollowing()
{
    if (auto* top = watched.getComponent())
        top->removeComponentListener (this);
    watched = nullptr;
}

void VirtualCarDspWindow::componentBeingDeleted (juce::Component& c)
{
    c.removeComponentListener (this);
    watched = nullptr;
}

void VirtualCarDspWindow::componentMovedOrResized (juce::Component&, bool wasMoved, bool)
{
    // The main window moved (a resize is the owner's own to tell, with its new layout): this
    // window goes with it, off what the screen needs at its new place.
    auto* owner = presentedOver.getComponent();
    if (! wasMoved || owner == nullptr)
        return;
    const auto delta = owner->getScreenPosition() - ownerAt;
    if (delta.isOrigin())
        return;
    const bool shown = isVisible() && ! isMinimised();
    // Hidden, it only keeps its places with the main window: what the screen needs (every
    // screen asked, the editor fitted) is read when it is shown again.
    if (shown)
        lastSetting = settingFor (owner);
    else
        ownerAt = owner->getScreenPosition();
    if (const auto put = placement.ownerMoved (lastSetting, getBounds(), delta, shown))
        putAt (*put);
}

void VirtualCarDspWindow::componentVisibilityChanged (juce::Component& c)
{
    // A window manager's minimise shows here: the peer says whether it is minimised now.
    if (auto* peer = c.getPeer())
        ownerMinimised (peer->isMinimised());
}

void VirtualCarDspWindow::ownerMinimised (bool isNowMinimised)
{
    if (isNowMinimised)
    {
        if (! isVisible())
            return;
        // Hidden rather than minimised: it comes back with the main window, not on its own.
        hiddenWithOwner = true;
        placement.closed (getBounds());
        setVisible (false);
        inFront = false;
        return;
    }
    if (! hiddenWithOwner)
        return;
    hiddenWithOwner = false;
    auto* owner = presentedOver.getComponent();
    lastSetting = settingFor (owner);
    const auto put = placement.open (lastSetting, getBounds(), false);
    putAt (put);
    setVisible (true);
    if (getBounds() != put)
        putAt (put);
    // Above the main window again, without the focus the person gives the main window.
    toFront (false);
    putByProgramAt = juce::Time::currentTimeMillis();
    judgeClicksAgainWhenDue();
}

void VirtualCarDspWindow::moved()
{
    juce::DocumentWindow::moved();
    if (placing || ! isVisible() || isMinimised())
        return;
    // A window manager gives a minimised window back where it likes, once almost wholly off
    // the screen: it is brought wholly onto it.
    if (backFromMinimise && ! VirtualDspPlacement::isWhollyOnADisplay (getBounds(), lastSetting.displays))
        return putAt (placement.restored (lastSetting, getBounds()));
    juce::BorderSize<int> frame;
    if (auto* peer = getPeer())
        if (const auto known = peer->getFrameSizeIfPresent())
            frame = *known;
    placement.moved (getBounds(), frame, lastSetting.displays);
}

void VirtualCarDspWindow::minimisationStateChanged (bool isNowMinimised)
{
    juce::DocumentWindow::minimisationStateChanged (isNowMinimised);
    backFromMinimise = ! isNowMinimised;
    if (! isNowMinimised && isVisible())
    {
        lastSetting = settingFor (presentedOver.getComponent());
        if (const auto put = placement.restored (lastSetting, getBounds()); put != getBounds())
            putAt (put);
    }
}

void VirtualCarDspWindow::present (juce::Component* ownerWindow)
{
    editor->rebuild();
    hiddenWithOwner = false;
    presentedOver = ownerWindow;
    follow (ownerWindow);
    lastSetting = settingFor (ownerWindow);
    const bool wasVisible = isVisible();
    const bool wasMinimised = wasVisible && isMinimised();
    if (wasMinimised)
        setMinimised (false);
    const auto put = wasMinimised ? placement.restored (lastSetting, getBounds())
                                  : placement.open (lastSetting, getBounds(), wasVisible);
    backFromMinimise = false;
    putAt (put);
    setVisible (true);
    // A window manager may place a window shown again where it likes.
    if (getBounds() != put)
        putAt (put);
    toFront (true);
    inFront = true;
    putByProgramAt = juce::Time::currentTimeMillis();
    judgeClicksAgainWhenDue();
}

void VirtualCarDspWindow::makeRoom (juce::Component* owner)
{
    follow (owner);
    lastSetting = settingFor (owner);
    if (! isVisible() || isMinimised())
        return;
    backFromMinimise = false;
    if (const auto put = placement.screenChanged (lastSetting, getBounds()))
        putAt (*put);
}
