/*
 * Builds six speaker cards, plays noise through one at a time and shows the microphone level of
 * each beside the stored ones. The timer writes the meter's reading into the slot named by
 * playingIndex, then refreshes the labels, the spectrum and the painted bars from displayedLevel.
 * Each slot remembers its own output: starting a slot loads it into the probe and the output box,
 * and changing the box while a slot plays writes it back. Buttons are laid out in resized and the
 * cards are painted behind them, both from slotTop, so the two stay aligned.
 */
#include "panels/setup/LRLevelPanel.h"

#include "panels/setup/LevelPanelControls.h"
#include "ui/ButtonStyles.h"
#include "ui/LayoutBands.h"
#include "ui/SpectrumDisplay.h"
#include "ui/Theme.h"

#include <algorithm>

namespace
{
    juce::String k (const char* utf8) { return juce::String::fromUTF8 (utf8); }

    struct SlotDef { const char* id; const char* name; juce::uint32 colour; };
    // One slot is made per entry, in this order. The number of entries has to equal numSlots,
    // which bounds playingIndex wherever a slot is looked up by it.
    const SlotDef slotDefs[] = { { "fl", "앞 왼쪽", 0xff5eead4 }, { "fr", "앞 오른쪽", 0xfffbbf24 },
                                 { "rl", "뒤 왼쪽", 0xffa78bfa }, { "rr", "뒤 오른쪽", 0xfff87171 },
                                 { "ce", "센터", 0xff34d399 },    { "sub", "서브우퍼", 0xff60a5fa } };

    const juce::Colour cardOutline = Theme::outline.withAlpha ((juce::uint8) 0x8c);
    const juce::Colour tickColour = Theme::white.withAlpha ((juce::uint8) 0x59);
}

LRLevelPanel::LRLevelPanel (AudioEngine& e) : LevelNoisePanel (e)
{
    for (const auto& def : slotDefs)
    {
        Slot slot;
        slot.id = def.id;
        slot.name = k (def.name);
        slot.colour = def.colour;
        // The click handlers keep a copy of the id, because the local slot is moved into the
        // vector at the end of the loop and a reference to it would dangle.
        const auto id = slot.id;

        slot.playButton = std::make_unique<juce::TextButton> (k ("재생 ") + slot.name);
        styleChoiceButton (*slot.playButton);
        slot.playButton->onClick = [this, id] { togglePlay (id); };
        slot.saveButton = std::make_unique<juce::TextButton> (k ("저장"));
        slot.saveButton->onClick = [this, id] { saveSlot (id); };
        slot.levelLabel = std::make_unique<juce::Label> (juce::String(), "--");
        slot.levelLabel->setColour (juce::Label::textColourId, juce::Colour (slot.colour));
        slot.levelLabel->setJustificationType (juce::Justification::centredRight);
        slot.levelLabel->setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 17.0f, juce::Font::bold));

        addAndMakeVisible (*slot.playButton);
        addAndMakeVisible (*slot.saveButton);
        addAndMakeVisible (*slot.levelLabel);
        slots.push_back (std::move (slot));
    }

    outputBox.onChange = [this] { outputChanged(); };
    hintLabel.setText (k ("'마이크 시작'을 누른 뒤 자리마다 '재생'으로 소리를 내고, 레벨이 안정되면 '저장'하세요."),
                       juce::dontSendNotification);
    hintLabel.setColour (juce::Label::textColourId, Theme::secondaryText);
    hintLabel.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (hintLabel);
    clearButton.onClick = [this] { clearAll(); };
}

LRLevelPanel::~LRLevelPanel()
{
    // Called here while the slots and this class's playButtons and playText still exist; from the
    // base destructor a virtual call would no longer reach them.
    stopActivity();
}

int LRLevelPanel::indexOf (const juce::String& id) const
{
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].id == id)
            return (int) i;
    return -1;
}

//==============================================================================
void LRLevelPanel::togglePlay (const juce::String& id)
{
    const int i = indexOf (id);
    if (i < 0)
        return;

    // The slot's own output, before its noise starts.
    if (! isPlaying (i))
    {
        const int output = slots[(size_t) i].output;
        probe.outputChannel.store (output);
        // Set without a notification: outputChanged writes the box's choice into the playing slot,
        // so a notification could overwrite the output of another slot that is still sounding.
        outputBox.setSelectedId (LevelPanelControls::itemForOutput (output), juce::dontSendNotification);
    }
    playToggled (i);
}

std::vector<juce::TextButton*> LRLevelPanel::playButtons()
{
    std::vector<juce::TextButton*> buttons;
    for (auto& slot : slots)
        buttons.push_back (slot.playButton.get());
    return buttons;
}

juce::String LRLevelPanel::playText (int index, bool playing) const
{
    return k (playing ? "중지 " : "재생 ") + slots[(size_t) index].name;
}

void LRLevelPanel::saveSlot (const juce::String& id)
{
    for (auto& slot : slots)
        if (slot.id == id)
        {
            // Stores the latest reading, whether the slot is still playing or has stopped; a
            // second save replaces the first.
            slot.savedDb = slot.currentDb;
            slot.saved = true;
        }
    repaint();
}

// Leaves the playback and each slot's output alone. A slot that is playing gets a fresh reading at
// the next timer tick, while the others stay at "--" only until showLevels writes their text
// again.
void LRLevelPanel::clearAll()
{
    for (auto& slot : slots)
    {
        slot.saved = false;
        slot.savedDb = -120.0f;
        slot.currentDb = -120.0f;
        slot.levelLabel->setText ("--", juce::dontSendNotification);
    }
    repaint();
}

// With no slot playing the choice reaches the probe alone, and the next slot started replaces it
// with its own output. With one playing, the slot remembers it for its next start.
void LRLevelPanel::outputChanged()
{
    const int output = LevelPanelControls::outputForItem (outputBox.getSelectedId());
    probe.outputChannel.store (output);
    const int i = playingIndex.load();
    if (i >= 0 && i < numSlots)
        slots[(size_t) i].output = output;
}

float LRLevelPanel::displayedLevel (int index) const
{
    if (index < 0 || index >= (int) slots.size())
        return -120.0f;
    const auto& slot = slots[(size_t) index];
    // A slot saved at -30 dB and played again at -28 dB shows -28 while it sounds and returns to
    // -30 when it stops, unless it is saved again.
    if (isPlaying (index))
        return slot.currentDb;
    return slot.saved ? slot.savedDb : slot.currentDb;
}

//==============================================================================
void LRLevelPanel::timerCallback()
{
    // Read once, so that the range test and the lookup use the same value; -1 means that nothing
    // plays. The reading is stored before showLevels, which would otherwise show the previous
    // tick's level.
    const int i = playingIndex.load();
    if (i >= 0 && i < numSlots)
        slots[(size_t) i].currentDb = meterLevel();
    showLevels();
    showMicSpectrum();
    repaint();
}

void LRLevelPanel::showLevels()
{
    for (int i = 0; i < (int) slots.size(); ++i)
    {
        const float level = displayedLevel (i);
        slots[(size_t) i].levelLabel->setText (LevelPanelControls::levelText (level), juce::dontSendNotification);
    }
}

//==============================================================================
int LRLevelPanel::chartHeight (int remaining)
{
    // 46 % of the room, at least 200 px, but never more than there is: 600 gives 276, 300 gives
    // 200 and 150 gives 150.
    return std::min (remaining, std::max (200, (int) (remaining * 0.46)));
}

// Repeats the vertical sums of resized: a 12 px margin, 58 px for the top row and its gap, the
// chart, then up to 16 px of gap. At a height of 800, h is 776, r is 718 and the chart 330, so
// slot 0 starts at 416 and slot 5 at 706.
int LRLevelPanel::slotTop (int index) const
{
    const int h = std::max (0, getHeight() - 24);
    const int r = h - std::min (h, 58);
    const int a = chartHeight (r);
    return 12 + std::min (h, 58) + a + std::min (16, r - a) + 58 * index;
}

void LRLevelPanel::resized()
{
    const int w = getWidth();
    const int h = std::max (0, getHeight() - 24);
    auto top = juce::Rectangle<int> (12, 12, std::max (0, w - 24), std::min (h, 46));
    micButton.setBounds (LayoutBands::left (top, 120));
    LayoutBands::left (top, 8);
    clearButton.setBounds (LayoutBands::left (top, 96));
    LayoutBands::left (top, 8);
    outputBox.setBounds (LayoutBands::left (top, 120));
    LayoutBands::left (top, 12);
    hintLabel.setBounds (top);

    const int r = h - std::min (h, 58);
    spectrum->setBounds (12, 12 + std::min (h, 58), std::max (0, w - 24), chartHeight (r));

    const int m = std::max (0, w - 48);
    for (int i = 0; i < (int) slots.size(); ++i)
    {
        const int t = slotTop (i);
        auto row = juce::Rectangle<int> (24, t + 8, m, 34);
        slots[(size_t) i].playButton->setBounds (LayoutBands::left (row, 180));
        const auto save = LayoutBands::right (row, 84);
        slots[(size_t) i].saveButton->setBounds (save);
        LayoutBands::right (row, 12);
        // The label takes 20 px of the 34 px row, which leaves room below it for the "저장됨" line
        // that paint draws 16 px high.
        slots[(size_t) i].levelLabel->setBounds (LayoutBands::right (row, 150).withHeight (20));
    }
}

void LRLevelPanel::paint (juce::Graphics& g)
{
    g.fillAll (Theme::panelBackground);
    const int w = getWidth();
    const int m = std::max (0, w - 48);

    for (int i = 0; i < (int) slots.size(); ++i)
    {
        const auto& slot = slots[(size_t) i];
        const float t = (float) slotTop (i);

        g.setColour (Theme::cardFill);
        g.fillRoundedRectangle (12.0f, t, (float) std::max (0, w - 24), 50.0f, 12.0f);
        g.setColour (cardOutline);
        g.drawRoundedRectangle (12.5f, t + 0.5f, (float) std::max (0, w - 25), 49.0f, 12.0f, 1.0f);

        // Fills the gap between the controls placed in resized: 180 + 12 px on the left, 12 + 150
        // + 12 + 84 px on the right. At a width of 800, m is 752 and the bar runs from 216 to 518,
        // 12 px short of the label.
        const juce::Rectangle<float> bar ((float) (24 + std::min (192, m)), t + 16.0f, (float) std::max (0, m - 450), 18.0f);
        g.setColour (Theme::track);
        g.fillRoundedRectangle (bar, 9.0f);

        const float f = LevelPanelControls::barFraction (displayedLevel (i));
        if (f > 0.001f && bar.getWidth() > 0.0f)
        {
            // Never narrower than the bar is high (18 px), so the 9 px corners stay round: on a
            // 302 px bar a fraction of 0.01 would be 3 px and is drawn as 18.
            const auto filled = bar.withWidth (std::max (f * bar.getWidth(), 18.0f));
            const juce::Colour colour (slot.colour);
            const auto bright = colour.withBrightness (std::min (1.0f, colour.getBrightness() * 1.15f));
            g.setGradientFill (juce::ColourGradient (colour.withMultipliedBrightness (0.85f), filled.getX(), 0.0f,
                                                     bright, filled.getRight(), 0.0f, false));
            g.fillRoundedRectangle (filled, 9.0f);
        }

        if (bar.getWidth() > 0.0f)
        {
            g.setColour (tickColour);
            g.fillRect (bar.getX() + bar.getWidth() * 2.0f / 3.0f, bar.getY() - 3.0f, 1.0f, 24.0f);
        }

        if (slot.saved)
        {
            const auto label = slot.levelLabel->getBounds();
            g.setColour (Theme::good);
            g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 11.5f, juce::Font::plain));
            // Outputs are counted from 0 and shown from 1; a negative one stands for all outputs.
            g.drawText (k ("저장됨  출력 ") + (slot.output < 0 ? k ("전체") : juce::String (slot.output + 1)),
                        label.getX(), label.getBottom(), label.getWidth(), 16, juce::Justification::centredRight, true);
        }
    }
}
