/*
 * Checks that every registered key yields a panel without an audio device being opened, and that a
 * placeholder's short text is cut correctly from a longer help text.
 */
#include "screen/MenuInfo.h"
#include "screen/PanelActivity.h"
#include "app/PanelRegistry.h"
#include "app/PlaceholderPanel.h"
#include "engine/AudioEngine.h"

#include <gtest/gtest.h>

TEST (PlaceholderPanel, OverviewIsTheFirstParagraphUnderItsHeading)
{
    // The heading is dropped and the two lines are joined by a space. The blank line ends the
    // paragraph, so the tip stays out.
    EXPECT_EQ (PlaceholderPanel::overviewOf ("[개요]\nfirst line\nsecond line\n\n[팁] later"), "first line second line");
    EXPECT_EQ (PlaceholderPanel::overviewOf ("no heading\n\nmore"), "no heading");
    EXPECT_EQ (PlaceholderPanel::overviewOf (""), "");
}

TEST (PanelRegistry, EveryKeyGetsAPanelThatRunsNothing)
{
    AudioEngine engine;   // never opened: panels take it by reference only
    const auto& keys = PanelRegistry::keys();
    ASSERT_EQ (keys.size(), 30);
    EXPECT_EQ (keys[0], "liveeq");
    EXPECT_EQ (keys[29], "manual");

    for (const auto& key : keys)
    {
        auto panel = PanelRegistry::create (key, engine);
        ASSERT_NE (panel, nullptr) << key;
        if (auto* placeholder = dynamic_cast<PlaceholderPanel*> (panel.get()))
        {
            // Asserted rather than expected, because the next line dereferences the result.
            ASSERT_NE (MenuInfo::find (key), nullptr) << key;
            EXPECT_EQ (placeholder->title, MenuInfo::find (key)->title);
            EXPECT_TRUE (placeholder->overview.isNotEmpty()) << key;
            ASSERT_NE (dynamic_cast<PanelActivity*> (panel.get()), nullptr);
            dynamic_cast<PanelActivity*> (panel.get())->stopActivity();
        }
    }

    // Keys match by case, and an unknown or empty one gives null, not a default panel.
    EXPECT_EQ (PanelRegistry::create ("Device", engine), nullptr);
    EXPECT_EQ (PanelRegistry::create ("", engine), nullptr);
}
