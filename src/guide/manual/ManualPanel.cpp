/*
 * Shows the manual as a chapter list beside a scrolling page, with a single routine that both
 * measures and paints the page. Choosing a chapter takes its panel pictures, resets the scroll
 * position, then sizes the page from a pass of layoutChapter without a graphics context; painting
 * runs the same pass with one. Pictures are kept in a map by panel key, and the layout pass merely
 * looks them up. The picture provider has to be in place before the first resize with a positive
 * width, because the opening chapter gets its automatic capture just once, there.
 */
#include "guide/manual/ManualPanel.h"

#include "guide/figures/ManualFigures.h"
#include "ui/SymbolText.h"
#include "ui/Theme.h"

#include <cmath>

namespace
{
    constexpr int tocColumnWidth = 258;
    constexpr int tocHeaderHeight = 36;
    // Buttons are 32 high, so a pitch of 34 leaves a gap of 2 between rows.
    constexpr int tocRowPitch = 34;
    constexpr int blockX = 22;

    // The leading byte is alpha: 0x38 is 56 of 255, about 22 percent, so the card still shows
    // through the selected row.
    const juce::Colour tocButtonOn { 0x381592c8 };
    const juce::Colour headingRule { 0x8c1592c8 };
    const juce::Colour listBadge { 0xd91592c8 };
    const juce::Colour noteLabel { 0xffffb547 };
    const juce::Colour exampleLabel { 0xff3ddc97 };
    const juce::Colour calloutMark { 0xffffb547 };
    const juce::Colour calloutBadge { 0xe6ffb547 };
    const juce::Colour boxOutline { 0x99253a4f };

    juce::Font fontOf (float height, bool bold)
    {
        return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain);
    }

    /** Wrapped text in the default face; characters that face lacks (arrows, stars, the
        minus sign) are set in the symbol face so they never draw as boxes. */
    juce::TextLayout makeTextLayout (const juce::String& text, float height, juce::Colour colour, int width, bool bold)
    {
        const auto font = fontOf (height, bold);
        const auto symbolFont = juce::Font (SymbolText::symbolFaceName, height, bold ? juce::Font::bold : juce::Font::plain);

        juce::AttributedString attributed;
        attributed.setJustification (juce::Justification::topLeft);
        attributed.setWordWrap (juce::AttributedString::byWord);
        attributed.setLineSpacing (5.5f);

        juce::String run;
        bool runIsSymbol = false;
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;
            // A newline is always given to the default face, whatever hasGlyph would answer for
            // it.
            const bool symbol = c != '\n' && ! SymbolText::hasGlyph (font, c);
            // A run is closed only when the face changes. If the default face lacks the arrow, "A
            // → B" ends up as three runs: "A ", "→" and " B".
            if (symbol != runIsSymbol && run.isNotEmpty())
            {
                attributed.append (run, runIsSymbol ? symbolFont : font, colour);
                run.clear();
            }
            runIsSymbol = symbol;
            run += juce::String::charToString (c);
        }
        // The last run has no face change after it to close it; without this the end of the text
        // would be lost.
        if (run.isNotEmpty())
            attributed.append (run, runIsSymbol ? symbolFont : font, colour);

        juce::TextLayout layout;
        // The height is practically unlimited so that long text is never cut; only the width, at
        // least 40, shapes the layout.
        layout.createLayout (attributed, (float) juce::jmax (40, width), 10000000.0f);
        return layout;
    }

    int textHeight (const juce::TextLayout& layout)
    {
        // Drops the fraction, so 47.9 counts as 47 and the running y of the layout stays a whole
        // number.
        return (int) layout.getHeight();
    }

    // A null g makes this a no-op, which lets the measuring pass go through the same calls as the
    // painting pass.
    void drawLayout (juce::Graphics* g, const juce::TextLayout& layout, int x, int y)
    {
        if (g != nullptr)
            layout.draw (*g, { (float) x, (float) y, layout.getWidth(), layout.getHeight() });
    }

    void drawNumberBadge (juce::Graphics& g, juce::Point<float> centre, int number, juce::Colour fill, float radius)
    {
        const auto circle = juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre);
        g.setColour (fill);
        g.fillEllipse (circle);
        g.setColour (Theme::white.withAlpha ((juce::uint8) 0xe6));
        g.drawEllipse (circle, 1.4f);
        g.setColour (Theme::white);
        g.setFont (fontOf (radius, true));
        g.drawText (juce::String (number), circle.toNearestInt(), juce::Justification::centred, true);
    }

    void fillAndOutline (juce::Graphics& g, juce::Rectangle<float> box)
    {
        g.setColour (Theme::cardFill);
        g.fillRoundedRectangle (box, 16.0f);
        g.setColour (boxOutline);
        // The half pixel inset centres the 1 pixel stroke on whole pixels and inside the filled
        // box: a box 250 wide gets an outline 249 wide starting at 0.5. The lower limit of 0
        // covers boxes that have shrunk to nothing.
        g.drawRoundedRectangle (box.getX() + 0.5f, box.getY() + 0.5f, juce::jmax (0.0f, box.getWidth() - 1.0f),
                                juce::jmax (0.0f, box.getHeight() - 1.0f), 16.0f, 1.0f);
    }
}

ManualPanel::ManualPanel()
{
    // Comes first because the loop below makes one button per chapter, and button i has to open
    // chapter i.
    buildChapters();

    for (int i = 0; i < (int) chapters.size(); ++i)
    {
        auto* button = tocButtons.add (new juce::TextButton (chapters[(size_t) i].title));
        // A chapter named by a technical term alone says in Korean what it opens.
        const auto& title = chapters[(size_t) i].title;
        if (! title.containsAnyOf (juce::String::fromUTF8 ("가나다라마바사아자차카타파하")) && title.containsAnyOf ("ABCDEFGHIJKLMNOPQRSTUVWXYZ"))
            button->setTooltip (title + juce::String::fromUTF8 (" 장을 엽니다"));
        button->setColour (juce::TextButton::buttonColourId, Theme::transparent);
        button->setColour (juce::TextButton::buttonOnColourId, tocButtonOn);
        button->setColour (juce::TextButton::textColourOffId, Theme::bodyText);
        button->setColour (juce::TextButton::textColourOnId, Theme::valueText);
        // selectChapter alone decides which button is lit, so a click must not flip the state by
        // itself.
        button->setClickingTogglesState (false);
        button->onClick = [this, i] { selectChapter (i); };
        tocList.addAndMakeVisible (button);
    }
    // Matches the initial currentChapter of 0. Only the button is marked here; the pictures wait
    // for resized, when the panel has a size.
    if (! tocButtons.isEmpty())
        tocButtons[0]->setToggleState (true, juce::dontSendNotification);

    // The false leaves ownership with this panel: both viewed components are members and must not
    // be deleted by their viewports.
    tocViewport.setViewedComponent (&tocList, false);
    tocViewport.setScrollBarsShown (true, false);
    tocViewport.setScrollBarThickness (10);
    addAndMakeVisible (tocViewport);

    contentViewport.setViewedComponent (&content, false);
    contentViewport.setScrollBarsShown (true, false);
    contentViewport.setScrollBarThickness (12);
    addAndMakeVisible (contentViewport);
}

ManualPanel::~ManualPanel()
{
    // Members are destroyed in reverse order of declaration, so content goes before the viewport
    // showing it. Both views are detached here while everything is still alive.
    tocViewport.setViewedComponent (nullptr, false);
    contentViewport.setViewedComponent (nullptr, false);
}

void ManualPanel::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    // The same clamp as in resized, so frame and list agree. A panel narrower than 258 gives all
    // its width to the list and leaves none for the page.
    const int t = juce::jmin (w, tocColumnWidth);

    g.fillAll (Theme::panelBackground);
    fillAndOutline (g, juce::Rectangle<int> (4, 4, juce::jmax (0, t - 8), juce::jmax (0, h - 8)).toFloat());

    g.setColour (Theme::secondaryText);
    g.setFont (fontOf (12.0f, true));
    g.drawText (juce::String::fromUTF8 ("목차"), juce::Rectangle<int> (18, 12, juce::jmax (0, t - 36), 18),
                juce::Justification::centredLeft, true);

    fillAndOutline (g, juce::Rectangle<int> (t + 4, 4, juce::jmax (0, w - t - 8), juce::jmax (0, h - 8)).toFloat());
}

void ManualPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    const int t = juce::jmin (w, tocColumnWidth);
    const int inner = juce::jmax (0, h - 8);
    const int header = juce::jmin (inner, tocHeaderHeight);

    // With a height of 600, inner is 592 and the list starts at 40, below the 36 high header, with
    // 556 left for it.
    tocViewport.setBounds (12, 4 + header, juce::jmax (0, t - 24), inner - header);
    // The 10 taken off equals the scroll bar thickness set in the constructor, so the bar does not
    // force sideways scrolling. At full column width the viewport is 234 wide and the list 224.
    tocList.setSize (juce::jmax (50, tocViewport.getWidth() - 10), tocRowPitch * (int) chapters.size() + 8);
    for (int i = 0; i < tocButtons.size(); ++i)
        tocButtons[i]->setBounds (0, tocRowPitch * i, tocList.getWidth(), 32);

    contentViewport.setBounds (t + 10, 10, juce::jmax (0, w - t - 20), juce::jmax (0, h - 20));

    // Capturing waits for a real width and happens here once. The flag is set before the call, so
    // a resize arriving during the capture cannot start another.
    if (! firstCaptureDone && w > 0 && ! chapters.empty())
    {
        firstCaptureDone = true;
        captureScreens (chapters[(size_t) currentChapter]);
    }
    updateContentBounds();
}

void ManualPanel::updateContentBounds()
{
    // Takes off the 12 wide scroll bar and 8 of free space: a viewport 722 wide gives a page 702
    // wide. It never goes below 200, even when the viewport does.
    const int width = juce::jmax (200, contentViewport.getWidth() - 12 - 8);
    // Measures without painting, which also refreshes blockAreas. A short chapter is stretched to
    // the viewport height.
    const int height = juce::jmax (contentViewport.getHeight(), layoutChapter (nullptr, width));
    content.setSize (width, height);
}

void ManualPanel::selectChapter (int index)
{
    if (index < 0 || index >= (int) chapters.size())
        return;

    currentChapter = index;
    for (int i = 0; i < tocButtons.size(); ++i)
        tocButtons[i]->setToggleState (i == index, juce::dontSendNotification);

    // Pictures are taken before the repaint is requested, so the next paint already finds them in
    // the map.
    captureScreens (chapters[(size_t) index]);
    // Without this the new chapter would open at the scroll offset of the previous one.
    contentViewport.setViewPosition (0, 0);
    updateContentBounds();
    content.repaint();
}

void ManualPanel::captureScreens (const Chapter& chapter)
{
    // Nothing is recorded in shots here, so a later selection can still take the pictures once a
    // provider is set.
    if (! shotProvider)
        return;

    for (const auto& block : chapter.blocks)
    {
        // The panel key alone decides whether a picture exists, so the first block to use a panel
        // also sets which button labels are looked up.
        if (block.kind != screen || block.panelKey.isEmpty() || shots.count (block.panelKey) != 0)
            continue;

        juce::StringArray labels;
        for (const auto& callout : block.callouts)
            labels.add (callout.first);
        // Once taken, a picture stays for the life of the panel, also an empty one.
        shots[block.panelKey] = shotProvider (block.panelKey, shotWidth, shotHeight, labels);
    }
}

int ManualPanel::layoutChapter (juce::Graphics* g, int width)
{
    if (chapters.empty())
        return 0;

    const auto& chapter = chapters[(size_t) juce::jlimit (0, (int) chapters.size() - 1, currentChapter)];
    // 42 is the top margin of 18 plus the bottom margin of 24, the same height the full pass would
    // give for no blocks.
    if (chapter.blocks.empty())
        return 42;

    blockAreas.clear();
    juce::Rectangle<int> painted;
    // Collects what the current block covers. An empty rectangle means nothing is marked yet, so
    // the first mark replaces it and later ones widen it.
    const auto mark = [&painted] (juce::Rectangle<int> r) { painted = painted.isEmpty() ? r : painted.getUnion (r); };

    // Leaves 22 on each side: a page 702 wide gives d = 658. List text starts 34 further in, at
    // 56, and box text 14 further in, at 36, which makes them 624 and 630 wide.
    const int d = juce::jmax (width - 44, 120);
    const int listWidth = d - 34;
    const int boxWidth = d - 28;
    int y = 18;


    const auto listItem = [&] (const juce::String& text, float fontHeight, int number, juce::Colour badge)
    {
        const auto layout = makeTextLayout (text, fontHeight, Theme::bodyText, listWidth, false);
        if (g != nullptr)
        {
            drawNumberBadge (*g, { 34.0f, (float) y + 11.0f }, number, badge, 11.0f);
            drawLayout (g, layout, 56, y);
        }
        // The area starts at the left edge of the badge, 34 - 11 = 23, and is at least as high as
        // its diameter of 22.
        mark ({ 23, y, 56 + listWidth - 23, juce::jmax (22, textHeight (layout)) });
        y += textHeight (layout) + 8;
    };

    for (const auto& block : chapter.blocks)
    {
        painted = {};
        switch (block.kind)
        {
            case heading:
            {
                const auto layout = makeTextLayout (block.text, 26.0f, Theme::valueText, d, true);
                drawLayout (g, layout, blockX, y);
                mark ({ blockX, y, d, textHeight (layout) });
                y += textHeight (layout);
                mark ({ blockX, y + 8, juce::jmin (d, 120), 3 });
                if (g != nullptr)
                {
                    g->setColour (headingRule);
                    g->fillRect (blockX, y + 8, juce::jmin (d, 120), 3);
                }
                // Covers 8 above the rule, the rule's 3, and 15 below it.
                y += 26;
                break;
            }
            case subheading:
            {
                const auto layout = makeTextLayout (block.text, 19.0f, Theme::accent, d, true);
                drawLayout (g, layout, blockX, y + 8);
                mark ({ blockX, y + 8, d, textHeight (layout) });
                y += textHeight (layout) + 18;
                break;
            }
            case paragraph:
            {
                const auto layout = makeTextLayout (block.text, 16.0f, Theme::bodyText, d, false);
                drawLayout (g, layout, blockX, y);
                mark ({ blockX, y, d, textHeight (layout) });
                y += textHeight (layout) + 14;
                break;
            }
            case numberedList:
            {
                for (int k = 0; k < block.items.size(); ++k)
                    listItem (block.items[k], 16.0f, k + 1, listBadge);
                y += 8;
                break;
            }
            case note:
            case example:
            {
                const bool isNote = block.kind == note;
                const auto labelColour = isNote ? noteLabel : exampleLabel;
                const auto label = makeTextLayout (juce::String::fromUTF8 (isNote ? "알아두기" : "예시"), 15.5f,
                                                   labelColour, boxWidth, true);
                const auto text = makeTextLayout (block.text, 15.5f, Theme::bodyText, boxWidth, false);
                // Label and text heights are added before the fraction is dropped. The box adds 34
                // to this: 14 above, 6 between label and text, 14 below. The step of 50 further
                // down leaves another 16 after the box.
                const int size = (int) (label.getHeight() + text.getHeight());
                if (g != nullptr)
                {
                    g->setColour (labelColour.withAlpha ((juce::uint8) 0x1a));
                    g->fillRoundedRectangle ((float) blockX, (float) y, (float) d, (float) (size + 34), 12.0f);
                    g->setColour (labelColour.withAlpha ((juce::uint8) 0xd9));
                    g->fillRoundedRectangle ((float) blockX, (float) y, 4.0f, (float) (size + 34), 2.0f);
                    drawLayout (g, label, 36, y + 14);
                    drawLayout (g, text, 36, y + 14 + (int) label.getHeight() + 6);
                }
                mark ({ blockX, y, d, size + 34 });
                mark ({ 36, y + 14 + (int) label.getHeight() + 6, boxWidth, (int) text.getHeight() });
                y += size + 50;
                break;
            }
            case screen:
            {
                const int pw = juce::jmin (d, 1040);
                // Keeps the proportions of the capture: pw = 658 gives 658 * 780 / 1230 = 417. The
                // height does not depend on whether a picture exists, so measuring is right even
                // without one.
                const int ph = (int) std::round ((double) pw * shotHeight / shotWidth);
                const auto found = shots.find (block.panelKey);
                // An entry in the map is not enough, because a failed capture is stored as an
                // empty picture and must show the message instead.
                const bool hasPicture = found != shots.end() && found->second.image.isValid();

                if (g != nullptr)
                {
                    const juce::Rectangle<int> area (blockX, y, pw, ph);
                    if (hasPicture)
                    {
                        g->drawImage (found->second.image, area.toFloat(), juce::RectanglePlacement::stretchToFit);
                    }
                    else
                    {
                        g->setColour (Theme::controlFill);
                        g->fillRoundedRectangle (area.toFloat(), 12.0f);
                        g->setColour (Theme::secondaryText);
                        SymbolText::drawFitted (*g, juce::String::fromUTF8 ("화면 그림을 준비하지 못했습니다.\n사이드바에서 해당 메뉴를 직접 열어 확인하세요."),
                                                fontOf (16.0f, false), area, juce::Justification::centred, 2, 1.0f);
                    }
                    g->setColour (Theme::outline);
                    g->drawRoundedRectangle ((float) blockX + 0.5f, (float) y + 0.5f, (float) juce::jmax (0, pw - 1),
                                             (float) juce::jmax (0, ph - 1), 12.0f, 1.0f);

                    if (hasPicture)
                    {
                        // Button areas are in capture coordinates, 1230 wide, and have to be
                        // scaled like the picture. With pw = 658 the scale is about 0.535, so a
                        // button at x = 100 gets its outline at 53.5 + 22 - 2 = 73.5.
                        const float s = (float) pw / (float) shotWidth;
                        for (size_t k = 0; k < block.callouts.size(); ++k)
                        {
                            const auto it = found->second.buttons.find (block.callouts[k].first);
                            if (it == found->second.buttons.end() || it->second.getWidth() < 1 || it->second.getHeight() < 1)
                                continue;   // no mark, but the number stays in the list below
                            const auto a = it->second.toFloat();
                            const juce::Rectangle<float> outline (a.getX() * s + blockX - 2.0f, a.getY() * s + (float) y - 2.0f,
                                                               a.getWidth() * s + 4.0f, a.getHeight() * s + 4.0f);
                            g->setColour (calloutMark);
                            g->drawRoundedRectangle (outline, 8.0f, 2.0f);
                            // The number comes from the position in callouts, not from a count of
                            // marks drawn, so it matches the list below even when earlier buttons
                            // were skipped.
                            drawNumberBadge (*g, outline.getTopLeft(), (int) k + 1, calloutMark, 13.0f);
                        }
                    }
                }
                mark ({ blockX, y, pw, ph });
                y += ph + 12;

                for (size_t k = 0; k < block.callouts.size(); ++k)
                    listItem ("\"" + block.callouts[k].first + "\"  -  " + block.callouts[k].second, 15.5f, (int) k + 1,
                              calloutBadge);
                y += 12;
                break;
            }
            case figure:
            {
                // Asked with the same width in both passes, so the measured space fits the figure
                // drawn into it.
                const int fh = ManualFigures::height (block.figure, d);
                if (g != nullptr)
                    ManualFigures::draw (*g, block.figure, juce::Rectangle<int> (blockX, y, d, fh));
                mark ({ blockX, y, d, fh });
                y += fh;
                const auto caption = makeTextLayout (ManualFigures::caption (block.figure), 13.0f,
                                                     Theme::secondaryText, d, false);
                drawLayout (g, caption, blockX, y + 6);
                mark ({ blockX, y + 6, d, textHeight (caption) });
                y += textHeight (caption) + 26;
                break;
            }
            default:
                break;
        }
        // Pushed for a block that marked nothing as well, as an empty rectangle, so entry i always
        // belongs to block i.
        blockAreas.push_back (painted);
    }

    return y + 24;
}

//==============================================================================
void ManualPanel::connect (ScreenServices& shell)
{
    // Holds the shell by reference, so the shell has to outlive every capture this panel makes.
    // Any provider set earlier is replaced.
    shotProvider = [&shell] (const juce::String& key, int width, int height, const juce::StringArray& labels)
    {
        return shell.capturePanel (key, width, height, labels);
    };
}
