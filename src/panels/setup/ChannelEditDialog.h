#pragma once

#include "model/ChannelCatalogue.h"
#include "ui/SorvexLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** Items of the driver-type list: id = driver type + 1, texts of driverTypeLabel. */
void fillDriverTypeCombo (juce::ComboBox& box);

/** Items of the side list: id = side + 1, texts of sideLabel. */
void fillSideCombo (juce::ComboBox& box);

/** The side of a side-list item id: clamp (id, 1, 4) - 1. */
int sideFromComboId (int itemId) noexcept;

/** The catalogue editor, in a window of its own: one row per channel under its group
    (name edited in place, driver type, side, a delete that asks for a second press) and
    a form that adds a channel. Every edit goes through the catalogue, whose change
    callback lets the shell rebuild the panels; the editor never calls a panel. */
class ChannelEditDialog final : public juce::Component
{
public:
    ChannelEditDialog();
    ~ChannelEditDialog() override;

    /** Opens a new, independent editor window. */
    static void show();

    /** Deletes every open editor window now. The shell calls it before its panels go,
        so no editor outlives them. */
    static void closeAll();

    /** The editors whose windows are open, oldest first. */
    static std::vector<ChannelEditDialog*> openEditors();

    /** Asks for the window to close: called by its close button and by "닫기". */
    std::function<void()> onClose;

    void rebuildRows();
    void addRowsFor (const ChannelGroupDef& group);
    void addChannel();

    void paint (juce::Graphics&) override;
    void resized() override;

    struct Row
    {
        juce::String id;
        std::unique_ptr<juce::Label> name;
        std::unique_ptr<juce::ComboBox> driverType;
        std::unique_ptr<juce::ComboBox> side;
        std::unique_ptr<juce::TextButton> deleteButton;

        /** Disarms the delete button after its time; goes with the row, so nothing is
            left pending once the row or the editor is gone. */
        std::unique_ptr<juce::Timer> disarm;
    };

    // What tests look at and drive.
    const std::vector<Row>& getRows() const noexcept { return rows; }
    const juce::OwnedArray<juce::Label>& getHeaders() const noexcept { return headers; }
    juce::String getHelpText() const { return helpLabel.getText(); }
    juce::TextEditor& getNameEditor() noexcept { return nameEditor; }
    juce::ComboBox& getGroupBox() noexcept { return groupBox; }
    juce::ComboBox& getDriverTypeBox() noexcept { return driverTypeBox; }
    juce::ComboBox& getSideBox() noexcept { return sideBox; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    juce::Component& getContent() noexcept { return content; }

    /** How long a first press on "삭제" stays armed. */
    int deleteArmMilliseconds = 4000;

private:
    void renamed (const juce::String& id, juce::Label& label);

    /** Applies @p change to a copy of the channel and stores it through the catalogue;
        nothing when the channel is gone (deleted in another editor). */
    void editChannel (const juce::String& id, const std::function<void (ChannelDef&)>& change);
    void deletePressed (const juce::String& id, juce::TextButton& button, juce::Timer& disarm);

    /** Shows a failed catalogue write in place of the help text, or the help again. */
    void showSaveResult();

    SorvexLookAndFeel lookAndFeel;

    juce::Label titleLabel, helpLabel;
    juce::Viewport viewport;
    juce::Component content;
    juce::OwnedArray<juce::Label> headers;
    std::vector<Row> rows;
    std::vector<int> rowsPerGroup;

    juce::Label addLabel;
    juce::TextEditor nameEditor;
    juce::ComboBox groupBox, driverTypeBox, sideBox;
    juce::TextButton addButton, closeButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelEditDialog)
};
