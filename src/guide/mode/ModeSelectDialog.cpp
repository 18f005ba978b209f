/*
 * Puts up a borderless chooser with two cards and reports the chosen mode, true for AUTO and false
 * for manual. A click goes from the card's mouseUp through its onClick to the content's onChoose,
 * which show fills in last. That handler accepts one choice and posts a message, which deletes the
 * window first and then calls the caller back. The window owns the content, and the content owns
 * the cards, so that one delete removes them all.
 */
#include "guide/mode/ModeSelectDialog.h"

#include "ui/Theme.h"

#include <SorvexAssets.h>

#include <cmath>

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    const juce::Colour cardTop { 0xff132231 };

    /** The borderless chooser window. A close request from the system quits, as the splash
        does: without a choice no main window would ever open. */
    class ModeWindow final : public juce::DocumentWindow, private juce::DeletedAtShutdown
    {
    public:
        // The final false keeps the window off the desktop until show has set its content and
        // bounds. The DeletedAtShutdown base lets JUCE dispose of a window still open when it
        // shuts down.
        ModeWindow() : juce::DocumentWindow ({}, Theme::transparent, 0, false) {}

        void closeButtonPressed() override
        {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        }
    };
}

//==============================================================================
ModeCard::ModeCard (juce::String b, juce::String t, juce::String ti, juce::String d, juce::StringArray bl,
                    juce::Colour a, juce::String ac)
    : badge (std::move (b)), tag (std::move (t)), title (std::move (ti)), description (std::move (d)),
      action (std::move (ac)), bullets (std::move (bl)), accent (a)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void ModeCard::mouseEnter (const juce::MouseEvent&) { hover = true; repaint(); }
void ModeCard::mouseExit (const juce::MouseEvent&) { hover = false; pressed = false; repaint(); }
void ModeCard::mouseDown (const juce::MouseEvent&) { pressed = true; repaint(); }

void ModeCard::mouseUp (const juce::MouseEvent&)
{
    pressed = false;
    repaint();
    // Runs last, after the card's own state is settled, so nothing in the card is touched once the
    // callback returns.
    if (hover && onClick)
        onClick();
}

juce::Colour ModeCard::actionTextColour (juce::Colour accent, bool hovered)
{
    if (! hovered)
        return Theme::valueText;
    const float r = accent.getFloatRed(), g = accent.getFloatGreen(), b = accent.getFloatBlue();
    // Weighted brightness of the accent, from 0 to 1, since the hovered bar is filled with it
    // completely. Pure green gives sqrt (0.691) = 0.83 and takes the dark text; pure blue gives
    // sqrt (0.068) = 0.26 and takes white.
    return std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b) > 0.6f ? Theme::darkActionText : Theme::white;
}

void ModeCard::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    // A press moves the body in by 1 on every side: it spans 2 to w - 2 normally and 3 to w - 3
    // while pressed, so it stays centred.
    const float o = pressed ? 3.0f : 2.0f;
    const float rw = juce::jmax (0.0f, w - 4.0f - (pressed ? 2.0f : 0.0f));
    const float rh = juce::jmax (0.0f, h - 4.0f - (pressed ? 2.0f : 0.0f));
    const juce::Rectangle<float> body (o, o, rw, rh);

    if (hover)
    {
        g.setColour (accent.withAlpha ((juce::uint8) 0x29));
        // Drawn before the body, which covers its middle. It reaches 5 past the body at the sides,
        // 2 above and 8 below, as far as the component's bounds let it show.
        g.fillRoundedRectangle (o - 5.0f, o - 2.0f, rw + 10.0f, rh + 10.0f, 20.0f);
    }
    g.setGradientFill (juce::ColourGradient (cardTop, 0.0f, body.getY(), Theme::cardFill, 0.0f, body.getBottom(), false));
    g.fillRoundedRectangle (body, 18.0f);
    g.setColour (hover ? accent.withAlpha ((juce::uint8) 0xd9) : Theme::outline);
    g.drawRoundedRectangle (body.reduced (0.5f).withPosition (o + 0.5f, o + 0.5f).withSize (juce::jmax (0.0f, rw - 1.0f), juce::jmax (0.0f, rh - 1.0f)),
                            18.0f, hover ? 1.8f : 1.2f);

    auto inner = juce::Rectangle<float> (o + 26.0f, o + 24.0f, juce::jmax (0.0f, rw - 52.0f), juce::jmax (0.0f, rh - 48.0f));
    // Takes the next strip from the top, but never more than is left, so on a card that is too low
    // the later rows become empty instead of running past the bottom.
    const auto cut = [&inner] (float height) { return inner.removeFromTop (juce::jmin (height, inner.getHeight())); };

    const auto badgeRow = cut (46.0f);
    const auto badgeArea = badgeRow.withWidth (juce::jmin (inner.getWidth(), 46.0f));
    g.setColour (accent.withAlpha ((juce::uint8) 0x2e));
    g.fillEllipse (badgeArea);
    g.setColour (accent);
    g.drawEllipse (badgeArea.reduced (0.5f), 1.4f);
    g.setFont (juce::Font (20.0f, juce::Font::bold));
    g.drawText (badge, badgeArea, juce::Justification::centred, false);

    if (tag.isNotEmpty())
    {
        const auto pill = juce::Rectangle<float> (badgeRow.getRight() - 62.0f, badgeRow.getCentreY() - 12.0f, 62.0f, 24.0f);
        g.setColour (accent);
        g.fillRoundedRectangle (pill, 12.0f);
        g.setColour (Theme::tagText);
        g.setFont (juce::Font (12.0f, juce::Font::bold));
        g.drawText (tag, pill, juce::Justification::centred, false);
    }

    cut (16.0f);
    g.setColour (Theme::valueText);
    g.setFont (juce::Font (23.0f, juce::Font::bold));
    g.drawText (title, cut (30.0f), juce::Justification::topLeft, true);
    cut (6.0f);
    g.setColour (Theme::bodyText);
    g.setFont (juce::Font (14.0f));
    g.drawFittedText (description, cut (46.0f).toNearestInt(), juce::Justification::topLeft, 3, 1.0f);
    cut (10.0f);

    // At the usual card height of 392 the rows through three bullets use 244 of the 340 available
    // and end at y = 270, clear of the action bar, which starts at 324. More bullets, 30 each,
    // have to fit into that gap.
    for (const auto& bullet : bullets)
    {
        const auto row = cut (30.0f);
        g.setColour (accent);
        g.fillEllipse (row.getX() + 1.0f, row.getCentreY() - 3.0f, 6.0f, 6.0f);
        g.setColour (Theme::bulletText);
        g.drawFittedText (bullet, row.withTrimmedLeft (18.0f).toNearestInt(), juce::Justification::centredLeft, 2, 1.0f);
    }

    // The action bar keeps its place while the body shrinks under a press.
    const float space = juce::jmax (0.0f, h - 48.0f);
    // Measured from the card, not from the body: h = 392 gives space = 344 and a bar from 324 to
    // 368, leaving 24 below it.
    const float bh = juce::jmin (space, 44.0f);
    const juce::Rectangle<float> bar (26.0f, space + 24.0f - bh, juce::jmax (0.0f, w - 52.0f), bh);
    g.setColour (hover ? accent : accent.withAlpha ((juce::uint8) 0x4c));
    g.fillRoundedRectangle (bar, 11.0f);
    g.setColour (actionTextColour (accent, hover));
    g.setFont (juce::Font (15.0f, juce::Font::bold));
    g.drawText (action, bar, juce::Justification::centred, false);
}

//==============================================================================
ModeSelectContent::ModeSelectContent()
{
    autoCard = std::make_unique<ModeCard> ("A", utf8 ("추천"), utf8 ("AUTO 모드"),
        utf8 ("카오디오 세팅 순서를 그대로 따라갑니다. 처음이거나, 한 대를 처음부터 끝까지 잡을 때."),
        juce::StringArray { utf8 ("19단계를 순서대로 안내"), utf8 ("DSP에 넣을 값을 계산해 알려줌"), utf8 ("단계마다 결과를 판정해 알려줌") },
        Theme::chooserAuto, utf8 ("AUTO 모드로 시작  →"));
    manualCard = std::make_unique<ModeCard> ("M", juce::String(), utf8 ("매뉴얼 모드"),
        utf8 ("기존 방식 그대로입니다. 왼쪽 메뉴에서 원하는 측정을 직접 골라 진행합니다."),
        juce::StringArray { utf8 ("측정 항목을 자유롭게 선택"), utf8 ("특정 항목만 다시 잴 때 편리"), utf8 ("AUTO는 나중에 언제든 시작 가능") },
        Theme::chooserManual, utf8 ("매뉴얼 모드로 시작  →"));

    // onChoose is looked up at the time of the click, because show assigns it only after this
    // constructor has run.
    autoCard->onClick = [this] { if (onChoose) onChoose (true); };
    manualCard->onClick = [this] { if (onChoose) onChoose (false); };
    addAndMakeVisible (*autoCard);
    addAndMakeVisible (*manualCard);
    logo = juce::ImageCache::getFromMemory (SorvexAssets::icon_png, SorvexAssets::icon_pngSize);
    // Has to come after both cards exist, as setting the size calls resized, which uses them
    // unchecked.
    setSize (900, 620);
}

void ModeSelectContent::mouseDown (const juce::MouseEvent& e)
{
    // With no title bar to grab, dragging the background moves the whole window. Positions are
    // converted to the parent because that is the component being moved.
    if (auto* parent = getParentComponent())
        dragger.startDraggingComponent (parent, e.getEventRelativeTo (parent));
}

void ModeSelectContent::mouseDrag (const juce::MouseEvent& e)
{
    if (auto* parent = getParentComponent())
        dragger.dragComponent (parent, e.getEventRelativeTo (parent), nullptr);
}

void ModeSelectContent::resized()
{
    const int w = getWidth(), h = getHeight();
    // 228 is the 176 above the cards plus 52 below, where the hint line is drawn. At 900 by 620
    // the cards are 400 by 392, at x = 40 and x = 460, with 20 between them.
    const int rowHeight = juce::jmax (0, h - 228);
    const int cardWidth = juce::jmax (0, (w - 100) / 2);
    autoCard->setBounds (40, 176, cardWidth, rowHeight);
    manualCard->setBounds (40 + cardWidth + 20, 176, cardWidth, rowHeight);
}

void ModeSelectContent::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    g.setGradientFill (juce::ColourGradient (Theme::cardFill, 0.0f, 0.0f, Theme::chooserBottom, 0.0f, h, false));
    // The corners outside the rounded shape stay unpainted, which is why show makes the window
    // non-opaque.
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 22.0f);
    // A radial glow from the middle of the top edge that fades out over 260 pixels, so filling the
    // top 260 rows is enough.
    g.setGradientFill (juce::ColourGradient (Theme::chooserGlow, w / 2.0f, 0.0f, Theme::transparent, w / 2.0f + 260.0f, 0.0f, true));
    g.fillRoundedRectangle (0.0f, 0.0f, w, juce::jmin (h, 260.0f), 22.0f);
    g.setColour (Theme::outline);
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 22.0f, 1.0f);

    if (logo.isValid())
    {
        // Scales to a height of 44 and keeps the proportions: a logo of 128 by 64 becomes 88 wide.
        // The isValid check also rules out a division by zero.
        const int lw = juce::roundToInt (logo.getWidth() * 44.0 / logo.getHeight());
        g.drawImageWithin (logo, 40, 36, lw, 44, juce::RectanglePlacement::centred);
    }

    const int iw = juce::jmax (0, getWidth() - 80);
    const int below = juce::jmax (0, getHeight() - 98);
    g.setColour (Theme::valueText);
    g.setFont (juce::Font (30.0f, juce::Font::bold));
    g.drawText (utf8 ("무엇부터 시작할까요?"), 40, 98, iw, juce::jmin (40, below), juce::Justification::topLeft, true);
    g.setColour (Theme::bodyText);
    g.setFont (juce::Font (15.0f));
    g.drawText (utf8 ("측정 순서를 안내받을지, 직접 고를지 정하세요. 나중에 바꿀 수 있습니다."),
                40, 146, iw, juce::jmin (24, juce::jmax (0, below - 48)), juce::Justification::topLeft, true);
    g.setColour (Theme::secondaryText);
    g.setFont (juce::Font (12.5f));
    g.drawText (utf8 ("AUTO 모드는 왼쪽 단계 레일 아래의 AUTO 버튼으로 언제든 시작하거나 이어서 할 수 있습니다."),
                40, getHeight() - 32, iw, 20, juce::Justification::centredLeft, true);
}

//==============================================================================
juce::Rectangle<int> ModeSelectDialog::workArea()
{
    // The user area leaves out taskbars and docks. Without a display, a fixed rectangle still
    // gives show something to centre in.
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->userArea;
    return { 0, 0, 1920, 1040 };
}

juce::Component* ModeSelectDialog::show (std::function<void (bool)> onChosen)
{
    auto* content = new ModeSelectContent();
    auto* window = new ModeWindow();
    window->setUsingNativeTitleBar (false);
    window->setTitleBarHeight (0);
    window->setDropShadowEnabled (true);
    // Without a compositor the corners outside the rounded content are drawn opaque by
    // the window system; the content itself stays readable either way.
    window->setOpaque (false);
    // The window takes ownership of content, and the true makes it follow the content's size.
    window->setContentOwned (content, true);
    // In an area of 1920 by 1040, the 900 by 620 window lands at x = 510, y = 210.
    window->setBounds (workArea().withSizeKeepingCentre (content->getWidth(), content->getHeight()));
    window->addToDesktop();
    window->setVisible (true);
    window->toFront (true);

    // The first choice wins: a second click before the posted message runs neither
    // deletes the window twice nor calls back twice.
    auto taken = std::make_shared<bool> (false);
    // Becomes null if the window is deleted some other way, for instance at shutdown; the delete
    // in the posted message then does nothing.
    juce::Component::SafePointer<juce::Component> safe (window);
    content->onChoose = [onChosen = std::move (onChosen), safe, taken] (bool autoMode)
    {
        if (*taken)
            return;
        *taken = true;
        // The choice arrives from inside the clicked card's mouseUp, so deleting the window right
        // here would destroy the card while its code is still running. The message holds its own
        // copy of onChosen, because the outer callback dies with the content.
        juce::MessageManager::callAsync ([onChosen, safe, autoMode]
        {
            delete safe.getComponent();
            if (onChosen)
                onChosen (autoMode);
        });
    };
    // The caller does not own this pointer, and it is no longer valid once a choice has been
    // handled.
    return window;
}
