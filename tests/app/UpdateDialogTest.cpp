/*
 * Opens UpdateDialog with made-up offers and checks its sizes, its texts and what its buttons do.
 * Clicks and the window's deletion both travel through the message loop, so the tests hold the
 * window in a SafePointer, click, pump, and then expect the pointer to be null. Pages to open go
 * to a launcher that only records them, so no browser starts.
 */
#include "app/UpdateDialog.h"
#include "model/DataFolder.h"
#include "ui/DesktopOpen.h"
#include "ui/WidgetTestSupport.h"

namespace
{
    UpdateChecker::Info offer (int numNotes, const juce::String& title = "Faster sweeps",
                               const juce::String& page = "https://example.com/download")
    {
        UpdateChecker::Info info;
        info.hasUpdate = true;
        info.version = "2.1.0";
        info.date = "2026-12-01";
        info.title = title;
        info.page = page;
        for (int i = 0; i < numNotes; ++i)
            info.notes.add ("Note " + juce::String (i + 1));
        return info;
    }

    class UpdateDialogTest : public WidgetTest
    {
    protected:
        void SetUp() override
        {
            WidgetTest::SetUp();
            // Returning true reports a successful launch, while the text lands in the list the
            // tests compare.
            DesktopOpen::setLauncher ([this] (const juce::String& t) { opened.add (t); return true; });
        }

        void TearDown() override
        {
            // The recording launcher captures this fixture, which is about to be destroyed, so it
            // is replaced by one that captures nothing and still opens nothing.
            DesktopOpen::setLauncher ([] (const juce::String&) { return true; });
            WidgetTest::TearDown();
        }

        // The window must still exist and hold an UpdateDialog, as both the pointer and the cast
        // are dereferenced unchecked. Call it before pumping a close.
        static UpdateDialog& dialogOf (juce::DocumentWindow* window)
        {
            return *dynamic_cast<UpdateDialog*> (window->getContentComponent());
        }

        static void pump() { MessagePump::flush (3); }

        juce::StringArray opened;
    };
}

TEST_F (UpdateDialogTest, TextsAndSizes)
{
    EXPECT_EQ (UpdateDialog::heightFor (0), 280);
    EXPECT_EQ (UpdateDialog::heightFor (4), 468);
    // From here the height stays at its 560 limit, so 6 and 40 notes give the same window.
    EXPECT_EQ (UpdateDialog::heightFor (6), 560);
    EXPECT_EQ (UpdateDialog::heightFor (40), 560);

    auto info = offer (2);
    EXPECT_EQ (UpdateDialog::versionLine (info), juce::String::fromUTF8 ("2.0.8  →  2.1.0   (2026-12-01)"));
    info.date = {};
    EXPECT_EQ (UpdateDialog::versionLine (info), juce::String::fromUTF8 ("2.0.8  →  2.1.0"));
    EXPECT_EQ (UpdateDialog::notesText (info.notes), juce::String::fromUTF8 ("· Note 1\n\n· Note 2"));
    EXPECT_TRUE (UpdateDialog::notesText ({}).isEmpty());

    // An empty title gives its 32 pixels to the notes.
    UpdateDialog withTitle (offer (4)), withoutTitle (offer (4, {}));
    EXPECT_EQ (withTitle.getHeight(), 468);
    EXPECT_EQ (withoutTitle.notesEditor.getHeight(), withTitle.notesEditor.getHeight() + 32);
    // With a 28 px margin and 46 px buttons, the top edge is 468 - 28 - 46 = 394.
    EXPECT_EQ (withTitle.skipButton.getBounds(), juce::Rectangle<int> (28, 468 - 28 - 46, 150, 46));
    EXPECT_EQ (withTitle.openButton.getRight(), 560 - 28);
    EXPECT_EQ (withTitle.laterButton.getRight(), withTitle.openButton.getX() - 8);
}

TEST_F (UpdateDialogTest, ButtonsCloseTheWindowOnce)
{
    juce::StringArray skipped;
    const auto skip = [&] (juce::String v) { skipped.add (v); };

    // "나중에" twice before the posted deletion runs: deleted once, nothing skipped.
    juce::Component::SafePointer<juce::DocumentWindow> window (UpdateDialog::show (offer (1), skip));
    ASSERT_NE (window.getComponent(), nullptr);
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (window->getName(), juce::String::fromUTF8 ("Sorvex - 업데이트"));
    dialogOf (window).laterButton.triggerClick();
    dialogOf (window).laterButton.triggerClick();
    // This call takes effect directly, while the two clicks are still queued, so three close
    // requests meet on one window.
    window->closeButtonPressed();
    pump();
    EXPECT_EQ (window.getComponent(), nullptr);
    EXPECT_TRUE (skipped.isEmpty());

    // Skip passes the version, then closes.
    window = UpdateDialog::show (offer (0), skip);
    dialogOf (window).skipButton.triggerClick();
    pump();
    EXPECT_EQ (window.getComponent(), nullptr);
    EXPECT_EQ (skipped, juce::StringArray ("2.1.0"));
    // Neither the later nor the skip button opens the page.
    EXPECT_TRUE (opened.isEmpty());
}

TEST_F (UpdateDialogTest, OnlyHttpsPagesAreOpened)
{
    for (const auto* page : { "https://example.com/download", "http://example.com/download",
                              "file:///usr/bin/xterm", "" })
    {
        juce::Component::SafePointer<juce::DocumentWindow> window (UpdateDialog::show (offer (0, "t", page), {}));
        dialogOf (window).openButton.triggerClick();
        pump();
        EXPECT_EQ (window.getComponent(), nullptr) << page;   // closes either way
    }
    // The list spans all four windows: the http, file and empty pages added nothing to it.
    EXPECT_EQ (opened, juce::StringArray ("https://example.com/download"));
}

TEST_F (UpdateDialogTest, SkippingAnEmptyVersionStoresNothing)
{
    UpdateChecker checker ({ "http://127.0.0.1:9", 1000, false }, DataFolder::settingsFile ("Sorvex Updates"));
    // This fixture does not delete the settings file, so a skip left by another test would make
    // the last check fail.
    checker.getSettings()->removeValue (UpdateChecker::skipKey);
    auto info = offer (0);
    info.version = {};
    juce::Component::SafePointer<juce::DocumentWindow> window (
        UpdateDialog::show (info, [&] (juce::String v) { checker.skipVersion (v); }));
    dialogOf (window).skipButton.triggerClick();
    pump();
    EXPECT_EQ (window.getComponent(), nullptr);
    // Looks at the stored settings rather than at the callback, so it holds whether the dialog or
    // the checker turns the empty version away.
    EXPECT_FALSE (checker.getSettings()->containsKey (UpdateChecker::skipKey));
}
