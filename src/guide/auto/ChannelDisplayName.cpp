/*
 * Turns a channel key into the name shown to the user. The sources are tried in a fixed order, and
 * the first that yields a result wins: the built-in table, the caller's name, the catalogue, then
 * the key itself.
 */
#include "guide/auto/AutoFlow.h"

#include "model/ChannelCatalogue.h"

juce::String channelDisplayName (const juce::String& key, const juce::String& name)
{
    // The default channels always read the same in advice texts, whatever the catalogue
    // or a stored measurement calls them.
    static const char* const fixedNames[][2] = {
        { "fl_tw", "프론트 좌측 트위터" },
        { "fl_mr", "프론트 좌측 미드레인지" },
        { "fl_mw", "프론트 좌측 미드우퍼" },
        { "fl_wf", "프론트 좌측 우퍼" },
        { "fr_tw", "프론트 우측 트위터" },
        { "fr_mr", "프론트 우측 미드레인지" },
        { "fr_mw", "프론트 우측 미드우퍼" },
        { "fr_wf", "프론트 우측 우퍼" },
        { "rl_tw", "리어 좌측 트위터" },
        { "rl_mr", "리어 좌측 미드레인지" },
        { "rl_wf", "리어 좌측 우퍼" },
        { "rr_tw", "리어 우측 트위터" },
        { "rr_mr", "리어 우측 미드레인지" },
        { "rr_wf", "리어 우측 우퍼" },
        { "sub_l", "서브우퍼 좌" },
        { "sub_c", "서브우퍼 중앙" },
        { "sub_r", "서브우퍼 우" },
        { "ce_tw", "센터 트위터" },
        { "ce_wf", "센터 우퍼" },
    };

    // The match is exact and case-sensitive, so "sub_c" ignores the passed name while "SUB_C"
    // falls through to it.
    for (const auto& entry : fixedNames)
        if (key == entry[0])
            return juce::String::fromUTF8 (entry[1]);

    if (name.isNotEmpty())
        return name;

    if (const auto* def = ChannelCatalogue::instance().find (key))
        return def->name;

    // An unknown key without a name is shown unchanged, even when it is empty.
    return key;
}
