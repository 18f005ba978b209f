/*
 * Builds the channel editor and its window, and carries each edit to the catalogue. show creates a
 * window that owns its dialog and registers itself in a static list, which closeAll and
 * openEditors walk. rebuildRows creates the row controls from the catalogue; their callbacks hold
 * a channel id, look the channel up again when they fire, and then report the result of saving.
 * Because a rebuild destroys the row controls, a delete posts it to the message loop instead of
 * running it inside the button's click.
 */
#include "panels/setup/ChannelEditDialog.h"

#include "model/TextChars.h"
#include "ui/LayoutBands.h"
#include "ui/Theme.h"

namespace
{
    // The right edge of the delete button as resized places it: 412 + 60.
    constexpr int rowWidth = 472;
    // Also the armed state itself: deletePressed compares the button's text with this one to tell
    // a second press from a first.
    const char* const armedText = "한 번 더";
    const char* const deleteText = "삭제";

    juce::String helpText()
    {
        return juce::String::fromUTF8 ("이름 칸을 눌러 바로 고칠 수 있습니다. 드라이버 종류와 좌우는 크로스오버 기본값과 "
                                       "L/R 연결 짝에 쓰입니다. 새 채널은 아래에서 추가하면 바로 켜집니다.");
    }

    /** Runs its function once when its time is up. */
    struct OneShot final : public juce::Timer
    {
        explicit OneShot (std::function<void()> f) : function (std::move (f)) {}

        void timerCallback() override
        {
            // A juce::Timer repeats until stopped, so this is what limits the function to one run
            // per start.
            stopTimer();
            function();
        }

        std::function<void()> function;
    };

    /** The editor's window. A close request deletes it once, later, from the message
        loop: a second request before that is ignored. */
    class EditorWindow final : public juce::DocumentWindow
    {
    public:
        explicit EditorWindow (ChannelEditDialog* content)
            : juce::DocumentWindow (juce::String::fromUTF8 ("Sorvex - 채널 편집"), Theme::windowBackground,
                                    juce::DocumentWindow::closeButton, true),
              editor (content)
        {
            // Windows are appended as they are constructed, which gives openEditors its
            // oldest-first order.
            open().push_back (this);
        }

        ~EditorWindow() override
        {
            // Leaves the list before the base class destructor deletes the owned dialog, so the
            // list holds no window whose editor is already gone.
            auto& list = open();
            list.erase (std::remove (list.begin(), list.end(), this), list.end());
        }

        void closeButtonPressed() override
        {
            // The title bar's button takes the same route as the dialog's own close button:
            // through onClose to requestClose.
            if (editor != nullptr && editor->onClose)
                editor->onClose();
        }

        void requestClose()
        {
            if (closing)
                return;
            // Deletion waits for the message loop because the request can come from a click on a
            // button inside this very window. If closeAll deletes the window first, the
            // SafePointer turns null and the delete does nothing.
            closing = true;
            juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<EditorWindow> (this)]
                                             { delete safe.getComponent(); });
        }

        static std::vector<EditorWindow*>& open()
        {
            static std::vector<EditorWindow*> windows;
            return windows;
        }

        // Not an owner: show hands the dialog's ownership to the window through setContentOwned.
        ChannelEditDialog* editor = nullptr;

    private:
        bool closing = false;
    };
}

void fillDriverTypeCombo (juce::ComboBox& box)
{
    // Ids start at 1 because a ComboBox reports 0 when nothing is selected; types 0 to 5 become
    // ids 1 to 6.
    for (int type = 0; type <= 5; ++type)
        box.addItem (driverTypeLabel (type), type + 1);
}

void fillSideCombo (juce::ComboBox& box)
{
    for (int side = 0; side <= 3; ++side)
        box.addItem (sideLabel (side), side + 1);
}

int sideFromComboId (int itemId) noexcept
{
    // An id of 0, nothing selected, is clamped to 1 and gives side 0; id 3 gives side 2.
    return juce::jlimit (1, 4, itemId) - 1;
}

//==============================================================================
void ChannelEditDialog::show()
{
    // No pointer is kept by the caller: the window owns the dialog, and is itself deleted by
    // requestClose or closeAll.
    auto* dialog = new ChannelEditDialog();
    auto* window = new EditorWindow (dialog);
    window->setUsingNativeTitleBar (true);
    // Passing true sizes the window to the dialog's 720 x 720, so this has to precede the
    // centring, which reads the window's size.
    window->setContentOwned (dialog, true);
    window->centreWithSize (window->getWidth(), window->getHeight());
    window->setResizable (true, false);
    window->setResizeLimits (480, 420, 1200, 1600);
    window->setVisible (true);
    window->toFront (true);

    dialog->onClose = [safe = juce::Component::SafePointer<EditorWindow> (window)]
    {
        if (safe != nullptr)
            safe->requestClose();
    };
}

void ChannelEditDialog::closeAll()
{
    // Works on a copy, since each window's destructor erases it from the list being walked.
    const auto windows = EditorWindow::open();
    for (auto* window : windows)
        delete window;
}

std::vector<ChannelEditDialog*> ChannelEditDialog::openEditors()
{
    std::vector<ChannelEditDialog*> editors;
    for (auto* window : EditorWindow::open())
        editors.push_back (window->editor);
    return editors;
}

//==============================================================================
ChannelEditDialog::ChannelEditDialog()
{
    setLookAndFeel (&lookAndFeel);

    titleLabel.setText (juce::String::fromUTF8 ("채널 편집"), juce::dontSendNotification);
    titleLabel.setFont (juce::Font (24.0f, juce::Font::bold));
    titleLabel.setColour (juce::Label::textColourId, Theme::valueText);

    helpLabel.setText (helpText(), juce::dontSendNotification);
    helpLabel.setFont (juce::Font (13.0f));
    helpLabel.setColour (juce::Label::textColourId, Theme::secondaryText);
    helpLabel.setJustificationType (juce::Justification::topLeft);

    // false leaves ownership with the dialog: content is a member, and the viewport must not
    // delete it.
    viewport.setViewedComponent (&content, false);
    // The rows are 472 px wide: a narrower window scrolls sideways rather than hiding
    // the delete buttons.
    viewport.setScrollBarsShown (true, true);

    addLabel.setText (juce::String::fromUTF8 ("새 채널 추가"), juce::dontSendNotification);
    addLabel.setFont (juce::Font (13.0f, juce::Font::bold));
    addLabel.setColour (juce::Label::textColourId, Theme::bodyText);

    nameEditor.setTextToShowWhenEmpty (juce::String::fromUTF8 ("이름 (예: Midrange 1)"), Theme::secondaryText);
    nameEditor.setColour (juce::TextEditor::backgroundColourId, Theme::controlFill);
    nameEditor.setColour (juce::TextEditor::outlineColourId, Theme::outline);
    nameEditor.onReturnKey = [this] { addButton.triggerClick(); };

    groupBox.setEditableText (true);
    groupBox.setTextWhenNothingSelected (juce::String::fromUTF8 ("그룹 (기존 선택 또는 새로 입력)"));

    fillDriverTypeCombo (driverTypeBox);
    // Id 2 is driver type 1, and id 1 below is side 0. With these defaults the add form starts
    // with a valid choice in both lists.
    driverTypeBox.setSelectedId (2, juce::dontSendNotification);
    fillSideCombo (sideBox);
    sideBox.setSelectedId (1, juce::dontSendNotification);

    addButton.setButtonText (juce::String::fromUTF8 ("+ 추가"));
    addButton.onClick = [this] { addChannel(); };
    closeButton.setButtonText (juce::String::fromUTF8 ("닫기"));
    closeButton.onClick = [this]
    {
        if (onClose)
            onClose();
    };

    for (auto* c : std::initializer_list<juce::Component*> { &titleLabel, &helpLabel, &viewport, &addLabel, &nameEditor,
                                                             &groupBox, &driverTypeBox, &sideBox, &addButton, &closeButton })
        addAndMakeVisible (c);

    rebuildRows();
    // Comes after the children and rows exist, because the size change triggers resized, which
    // positions them.
    setSize (720, 720);
}

ChannelEditDialog::~ChannelEditDialog()
{
    // The look-and-feel is a member of this dialog, so it must be detached before it is destroyed.
    setLookAndFeel (nullptr);
}

void ChannelEditDialog::rebuildRows()
{
    // Destroys the row controls together with their timers, so this must not run inside a callback
    // of one of them. The three containers belong together: headers[h] is followed by
    // rowsPerGroup[h] consecutive entries of rows, and all are refilled in the same order.
    rows.clear();
    headers.clear();
    rowsPerGroup.clear();

    auto& catalogue = ChannelCatalogue::instance();
    for (const auto& group : catalogue.getGroups())
        addRowsFor (group);

    // Clearing the box also drops its text, so a group the user has typed or picked is saved here
    // and put back after the refill.
    const auto kept = groupBox.getText();
    groupBox.clear (juce::dontSendNotification);
    const auto names = catalogue.getGroupNames();
    // Skipped blank names leave gaps in the ids, which does no harm: addChannel reads the box's
    // text, not its id.
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i].isNotEmpty())
            groupBox.addItem (names[i], (int) i + 1);
    groupBox.setText (kept, juce::dontSendNotification);

    // The dialog's size has not changed, so no layout would follow by itself and the new rows
    // would stay without bounds.
    resized();
}

void ChannelEditDialog::addRowsFor (const ChannelGroupDef& group)
{
    auto* header = headers.add (new juce::Label ({}, group.name));
    header->setFont (juce::Font (15.0f, juce::Font::bold));
    header->setColour (juce::Label::textColourId, Theme::bodyText);
    content.addAndMakeVisible (header);

    for (const auto& channel : group.channels)
    {
        Row row;
        row.id = channel.id;
        // The callbacks capture this copy, because the reference to the catalogue's channel lasts
        // only for the loop.
        const auto id = channel.id;

        row.name = std::make_unique<juce::Label> (juce::String(), channel.name);
        // The references captured below point at the controls, not at the Row. Moving the Row into
        // the vector moves only the unique_ptrs, so they stay valid when the vector grows.
        auto& name = *row.name;
        name.setColour (juce::Label::textColourId, juce::Colour (channel.colour));
        name.setFont (juce::Font (15.0f));
        // One click or a double click starts editing; the last argument keeps the typed text when
        // the label loses focus instead of discarding it.
        name.setEditable (true, true, false);
        name.setMouseCursor (juce::MouseCursor::IBeamCursor);
        name.setTooltip (juce::String::fromUTF8 ("눌러서 이름 바꾸기"));
        name.setColour (juce::Label::backgroundWhenEditingColourId, Theme::controlFill);
        name.setColour (juce::Label::textWhenEditingColourId, Theme::valueText);
        name.onTextChange = [this, id, &name] { renamed (id, name); };

        row.driverType = std::make_unique<juce::ComboBox>();
        auto& type = *row.driverType;
        fillDriverTypeCombo (type);
        // Set without notification, as are the other initial values, so building a row does not
        // write back to the catalogue.
        type.setSelectedId (channel.driverType + 1, juce::dontSendNotification);
        // The inner lambda may capture by reference because editChannel runs it before returning.
        type.onChange = [this, id, &type] { editChannel (id, [&] (ChannelDef& c) { c.driverType = type.getSelectedId() - 1; }); };

        row.side = std::make_unique<juce::ComboBox>();
        auto& side = *row.side;
        fillSideCombo (side);
        // A stored side outside 0 to 3 leaves the box with no selection rather than showing a side
        // the channel does not have.
        if (channel.side >= 0 && channel.side <= 3)
            side.setSelectedId (channel.side + 1, juce::dontSendNotification);
        side.onChange = [this, id, &side] { editChannel (id, [&] (ChannelDef& c) { c.side = sideFromComboId (side.getSelectedId()); }); };

        row.deleteButton = std::make_unique<juce::TextButton> (juce::String::fromUTF8 (deleteText));
        auto& remove = *row.deleteButton;
        // Removing the colour overrides lets the look-and-feel's button colours show again. The
        // timer is the last member of Row, so it is destroyed before the button it refers to.
        row.disarm = std::make_unique<OneShot> ([&remove]
        {
            remove.setButtonText (juce::String::fromUTF8 (deleteText));
            remove.removeColour (juce::TextButton::buttonColourId);
            remove.removeColour (juce::TextButton::textColourOffId);
        });
        remove.onClick = [this, id, &remove, disarm = row.disarm.get()] { deletePressed (id, remove, *disarm); };

        for (auto* c : std::initializer_list<juce::Component*> { &name, &type, &side, &remove })
            content.addAndMakeVisible (c);
        rows.push_back (std::move (row));
    }

    // An empty group adds a 0 here, which keeps the counts aligned with the headers.
    rowsPerGroup.push_back ((int) group.channels.size());
}

void ChannelEditDialog::editChannel (const juce::String& id, const std::function<void (ChannelDef&)>& change)
{
    auto& catalogue = ChannelCatalogue::instance();
    const auto* channel = catalogue.find (id);
    if (channel == nullptr)
        return;

    // update takes the name, group, driver type and side together, so the copy supplies the
    // current values of those the change leaves alone. A change to any other field of the copy
    // would not be passed on.
    auto edited = *channel;
    change (edited);
    catalogue.update (id, edited.name, edited.group, edited.driverType, edited.side);
    showSaveResult();
}

void ChannelEditDialog::renamed (const juce::String& id, juce::Label& label)
{
    // A name that is blank after trimming is refused and the stored one is shown again, without
    // notification so that onTextChange does not fire a second time. Any other name goes to the
    // catalogue in its trimmed form.
    const auto name = TextChars::trim (label.getText());
    if (name.isEmpty())
    {
        if (const auto* channel = ChannelCatalogue::instance().find (id))
            label.setText (channel->name, juce::dontSendNotification);
        return;
    }
    editChannel (id, [&] (ChannelDef& c) { c.name = name; });
}

void ChannelEditDialog::deletePressed (const juce::String& id, juce::TextButton& button, juce::Timer& disarm)
{
    // The first press arms the button and starts the countdown; only a press while it is armed
    // deletes. With 4000 ms, a second press after 3 s removes the channel, while one after 5 s
    // finds the text restored and merely arms it again.
    if (button.getButtonText() != juce::String::fromUTF8 (armedText))
    {
        button.setButtonText (juce::String::fromUTF8 (armedText));
        button.setColour (juce::TextButton::buttonColourId, Theme::bad);
        button.setColour (juce::TextButton::textColourOffId, Theme::white);
        disarm.startTimer (deleteArmMilliseconds);
        return;
    }

    // The row goes with the next rebuild, never inside the click of its own button.
    ChannelCatalogue::instance().remove (id);
    showSaveResult();
    // The editor may be closed before this message arrives, hence the SafePointer. Until then the
    // row remains visible, and an edit made in it is dropped by editChannel, which no longer finds
    // the id.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<ChannelEditDialog> (this)]
    {
        if (safe != nullptr)
            safe->rebuildRows();
    });
}

void ChannelEditDialog::addChannel()
{
    // A blank name adds nothing and leaves the form as it was.
    const auto name = TextChars::trim (nameEditor.getText());
    if (name.isEmpty())
        return;

    const int side = sideFromComboId (sideBox.getSelectedId());
    const int type = driverTypeBox.getSelectedId() - 1;
    const auto group = TextChars::trim (groupBox.getText());

    ChannelCatalogue::instance().add (name, group, type, side);
    showSaveResult();
    // Only the name is emptied. Group, driver type and side stay, so several channels of one group
    // can be entered in a row.
    nameEditor.clear();
    // Can run directly, unlike after a delete: the add button is not among the controls a rebuild
    // destroys.
    rebuildRows();
}

void ChannelEditDialog::showSaveResult()
{
    // Called after each catalogue change made here. With no error the help text and its colour are
    // set again, which clears the message of an earlier failure.
    const auto error = ChannelCatalogue::instance().getLastSaveError();
    if (error.isEmpty())
    {
        helpLabel.setText (helpText(), juce::dontSendNotification);
        helpLabel.setColour (juce::Label::textColourId, Theme::secondaryText);
    }
    else
    {
        helpLabel.setText (juce::String::fromUTF8 ("채널 목록을 저장하지 못했습니다: ") + error
                               + juce::String::fromUTF8 (" 바꾼 내용은 이번 실행 동안만 유지됩니다."),
                           juce::dontSendNotification);
        helpLabel.setColour (juce::Label::textColourId, Theme::bad);
    }
}

void ChannelEditDialog::paint (juce::Graphics& g)
{
    g.fillAll (Theme::panelBackground);
    g.setColour (Theme::cardFill);
    // The card is inset by 16 px and resized insets the controls by 28, leaving 12 px of padding
    // inside the card.
    g.fillRoundedRectangle (juce::Rectangle<float> (16.0f, 16.0f, (float) juce::jmax (0, getWidth() - 32),
                                                    (float) juce::jmax (0, getHeight() - 32)),
                            16.0f);
}

void ChannelEditDialog::resized()
{
    // Each LayoutBands call cuts a strip off the remaining area, so the order of calls is the
    // layout: title and help from the top, then the close button, the add form and its caption
    // from the bottom upwards. The viewport gets what is left. At 720 px high that is 664 - 78 -
    // 130 = 456 px.
    auto area = getLocalBounds().reduced (28);
    const int width = area.getWidth();

    titleLabel.setBounds (LayoutBands::top (area, 34));
    LayoutBands::top (area, 4);
    helpLabel.setBounds (LayoutBands::top (area, 32));
    LayoutBands::top (area, 8);

    auto closeStrip = LayoutBands::bottom (area, 46);
    closeButton.setBounds (LayoutBands::right (closeStrip, juce::jmin (140, width)));
    LayoutBands::bottom (area, 8);
    auto addRow = LayoutBands::bottom (area, 46);
    addLabel.setBounds (LayoutBands::bottom (area, 22));
    LayoutBands::bottom (area, 8);
    viewport.setBounds (area);

    addButton.setBounds (LayoutBands::right (addRow, juce::jmin (96, width)).reduced (2));
    // Measured after the add button's strip is gone. With 568 px left, name and group get 170
    // each, driver type 124, and the side box the remaining 104, including what the integer
    // divisions drop.
    const int g = addRow.getWidth();
    nameEditor.setBounds (LayoutBands::left (addRow, g * 30 / 100).reduced (2));
    groupBox.setBounds (LayoutBands::left (addRow, g * 30 / 100).reduced (2));
    driverTypeBox.setBounds (LayoutBands::left (addRow, g * 22 / 100).reduced (2));
    sideBox.setBounds (addRow.reduced (2));

    // u is the running y position and r the running row index across groups. A group takes 28 px
    // for its header, 34 per row and 8 below, so one with two rows is 104 px high.
    int u = 0;
    size_t r = 0;
    for (int h = 0; h < headers.size(); ++h)
    {
        headers[h]->setBounds (0, u, width, 24);
        u += 28;
        for (int i = 0; i < rowsPerGroup[(size_t) h] && r < rows.size(); ++i, ++r)
        {
            rows[r].name->setBounds (0, u, 170, 30);
            rows[r].driverType->setBounds (174, u, 130, 30);
            rows[r].side->setBounds (308, u, 100, 30);
            rows[r].deleteButton->setBounds (412, u, 60, 30);
            u += 34;
        }
        u += 8;
    }
    // The height reached becomes the scrollable height. In a dialog 480 px wide the viewport gets
    // only 424 px, so the 472 px minimum is what makes it scroll sideways.
    content.setSize (juce::jmax (width, rowWidth), u);
}
