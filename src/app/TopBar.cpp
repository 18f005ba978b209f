/*
 * Lays out, paints and hit-tests the header from one computation: layout() turns the position, the
 * window width and the badge texts into a list of rectangles. Painting, hovering and clicking each
 * recompute that list instead of keeping it, so they agree as long as the state has not changed in
 * between. Tabs and badges share one strip of width; layout() first shrinks the tabs, and when
 * that is not enough it cuts the calibration badge down to its dot. The setters store state and
 * repaint, while clicks only leave through the callbacks and change no position here.
 */
#include "app/TopBar.h"

#include "ui/SymbolText.h"
#include "ui/Theme.h"

const juce::String TopBar::assistantText = juce::String::fromUTF8 ("✦ AI 어시스트");

namespace
{
    // Shared by badgeRow(), which measures the text, and drawBadge(), which draws it; with two
    // different fonts the badges would no longer fit their text.
    const juce::Font badgeFont() { return juce::Font (13.5f, juce::Font::plain); }
}

// An index outside the menu is accepted here; layout() answers it with an empty list, and paint()
// then draws nothing.
void TopBar::setPosition (const StageMenu::Position& newPosition)
{
    position = newPosition;
    repaint();
}

// The name also sets the badge's width, and so the room left for the tabs; a change therefore
// repaints the whole bar, not just the badge.
void TopBar::setMicBadge (bool calibrated, const juce::String& name)
{
    if (calibrated == micCalibrated && name == micName)
        return;
    micCalibrated = calibrated;
    micName = name;
    repaint();
}

void TopBar::setAutoText (const juce::String& text)
{
    if (text == autoText)
        return;
    autoText = text;
    repaint();
}

void TopBar::setInfoActive (bool active)
{
    infoActive = active;
    repaint();
}

std::vector<TopBar::Entry> TopBar::layoutEntries() const
{
    float scale = 1.0f;
    bool compactMic = false;
    return layout (scale, compactMic);
}

// Fills in the tab scale and whether the calibration badge is compact, along with the list. Both
// outputs are reset first, so they hold usable values even when the list comes back empty.
std::vector<TopBar::Entry> TopBar::layout (float& scale, bool& compactMic) const
{
    scale = 1.0f;
    compactMic = false;
    std::vector<Entry> list;
    const auto& stages = StageMenu::stages();
    if (position.stage < 0 || position.stage >= (int) stages.size())
        return list;

    const auto& stage = stages[(size_t) position.stage];
    // A negative group counts as the first one for the heading and the items. The highlight in
    // paint() compares with the raw value, so no group tab looks selected then.
    const int g = juce::jmax (position.group, 0);
    if (g >= (int) stage.groups.size())
        return list;

    // Tabs start 27 px after the heading, which is drawn from x = 24 (24 + 27 = 51). A name
    // narrower than 150 px counts as 150, so short names all put the tabs at x = 201.
    const juce::Font tabFont (15.0f, juce::Font::plain);
    const float x0 = juce::jmax (juce::Font (24.0f, juce::Font::bold).getStringWidthFloat (stage.groups[(size_t) g].name), 150.0f)
                     + 51.0f;

    // Tab widths at full size, laid out from x0 = 0; then one factor shrinks text, padding and
    // gaps alike when the rows would run under the badges at narrow widths.
    struct Tab { Entry::Kind kind; int index; float x, w; };
    std::vector<Tab> tabs;
    float x = 0.0f;
    for (int i = 0; i < (int) stage.groups.size(); ++i)
    {
        // 18 px of padding on each side and 3 px between tabs: two names 60 px wide give tabs 96
        // px wide at 0 and 99.
        const float t = tabFont.getStringWidthFloat (stage.groups[(size_t) i].name) + 36.0f;
        tabs.push_back ({ Entry::Kind::group, i, x, t });
        x += t + 3.0f;
    }

    const auto& items = stage.groups[(size_t) g].items;
    // A single item offers no choice and gets no tab. The 17 px add to the 3 px already behind the
    // last group tab, which keeps the two frames apart.
    if (items.size() > 1)
    {
        x += 17.0f;
        for (int i = 0; i < (int) items.size(); ++i)
        {
            const float t = tabFont.getStringWidthFloat (items[(size_t) i].label) + 28.0f;
            tabs.push_back ({ Entry::Kind::item, i, x, t });
            x += t + 3.0f;
        }
    }

    const int w = getWidth();
    const int a = (int) juce::Font (15.0f, juce::Font::bold).getStringWidthFloat (assistantText) + 40;
    // The information button takes the 40 px from w - 64, so 76 leaves a 12 px gap between the two
    // buttons.
    const int assistantX = w - 76 - a;
    // Measured to the right edge of the last tab, without the gap added after it.
    const float span = tabs.empty() ? 0.0f : tabs.back().x + tabs.back().w;
    // badgeRow() works leftwards and adds the calibration badge in every case, so back() exists
    // and is the leftmost badge. The tabs stay 12 px clear of it.
    const auto roomBeside = [&] (bool compact) { return (float) (badgeRow (assistantX, compact).back().getX() - 12) - x0; };
    float room = roomBeside (false);
    // In AUTO mode at the smallest windows the tabs would run under the badges even at
    // their smallest readable size: the calibration badge then gives up its text.
    if (span * minTabScale > room)
    {
        compactMic = true;
        room = roomBeside (true);
    }
    // A span of 900 in a room of 810 gives 0.9, hence 13.5 px text. The room can be zero or
    // negative in a narrow window; the lower bound still yields a usable scale. The span is not
    // zero here, because the group checked above has a tab.
    scale = span > room ? juce::jmax (room / span, minTabScale) : 1.0f;

    // Only offsets and widths shrink; the start x0, the top and the height stay the same.
    for (const auto& t : tabs)
        list.push_back ({ t.kind, t.index, { juce::roundToInt (x0 + t.x * scale), 23, juce::roundToInt (t.w * scale), 34 } });

    // Keep the assistant button last: badgeBounds() takes the left edge of the last entry as the
    // point where the badges begin.
    list.push_back ({ Entry::Kind::info, 0, { w - 64, 20, 40, 40 } });
    list.push_back ({ Entry::Kind::assistant, 0, { assistantX, 20, a, 40 } });
    return list;
}

float TopBar::tabScale() const
{
    float scale = 1.0f;
    bool compactMic = false;
    layout (scale, compactMic);
    return scale;
}

bool TopBar::micBadgeCompact() const
{
    float scale = 1.0f;
    bool compactMic = false;
    layout (scale, compactMic);
    return compactMic;
}

// The result indexes the same list that paint() walks, which is what lets paint() compare it with
// hoverEntry.
int TopBar::entryAt (int x, int y) const
{
    const auto list = layoutEntries();
    for (int p = 0; p < (int) list.size(); ++p)
        if (list[(size_t) p].bounds.contains (x, y))
            return p;
    return -1;
}

juce::String TopBar::micBadgeText() const
{
    return micCalibrated ? micName + juce::String::fromUTF8 (" 보정 적용") : juce::String::fromUTF8 ("마이크 보정 없음");
}

// Places badges from right to left, 10 px apart. With assistantX at 700, a 120 px badge covers 570
// to 690 and the next one ends at 560.
std::vector<juce::Rectangle<int>> TopBar::badgeRow (int assistantX, bool compactMic) const
{
    std::vector<juce::Rectangle<int>> result;
    int right = assistantX - 10;
    const auto add = [&] (int w)
    {
        result.push_back ({ right - w, 22, w, 36 });
        right -= w + 10;
    };
    // paint() must repeat this test to pick the right rectangle. The 40 px are the 32 px before
    // the text, which hold the dot, and 8 px after it.
    if (autoText.isNotEmpty())
        add ((int) badgeFont().getStringWidthFloat (autoText) + 40);
    // Compact: the dot alone, centred in a round badge.
    add (compactMic ? 38 : juce::jmin ((int) badgeFont().getStringWidthFloat (micBadgeText()), maxBadgeTextWidth) + 40);
    return result;
}

std::vector<juce::Rectangle<int>> TopBar::badgeBounds() const
{
    float scale = 1.0f;
    bool compactMic = false;
    const auto list = layout (scale, compactMic);
    // Without a shown stage there is no assistant entry to measure from, and back() on an empty
    // list would be undefined.
    if (list.empty())
        return {};
    return badgeRow (list.back().bounds.getX(), compactMic);
}

// Draws one panel behind all tabs of a kind, 3 px larger on each side. Nothing is drawn for items
// when the group has only one, since the list then holds none.
void TopBar::drawTabFrame (juce::Graphics& g, const std::vector<Entry>& list, Entry::Kind kind) const
{
    juce::Rectangle<int> u;
    bool any = false;
    for (const auto& e : list)
        if (e.kind == kind)
        {
            u = any ? u.getUnion (e.bounds) : e.bounds;
            any = true;
        }
    if (! any)
        return;

    const auto frame = juce::Rectangle<float> ((float) u.getX() - 3.0f, (float) u.getY() - 3.0f,
                                               (float) u.getWidth() + 6.0f, (float) u.getHeight() + 6.0f);
    g.setColour (Theme::cardFill);
    g.fillRoundedRectangle (frame, 12.0f);
    g.setColour (Theme::outline);
    g.drawRoundedRectangle (frame.getX() + 0.5f, frame.getY() + 0.5f, frame.getWidth() - 1.0f, frame.getHeight() - 1.0f,
                            12.0f, 1.0f);
}

// Only x and width come from the rectangle; the fixed 22 and 36 repeat the top and height set in
// badgeRow() and have to change together with them. The dot's centre at x + 19 is the middle of
// the 38 px compact badge.
void TopBar::drawBadge (juce::Graphics& g, juce::Rectangle<int> b, const juce::String& text, juce::Colour dot) const
{
    const float x = (float) b.getX(), w = (float) b.getWidth();
    g.setColour (Theme::cardFill);
    g.fillRoundedRectangle (x, 22.0f, w, 36.0f, 18.0f);
    g.setColour (Theme::outline);
    g.drawRoundedRectangle (x + 0.5f, 22.5f, w - 1.0f, 35.0f, 18.0f, 1.0f);
    g.setColour (dot);
    g.fillEllipse (x + 14.0f, 35.0f, 10.0f, 10.0f);
    g.setColour (Theme::valueText.withAlpha ((juce::uint8) 0xd9));
    g.setFont (badgeFont());
    g.drawText (text, juce::Rectangle<int> (b.getX() + 32, 22, b.getWidth() - 32, 36),
                juce::Justification::centredLeft, true);
}

void TopBar::paint (juce::Graphics& g)
{
    float scale = 1.0f;
    bool compactMic = false;
    // A list with entries proves that the stage and group indices are in range, so the lookups
    // below need no checks of their own.
    const auto list = layout (scale, compactMic);
    if (list.empty())
        return;

    const auto& stage = StageMenu::stages()[(size_t) position.stage];
    const int gi = juce::jmax (position.group, 0);

    g.setColour (Theme::bodyText);
    g.setFont (juce::Font (13.0f, juce::Font::plain));
    g.drawText (stage.title, juce::Rectangle<int> (24, 12, 300, 18), juce::Justification::centredLeft, true);
    g.setColour (Theme::valueText);
    g.setFont (juce::Font (24.0f, juce::Font::bold));
    g.drawText (stage.groups[(size_t) gi].name, juce::Rectangle<int> (24, 32, 420, 32),
                juce::Justification::centredLeft, true);

    drawTabFrame (g, list, Entry::Kind::group);
    drawTabFrame (g, list, Entry::Kind::item);

    for (int p = 0; p < (int) list.size(); ++p)
    {
        const auto& e = list[(size_t) p];
        const auto r = e.bounds.toFloat();
        const bool hover = p == hoverEntry;

        if (e.kind == Entry::Kind::group || e.kind == Entry::Kind::item)
        {
            const bool isGroup = e.kind == Entry::Kind::group;
            const bool selected = e.index == (isGroup ? position.group : position.item);
            if (selected)
            {
                g.setColour (Theme::navigation.withAlpha ((juce::uint8) (isGroup ? 0x29 : 0x1f)));
                g.fillRoundedRectangle (r, 9.0f);
                g.setColour (Theme::navigation.withAlpha ((juce::uint8) (isGroup ? 0xd9 : 0x73)));
                g.drawRoundedRectangle (r.reduced (0.5f), 9.0f, 1.2f);
                g.setColour (Theme::valueText);
                // The font takes the same factor as the tab widths; at the smallest scale 15 px
                // becomes 11 px.
                g.setFont (juce::Font (15.0f * scale, juce::Font::bold));
            }
            else
            {
                if (hover)
                {
                    g.setColour (Theme::valueText.withAlpha ((juce::uint8) 0x0f));
                    g.fillRoundedRectangle (r, 9.0f);
                }
                g.setColour (Theme::bodyText);
                g.setFont (juce::Font (15.0f * scale, juce::Font::plain));
            }
            // A group tab's index selects the group itself, while an item tab's index counts
            // within the shown group.
            const auto& group = stage.groups[(size_t) (isGroup ? e.index : gi)];
            g.drawText (isGroup ? group.name : group.items[(size_t) e.index].label, e.bounds,
                        juce::Justification::centred, true);
        }
        else if (e.kind == Entry::Kind::assistant)
        {
            const auto top = Theme::assistant.withAlpha ((juce::uint8) (hover ? 0x9e : 0x7a));
            const auto bottom = Theme::assistantDeep.withAlpha ((juce::uint8) (hover ? 0xb2 : 0x8c));
            g.setGradientFill (juce::ColourGradient (top, r.getX(), r.getY(), bottom, r.getRight(), r.getBottom(), false));
            g.fillRoundedRectangle (r, 10.0f);
            g.setColour (Theme::assistant.withAlpha ((juce::uint8) 0xd9));
            g.drawRoundedRectangle (r.reduced (0.5f), 10.0f, 1.2f);
            g.setColour (Theme::assistantText);
            SymbolText::draw (g, assistantText, juce::Font (15.0f, juce::Font::bold), e.bounds, juce::Justification::centred);
        }
        else
        {
            // The active state wins over hovering.
            g.setColour (infoActive ? Theme::accent : hover ? Theme::track : Theme::cardFill);
            g.fillEllipse (r);
            g.setColour (Theme::outline);
            g.drawEllipse (r.reduced (0.5f), 1.0f);
            g.setColour (infoActive ? Theme::valueText : Theme::bodyText);
            g.setFont (juce::Font (17.0f, juce::Font::bold));
            g.drawText ("?", e.bounds, juce::Justification::centred, true);
        }
    }

    // Recomputed from unchanged state, so these rectangles match compactMic from above. They come
    // in the order AUTO, then calibration, and b moves on only if AUTO is shown.
    const auto badges = badgeBounds();
    size_t b = 0;
    if (autoText.isNotEmpty())
        drawBadge (g, badges[b++], autoText, Theme::navigation);
    drawBadge (g, badges[b], compactMic ? juce::String() : micBadgeText(), (micCalibrated ? Theme::good : Theme::caution));
}

void TopBar::mouseMove (const juce::MouseEvent& e)
{
    const int p = entryAt (e.getPosition().x, e.getPosition().y);
    setMouseCursor (p >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    // Repaints only when the pointer crosses into another entry, not on every move.
    if (p != hoverEntry)
    {
        hoverEntry = p;
        repaint();
    }
}

void TopBar::mouseExit (const juce::MouseEvent&)
{
    if (hoverEntry != -1)
    {
        hoverEntry = -1;
        repaint();
    }
}

void TopBar::mouseDown (const juce::MouseEvent& e)
{
    const int p = entryAt (e.getPosition().x, e.getPosition().y);
    if (p < 0)
        return;
    // Copied, because the list is a temporary that is gone after this statement. Acts on the
    // press, not the release, and a callback that is not set is skipped.
    const auto entry = layoutEntries()[(size_t) p];
    switch (entry.kind)
    {
        case Entry::Kind::group:     if (onGroup) onGroup (entry.index); break;
        case Entry::Kind::item:      if (onItem) onItem (entry.index); break;
        case Entry::Kind::assistant: if (onAssistant) onAssistant(); break;
        case Entry::Kind::info:      if (onInfo) onInfo(); break;
    }
}
