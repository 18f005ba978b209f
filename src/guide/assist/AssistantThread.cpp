/*
 * Lays the conversation out as positioned blocks and draws them, with the last reply shown only as
 * far as it has been typed. relayout() turns the messages into blocks and buttons, gives each
 * reply block its place in a running character count and derives total. paint() and
 * updateButtons() compare those places with revealed, which the drawer raises frame by frame. Text
 * is measured and drawn through the same wrapping function and styles, so the reserved heights fit
 * what is painted. Any change to the messages or the width needs a relayout() before the next
 * paint.
 */
#include "guide/assist/AssistantDrawer.h"

#include "ui/Theme.h"

#include <cmath>

namespace
{
    using Thread = AssistantDrawer::Thread;

    juce::Font plain (float height) { return juce::Font (height); }
    juce::Font bold (float height) { return juce::Font (height, juce::Font::bold); }

    float lineWidth (const juce::String& text, const juce::Font& font) { return font.getStringWidthFloat (text); }

    // Shared by measuring and drawing, so equal text, font and width break into the same lines.
    // The huge height limit means that only the width shapes the layout.
    juce::TextLayout wrappedLayout (const juce::String& text, const juce::Font& font, juce::Colour colour, float width)
    {
        juce::AttributedString s;
        s.setWordWrap (juce::AttributedString::byWord);
        s.setJustification (juce::Justification::topLeft);
        s.append (text, font, colour);
        juce::TextLayout layout;
        layout.createLayout (s, width, 1.0e7f);
        return layout;
    }

    // What a block of a reply looks like: its text's font and colour.
    struct TextStyle
    {
        juce::Font font;
        juce::Colour colour;
    };

    // Used by both relayout() and paint(); a font changed in only one of them would make text
    // overrun its block. Tag rows and buttons choose their own fonts.
    TextStyle styleOf (int kind)
    {
        switch (kind)
        {
            case Thread::question:  return { plain (13.5f), Theme::valueText };
            case Thread::replyText: return { plain (14.5f), Theme::valueText };
            case Thread::cardTitle: return { bold (14.0f), Theme::valueText };
            default:                return { plain (13.5f), Theme::bodyText };
        }
    }
}

Thread::Thread() = default;

Thread::~Thread()
{
    // Blocks hold plain pointers to the buttons, so they go before the array that owns them.
    blocks.clear();
    buttons.clear();
}

float Thread::wrappedTextHeight (const juce::String& text, const juce::Font& font, float width)
{
    // The colour has no effect on the height; white is only a filler.
    return wrappedLayout (text, font, Theme::white, juce::jmax (width, 10.0f)).getHeight();
}

void Thread::drawWrappedText (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                              juce::Colour colour, juce::Rectangle<float> area)
{
    if (text.isEmpty())
        return;
    // Only the area's position and width count. Its height is replaced, so text is not cut off at
    // the bottom of the block.
    wrappedLayout (text, font, colour, area.getWidth()).draw (g, area.withHeight (1.0e7f));
}

void Thread::addReply (const Assist::Reply& reply)
{
    messages.push_back ({ false, {}, reply });
    // Set before relayout(), which decides button visibility from it. With animations off the
    // large number stands for "everything" until relayout() lowers it to the real total.
    revealed = animationsEnabled.load() ? 0 : (1 << 30);
    relayout();
}

void Thread::relayout()
{
    // Rebuilt from nothing each time, so block references and button pointers from before this
    // call are no longer valid.
    blocks.clear();
    buttons.clear();

    // Blocks are laid out at no less than 120 px even when the component itself is narrower.
    const float W = (float) juce::jmax (contentWidth, 120);
    float y = 4.0f;

    for (int i = 0; i < (int) messages.size(); ++i)
    {
        const auto& message = messages[(size_t) i];
        if (message.fromUser)
        {
            const auto font = styleOf (question).font;
            // The bubble hugs short text and stops at 85 % of the width, 287.3 px of 338. Text
            // wraps 24 px inside it, so a 100 px line gets a 126 px bubble and 102 px to wrap in;
            // the 2 px to spare keep a fitting line from breaking.
            const float bw = juce::jmin (lineWidth (message.text, font) + 26.0f, 0.85f * W);
            const float bh = wrappedTextHeight (message.text, font, bw - 24.0f) + 14.0f;
            Block b;
            b.kind = question;
            b.text = message.text;
            // Questions sit against the right edge, replies start from the left.
            b.bounds = { W - bw, y, bw, bh };
            b.message = i;
            blocks.push_back (std::move (b));
            y += bh + 14.0f;
            continue;
        }

        // Characters of this reply placed so far. With a text of 40, a card title of 10 and a card
        // text of 30, the blocks start at 0, 40 and 50; the card's tags and button start at 80 and
        // count nothing, and the next card's title starts at 80 too.
        int c = 0;

        // A block of this reply that begins where the reveal stands now.
        const auto startBlock = [&] (int kind, bool accent)
        {
            Block b;
            b.kind = kind;
            b.message = i;
            b.charStart = c;
            b.accent = accent;
            return b;
        };

        const auto addText = [&] (int kind, const juce::String& text, float x, bool accent)
        {
            auto b = startBlock (kind, accent);
            b.text = text;
            // Measured on the whole text, so blocks below do not move while this one is being
            // typed.
            const float h = wrappedTextHeight (text, styleOf (kind).font, W - x);
            b.bounds = { x, y, W - x, h };
            b.charCount = text.length();
            c += b.charCount;
            y += h;
            blocks.push_back (std::move (b));
        };

        addText (replyText, message.reply.text, 0.0f, false);
        y += 12.0f;

        for (const auto& item : message.reply.items)
        {
            addText (cardTitle, item.title, 12.0f, true);
            y += 3.0f;
            addText (cardText, item.text, 12.0f, true);

            if (! item.evidence.empty())
            {
                y += 7.0f;
                auto row = startBlock (evidenceRow, true);
                row.tags = item.evidence;

                float tx = 12.0f, ty = y;
                const auto tagFont = plain (11.5f);
                for (const auto& tag : item.evidence)
                {
                    const float tw = juce::jmin (lineWidth (tag.text, tagFont) + 16.0f, W - 12.0f);
                    // A tag that would cross the right edge starts a new row, 25 px down: 20 for
                    // the tag and 5 between rows. The first tag of a row stays where it is, since
                    // its width is already capped to fit.
                    if (tx + tw > W && tx > 12.0f)
                    {
                        tx = 12.0f;
                        ty += 25.0f;
                    }
                    row.tagBounds.push_back ({ tx, ty, tw, 20.0f });
                    tx += tw + 6.0f;
                }
                // The row block spans all its lines: with two of them ty is y + 25 and the height
                // 45.
                row.bounds = { 12.0f, y, W - 12.0f, ty + 20.0f - y };
                y = ty + 20.0f;
                blocks.push_back (std::move (row));
            }

            // A button needs both a label to show and a key to pass on; an item lacking either
            // gets none.
            if (item.actionLabel.isNotEmpty() && item.panelId.isNotEmpty())
            {
                y += 8.0f;
                auto b = startBlock (actionButton, true);
                b.panelId = item.panelId;
                const float bw = juce::jmin (lineWidth (item.actionLabel, bold (12.5f)) + 28.0f, W - 12.0f);
                b.bounds = { 12.0f, y, bw, 30.0f };

                auto* button = buttons.add (new juce::TextButton (item.actionLabel));
                button->setColour (juce::TextButton::buttonColourId, Theme::assistant.withAlpha ((juce::uint8) 0x38));
                button->setColour (juce::TextButton::buttonOnColourId, Theme::assistant.withAlpha ((juce::uint8) 0x59));
                button->setColour (juce::TextButton::textColourOffId, Theme::assistantSoft);
                button->setColour (juce::TextButton::textColourOnId, Theme::white);
                // The key is captured by value because the button can outlast this reference:
                // adding a message may move the stored items.
                button->onClick = [this, key = item.panelId]
                {
                    if (onAction)
                        onAction (key);
                };
                button->setBounds (b.bounds.toNearestInt());
                addAndMakeVisible (button);
                // The array owns the button; the block only points to it so that updateButtons()
                // can show or hide it.
                b.button = button;
                blocks.push_back (std::move (b));
                y += 30.0f;
            }

            y += 16.0f;
        }
        y += 6.0f;
    }

    // The end of the last reply's furthest block, 80 in the example of one card. It stays 0 when
    // the last message is a question or there is none; earlier replies need no count because they
    // are drawn whole.
    total = 0;
    if (! messages.empty() && ! messages.back().fromUser)
    {
        const int last = (int) messages.size() - 1;
        for (const auto& b : blocks)
            if (b.message == last)
                total = juce::jmax (total, b.charStart + b.charCount);
    }

    if (! animationsEnabled.load())
        revealed = total;

    // The viewport scrolls over this size, so the height must cover every block, including those
    // not yet revealed.
    setSize (contentWidth, (int) std::ceil (y) + 8);
    // New buttons were added visible, so those the reveal has not reached must be hidden again
    // here.
    updateButtons();
    repaint();
}

void Thread::updateButtons()
{
    const int last = (int) messages.size() - 1;
    // Hidden only in the last message and only while the reveal is short of the button's place. A
    // button starting at 80 in a reply of 150 characters is hidden at 79 and appears at 80;
    // buttons of earlier replies always show.
    for (const auto& b : blocks)
        if (b.button != nullptr)
            b.button->setVisible (! (b.message == last && revealed < total && revealed < b.charStart));
}

void Thread::paint (juce::Graphics& g)
{
    const int last = (int) messages.size() - 1;
    const bool typing = last >= 0 && ! messages.back().fromUser;

    for (const auto& b : blocks)
    {
        int visible = b.charCount;
        if (typing && b.message == last)
        {
            // Blocks that count no characters, such as tag rows, appear as a whole once the text
            // before them is complete.
            if (b.charCount == 0 && b.charStart > revealed)
                continue;
            // The part of this block already typed: for a block of 10 characters starting at 40, a
            // reveal of 45 gives 5, one of 30 gives 0 and one of 90 gives all 10.
            visible = juce::jlimit (0, b.charCount, revealed - b.charStart);
        }

        const auto r = b.bounds;
        if (b.accent)
        {
            g.setColour (Theme::assistant.withAlpha ((juce::uint8) 0x8c));
            // Each block draws its own piece of the card's bar, from 2 px above to 4 px below
            // itself, which closes the 3 px gap between title and text.
            g.fillRect (juce::Rectangle<float> (0.0f, r.getY() - 2.0f, 2.0f, r.getHeight() + 6.0f));
        }

        switch (b.kind)
        {
            case question:
            {
                g.setColour (Theme::track);
                g.fillRoundedRectangle (r, 12.0f);
                g.setColour (Theme::outline);
                g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (r.getWidth() - 1.0f, 0.0f),
                                        juce::jmax (r.getHeight() - 1.0f, 0.0f), 12.0f, 1.0f);
                const auto style = styleOf (question);
                // The same insets that relayout() allowed for: 12 px at each side and 7 px above
                // and below.
                drawWrappedText (g, b.text, style.font, style.colour,
                                 { r.getX() + 12.0f, r.getY() + 7.0f, juce::jmax (r.getWidth() - 24.0f, 0.0f),
                                   juce::jmax (r.getHeight() - 14.0f, 0.0f) });
                break;
            }
            case replyText:
            case cardTitle:
            case cardText:
            {
                const auto style = styleOf (b.kind);
                // The typed part is wrapped afresh at the block's width, so a word near the right
                // edge can move to the next line as it grows.
                drawWrappedText (g, b.text.substring (0, visible), style.font, style.colour, r);
                break;
            }
            case evidenceRow:
            {
                const auto font = plain (11.5f);
                g.setFont (font);
                // Tags and their rectangles are filled side by side in relayout(); the index pairs
                // them.
                for (size_t t = 0; t < b.tags.size() && t < b.tagBounds.size(); ++t)
                {
                    // One base colour at three strengths makes the fill, the outline and the text;
                    // a warning only changes the base.
                    const auto base = b.tags[t].warning ? Theme::bad : Theme::measuring;
                    const auto tr = b.tagBounds[t];
                    g.setColour (base.withAlpha ((juce::uint8) 0x1f));
                    g.fillRoundedRectangle (tr, 10.0f);
                    g.setColour (base.withAlpha ((juce::uint8) 0x59));
                    g.drawRoundedRectangle (tr.reduced (0.5f), 10.0f, 1.0f);
                    g.setColour (base.withAlpha ((juce::uint8) 0xff));
                    g.drawText (b.tags[t].text, tr, juce::Justification::centred, false);
                }
                break;
            }
            default:
                break;   // the action button draws itself
        }
    }
}
