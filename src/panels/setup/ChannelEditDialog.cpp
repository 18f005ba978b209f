#include "panels/setup/ChannelEditDialog.h"

#include "model/TextChars.h"
#include "ui/Theme.h"

namespace
{

    constexpr int rowWidth = 472;
    const char* const armedText = "한 번 더";
    const char* const deleteText = "삭제";

    juce::String helpText()
    {
        return juce::String::fromUTF8 ("이름 칸을 눌러 바로 고칠 수 있습니다. 드라이버 종류와 좌우는 크로스오버 기본값과 "
                                       "L/R 연결 짝에 쓰입니다. 새 채널은 아래에서 추가하면 바로 켜집니다.");
    }

    juce::Rectangle<int> takeTop (juce::Rectangle<int>& area, int size)
    {
        return area.removeFromTop (juce::jlimit (0, area.getHeight(), size));
    }

    juce::Rectangle<int> takeBottom (juce::Rectangle<int>& area, int size)
    {
        return area.removeFromBottom (juce::jlimit (0, area.getHeight(), size));
    }

    juce::Rectangle<int> takeLeft (juce::Rectangle<int>& area, int size)
    {
        return area.removeFromLeft (juce::jlimit (0, area.getWidth(), size));
    }

    juce::Rectangle<int> takeRight (juce::Rectangle<int>& area, int size)
    {
        return area.removeFromRight (juce::jlimit (0, area.getWidth(), size));
    }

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
            open().push_back (this);
        }

        ~EditorWindow() override
        {
            auto& list = open();
            list.erase (std::remove (list.begin(), list.end(), this), list.end());
        }

        void closeButtonPressed() override
        {
            if (editor != nullptr && editor->onClose)
                editor->onClose();
        }

        void requestClose()
        {
            if (closing)
                return;
            closing = true;
            juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<EditorWindow> (this)]
                                             { delete safe.getComponent(); });
        }

        static std::vector<EditorWindow*>& open()
        {
            static std::vector<EditorWindow*> windows;
            return windows;
        }

        ChannelEditDialog* editor = nullptr;

    private:
        bool closing = false;
    };
}

void fillDriverTypeCombo (juce::ComboBox& box)
{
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
    return juce::jlimit (1, 4, itemId) - 1;
}

//==============================================================================
void ChannelEditDialog::show()
{
    auto* dialog = new ChannelEditDialog();
    auto* window = new EditorWindow (dialog);
    window->setUsingNativeTitleBar (true);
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
    setSize (720, 720);
}

ChannelEditDialog::~ChannelEditDialog()
{
    setLookAndFeel (nullptr);
}

void ChannelEditDialog::rebuildRows()
{
    rows.clear();
    headers.clear();
    rowsPerGroup.clear();

    auto& catalogue = ChannelCatalogue::instance();
    for (const auto& group : catalogue.getGroups())
        addRowsFor (group);

    const auto kept = groupBox.getText();
    groupBox.clear (juce::dontSendNotification);
    const auto names = catalogue.getGroupNames();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i].isNotEmpty())
            groupBox.addItem (names[i], (int) i + 1);
    groupBox.setText (kept, juce::dontSendNotification);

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
        const auto id = channel.id;

        row.name = std::make_unique<juce::Label> (juce::String(), channel.name);
        auto& name = *row.name;
        name.setColour (juce::Label::textColourId, juce::Colour (channel.colour));
        name.setFont (juce::Font (15.0f));
        name.setEditable (true, true, false);
        name.setMouseCursor (juce::MouseCursor::IBeamCursor);
        name.setTooltip (juce::String::fromUTF8 ("눌러서 이름 바꾸기"));
        name.setColour (juce::Label::backgroundWhenEditingColourId, Theme::controlFill);
        name.setColour (juce::Label::textWhenEditingColourId, Theme::valueText);
        name.onTextChange = [this, id, &name] { renamed (id, name); };

        row.driverType = std::make_unique<juce::ComboBox>();
        auto& type = *row.driverType;
        fillDriverTypeCombo (type);
        type.setSelectedId (channel.driverType + 1, juce::dontSendNotification);
        type.onChange = [this, id, &type] { driverTypeChosen (id, type.getSelectedId()); };

        row.side = std::make_unique<juce::ComboBox>();
        auto& side = *row.side;
        fillSideCombo (side);
        if (channel.side >= 0 && channel.side <= 3)
            side.setSelectedId (channel.side + 1, juce::dontSendNotification);
        side.onChange = [this, id, &side] { sideChosen (id, side.getSelectedId()); };

        row.deleteButton = std::make_unique<juce::TextButton> (juce::String::fromUTF8 (deleteText));
        auto& remove = *row.deleteButton;
        remove.onClick = [this, id, &remove] { deletePressed (id, remove); };

        for (auto* c : std::initializer_list<juce::Component*> { &name, &type, &side, &remove })
            content.addAndMakeVisible (c);
        rows.push_back (std::move (row));
    }

    rowsPerGroup.push_back ((int) group.channels.size());
}

void ChannelEditDialog::renamed (const juce::String& id, juce::Label& label)
{
    auto& catalogue = ChannelCatalogue::instance();
    const auto* channel = catalogue.find (id);
    if (channel == nullptr)
        return;

    const auto name = TextChars::trim (label.getText());
    if (name.isEmpty())
    {
        label.setText (channel->name, juce::dontSendNotification);
        return;
    }

    const auto group = channel->group;
    const int type = channel->driverType, side = channel->side;
    catalogue.update (id, name, group, type, side);
    showSaveResult();
}

void ChannelEditDialog::driverTypeChosen (const juce::String& id, int itemId)
{
    auto& catalogue = ChannelCatalogue::instance();
    const auto* channel = catalogue.find (id);
    if (channel == nullptr)
        return;

    const auto name = channel->name, group = channel->group;
    const int side = channel->side;
    catalogue.update (id, name, group, itemId - 1, side);
    showSaveResult();
}

void ChannelEditDialog::sideChosen (const juce::String& id, int itemId)
{
    auto& catalogue = ChannelCatalogue::instance();
    const auto* channel = catalogue.find (id);
    if (channel == nullptr)
        return;

    const auto name = channel->name, group = channel->group;
    const int type = channel->driverType;
    catalogue.update (id, name, group, type, sideFromComboId (itemId));
    showSaveResult();
}

void ChannelEditDialog::deletePressed (const juce::String& id, juce::TextButton& button)
{
    if (button.getButtonText() != juce::String::fromUTF8 (armedText))
    {
        button.setButtonText (juce::String::fromUTF8 (armedText));
        button.setColour (juce::TextButton::buttonColourId, Theme::bad);
        button.setColour (juce::TextButton::textColourOffId, Theme::white);
        juce::Timer::callAfterDelay (deleteArmMilliseconds, [safe = juce::Component::SafePointer<juce::TextButton> (&button)]
        {
            if (safe == nullptr)
                return;
            safe->setButtonText (juce::String::fromUTF8 (deleteText));
            safe->removeColour (juce::TextButton::buttonColourId);
            safe->removeColour (juce::TextButton::textColourOffId);
        });
        return;
    }

    // The row goes with the next rebuild, never inside the click of its own button.
    ChannelCatalogue::instance().remove (id);
    showSaveResult();
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<ChannelEditDialog> (this)]
    {
        if (safe != nullptr)
            safe->rebuildRows();
    });
}

void ChannelEditDialog::addChannel()
{
    const auto name = TextChars::trim (nameEditor.getText());
    if (name.isEmpty())
        return;

    const int side = sideFromComboId (sideBox.getSelectedId());
    const int type = driverTypeBox.getSelectedId() - 1;
    const auto group = TextChars::trim (groupBox.getText());

    ChannelCatalogue::instance().add (name, group, type, side);
    showSaveResult();
    nameEditor.clear();
    rebuildRows();
}

void ChannelEditDialog::showSaveResult()
{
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
    g.fillRoundedRectangle (juce::Rectangle<float> (16.0f, 16.0f, (float) juce::jmax (0, getWidth() - 32),
                                                    (float) juce::jmax (0, getHeight() - 32)),
                            16.0f);
}

void ChannelEditDialog::resized()
{
    auto area = getLocalBounds().reduced (28);
    const int width = area.getWidth();

    titleLabel.setBounds (takeTop (area, 34));
    takeTop (area, 4);
    helpLabel.setBounds (takeTop (area, 32));
    takeTop (area, 8);

    auto closeStrip = takeBottom (area, 46);
    closeButton.setBounds (takeRight (closeStrip, juce::jmin (140, width)));
    takeBottom (area, 8);
    auto addRow = takeBottom (area, 46);
    addLabel.setBounds (takeBottom (area, 22));
    takeBottom (area, 8);
    viewport.setBounds (area);

    addButton.setBounds (takeRight (addRow, juce::jmin (96, width)).reduced (2));
    const int g = addRow.getWidth();
    nameEditor.setBounds (takeLeft (addRow, g * 30 / 100).reduced (2));
    groupBox.setBounds (takeLeft (addRow, g * 30 / 100).reduced (2));
    driverTypeBox.setBounds (takeLeft (addRow, g * 22 / 100).reduced (2));
    sideBox.setBounds (addRow.reduced (2));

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
    content.setSize (juce::jmax (width, rowWidth), u);
}
