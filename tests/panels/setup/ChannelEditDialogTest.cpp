#include "SetupTestSupport.h"
#include "support/MessagePump.h"

#include "engine/AudioEngine.h"
#include "panels/setup/ChannelsPanel.h"

using ChannelEditDialogTest = SetupPanelTest;

namespace
{
    const ChannelEditDialog::Row* rowOf (const ChannelEditDialog& dialog, const juce::String& id)
    {
        for (const auto& r : dialog.getRows())
            if (r.id == id)
                return &r;
        return nullptr;
    }

    void add (ChannelEditDialog& dialog, const juce::String& name)
    {
        dialog.getNameEditor().setText (name);
        dialog.addChannel();
    }

    const juce::String armed = juce::String::fromUTF8 ("한 번 더");
}

TEST_F (ChannelEditDialogTest, ItemTables)
{
    juce::ComboBox types, sides;
    fillDriverTypeCombo (types);
    fillSideCombo (sides);
    ASSERT_EQ (types.getNumItems(), 6);
    EXPECT_EQ (types.getItemText (0), juce::String::fromUTF8 ("트위터"));
    EXPECT_EQ (types.getItemId (5), 6);
    EXPECT_EQ (types.getItemText (5), juce::String::fromUTF8 ("기타"));
    ASSERT_EQ (sides.getNumItems(), 4);
    EXPECT_EQ (sides.getItemText (0), juce::String::fromUTF8 ("좌 (L)"));
    EXPECT_EQ (sides.getItemText (3), juce::String::fromUTF8 ("없음"));
    for (auto [id, side] : { std::pair { -3, 0 }, { 0, 0 }, { 1, 0 }, { 2, 1 }, { 4, 3 }, { 9, 3 } })
        EXPECT_EQ (sideFromComboId (id), side) << id;
}

// Adding through the form, with the channels panel wired as the shell wires it: repeated
// and Hangul names get unique ids, each new channel is switched on, the form keeps its
// group, driver type and side for the next one.
TEST_F (ChannelEditDialogTest, AddsChannelsWithUniqueIds)
{
    AudioEngine engine;
    ChannelsPanel panel (engine);
    auto& catalogue = ChannelCatalogue::instance();
    catalogue.onChanged = [&] { panel.refreshChannels(); };
    panel.setEnabledChannels ({ "sub" });

    ChannelEditDialog dialog;
    ASSERT_EQ (dialog.getRows().size(), 4u);
    ASSERT_EQ (dialog.getHeaders().size(), 3);

    // Blanks only: nothing happens.
    add (dialog, "  \t ");
    EXPECT_EQ (catalogue.channels.size(), 4u);
    EXPECT_EQ (dialog.getNameEditor().getText(), "  \t ");

    dialog.getGroupBox().setText ("Door", juce::dontSendNotification);
    dialog.getDriverTypeBox().setSelectedId (3, juce::dontSendNotification);
    dialog.getSideBox().setSelectedId (2, juce::dontSendNotification);
    add (dialog, " Midrange 1 ");
    add (dialog, "Midrange 1");
    add (dialog, juce::String::fromUTF8 ("미드 우퍼"));
    add (dialog, juce::String::fromUTF8 ("미드 우퍼"));

    const juce::StringArray expectedIds { "midrange_1", "midrange_1_2", juce::String::fromUTF8 ("미드_우퍼"),
                                          juce::String::fromUTF8 ("미드_우퍼_2") };
    for (const auto& id : expectedIds)
    {
        const auto* c = catalogue.find (id);
        ASSERT_NE (c, nullptr) << id;
        EXPECT_EQ (c->group, "Door");
        EXPECT_EQ (c->driverType, 2);
        EXPECT_EQ (c->side, 1);
        EXPECT_NE (rowOf (dialog, id), nullptr) << id;
        EXPECT_EQ (panel.getEnabledChannels().count (id), 1u) << id;
    }
    EXPECT_EQ (catalogue.find ("midrange_1")->name, "Midrange 1");
    EXPECT_EQ (panel.getEnabledChannels().size(), 5u);

    // The form: name cleared (undo history too), the rest kept through the rebuilds.
    EXPECT_TRUE (dialog.getNameEditor().isEmpty());
    dialog.getNameEditor().undo();
    EXPECT_TRUE (dialog.getNameEditor().isEmpty());
    EXPECT_EQ (dialog.getGroupBox().getText(), "Door");
    EXPECT_EQ (dialog.getDriverTypeBox().getSelectedId(), 3);
    EXPECT_EQ (dialog.getSideBox().getSelectedId(), 2);
    EXPECT_EQ (dialog.getGroupBox().getNumItems(), 4);

    // No group: "Custom".
    dialog.getGroupBox().setText ({}, juce::dontSendNotification);
    add (dialog, "Extra");
    EXPECT_EQ (catalogue.find ("extra")->group, "Custom");
}

TEST_F (ChannelEditDialogTest, RenameTypeAndSideGoThroughTheCatalogue)
{
    auto& catalogue = ChannelCatalogue::instance();
    int changes = 0;
    catalogue.onChanged = [&] { ++changes; };
    ChannelEditDialog dialog;
    const auto& fl = *rowOf (dialog, "fl_tw");

    fl.name->setText ("  Left Tweeter ", juce::sendNotificationSync);
    EXPECT_EQ (catalogue.find ("fl_tw")->name, "Left Tweeter");
    EXPECT_EQ (fl.name->getText(), "  Left Tweeter ");   // shown as typed until the next rebuild
    EXPECT_EQ (changes, 1);

    // A blank name restores the stored one and changes nothing.
    fl.name->setText (" ", juce::sendNotificationSync);
    EXPECT_EQ (fl.name->getText(), "Left Tweeter");
    EXPECT_EQ (changes, 1);

    // Driver type: the band label follows.
    fl.driverType->setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (catalogue.find ("fl_tw")->driverType, 1);
    EXPECT_EQ (catalogue.find ("fl_tw")->bandLabel, "150-8kHz");
    EXPECT_EQ (catalogue.find ("fl_tw")->name, "Left Tweeter");

    // Side: the left/right pair follows (FL now a midrange, so FR loses its partner).
    const auto& fr = *rowOf (dialog, "fr_tw");
    fr.side->setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (catalogue.find ("fr_tw")->side, 3);
    EXPECT_TRUE (catalogue.find ("fr_tw")->pairId.isEmpty());
    EXPECT_EQ (changes, 3);

    // A row whose channel is gone (deleted elsewhere) does nothing.
    catalogue.channels.erase (catalogue.channels.begin());
    fl.name->setText ("Ghost", juce::sendNotificationSync);
    fl.driverType->setSelectedId (5, juce::sendNotificationSync);
    EXPECT_EQ (catalogue.find ("fl_tw"), nullptr);
    EXPECT_EQ (changes, 3);
}

// The first press arms the button, which disarms itself after its time; a second press
// while armed deletes the channel, and the row goes with the rebuild after the click.
TEST_F (ChannelEditDialogTest, DeleteAsksForASecondPress)
{
    auto& catalogue = ChannelCatalogue::instance();
    ChannelEditDialog dialog;
    dialog.deleteArmMilliseconds = 30;
    auto* button = rowOf (dialog, "fl_tw")->deleteButton.get();

    button->onClick();
    EXPECT_EQ (button->getButtonText(), armed);
    EXPECT_EQ (button->findColour (juce::TextButton::buttonColourId), juce::Colour (0xffff5d6c));
    EXPECT_NE (catalogue.find ("fl_tw"), nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return button->getButtonText() != armed; }));
    EXPECT_EQ (button->getButtonText(), juce::String::fromUTF8 ("삭제"));
    EXPECT_FALSE (button->isColourSpecified (juce::TextButton::buttonColourId));
    EXPECT_FALSE (button->isColourSpecified (juce::TextButton::textColourOffId));

    dialog.deleteArmMilliseconds = 4000;
    button->onClick();
    button->onClick();
    EXPECT_EQ (catalogue.find ("fl_tw"), nullptr);
    EXPECT_TRUE (catalogue.find ("fr_tw")->pairId.isEmpty());
    EXPECT_NE (rowOf (dialog, "fl_tw"), nullptr);   // not inside the click
    ASSERT_TRUE (pumpUntil ([&] { return rowOf (dialog, "fl_tw") == nullptr; }));
    EXPECT_EQ (dialog.getRows().size(), 3u);
}

TEST_F (ChannelEditDialogTest, FailedCatalogueSaveIsShown)
{
    ChannelEditDialog dialog;
    const auto help = dialog.getHelpText();
    {
        UnusableDataFolder blocked;
        add (dialog, "Kept In Memory");
        EXPECT_TRUE (dialog.getHelpText().contains (juce::String::fromUTF8 ("저장하지 못했습니다")));
        EXPECT_NE (ChannelCatalogue::instance().find ("kept_in_memory"), nullptr);
    }
    rowOf (dialog, "sub")->side->setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (dialog.getHelpText(), help);
}

// Each request opens a window of its own; a close asked twice deletes the window once,
// later; closeAll deletes every open editor at once.
TEST_F (ChannelEditDialogTest, WindowsOpenAndCloseOnce)
{
    ChannelEditDialog::show();
    ChannelEditDialog::show();
    auto editors = ChannelEditDialog::openEditors();
    ASSERT_EQ (editors.size(), 2u);
    auto* window = editors[0]->getTopLevelComponent();
    EXPECT_EQ (window->getName(), juce::String::fromUTF8 ("Sorvex - 채널 편집"));
    EXPECT_EQ (editors[0]->getWidth(), 720);
    EXPECT_EQ (editors[0]->getHeight(), 720);

    juce::Component::SafePointer<juce::Component> first (window);
    dynamic_cast<juce::DocumentWindow*> (window)->closeButtonPressed();
    editors[0]->getCloseButton().onClick();
    EXPECT_NE (first, nullptr);   // never inside the request
    ASSERT_TRUE (pumpUntil ([&] { return first == nullptr; }));
    MessagePump::flush();
    EXPECT_EQ (ChannelEditDialog::openEditors().size(), 1u);

    ChannelEditDialog::show();
    ChannelEditDialog::closeAll();
    EXPECT_TRUE (ChannelEditDialog::openEditors().empty());
}

TEST_F (ChannelEditDialogTest, LayoutAtTheSmallestWindow)
{
    ChannelCatalogue::instance().channels = ChannelCatalogue::defaults();
    ChannelEditDialog dialog;
    savePicture (dialog, "setup-channel-editor");

    dialog.setSize (480, 420);
    EXPECT_EQ (dialog.getViewport().getBounds(), juce::Rectangle<int> (28, 106, 424, 156));
    EXPECT_EQ (dialog.getCloseButton().getBounds(), juce::Rectangle<int> (312, 346, 140, 46));
    EXPECT_EQ (dialog.getNameEditor().getBounds(), juce::Rectangle<int> (30, 294, 94, 42));
    EXPECT_EQ (dialog.getContent().getWidth(), 472);   // scrolls sideways to the delete buttons
    // Six groups of 19 rows: 6 × (28 + 8) + 19 × 34.
    EXPECT_EQ (dialog.getContent().getHeight(), 6 * 36 + 19 * 34);
    EXPECT_EQ (dialog.getRows()[1].deleteButton->getBounds(), juce::Rectangle<int> (412, 28 + 34, 60, 30));
    savePicture (dialog, "setup-channel-editor-small");
}
