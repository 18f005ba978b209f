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
    juce::Desktop::getInstance().removeGlobalMouseListener (&clickWatch);
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    clearContentComponent();
}

void VirtualCarDspWindow::resized()
{
    juce::DocumentWindow::resized();
    // At least its own size, else as large as the view: twice, as a scroll bar that comes or
    // goes changes the view.
    for (int pass = 0; pass < 2 && editor != nullptr; ++pass)
        editor->setSize (juce::jmax (ownSize().x, viewport.getMaximumVisibleWidth()),
                         juce::jmax (ownSize().y, viewport.getMaximumVisibleHeight()));
    if (auto* content = getContentComponent())
        guard.setBounds (content->getBounds());
    guard.toFront (false);
}

void VirtualCarDspWindow::closeButtonPressed()
{
    placement.closed (getBounds());
    setVisible (false);
    inFront = false;
    backFromMinimise = false;
}

bool VirtualCarDspWindow::FirstClickGuard::hitTest (int x, int y)
{
    auto* content = window.getContentComponent();
    if (window.inFront || content == nullptr)
        return false;
    const auto at = content->getLocalPoint (this, juce::Point<int> (x, y));
    for (auto* c = content->getComponentAt (at); c != nullptr && c != content; c = c->getParentComponent())
        if (VirtualCarDspEditor::changesTheCar (*c))
            return true;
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
    if (top == &window)
        window.inFront = true;
    else if (window.isAnotherWindow (top))
        window.inFront = false;
}

void VirtualCarDspWindow::activeWindowStatusChanged()
{
    juce::DocumentWindow::activeWindowStatusChanged();
    // Only the window manager's word that another window is active counts: the word that this
    // one is lags a click in the main window.
    if (! isActiveWindow())
        inFront = false;
}

void VirtualCarDspWindow::globalFocusChanged (juce::Component* focused)
{
    if (focused == nullptr)
        return;
    auto* top = focused->getTopLevelComponent();
    if (isAnotherWindow (top))
        inFront = false;
    // The main window taking the focus would bury this one: it comes up again, unfocused.
    if (presentedOver != nullptr && isVisible() && ! isMinimised() && top == presentedOver->getTopLevelComponent())
        toFront (false);
}

VirtualDspPlacement::Setting VirtualCarDspWindow::settingFor (juce::Component* owner, const juce::RectangleList<int>& keepClear,
                                                              const juce::RectangleList<int>& alsoClear) const
{
    VirtualDspPlacement::Setting setting;
    setting.owner = owner != nullptr ? owner->getScreenBounds() : juce::Rectangle<int>();
    setting.keepClear = keepClear;
    setting.alsoClear = alsoClear;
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
    setBounds (bounds);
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
        if (const auto put = placement.restored (lastSetting, getBounds()); put != getBounds())
            putAt (put);
}

void VirtualCarDspWindow::present (juce::Component* ownerWindow, const juce::RectangleList<int>& keepClear,
                                   const juce::RectangleList<int>& alsoClear)
{
    editor->rebuild();
    lastSetting = settingFor (ownerWindow, keepClear, alsoClear);
    const bool wasVisible = isVisible();
    const bool wasMinimised = wasVisible && isMinimised();
    if (wasMinimised)
        setMinimised (false);
    const auto put = wasMinimised ? placement.restored (lastSetting, getBounds())
                                  : placement.open (lastSetting, getBounds(), wasVisible);
    backFromMinimise = false;
    putAt (put);
    presentedOver = ownerWindow;
    setVisible (true);
    // A window manager may place a window shown again where it likes.
    if (getBounds() != put)
        putAt (put);
    toFront (true);
    inFront = true;
}

void VirtualCarDspWindow::makeRoom (juce::Component* owner, const juce::RectangleList<int>& keepClear,
                                    const juce::RectangleList<int>& alsoClear)
{
    lastSetting = settingFor (owner, keepClear, alsoClear);
    if (! isVisible() || isMinimised())
        return;
    backFromMinimise = false;
    if (const auto put = placement.screenChanged (lastSetting, getBounds()))
        putAt (*put);
}
