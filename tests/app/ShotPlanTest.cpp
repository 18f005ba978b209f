/*
 * Checks which screens a screenshot run renders and which keys may name its files.
 */
#include "app/PanelRegistry.h"
#include "app/ShotPlan.h"

#include <gtest/gtest.h>

TEST (ShotPlan, NoKeysMeansEveryMenuItemInMenuOrder)
{
    const auto all = ShotPlan::keysToRender ({});
    ASSERT_EQ (all.size(), 30);
    EXPECT_EQ (all[0], "device");
    EXPECT_EQ (all[5], "levelmatch");
    EXPECT_EQ (all[29], "manual");
    for (const auto& key : PanelRegistry::keys())
        EXPECT_TRUE (all.contains (key)) << key;

    // Keys given explicitly come back in place of the menu list, with duplicates kept.
    EXPECT_EQ (ShotPlan::keysToRender ({ "rta", "rta" }), juce::StringArray ({ "rta", "rta" }));
}

TEST (ShotPlan, OnlyPlainKeysBecomeFileNames)
{
    for (const char* good : { "rta", "delay_calc", "DEMO", "a-b", "x9" })
        EXPECT_TRUE (ShotPlan::isSafeFileKey (good)) << good;
    // A dot is refused even inside a name, as in a.b, and so are separators and the empty key.
    for (const char* bad : { "", "../x", "a/b", "a.b", "..", "a b", "/etc/passwd", "c:x", "a\\b" })
        EXPECT_FALSE (ShotPlan::isSafeFileKey (bad)) << bad;
    EXPECT_FALSE (ShotPlan::isSafeFileKey (juce::String::fromUTF8 ("채널")));
}
