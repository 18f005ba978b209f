/*
 * Lets the user switch on the channels that are fitted, with one row per catalogue channel. The
 * set `enabled` is the source of truth and the `on` flag of the rows mirrors it; a change the user
 * makes here updates both, writes the set to disk and then reports it through onEnabledChanged.
 * refreshChannels rebuilds boxes and rows from the catalogue and reconciles the set with it. The
 * constructor loads the set before the first rebuild, and connect later hands the result to the
 * shell.
 */
#include "panels/setup/ChannelsPanel.h"

#include "engine/AudioEngine.h"
#include "engine/VirtualCarDsp.h"
#include "model/ChannelCatalogue.h"
#include "panels/setup/ChannelEditDialog.h"
#include "ui/LayoutBands.h"
#include "ui/Theme.h"

namespace
{
    const juce::String hintText = juce::String::fromUTF8 (
        "차에 실제로 장착된 스피커만 켜세요.\n켜 둔 채널이 모든 측정, EQ, 핑크노이즈에 쓰입니다.");
}

ChannelsPanel::ChannelsPanel (AudioEngine& audioEngine)
    : engine (audioEngine)
{
    hintLabel.setText (hintText, juce::dontSendNotification);
    hintLabel.setColour (juce::Label::textColourId, Theme::secondaryText);
    hintLabel.setJustificationType (juce::Justification::topLeft);
    addAndMakeVisible (hintLabel);

    allOnButton.setButtonText (juce::String::fromUTF8 ("전체 켜기"));
    allOffButton.setButtonText (juce::String::fromUTF8 ("전체 끄기"));
    editButton.setButtonText (juce::String::fromUTF8 ("채널 편집"));
    allOnButton.onClick = [this] { enableAll(); };
    allOffButton.onClick = [this] { disableAll(); };
    editButton.onClick = [] { ChannelEditDialog::show(); };
    for (auto* b : { &allOnButton, &allOffButton, &editButton })
        addAndMakeVisible (b);

    countLabel.setColour (juce::Label::textColourId, Theme::accent);
    countLabel.setFont (juce::Font (12.0f, juce::Font::bold));
    countLabel.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (countLabel);

    // The false keeps ownership here: `content` is a member, so the viewport must not delete it.
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);

    // An empty set whose file exists is not seeded below, so a stored choice of no channels is not
    // replaced by the simulated car's speakers.
    enabled = EnabledChannels::load (enabledFile(), loadProblem);
    // A first start on the simulated car: its speakers' channels are the ones fitted.
    if (enabled.empty() && ! enabledFile().existsAsFile())
        for (const auto& id : VirtualCarDsp::currentCarChannels (engine.deviceManager))
            enabled.insert (id);
    // Needs `enabled` to be filled already. onEnabledChanged is still unset at this point, so this
    // first pass reports to nobody; connect makes up for that.
    refreshChannels();
}

ChannelsPanel::~ChannelsPanel()
{
    // Rows before their boxes, with nothing in between.
    buttons.clear();
    groupBoxes.clear();
}

juce::File ChannelsPanel::enabledFile()
{
    return EnabledChannels::file();
}

std::set<juce::String> ChannelsPanel::loadEnabled()
{
    return EnabledChannels::load (enabledFile());
}

bool ChannelsPanel::saveEnabled()
{
    juce::String error;
    // A failed write changes neither `enabled` nor the rows. The callers still announce the set,
    // so the other screens follow what is in memory, not what is on disk.
    const bool ok = EnabledChannels::save (enabled, enabledFile(), error);
    showSaveResult (ok, error);
    return ok;
}

void ChannelsPanel::showSaveResult (bool ok, const juce::String& error)
{
    // The hint gives way to the reason until a later save succeeds.
    hintLabel.setText (ok ? hintText
                          : juce::String::fromUTF8 ("켜 둔 채널을 저장하지 못했습니다: ") + error
                                + juce::String::fromUTF8 ("\n지금 설정은 이번 실행 동안 유지되고, 다음에 바꿀 때 다시 저장합니다."),
                       juce::dontSendNotification);
    hintLabel.setColour (juce::Label::textColourId, ok ? Theme::secondaryText : Theme::bad);
}

void ChannelsPanel::refreshChannels()
{
    // Pointers taken earlier from getButtons or getGroupBoxes dangle after these two calls.
    buttons.clear();
    groupBoxes.clear();

    // Being a set, this holds an id listed in two groups once, although that id gets two rows;
    // totalChannels is therefore a count of distinct ids.
    std::set<juce::String> all;
    for (const auto& group : ChannelCatalogue::instance().getGroups())
    {
        auto* box = groupBoxes.add (new ChannelGroupBox (group));
        for (const auto& channel : group.channels)
        {
            all.insert (channel.id);
            auto* button = buttons.add (new ChannelBtn (channel.id, channel.name, channel.colour, channel.bandLabel));
            // Provisional: reconcile needs the complete `all`, so the loop after it sets `on`
            // again from the final set.
            button->on = enabled.count (channel.id) != 0;
            button->onToggle = [this] (const juce::String& id, bool on) { toggled (id, on); };
            box->addButton (button);
        }
        content.addAndMakeVisible (box);
    }

    const auto reconciled = EnabledChannels::reconcile (enabled, all, knownIds);
    enabled = reconciled.enabled;
    for (auto* button : buttons)
    {
        button->on = enabled.count (button->getId()) != 0;
        button->repaint();
    }
    // Assigned after reconcile has compared the catalogue with the previous ids; done earlier, no
    // channel would look new.
    knownIds = all;

    if (reconciled.shouldSave)
        saveEnabled();

    totalChannels = (int) all.size();
    updateCountLabel();
    if (onEnabledChanged)
        onEnabledChanged (enabled);
    // The new boxes have no bounds yet, and as the panel's own size has not changed JUCE would not
    // call resized by itself.
    resized();
}

void ChannelsPanel::toggled (const juce::String& id, bool on)
{
    if (on)
        enabled.insert (id);
    else
        enabled.erase (id);
    saveEnabled();
    announce();
}

void ChannelsPanel::enableAll()
{
    for (auto* button : buttons)
    {
        // Writing `on` directly does not fire onToggle, so the whole list costs one save and one
        // report instead of one per row.
        button->on = true;
        button->repaint();
        enabled.insert (button->getId());
    }
    saveEnabled();
    announce();
}

void ChannelsPanel::disableAll()
{
    for (auto* button : buttons)
    {
        button->on = false;
        button->repaint();
    }
    enabled.clear();
    saveEnabled();
    announce();
}

void ChannelsPanel::setEnabledChannels (const std::set<juce::String>& ids)
{
    // Rebuilt from the rows, which is how ids without a row drop out. Nothing is saved here, but
    // the next toggle writes the whole set, including what was set from outside.
    enabled.clear();
    for (auto* button : buttons)
    {
        button->on = ids.count (button->getId()) != 0;
        button->repaint();
        if (button->on)
            enabled.insert (button->getId());
    }
    announce();
}

void ChannelsPanel::announce()
{
    updateCountLabel();
    if (onEnabledChanged)
        onEnabledChanged (enabled);
}

void ChannelsPanel::updateCountLabel()
{
    countLabel.setText (juce::String::fromUTF8 ("사용 중: ") + juce::String ((int) enabled.size()) + " / "
                            + juce::String (totalChannels),
                        juce::dontSendNotification);
}

std::vector<juce::Rectangle<int>> ChannelsPanel::layoutGroupBoxes (int width, const std::vector<int>& boxHeights,
                                                                   int& contentHeight)
{
    // Widths under 260 get one column, which also keeps the division below from having a zero
    // divisor. Example: width 800 with heights 124, 80, 212, 80 gives min(4, 3) = 3 columns of
    // 266. The first three boxes start at y 0, and the fourth goes under the second at y 90, as
    // that column is the shortest.
    const int columns = width < 260 ? 1 : juce::jmin (juce::jmax ((int) boxHeights.size(), 1), width / 260);
    const int columnWidth = width / columns;
    std::vector<int> heights ((size_t) columns, 0);

    std::vector<juce::Rectangle<int>> places;
    for (const int h : boxHeights)
    {
        // min_element returns the first minimum, so equal columns fill from the left and boxes
        // keep catalogue order across the top.
        const auto shortest = (size_t) (std::min_element (heights.begin(), heights.end()) - heights.begin());
        places.emplace_back (columnWidth * (int) shortest + 4, heights[shortest], juce::jmax (0, columnWidth - 8), h);
        heights[shortest] += h + 10;
    }

    // Each column height carries a trailing gap of 10, which is taken off again: in the example
    // above 222 becomes 212.
    contentHeight = boxHeights.empty() ? 0 : juce::jmax (0, *std::max_element (heights.begin(), heights.end()) - 10);
    return places;
}

void ChannelsPanel::paint (juce::Graphics& g)
{
    g.fillAll (Theme::panelBackground);
}

void ChannelsPanel::resized()
{
    auto area = getLocalBounds().reduced (10);
    const int width = area.getWidth();

    hintLabel.setBounds (LayoutBands::top (area, 46));
    LayoutBands::top (area, 6);
    auto row = LayoutBands::top (area, 34);
    LayoutBands::top (area, 8);
    viewport.setBounds (area);

    allOnButton.setBounds (LayoutBands::left (row, 90).reduced (2));
    allOffButton.setBounds (LayoutBands::left (row, 90).reduced (2));
    editButton.setBounds (LayoutBands::left (row, 110).reduced (2));
    countLabel.setBounds (row.reduced (2));

    std::vector<int> heights;
    for (auto* box : groupBoxes)
        heights.push_back (box->preferredHeight());

    int contentHeight = 0;
    const auto places = layoutGroupBoxes (width, heights, contentHeight);
    for (int i = 0; i < groupBoxes.size(); ++i)
        groupBoxes[i]->setBounds (places[(size_t) i]);
    // The height may exceed the viewport's, and that is what makes the boxes scroll.
    content.setSize (width, contentHeight);
}

//==============================================================================
void ChannelsPanel::connect (ScreenServices& shell)
{
    // Every change of the switched-on set, and the set now, to the per-channel screens.
    onEnabledChanged = [&shell] (const std::set<juce::String>& ids) { shell.enabledChannelsChanged (ids); };
    // The constructor's refresh ran before the callback existed, so the current set is pushed once
    // by hand. The callback holds a reference, so the shell must outlive its use by this panel.
    shell.enabledChannelsChanged (getEnabledChannels());
}
