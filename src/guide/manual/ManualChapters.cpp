/*
 * Builds the manual's chapter list out of typed blocks. buildChapters passes a lookup over
 * MenuInfo to makeChapters, which puts the intro chapters first, then one chapter for each key the
 * lookup answers, and troubleshooting last. A menu chapter holds a heading, a screen block with
 * callouts, the blocks that parseDescription cuts from the menu text, and an example if there is
 * one. The Block factories fill only the fields that belong to their kind, so code reading a block
 * must go by its kind.
 */
#include "guide/manual/ManualPanel.h"

#include "screen/MenuInfo.h"
#include "guide/manual/ManualTexts.h"

ManualPanel::Block ManualPanel::Block::ofText (int kind, const juce::String& text)
{
    Block b;
    b.kind = kind;
    b.text = text;
    return b;
}

ManualPanel::Block ManualPanel::Block::ofList (const juce::StringArray& items)
{
    Block b;
    b.kind = numberedList;
    b.items = items;
    return b;
}

ManualPanel::Block ManualPanel::Block::ofFigure (int figureKind)
{
    Block b;
    // Qualified because Block's own member figure hides the ManualPanel constant of that name in
    // this scope.
    b.kind = ManualPanel::figure;
    b.figure = figureKind;
    return b;
}

ManualPanel::Block ManualPanel::Block::ofScreen (const juce::String& panelKey, const Callouts& callouts)
{
    Block b;
    b.kind = screen;
    b.panelKey = panelKey;
    b.callouts = callouts;
    return b;
}

// The order here is the chapter order and so decides the chapter numbers.
const juce::StringArray& ManualPanel::chapterKeys()
{
    // "compare", "channel_target" and the manual itself have no chapter.
    static const juce::StringArray keys { "device", "channels", "xover", "reflevel", "soundmeter", "pinknoise",
                                          "levelmatch", "lr_level", "imaging", "dashpos", "channelcenter", "sweep",
                                          "xoveralign", "delay_calc", "scope", "rta", "target", "spl",
                                          "eq_recommend", "liveeq", "waterfall", "spectrogram", "acoustics", "thd",
                                          "distortion", "impedance", "session" };
    return keys;
}

ManualPanel::Callouts ManualPanel::screenCallouts (const juce::String& key)
{
    return ManualTexts::callouts (key);
}

juce::String ManualPanel::exampleFor (const juce::String& key)
{
    return ManualTexts::example (key);
}

std::vector<ManualPanel::Chapter> ManualPanel::makeChapters (const MenuLookup& menu)
{
    auto result = ManualTexts::introChapters();
    // Continues the count after the intro: with 3 intro chapters, two answered keys get 4 and 5,
    // and troubleshooting gets 6.
    int number = (int) result.size() + 1;

    for (const auto& key : chapterKeys())
    {
        const auto row = menu (key);
        if (! row.has_value())
            continue;   // a panel without a menu row gets no chapter and uses no number

        Chapter chapter;
        chapter.title = juce::String (number++) + ". " + row->first;
        chapter.blocks.push_back (Block::ofText (heading, row->first));
        chapter.blocks.push_back (Block::ofScreen (key, screenCallouts (key)));
        for (auto& block : parseDescription (row->second))
            chapter.blocks.push_back (std::move (block));
        if (const auto text = exampleFor (key); text.isNotEmpty())
            chapter.blocks.push_back (Block::ofText (example, text));
        result.push_back (std::move (chapter));
    }

    result.push_back ({ juce::String (number) + ". " + juce::String::fromUTF8 ("문제 해결"), ManualTexts::troubleBlocks() });
    return result;
}

void ManualPanel::buildChapters()
{
    chapters = makeChapters ([] (const juce::String& key) -> std::optional<std::pair<juce::String, juce::String>>
    {
        if (const auto* entry = MenuInfo::find (key))
            return std::make_pair (entry->title, entry->description);
        return std::nullopt;
    });
}

// Only one of pendingList and pendingParagraph holds text at a time, since each kind of line
// flushes the other before adding its own; this keeps the blocks in source order. The lines "1)
// A", "2) B", "C" give a list of A and B, then a paragraph C.
std::vector<ManualPanel::Block> ManualPanel::parseDescription (const juce::String& description)
{
    std::vector<Block> blocks;
    juce::StringArray pendingList;
    juce::String pendingParagraph;
    bool inNote = false;

    const auto flushList = [&]
    {
        if (! pendingList.isEmpty())
            blocks.push_back (Block::ofList (pendingList));
        pendingList.clear();
    };
    const auto flushParagraph = [&]
    {
        const auto text = pendingParagraph.trim();
        if (text.isNotEmpty())
            blocks.push_back (Block::ofText (inNote ? note : paragraph, text));
        pendingParagraph.clear();
    };

    // "\r\n", a lone "\r" and "\n" each end a line.
    const auto lines = juce::StringArray::fromLines (description.replace ("\r\n", "\n").replaceCharacter ('\r', '\n'));

    for (const auto& rawLine : lines)
    {
        const auto line = rawLine.trim();

        if (line.isEmpty())
        {
            flushList();
            flushParagraph();
            continue;
        }

        if (line.startsWithChar ('['))
        {
            // Both flushes must come before inNote changes, because flushParagraph reads it to
            // pick note or paragraph for the text gathered so far. The new value holds, across
            // blank lines too, until the next line starting with '['.
            flushList();
            flushParagraph();
            inNote = line.startsWith (juce::String::fromUTF8 ("[팁]"));

            const int close = line.indexOfChar (']');
            if (! inNote)
            {
                // "[A] b" gives the subheading A, and b opens the next paragraph; without a ']'
                // the whole line is the label.
                const auto label = close >= 0 ? line.substring (0, close) : line;
                blocks.push_back (Block::ofText (subheading, label.removeCharacters ("[]")));
            }
            const auto rest = close >= 0 ? line.substring (close + 1).trim() : juce::String();
            if (rest.isNotEmpty())
                pendingParagraph = rest;
            continue;
        }

        // Needs a single digit, ')' and some text; inside a note such lines stay in the note with
        // their number.
        const bool numbered = ! inNote && line.length() >= 3 && line[0] >= '0' && line[0] <= '9' && line[1] == ')';
        if (numbered)
        {
            flushParagraph();
            pendingList.add (line.fromFirstOccurrenceOf (")", false, false).trim());
            continue;
        }

        flushList();
        pendingParagraph = pendingParagraph.isEmpty() ? line : pendingParagraph + "\n" + line;
    }

    // Text that ends without a blank line is still pending here.
    flushList();
    flushParagraph();
    return blocks;
}
