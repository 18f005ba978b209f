/*
 * Builds and draws the dialog that introduces an AUTO step or shows its result: a fixed header, a
 * scrolled body with the text, figure and verdict, and a footer of buttons. show creates the
 * content, fills in the callbacks and hands it to the dialog; a click closes the dialog and then
 * runs the matching callback. Whether the verdict belongs to a finished step (afterStep) steers
 * titles, colours, button texts and the order of the body. bodyHeight and Body::paint go through
 * the same texts and spacings separately, so a change to one has to be carried over to the other.
 */
#include "guide/auto/AutoGuideContent.h"

#include "guide/figures/ManualFigures.h"
#include "ui/ButtonStyles.h"
#include "ui/DialogLaunch.h"
#include "ui/Theme.h"

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    constexpr int headerHeight = 73;
    constexpr int footerHeight = 66;

    const juce::Font textFont() { return juce::Font (18.0f); }
    const juce::Font headlineFont() { return juce::Font (18.0f, juce::Font::bold); }

    /** Text wrapped to @p width from (x, y), as laid out for drawing. */
    juce::GlyphArrangement layOut (const juce::String& text, const juce::Font& font, float x, float y,
                                   float width, int maxLines)
    {
        juce::GlyphArrangement glyphs;
        // The height of 10000 px leaves wrapping to the width and maxLines, and the minimum scale
        // of 1 keeps long lines from being squeezed horizontally.
        glyphs.addFittedText (font, text, x, y, juce::jmax (1.0f, width), 10000.0f,
                              juce::Justification::topLeft, maxLines, 1.0f);
        return glyphs;
    }

    int heightOf (const juce::GlyphArrangement& glyphs)
    {
        // Takes in every glyph (-1), whitespace included, and drops the fraction of a pixel;
        // callers add their own spacing.
        return (int) glyphs.getBoundingBox (0, -1, true).getHeight();
    }
}

juce::Colour stateColour (AutoFlow::Verdict::State state)
{
    // Verdict states are stored as numbers, so a value outside the enumeration is possible; it
    // gets the neutral colour of a step not judged.
    switch (state)
    {
        case AutoFlow::Verdict::State::good:    return Theme::verdictGood;
        case AutoFlow::Verdict::State::warning: return Theme::verdictWarning;
        case AutoFlow::Verdict::State::bad:     return Theme::verdictBad;
        case AutoFlow::Verdict::State::notJudged:
        default:                                return Theme::secondaryText;
    }
}

void styleSecondaryButton (juce::TextButton& button)
{
    button.setColour (juce::TextButton::buttonColourId, Theme::controlFill);
    button.setColour (juce::TextButton::textColourOffId, Theme::valueText);
}

//==============================================================================
AutoGuideContent::AutoGuideContent (const AutoFlow::Step& s, int i, int n, AutoFlow::Verdict v)
    : step (s), index (i), count (n), verdict (std::move (v))
{
    // The body draws from its owner's step and verdict and paints nothing until this is set.
    body.owner = this;
    // The body is a member of this object, so the viewport is told not to delete it.
    viewport.setViewedComponent (&body, false);
    viewport.setScrollBarsShown (true, false, false, false);
    addAndMakeVisible (viewport);

    goButton.setButtonText (primaryText (step, verdict));
    stylePrimaryButton (goButton);
    // The handler reads onGo when clicked, not now, which lets show assign the callbacks after
    // construction.
    goButton.onClick = [this] { click (onGo); };
    addAndMakeVisible (goButton);

    // One button and one callback serve both skipping and repeating, so whoever supplies onLater
    // must tell the two apart, as offersRedo does here.
    laterButton.setButtonText (offersRedo (step, verdict) ? utf8 ("이 단계 다시 하기")
                               : step.required              ? utf8 ("나중에 하기 (필수 단계)")
                                                            : utf8 ("건너뛰기"));
    styleSecondaryButton (laterButton);
    laterButton.onClick = [this] { click (onLater); };
    // After a passed step the primary button goes on already; a second way on would only confuse.
    addChildComponent (laterButton);
    // Shown for an introduction, for a result that blocks, and for a result worth repeating. A
    // good result hides it; a warning on a step with a panel shows it as the redo button; a bad
    // result on a required step shows it as the way to postpone.
    laterButton.setVisible (! (verdict.afterStep && ! blocks (step, verdict)) || offersRedo (step, verdict));

    backButton.setButtonText (utf8 ("크로스오버로 돌아가기"));
    styleSecondaryButton (backButton);
    backButton.onClick = [this] { click (onBack); };
    addChildComponent (backButton);
    backButton.setVisible (step.backTarget.isNotEmpty());

    // Comes last because setting the size runs resized, which needs the viewport's content and the
    // visibility of the back button to be settled.
    setSize (sizeFor (workArea()).getWidth(), sizeFor (workArea()).getHeight());
}

void AutoGuideContent::click (const std::function<void()>& callback)
{
    // The dialog deletes this content: copy the callback before closing it.
    const auto run = callback;
    // Nothing after this call may touch a member, as the object may be gone. An empty callback
    // makes the click a plain close.
    closeEnclosingDialog (*this);
    if (run)
        run();
}

void AutoGuideContent::show (const AutoFlow::Step& step, int index, int count, AutoFlow::Verdict verdict,
                             std::function<void()> onGo, std::function<void()> onLater, std::function<void()> onBack)
{
    // The content is held by a unique_ptr until the dialog takes it over through release().
    auto content = std::make_unique<AutoGuideContent> (step, index, count, std::move (verdict));
    content->onGo = std::move (onGo);
    content->onLater = std::move (onLater);
    content->onBack = std::move (onBack);

    // Read before the call below: release() empties content, and C++ does not fix the order in
    // which the arguments are evaluated.
    const bool result = content->verdict.afterStep;
    launchDialog (result ? utf8 ("AUTO 모드 · 단계 결과") : utf8 ("AUTO 모드 안내"), content.release());
}

bool AutoGuideContent::blocks (const AutoFlow::Step& step, const AutoFlow::Verdict& verdict)
{
    // Only a bad result of a required step holds the user back. A warning, or a bad result of an
    // optional step, still lets the primary button go on.
    return verdict.afterStep && step.required && verdict.state == AutoFlow::Verdict::State::bad;
}

bool AutoGuideContent::offersRedo (const AutoFlow::Step& step, const AutoFlow::Verdict& verdict)
{
    using State = AutoFlow::Verdict::State;
    // A blocking result is left out because its primary button already leads back to the step.
    // Without a panel there is no screen to return to.
    return verdict.afterStep && ! blocks (step, verdict) && step.panelId.isNotEmpty()
        && (verdict.state == State::warning || verdict.state == State::bad);
}

juce::String AutoGuideContent::primaryText (const AutoFlow::Step& step, const AutoFlow::Verdict& verdict)
{
    // Once this case is gone, a result can only be a blocking one, so the next case offers the way
    // back and the last line serves introductions alone.
    if (verdict.afterStep && ! blocks (step, verdict))
        return utf8 ("다음 단계로  →");
    if (verdict.afterStep)
        return step.panelId.isNotEmpty() ? utf8 ("다시 하러 가기") : utf8 ("확인했습니다");
    return step.panelId.isNotEmpty() ? utf8 ("이 화면으로 이동") : utf8 ("확인했습니다");
}

juce::String AutoGuideContent::titleText (const AutoFlow::Step& step, const AutoFlow::Verdict& verdict)
{
    return verdict.afterStep ? step.title + utf8 (" — 결과") : step.title;
}

juce::Rectangle<int> AutoGuideContent::workArea()
{
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->userArea;
    // Stands in when no primary display is reported, so that sizeFor still gets a usable area.
    return { 0, 0, 1920, 1040 };
}

juce::Rectangle<int> AutoGuideContent::sizeFor (juce::Rectangle<int> area)
{
    // An area of 1920 x 1040 gives 1020 x 860, the upper limits; 1280 x 720 gives 1020 x 640. On a
    // small area the lower limits win over the margins: 800 x 560 gives 760 x 500.
    return { juce::jlimit (760, 1020, area.getWidth() - 60), juce::jlimit (500, 860, area.getHeight() - 80) };
}

juce::String AutoGuideContent::headerText (int i, int n, bool required)
{
    // The index counts from 0 and is shown from 1: index 0 of 19 reads as 1 / 19.
    return utf8 ("단계 ") + juce::String (i + 1) + " / " + juce::String (n)
           + (required ? utf8 ("   ·   필수") : juce::String());
}

juce::GlyphArrangement AutoGuideContent::verdictLineLayout (const juce::String& line, float x, float y, float width)
{
    // Lines carry values to enter and the reasons for them: wrapped whole, never cut.
    return layOut (juce::String::fromUTF8 ("· ") + line, juce::Font (17.0f), x, y, width, 20);
}

int AutoGuideContent::verdictLineHeight (const juce::String& line, float width)
{
    // A row has at least 27 px, and a taller text gets 6 px of spacing: 40 px of wrapped text
    // makes a row of 46 px. Body::paint steps by the same value, so rows do not overlap.
    return juce::jmax (27, heightOf (verdictLineLayout (line, 0.0f, 0.0f, width)) + 6);
}

namespace
{
    int verdictLinesHeight (const juce::StringArray& lines, float width)
    {
        int h = 0;
        for (const auto& line : lines)
            h += AutoGuideContent::verdictLineHeight (line, width);
        return h;
    }
}

bool AutoGuideContent::showsVerdict() const
{
    // A default verdict, not judged and without a headline, has nothing to show and gets no box.
    // One that is not judged but has a headline does, since the headline gives the reason.
    return verdict.state != AutoFlow::Verdict::State::notJudged || verdict.headline.isNotEmpty();
}

int AutoGuideContent::bodyHeight (int width) const
{
    // The lower limit of 100 px keeps the wrapping widths usable when the dialog is very narrow.
    const auto m = (float) juce::jmax (width - 36, 100);
    int h = heightOf (layOut (step.text, textFont(), 0.0f, 0.0f, m, 200));
    h += step.hasFigure ? 58 + ManualFigures::height (step.figure, (int) m) : 24;
    if (showsVerdict())
        // The body may lose 12 px to the scroll bar, and draws its lines 80 px inside it.
        h += 40 + verdictLinesHeight (verdict.lines, (float) juce::jmax (width - 12 - 80, 100))
           + heightOf (layOut (verdict.headline, headlineFont(), 0.0f, 0.0f, m - 20.0f, 20));
    // For a step without a figure whose verdict has lines, the fixed spacing adds up to 24 + 40 +
    // 20 = 84 px, against the 12 + 14 + 32 + 16 = 74 px that Body::paint uses.
    return h + 20;
}

void AutoGuideContent::resized()
{
    auto area = getLocalBounds();
    // Header and footer are cut off first, each limited to the height that is left, so a very low
    // window gives an empty viewport and not a negative one.
    area.removeFromTop (juce::jmin (headerHeight, area.getHeight()));
    auto footer = area.removeFromBottom (juce::jmin (footerHeight, area.getHeight()));
    viewport.setBounds (area);

    const int bodyWidth = juce::jmax (0, getWidth() - (viewport.isVerticalScrollBarShown() ? 12 : 0));
    // The height is asked for with the full width, since bodyHeight itself allows for the scroll
    // bar beside the verdict lines. It is therefore the same whether or not the bar is showing.
    body.setSize (bodyWidth, bodyHeight (getWidth()));

    auto row = footer.reduced (22, 12);
    // Each call cuts its piece off the row, so the order of calls is the layout: the primary
    // button at the right edge, the back button beside it, the later button at the left. At the
    // smallest width of 760 px the row has 716 px, and the three buttons with their gaps take 600.
    const auto take = [&row] (juce::Component& c, int width, bool fromRight)
    {
        const int w = juce::jmin (width, row.getWidth());
        c.setBounds (fromRight ? row.removeFromRight (w) : row.removeFromLeft (w));
    };
    take (goButton, 190, true);
    row.removeFromRight (juce::jmin (10, row.getWidth()));
    if (backButton.isVisible())
    {
        take (backButton, 200, true);
        row.removeFromRight (juce::jmin (10, row.getWidth()));
    }
    take (laterButton, 190, false);
}

void AutoGuideContent::paint (juce::Graphics& g)
{
    g.fillAll (Theme::panelBackground);
    // Leaves 48 px between the margins: 20 for the step counter and 28 for the title below it.
    auto header = juce::Rectangle<int> (22, 12, getWidth() - 44, juce::jmin (getHeight(), 72) - 24);

    g.setColour (Theme::accent);
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.drawText (headerText (index, count, step.required) + (verdict.afterStep ? utf8 ("   ·   결과") : juce::String()),
                header.removeFromTop (20), juce::Justification::centredLeft, true);

    // A result's title takes the verdict's colour, so it never reads as the step's introduction.
    g.setColour (verdict.afterStep ? stateColour (verdict.state) : Theme::valueText);
    g.setFont (juce::Font (24.0f, juce::Font::bold));
    g.drawText (titleText (step, verdict), header, juce::Justification::centredLeft, true);

    g.setColour (Theme::outline);
    // The line fills the last pixel row of the 73 px header, directly above the viewport.
    g.fillRect (0, 72, getWidth(), 1);
}

void AutoGuideContent::Body::paint (juce::Graphics& g)
{
    if (owner == nullptr)
        return;

    const auto& guide = *owner;
    const float bw = (float) juce::jmax (getWidth() - 48, 0);
    float y = 12.0f;

    // Reads and advances y by reference, so the same box can be drawn above or below the step's
    // text and whatever follows starts beneath it.
    const auto drawVerdict = [&]
    {
        const auto colour = stateColour (guide.verdict.state);
        const auto headline = layOut (guide.verdict.headline, headlineFont(), 38.0f, y + 12.0f, bw - 28.0f, 20);
        const int hh = heightOf (headline);
        const int n = guide.verdict.lines.size();
        // In a dialog 1020 px wide with the scroll bar showing, this is 1020 - 12 - 48 - 32 = 928
        // px, the width bodyHeight measures the lines with.
        const float lineWidth = juce::jmax (1.0f, bw - 32.0f);
        const int linesHeight = verdictLinesHeight (guide.verdict.lines, lineWidth);
        // With lines, the 32 px are 12 above the headline, 8 between it and the lines and 12 below
        // them; a headline alone has 12 above and 12 below.
        const float bh = juce::jmax (0.0f, (float) (n > 0 ? hh + linesHeight + 32 : hh + 24));

        g.setColour (colour.withAlpha ((juce::uint8) 0x1f));
        g.fillRoundedRectangle (24.0f, y, bw, bh, 12.0f);
        g.setColour (colour.withAlpha ((juce::uint8) 0x8c));
        g.drawRoundedRectangle (24.5f, y + 0.5f, bw - 1.0f, bh - 1.0f, 12.0f, 1.2f);
        g.setColour (colour);
        headline.draw (g);

        g.setColour (Theme::valueText);
        float lineTop = y + 20.0f + (float) hh;
        for (const auto& line : guide.verdict.lines)
        {
            const int rowHeight = AutoGuideContent::verdictLineHeight (line, lineWidth);
            // Laid out with the width that gave rowHeight; another width could wrap differently
            // and run out of the row.
            auto glyphs = AutoGuideContent::verdictLineLayout (line, 40.0f, lineTop, lineWidth);
            // Centred in its row, as one line of 25 px was.
            glyphs.moveRangeOfGlyphs (0, -1, 0.0f, ((float) rowHeight - 2.0f - (float) heightOf (glyphs)) * 0.5f);
            glyphs.draw (g);
            lineTop += (float) rowHeight;
        }
        y += bh + 16.0f;
    };

    // A step's result leads with the verdict; the step's own text follows, dimmer, for reference.
    const bool result = guide.verdict.afterStep && guide.showsVerdict();
    if (result)
        drawVerdict();

    g.setColour (result ? Theme::secondaryText : Theme::valueText);
    // The limit of 200 lines matches the one in bodyHeight, so both cut a very long text at the
    // same count.
    const auto text = layOut (guide.step.text, textFont(), 24.0f, y, bw, 200);
    text.draw (g);
    y += (float) heightOf (text) + 14.0f;

    if (guide.step.hasFigure)
    {
        // The figure's height follows from the width it is drawn at. Its caption takes the 20 px
        // below it, and 10 px more separate it from what comes next.
        const int f = ManualFigures::height (guide.step.figure, (int) bw);
        ManualFigures::draw (g, guide.step.figure, { 24, (int) y, (int) bw, f });
        g.setColour (Theme::secondaryText);
        g.setFont (juce::Font (12.5f));
        g.drawText (ManualFigures::caption (guide.step.figure), juce::Rectangle<float> (24.0f, y + (float) f, bw, 20.0f),
                    juce::Justification::centredLeft, true);
        y += (float) f + 30.0f;
    }

    // An introduction has its verdict box at the end, after the text and figure; the test on
    // result keeps a box already drawn at the top from appearing twice.
    if (guide.showsVerdict() && ! result)
        drawVerdict();
}
