/*
 * Keeps the list of speaker channels in memory and mirrors it in a JSON file. Loading happens
 * once, when the shared instance is built; unusable content is set aside and defaults take its
 * place. Each edit changes the list, writes the whole file again and then calls onChanged, with
 * add and update also renewing the left/right pairing. When a problem file could not be kept
 * aside, a flag blocks saving, so edits then live in memory alone and the reason stands in
 * lastSaveError.
 */
#include "model/ChannelCatalogue.h"

#include "model/AtomicFile.h"
#include "model/DamagedFile.h"
#include "model/DataFolder.h"
#include "model/JsonWriter.h"
#include "model/SafeJson.h"
#include "model/SafeNumbers.h"
#include "model/TextChars.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
    constexpr int otherDriver = 5;
    constexpr int noSide = 3;

    // Values from the file or a caller outside the known range count as "other" / "none",
    // so every table indexed by them stays in range.
    int knownDriverType (int type) { return type >= 0 && type <= otherDriver ? type : otherDriver; }
    int knownSide (int side)       { return side >= 0 && side <= noSide ? side : noSide; }

    // Opaque ARGB colours for added channels, handed out in turn by nextColour; the default
    // channels bring their own.
    constexpr std::array<juce::uint32, 12> palette {
        0xff5eead4, 0xfffbbf24, 0xffa78bfa, 0xff60a5fa, 0xfff472b6, 0xff34d399,
        0xfff87171, 0xff8b5cf6, 0xff22d3ee, 0xfffb923c, 0xffc084fc, 0xff10b981
    };

    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    // True as well when the value is no object at all, so callers may use getDynamicObject without
    // a null check once this returned false. A void value counts as missing, like an absent one.
    bool isMissing (const juce::var& object, const juce::Identifier& name)
    {
        const auto* o = object.getDynamicObject();
        return o == nullptr || ! o->hasProperty (name) || o->getProperty (name).isVoid()
            || o->getProperty (name).isUndefined();
    }

    /** A JSON number (or numeric text) as an int; @p fallback when missing or beyond int. */
    int readInt (const juce::var& object, const juce::Identifier& name, int fallback)
    {
        if (isMissing (object, name))
            return fallback;
        const auto& v = object.getDynamicObject()->getProperty (name);
        const double d = v.isString() ? SafeNumbers::leadingOr (v.toString(), 0.0) : (double) v;
        // Checked before the cast, since converting a double outside the range of int is
        // undefined. 2.0e9 lies just inside that range; a fraction is cut off, so 3.9 becomes 3.
        if (! std::isfinite (d) || std::abs (d) > 2.0e9)
            return fallback;
        return (int) d;
    }

    juce::String readText (const juce::var& object, const juce::Identifier& name)
    {
        return isMissing (object, name) ? juce::String() : object.getDynamicObject()->getProperty (name).toString();
    }

    // Does not fail: absent fields become empty text, white, other driver or no side. An empty id
    // is left for load to sort out.
    ChannelDef channelFromJson (const juce::var& element)
    {
        ChannelDef c;
        c.id = readText (element, "id");
        c.name = readText (element, "name");
        c.group = readText (element, "group");
        c.bandLabel = readText (element, "bandLabel");
        // The colour is hex text with the alpha first, such as "ff5eead4", the form channelToJson
        // writes.
        c.colour = isMissing (element, "colour") ? 0xffffffffu : (juce::uint32) readText (element, "colour").getHexValue32();
        c.driverType = knownDriverType (readInt (element, "driverType", otherDriver));
        c.side = knownSide (readInt (element, "side", noSide));
        c.pairId = readText (element, "pairId");
        return c;
    }

    juce::var channelToJson (const ChannelDef& c)
    {
        // The var made at the end takes over this reference-counted object, so nothing has to
        // delete it.
        auto* o = new juce::DynamicObject();
        o->setProperty ("id", c.id);
        o->setProperty ("name", c.name);
        o->setProperty ("group", c.group);
        o->setProperty ("bandLabel", c.bandLabel);
        o->setProperty ("colour", juce::String::toHexString (c.colour));
        o->setProperty ("driverType", c.driverType);
        o->setProperty ("side", c.side);
        o->setProperty ("pairId", c.pairId);
        return juce::var (o);
    }
}

// The label depends on the driver type alone, so add and update derive it again and do not ask for
// it. The other type has no band and gets an empty text.
juce::String bandLabelForDriverType (int driverType)
{
    switch (driverType)
    {
        case 0: return "1k-20kHz";
        case 1: return "150-8kHz";
        case 2: return "50-4kHz";
        case 3: return "30-2kHz";
        case 4: return "20-200Hz";
        default: return {};
    }
}

juce::String driverTypeLabel (int driverType)
{
    switch (driverType)
    {
        case 0: return utf8 ("트위터");
        case 1: return utf8 ("미드레인지");
        case 2: return utf8 ("미드우퍼");
        case 3: return utf8 ("우퍼");
        case 4: return utf8 ("서브우퍼");
        default: return utf8 ("기타");
    }
}

juce::String sideLabel (int side)
{
    switch (side)
    {
        case 0: return utf8 ("좌 (L)");
        case 1: return utf8 ("우 (R)");
        case 2: return utf8 ("중앙");
        default: return utf8 ("없음");
    }
}

juce::String groupBaseName (const juce::String& group)
{
    // "Front Left" and "Front Right" both become "Front", which is how linkPair sees that they
    // belong together. A group without a side word, such as "Subwoofer", stays as it is. Upper and
    // lower case matter.
    return TextChars::trim (group.replace ("Left", {}).replace ("Right", {}));
}

// Runs of other characters become one underscore, with none at either end: "- Sub (L)" gives
// "sub_l". A name without a letter or digit gives "ch". The result need not be unique; add takes
// care of that.
juce::String makeChannelId (const juce::String& name)
{
    juce::String id;
    const auto trimmed = TextChars::trim (name);
    for (auto p = trimmed.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (TextChars::isLetterOrDigit (c))
            id += juce::String::charToString (TextChars::toLower (c));
        else if (id.isNotEmpty() && ! id.endsWithChar ('_'))
            id += "_";
    }

    while (id.endsWithChar ('_'))
        id = id.dropLastCharacters (1);
    return id.isEmpty() ? juce::String ("ch") : id;
}

ChannelCatalogue& ChannelCatalogue::instance()
{
    // Built, and the file read, on the first call.
    static ChannelCatalogue catalogue;
    return catalogue;
}

ChannelCatalogue::ChannelCatalogue()
{
    load();
}

juce::File ChannelCatalogue::catalogueFile()
{
    return DataFolder::file ("channel_catalogue.json");
}

juce::uint32 ChannelCatalogue::nextColour (size_t channelCount)
{
    // Starts over after twelve: with the 19 default channels the next one gets index 19 % 12 = 7.
    return palette[channelCount % palette.size()];
}

std::vector<ChannelDef> ChannelCatalogue::defaults()
{
    // The pair ids name each other in both directions and must be kept so when a row changes. The
    // order of the rows is the order in which groups and channels are listed.
    struct Row { const char* id; const char* name; const char* group; juce::uint32 colour; int type, side; const char* pair; };
    static const Row rows[] = {
        { "fl_tw", "FL Tweeter",   "Front Left",    0xff5eead4, 0, 0, "fr_tw" },
        { "fl_mr", "FL Midrange",  "Front Left",    0xff22d3ee, 1, 0, "fr_mr" },
        { "fl_mw", "FL Midwoofer", "Front Left",    0xff34d399, 2, 0, "fr_mw" },
        { "fl_wf", "FL Woofer",    "Front Left",    0xff10b981, 3, 0, "fr_wf" },
        { "ce_tw", "Ctr Tweeter",  "Center (Dash)", 0xfff9a8d4, 0, 2, "" },
        { "ce_wf", "Ctr Woofer",   "Center (Dash)", 0xfff472b6, 3, 2, "" },
        { "fr_tw", "FR Tweeter",   "Front Right",   0xfffbbf24, 0, 1, "fl_tw" },
        { "fr_mr", "FR Midrange",  "Front Right",   0xfffb923c, 1, 1, "fl_mr" },
        { "fr_mw", "FR Midwoofer", "Front Right",   0xfff87171, 2, 1, "fl_mw" },
        { "fr_wf", "FR Woofer",    "Front Right",   0xffef4444, 3, 1, "fl_wf" },
        { "rl_tw", "RL Tweeter",   "Rear Left",     0xffa78bfa, 0, 0, "rr_tw" },
        { "rl_mr", "RL Midrange",  "Rear Left",     0xff8b5cf6, 1, 0, "rr_mr" },
        { "rl_wf", "RL Woofer",    "Rear Left",     0xff7c3aed, 3, 0, "rr_wf" },
        { "sub_l", "Sub Left",     "Subwoofer",     0xff60a5fa, 4, 0, "sub_r" },
        { "sub_c", "Sub Center",   "Subwoofer",     0xff3b82f6, 4, 2, "" },
        { "sub_r", "Sub Right",    "Subwoofer",     0xff818cf8, 4, 1, "sub_l" },
        { "rr_tw", "RR Tweeter",   "Rear Right",    0xffc084fc, 0, 1, "rl_tw" },
        { "rr_mr", "RR Midrange",  "Rear Right",    0xffd8b4fe, 1, 1, "rl_mr" },
        { "rr_wf", "RR Woofer",    "Rear Right",    0xffa855f7, 3, 1, "rl_wf" },
    };

    std::vector<ChannelDef> list;
    for (const auto& r : rows)
        list.push_back ({ r.id, r.name, r.group, bandLabelForDriverType (r.type), r.colour, r.type, r.side, r.pair });
    return list;
}

void ChannelCatalogue::load()
{
    // Clears what an earlier load left, the block on saving included, since save below depends on
    // it.
    channels.clear();
    loadProblem.clear();
    damagedFileInPlace = false;
    const auto file = catalogueFile();
    // With no file yet, the defaults are written at once. Without a usable place the save fails
    // and the defaults still serve in memory.
    if (file == juce::File() || ! file.existsAsFile())
    {
        channels = defaults();
        save();
        return;
    }

    // Unusable content (refused, not JSON, not an array, or elements none of which has an
    // id) is the user's file all the same: it is kept aside before the defaults are used,
    // so the next edit cannot overwrite it. An empty list holds nothing to lose.
    juce::var parsed;
    juce::String refusal;
    bool usable = false;
    juce::StringArray repeated;
    int withoutId = 0;
    // usable stays false when the file is refused or holds something other than an array, so both
    // cases end in the branch that keeps the file aside.
    if (SafeJson::parseFile (file, parsed, refusal))
        if (const auto* elements = parsed.getArray())
        {
            for (const auto& element : *elements)
            {
                // find searches just the channels accepted so far, so of two equal ids the first
                // in the file wins.
                auto c = channelFromJson (element);
                if (c.id.isEmpty())
                    ++withoutId;
                // An id names one channel everywhere (enabled set, sessions): a later
                // channel of the same id would show as a second button of the first.
                else if (find (c.id) != nullptr)
                    repeated.addIfNotAlreadyThere (c.id);
                else
                    channels.push_back (std::move (c));
            }
            // A list with entries but none usable counts as damaged; a truly empty one does not.
            usable = ! channels.empty() || elements->isEmpty();
        }

    if (! usable)
    {
        bool kept = false;
        loadProblem = DamagedFile::keepAside (file, kept);
        // If the file could not be kept aside it still holds the user's data, so save must not
        // replace it.
        damagedFileInPlace = ! kept;
    }
    else if (! repeated.isEmpty() || withoutId > 0)
    {
        // The usable channels are kept (the first of each id); the file as it was stays
        // beside it, since the next edit writes only what is shown, and the file is written
        // again as the catalogue now stands.
        const auto aside = file.getSiblingFile (file.getFileName() + DamagedFile::suffix);
        // A copy, not a move: the original stays in place until save replaces it.
        const bool copied = file.copyFileTo (aside);
        loadProblem = "\"" + file.getFileName() + "\"";
        if (! repeated.isEmpty())
            loadProblem << utf8 (" 파일에 id가 같은 채널이 있어 처음 것만 씁니다 (") << repeated.joinIntoString (", ") << "). ";
        if (withoutId > 0)
            loadProblem << (repeated.isEmpty() ? utf8 (" 파일에서") : juce::String()) << utf8 (" 읽을 수 없는 항목 ")
                        << juce::String (withoutId) << utf8 ("개(id 없음)를 빼고 씁니다. ");
        loadProblem << (copied ? utf8 ("원래 파일은 \"") + aside.getFileName() + utf8 ("\"(으)로 보관했습니다.")
                               : utf8 ("원래 파일을 보관하지 못해 저장하지 않습니다."));
        // Has to be set before the call to save, which reads it.
        damagedFileInPlace = ! copied;
        if (copied)
            save();
    }

    // Covers an unusable file and an empty list. The defaults are not written here; the next edit
    // does that, unless saving is blocked.
    if (channels.empty())
        channels = defaults();
}

bool ChannelCatalogue::save()
{
    // Holds until the next load. Callers see the load problem as the reason, so a refused save is
    // not mistaken for a disk error.
    if (damagedFileInPlace)
    {
        lastSaveError = loadProblem;
        return false;
    }

    juce::var list { juce::Array<juce::var>() };
    for (const auto& c : channels)
        list.append (channelToJson (c));

    JsonWriter::Options layout;
    // Lines end in CR LF, and the text is written without a byte-order mark.
    layout.newLine = "\r\n";
    const auto text = JsonWriter::toText (list, layout);

    juce::String error;
    const bool ok = AtomicFile::writeText (catalogueFile(), text, false, error);
    lastSaveError = ok ? juce::String() : error;
    return ok;
}

// Points into the vector, so adding or removing a channel makes the pointer invalid. Null when no
// channel has the id.
ChannelDef* ChannelCatalogue::find (const juce::String& id)
{
    for (auto& c : channels)
        if (c.id == id)
            return &c;
    return nullptr;
}

juce::String ChannelCatalogue::add (juce::String name, juce::String group, int driverType, int side)
{
    name = TextChars::trim (name);
    if (name.isEmpty())
        name = "Channel";
    group = TextChars::trim (group);
    if (group.isEmpty())
        group = "Custom";

    const auto base = makeChannelId (name);
    auto id = base;
    // Counts up from 2 until the id is free: a second "FL Tweeter" becomes "fl_tweeter_2".
    for (int n = 2; find (id) != nullptr; ++n)
        id = base + "_" + juce::String (n);

    driverType = knownDriverType (driverType);
    // The colour comes from the count before this channel joins the list. The pair id starts
    // empty.
    ChannelDef c { id, name, group, bandLabelForDriverType (driverType), nextColour (channels.size()),
                   driverType, knownSide (side), {} };
    channels.push_back (std::move (c));

    // Must follow push_back, because linkPair looks the channel up by its id. The id is returned
    // whether or not the save succeeds.
    linkPair (id);
    save();
    if (onChanged)
        onChanged();
    return id;
}

// The id stays the same even when the name changes, because pairs and other users refer to the
// channel by it; the colour stays too. A blank name or group keeps the old one, and an unknown id
// returns without saving or calling onChanged.
void ChannelCatalogue::update (const juce::String& id, juce::String name, juce::String group, int driverType, int side)
{
    auto* c = find (id);
    if (c == nullptr)
        return;

    name = TextChars::trim (name);
    if (name.isNotEmpty())
        c->name = name;
    group = TextChars::trim (group);
    if (group.isNotEmpty())
        c->group = group;

    c->driverType = knownDriverType (driverType);
    c->side = knownSide (side);
    c->bandLabel = bandLabelForDriverType (c->driverType);

    // Group, type and side decide the partner and any of them may have changed, so the link is
    // made anew.
    linkPair (id);
    save();
    if (onChanged)
        onChanged();
}

void ChannelCatalogue::remove (const juce::String& id)
{
    // Partners let go first, so no channel keeps the id of one that is gone. An unknown id removes
    // nothing but still saves and calls onChanged.
    for (auto& c : channels)
        if (c.pairId == id)
            c.pairId.clear();

    channels.erase (std::remove_if (channels.begin(), channels.end(), [&] (const ChannelDef& c) { return c.id == id; }),
                    channels.end());

    save();
    if (onChanged)
        onChanged();
}

void ChannelCatalogue::linkPair (const juce::String& id)
{
    auto* q = find (id);
    if (q == nullptr)
        return;

    // Undoes the old link from both ends before a new one is sought, so a former partner does not
    // go on pointing here.
    for (auto& c : channels)
        if (c.pairId == id)
            c.pairId.clear();
    q->pairId.clear();

    // Centre channels and those without a side have no partner.
    if (q->side != 0 && q->side != 1)
        return;

    const int oppositeSide = q->side == 0 ? 1 : 0;
    const auto base = groupBaseName (q->group);
    // The first channel that fits is taken, in list order. A left tweeter in "Front Left" matches
    // a right tweeter in "Front Right": same type, opposite side, same base name "Front". With no
    // match the channel stays unpaired.
    for (auto& r : channels)
    {
        if (&r == q || r.driverType != q->driverType || r.side != oppositeSide || groupBaseName (r.group) != base)
            continue;
        r.pairId = q->id;
        q->pairId = r.id;
        return;
    }
}

// Names appear in the order of their first channel, so the list order also decides the order of
// the groups.
std::vector<juce::String> ChannelCatalogue::getGroupNames() const
{
    std::vector<juce::String> names;
    for (const auto& c : channels)
        if (std::find (names.begin(), names.end(), c.group) == names.end())
            names.push_back (c.group);
    return names;
}

// Returns copies, so the result stays valid when the catalogue changes but does not follow it. An
// unknown group gives an empty list.
std::vector<ChannelDef> ChannelCatalogue::getGroupChannels (const juce::String& group) const
{
    std::vector<ChannelDef> list;
    for (const auto& c : channels)
        if (c.group == group)
            list.push_back (c);
    return list;
}

// Collects each group's channels even when they are not next to each other in the list, as happens
// when a channel is added at the end.
std::vector<ChannelGroupDef> ChannelCatalogue::getGroups() const
{
    std::vector<ChannelGroupDef> groups;
    for (const auto& name : getGroupNames())
        groups.push_back ({ name, getGroupChannels (name) });
    return groups;
}
