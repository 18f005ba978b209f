/*
 * Chooses the screens to draw and tests file names; keysToRender does not test the keys it
 * returns.
 */
#include "app/ShotPlan.h"

#include "app/StageMenu.h"

juce::StringArray ShotPlan::keysToRender (const juce::StringArray& keys)
{
    if (! keys.isEmpty())
        return keys;

    juce::StringArray all;
    for (const auto& stage : StageMenu::stages())
        for (const auto& group : stage.groups)
            for (const auto& item : group.items)
                all.add (item.key);
    return all;
}

bool ShotPlan::isSafeFileKey (const juce::String& key)
{
    if (key.isEmpty())
        return false;
    // The first other character ends the test: ../x fails at its first dot.
    for (auto c : key)
        if (! ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return false;
    return true;
}
