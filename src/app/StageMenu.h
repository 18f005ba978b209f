#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The fixed menu of the workbench: eight stages (six numbered work stages, then tools and
    help), each with groups of items, each item one panel. Every panel key occurs once.
    Plain data: the bars, navigation, screenshots and the manual read it. */
namespace StageMenu
{
    struct Item
    {
        juce::String key;     // panel key
        juce::String label;   // sub-tab text
    };

    struct Group
    {
        juce::String name;    // group tab and the top bar's large heading
        std::vector<Item> items;
    };

    struct Stage
    {
        juce::String name;    // short name on the stage rail
        juce::String title;   // small heading of the top bar
        int index = 0;        // 0 to 7; also the stage rail's icon number
        std::vector<Group> groups;
    };

    struct Position
    {
        int stage = -1;
        int group = -1;
        int item = -1;

        bool operator== (const Position& other) const noexcept
        {
            return stage == other.stage && group == other.group && item == other.item;
        }
        bool operator!= (const Position& other) const noexcept { return ! operator== (other); }
    };

    /** The whole menu, built once on first use. */
    const std::vector<Stage>& stages();

    /** Where a key first occurs (stage, group, item order, exact bytes); all -1 when nowhere. */
    Position locate (const juce::String& key);
}
