/*
 * Shows one distance slider per listed channel and keeps the delay texts, colours and speed line
 * in step with them. The sliders, the reference list and the button all end in recompute, which
 * reads the distances stored in rows, asks DelayCalc for the delays and writes them back to rows
 * and labels. refreshChannels rebuilds the rows from the catalogue and carries the distances over
 * in savedDistances. The position of a row matters beyond drawing: the reference list encodes it
 * in its item ids.
 */
#include "panels/tuning/DelayCalcPanel.h"

#include "model/ChannelCatalogue.h"
#include "panels/tuning/DelayCalc.h"
#include "ui/CellRow.h"
#include "ui/Clipboard.h"
#include "ui/NumberEntry.h"
#include "ui/Theme.h"

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }
}

DelayCalcPanel::DelayCalcPanel (AudioEngine& e)
    : engine (e),
      computeButton (utf8 ("계산")),
      copyButton (utf8 ("복사"))
{
    temperatureSlider.setRange (-20.0, 60.0, 0.5);
    // The asynchronous notification is delivered from the message loop, by which time
    // onValueChange below has been assigned, so onTemperatureChanged still runs once for this
    // starting value.
    temperatureSlider.setValue (20.0, juce::sendNotificationAsync);
    temperatureSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    temperatureSlider.setWantsKeyboardFocus (true);
    temperatureSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    temperatureSlider.onValueChange = [this] { onTemperatureChanged(); };
    addAndMakeVisible (temperatureSlider);

    temperatureLabel.setText (utf8 ("온도: 20.0 °C"), juce::dontSendNotification);
    temperatureLabel.setColour (juce::Label::textColourId, Theme::bodyText);
    addAndMakeVisible (temperatureLabel);
    NumberEntry::attach (temperatureLabel, temperatureSlider, 1, nullptr);

    speedLabel.setText (utf8 ("음속: 343 m/s"), juce::dontSendNotification);
    speedLabel.setColour (juce::Label::textColourId, Theme::accent);
    addAndMakeVisible (speedLabel);

    referenceBox.onChange = [this] { recompute(); };
    addAndMakeVisible (referenceBox);

    computeButton.onClick = [this] { recompute(); };
    copyButton.onClick = [this] { copyTable(); };
    addAndMakeVisible (computeButton);
    addAndMakeVisible (copyButton);

    refreshChannels();
}

DelayCalcPanel::~DelayCalcPanel() = default;

void DelayCalcPanel::setEnabledChannels (const std::set<juce::String>& ids)
{
    // An unchanged set must not rebuild: refreshChannels destroys and recreates every row slider,
    // which would interrupt one that is being dragged.
    if (ids == enabledChannels)
        return;
    enabledChannels = ids;
    refreshChannels();
}

void DelayCalcPanel::refreshChannels()
{
    // Distances are saved before the rows go. Entries are not removed here, so a channel that is
    // switched off and later on again gets its old distance back.
    for (const auto& row : rows)
        savedDistances[row.key] = row.distanceCm;

    juce::String referenceKey;
    // Item id 1 is the automatic choice and id n + 2 is row n. The choice is remembered by channel
    // key, read from the old rows before they are cleared, because the same channel may land on
    // another row.
    const int chosen = referenceBox.getSelectedId();
    if (chosen >= 2 && chosen - 2 < (int) rows.size())
        referenceKey = rows[(size_t) (chosen - 2)].key;

    rows.clear();
    referenceBox.clear (juce::dontSendNotification);
    referenceBox.addItem (utf8 ("기준: 자동 (가장 먼 채널)"), 1);

    int selection = 1;
    int index = 0;
    for (const auto& channel : ChannelCatalogue::instance().channels)
    {
        if (! enabledChannels.empty() && enabledChannels.count (channel.id) == 0)
            continue;

        // The index counts listed channels only and advances for an unnamed one too, although that
        // gets no list entry. So id - 2 stays the row index.
        const int i = index++;
        if (channel.name.isNotEmpty())
            referenceBox.addItem (channel.name, i + 2);
        if (channel.id == referenceKey && referenceKey.isNotEmpty())
            selection = i + 2;

        Row row;
        row.key = channel.id;
        row.name = channel.name;
        const auto saved = savedDistances.find (channel.id);
        // Without a saved distance the rows start 5 cm apart: the first at 100 cm, the third at
        // 110 cm.
        row.distanceCm = saved != savedDistances.end() ? saved->second : 100.0f + 5.0f * (float) i;

        row.slider = std::make_unique<juce::Slider>();
        row.slider->setRange (0.0, 500.0, 1.0);
        row.slider->setValue (row.distanceCm, juce::sendNotificationAsync);
        row.slider->setSliderStyle (juce::Slider::LinearHorizontal);
        row.slider->setWantsKeyboardFocus (true);
        row.slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        // The handler captures the channel key by value and looks the row up later; a reference to
        // the local row would not outlive this pass of the loop.
        row.slider->onValueChange = [this, key = channel.id] { onDistanceChanged (key); };
        addAndMakeVisible (*row.slider);

        row.nameLabel = std::make_unique<juce::Label> (juce::String(), channel.name);
        row.nameLabel->setColour (juce::Label::textColourId, Theme::bodyText);
        addAndMakeVisible (*row.nameLabel);

        row.valueLabel = std::make_unique<juce::Label>();
        row.valueLabel->setColour (juce::Label::textColourId, Theme::accent);
        row.valueLabel->setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 14.0f, juce::Font::plain));
        addAndMakeVisible (*row.valueLabel);

        rows.push_back (std::move (row));
    }

    referenceBox.setSelectedId (selection, juce::dontSendNotification);

    // Each value label is linked to the one below it, so this waits until all rows exist. The
    // labels live on the heap, so their addresses hold although the Row objects were moved into
    // the vector.
    for (size_t i = 0; i < rows.size(); ++i)
        NumberEntry::attach (*rows[i].valueLabel, *rows[i].slider, 0,
                             i + 1 < rows.size() ? rows[i + 1].valueLabel.get() : nullptr);

    // The panel's size has not changed, so nothing else would give the new row components their
    // bounds.
    resized();
    recompute();
}

void DelayCalcPanel::recompute()
{
    if (rows.empty())
        return;

    const auto t = (float) temperatureSlider.getValue();
    std::vector<float> distances;
    for (const auto& row : rows)
        distances.push_back (row.distanceCm);

    // The automatic choice gives 1 - 2 = -1, and an empty selection 0 - 2 = -2; both are outside
    // the rows, so referenceRow falls back to the farthest one.
    const int reference = DelayCalc::referenceRow (distances, referenceBox.getSelectedId() - 2);
    const auto delays = DelayCalc::delaysMs (distances, reference, t);

    for (size_t i = 0; i < rows.size(); ++i)
    {
        auto& row = rows[i];
        row.delayMs = delays[i];
        row.valueLabel->setText (DelayCalc::rowText (row.distanceCm, row.delayMs, (int) i == reference),
                                 juce::dontSendNotification);
        row.valueLabel->setColour (juce::Label::textColourId, DelayCalc::rowColour (row.delayMs));
    }

    auto speed = utf8 ("음속: ") + DelayCalc::speedText (t) + " m/s";
    if (! DelayCalc::referenceIsFarthest (distances, reference))
        speed += utf8 ("   (가장 먼 채널을 기준으로 고르세요 -- 음수 지연은 넣을 수 없습니다)");
    speedLabel.setText (speed, juce::dontSendNotification);
    repaint();
}

void DelayCalcPanel::onTemperatureChanged()
{
    const auto t = (float) temperatureSlider.getValue();
    temperatureLabel.setText (utf8 ("온도: ") + juce::String (t, 1) + utf8 (" °C"), juce::dontSendNotification);
    // recompute returns early without rows, so the speed is written here as well; with rows it
    // writes the line again, adding the warning if needed.
    speedLabel.setText (utf8 ("음속: ") + DelayCalc::speedText (t) + " m/s", juce::dontSendNotification);
    recompute();
}

void DelayCalcPanel::onDistanceChanged (const juce::String& key)
{
    for (auto& row : rows)
    {
        if (row.key == key)
        {
            row.distanceCm = (float) row.slider->getValue();
            break;
        }
    }
    recompute();
}

juce::String DelayCalcPanel::tableText() const
{
    std::vector<DelayCalc::TableRow> table;
    for (const auto& row : rows)
        table.push_back ({ row.name, row.distanceCm, row.delayMs });
    return DelayCalc::csvTable (table);
}

bool DelayCalcPanel::copyTable()
{
    return Clipboard::copyText (tableText());
}

void DelayCalcPanel::resized()
{
    const int w = juce::jmax (0, getWidth() - 16), h = juce::jmax (0, getHeight() - 16);

    // The top row: cells of at most 90, 72, 120, 100 and 230 px, then the rest.
    layoutCellRow (10, 10, w, juce::jmin (36, h) - 4, 4,
                   { { &computeButton, 90 }, { &copyButton, 72 }, { &temperatureSlider, 120 },
                     { &temperatureLabel, 100 }, { &referenceBox, 230 }, { &speedLabel, -1 } });

    if (rows.empty())
        return;

    int y = 8 + juce::jmin (36, h) + 4;  // 48 below a full top row
    const int heightLeft = juce::jmax (0, h + 8 - y);
    // The early return above keeps this division away from zero rows. In a panel 416 px high, h is
    // 400 and 360 px are left below the top row: 10 rows get 36 px each, while 20 rows would get
    // 18 and are raised to 22.
    const int each = juce::jlimit (22, 48, heightLeft / (int) rows.size());
    const int nameW = juce::jmin (130, w);
    const int sliderX = nameW + 9;
    const int sliderW = juce::jmin (180, juce::jmax (0, w - nameW));
    const int valueX = sliderX + sliderW;
    const int valueW = juce::jmin (418, juce::jmax (0, w - nameW - sliderW));

    for (auto& row : rows)
    {
        // Rows held at the minimum can overrun the panel. In that 20-row case 16 rows fit whole,
        // the next gets the last 8 px and the rest get zero height.
        const int rh = juce::jmax (0, juce::jmin (each, h + 8 - y));
        row.nameLabel->setBounds (9, y + 1, juce::jmax (0, nameW - 2), juce::jmax (0, rh - 2));
        row.slider->setBounds (sliderX, y + 1, juce::jmax (0, sliderW - 2), juce::jmax (0, rh - 2));
        row.valueLabel->setBounds (valueX, y + 3, valueW, juce::jmax (0, rh - 6));
        y += rh;
    }
}

void DelayCalcPanel::paint (juce::Graphics& g)
{
    g.fillAll (Theme::panelBackground);
    g.setColour (Theme::cardFill);
    g.fillRoundedRectangle (juce::Rectangle<float> (4.0f, 4.0f, (float) getWidth() - 8.0f, (float) getHeight() - 8.0f), 16.0f);
}
