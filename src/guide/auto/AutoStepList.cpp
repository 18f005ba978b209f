/*
 * Builds a scrolling list of step buttons and reports the one chosen. show creates the rows,
 * makeView puts them in a viewport that owns them, and the viewport goes to the dialog. A click
 * runs pick, which closes the dialog before calling back. Row positions rest on a 40 px pitch
 * repeated in the constructor, resized and paint, so change it in all three.
 */
#include "guide/auto/AutoStepList.h"

#include "guide/auto/AutoGuideContent.h"
#include "ui/DialogLaunch.h"
#include "ui/Theme.h"

namespace
{
    // The cast selects the 8-bit overload of withAlpha, as a plain int would be ambiguous with the
    // float one; 0x47 is 71 of 255, about 28 % opacity.
    const juce::Colour currentRow = Theme::accent.withAlpha ((juce::uint8) 0x47);
}

AutoStepList::Rows::Rows (int c, std::vector<AutoFlow::Verdict::State> s, std::function<void (int)> callback)
    : current (c), states (std::move (s)), onPick (std::move (callback))
{
    const auto& steps = AutoFlow::steps();
    for (int i = 0; i < (int) steps.size(); ++i)
    {
        auto* b = buttons.add (new juce::TextButton (rowText (i, steps[(size_t) i])));
        b->setColour (juce::TextButton::buttonColourId, i == current ? currentRow : Theme::controlFill);
        b->setColour (juce::TextButton::textColourOffId, Theme::valueText);
        b->onClick = [this, i] { pick (i); };
        addAndMakeVisible (b);
    }
    // This comes last because setting the size triggers resized, which places the buttons created
    // above. 19 steps give a height of 776.
    setSize (700, 16 + 40 * (int) steps.size());
}

juce::String AutoStepList::Rows::rowText (int index, const AutoFlow::Step& step)
{
    return juce::String (index + 1) + ".  " + step.title
           + (step.required ? juce::String::fromUTF8 ("   (필수)") : juce::String());
}

void AutoStepList::Rows::pick (int index)
{
    // The dialog deletes these rows: copy the callback before closing it.
    const auto run = onPick;
    // After this call only the local copy and the index parameter may be used, no members.
    closeEnclosingDialog (*this);
    if (run)
        run (index);
}

void AutoStepList::Rows::resized()
{
    // The left 30 px stay free for the dot that paint draws. Row 2 has its button at y 88 and its
    // dot at y 103.
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setBounds (30, 40 * i + 8, getWidth() - 42, 34);
}

void AutoStepList::Rows::paint (juce::Graphics& g)
{
    g.fillAll (Theme::panelBackground);
    for (int i = 0; i < buttons.size(); ++i)
    {
        // A states vector shorter than the table leaves the remaining dots in a neutral colour.
        g.setColour (i < (int) states.size() ? stateColour (states[(size_t) i]) : Theme::secondaryText);
        g.fillEllipse (10.0f, (float) (40 * i + 23), 10.0f, 10.0f);
    }
}

std::unique_ptr<juce::Viewport> AutoStepList::makeView (std::unique_ptr<Rows> rows)
{
    auto view = std::make_unique<juce::Viewport>();
    // The height is read first because release leaves rows null.
    const int rowsHeight = rows->getHeight();
    view->setViewedComponent (rows.release(), true);
    view->setScrollBarsShown (true, false, false, false);
    // The extra 20 px of width make room for the vertical bar. Ten steps give 420 px; 19 would
    // need 780, so the view stops at 760 and scrolls.
    view->setSize (720, juce::jmin (rowsHeight + 4, 760));
    return view;
}

void AutoStepList::show (int current, const std::vector<AutoFlow::Verdict::State>& states,
                         std::function<void (int)> onPick)
{
    auto view = makeView (std::make_unique<Rows> (current, states, std::move (onPick)));

    launchDialog (juce::String::fromUTF8 ("AUTO 모드 — 전체 단계"), view.release());
}
