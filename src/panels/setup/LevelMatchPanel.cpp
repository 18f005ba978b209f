/*
 * Measures the level of each enabled channel while its row plays noise, takes the background noise
 * off and compares the stored levels with a chosen reference row. collectChannels reads the
 * catalogue and rebuildChannelList makes a row for each enabled entry. From then on timerCallback
 * drives the panel: it writes heardDb and currentDb into the playing row, learns the background
 * while the microphone runs and nothing plays, and repaints. saveRow freezes what the timer last
 * wrote. A background is known only after a quiet spell with the microphone on, so that spell
 * comes before the first row is played.
 */
#include "panels/setup/LevelMatchPanel.h"

#include "dsp/LevelOverBackground.h"
#include "dsp/SweepAnalysis.h"
#include "engine/AudioEngine.h"
#include "engine/VirtualCarDsp.h"
#include "model/ChannelCatalogue.h"
#include "panels/setup/LevelPanelControls.h"
#include "panels/setup/ReferenceLevelTexts.h"
#include "ui/ButtonStyles.h"
#include "ui/CardBackground.h"
#include "ui/LayoutBands.h"
#include "ui/SpectrumDisplay.h"
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace
{
    juce::String k (const char* utf8) { return juce::String::fromUTF8 (utf8); }

    // The 4 px between pitch and height are the gap between rows. resized and paintList both use
    // these numbers, which keeps the buttons on their painted rows.
    constexpr int rowPitch = 56, rowHeight = 52;
    const juce::Colour referenceOn = Theme::assistant;
    const juce::Colour tickColour = Theme::white.withAlpha ((juce::uint8) 0x4c);

    juce::Font mono (float height) { return juce::Font (juce::Font::getDefaultMonospacedFontName(), height, juce::Font::bold); }

    /** Until a channel is the reference, the line says what to press next. On the simulated
        car every row plays into its DSP, which sounds every speaker that is on: the line says
        to leave only that channel on, as the time-alignment sequence's prompts do. */
    juce::String emptyHint (bool micRunning, bool virtualDsp)
    {
        // The simulated car matters only once the microphone runs; before that, starting the
        // microphone is the next step on any device.
        if (micRunning && virtualDsp)
            return k ("채널마다 '가상 차량 DSP'에서 그 채널의 '이것만'을 누르고 '재생' → '안정됨'이면 '저장'. 끝나면 기준 채널의 '기준'.");
        return micRunning ? k ("채널의 '재생'으로 소리를 내고 '안정됨'이 보이면 '저장'한 뒤, 맞출 기준 채널의 '기준'을 누르세요.")
                          : k ("'마이크 시작'을 누른 뒤 채널마다 '재생'으로 소리를 내고 '저장'하세요.");
    }

    /** Where the car's noise buries a speaker, no gain can match it: what would let it be read. */
    juce::String noiseHint()
    {
        return k ("차 안 소음에 묻혀 레벨을 읽을 수 없는 채널이 있습니다 — 시동을 끄거나 공조를 끄고 조용할 때 다시 재생해 저장하세요.");
    }
}

/** The rows: painted here, their buttons are its children. */
class LevelMatchPanel::ListContent final : public juce::Component
{
public:
    explicit ListContent (LevelMatchPanel& p) : panel (p) {}
    // The row data lives in the panel, so painting goes back to it, in this component's own
    // coordinates; the viewport then scrolls picture and buttons together.
    void paint (juce::Graphics& g) override { panel.paintList (g, getLocalBounds()); }

private:
    LevelMatchPanel& panel;
};

//==============================================================================
LevelMatchPanel::LevelMatchPanel (AudioEngine& e) : LevelNoisePanel (e)
{
    listContent = std::make_unique<ListContent> (*this);
    // With false the viewport does not take ownership: listContent remains the owner and deletes
    // the component.
    viewport.setViewedComponent (listContent.get(), false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);

    collectChannels();
    // Every channel of the catalogue counts as enabled until setEnabledChannels brings another
    // set.
    for (const auto& c : channels)
        enabledIds.insert (c.id);
    rebuildChannelList();

    outputBox.onChange = [this] { outputChanged(); };
    clearButton.onClick = [this] { clearSaved(); };
    referenceLabel.setColour (juce::Label::textColourId, Theme::secondaryText);
    referenceLabel.setText (emptyHint (false, false), juce::dontSendNotification);
    addAndMakeVisible (referenceLabel);

    virtualDspButton.setButtonText (k ("가상 차량 DSP"));
    virtualDspButton.setTooltip (k ("가상 차량의 DSP 창: 채널마다 그 스피커만 켜고('이것만') 재생하세요. 게인도 여기서 넣습니다."));
    // Does nothing until connect has set the callback.
    virtualDspButton.onClick = [this] { if (onOpenVirtualDsp) onOpenVirtualDsp(); };
    addChildComponent (virtualDspButton);
    virtualDspButton.setVisible (VirtualCarDsp::isCurrentDevice (engine.deviceManager));
}

LevelMatchPanel::~LevelMatchPanel()
{
    stopActivity();
    // Detached first, so the viewport holds no pointer to the list by the time listContent deletes
    // it, whichever member is destroyed first.
    viewport.setViewedComponent (nullptr, false);
}

//==============================================================================
void LevelMatchPanel::setEnabledChannels (const std::set<juce::String>& ids)
{
    // A caller may pass the panel's own set to have the rows built again; there is nothing to copy
    // then.
    if (&ids != &enabledIds)
        enabledIds = ids;
    rebuildChannelList();
}

void LevelMatchPanel::collectChannels()
{
    channels.clear();
    for (const auto& c : ChannelCatalogue::instance().channels)
        channels.push_back ({ c.id, c.name, c.colour });
}

void LevelMatchPanel::rebuildChannelList()
{
    // The noise stops with the rows it belonged to; a running microphone keeps running.
    probe.playing.store (false);
    // Both indices are row numbers. Left standing, they would point at another channel, or past
    // the end, once the rows are rebuilt.
    playingIndex.store (-1);
    referenceIndex = -1;
    // Drops the stored levels with the rows. The destroyed buttons remove themselves from
    // listContent.
    rows.clear();

    for (const auto& entry : channels)
    {
        if (enabledIds.count (entry.id) == 0)
            continue;

        Row row;
        row.id = entry.id;
        row.name = entry.name;
        row.colour = entry.colour;
        // The handlers hold the id and not a row number or pointer: rows move when the vector
        // grows, and the id is looked up again at each click.
        const auto id = entry.id;

        row.playButton = std::make_unique<juce::TextButton> (k ("재생"));
        styleChoiceButton (*row.playButton);
        row.playButton->onClick = [this, id] { togglePlay (id); };
        row.saveButton = std::make_unique<juce::TextButton> (k ("저장"));
        row.saveButton->setTooltip (k ("재생한 동안의 평균 레벨을 저장합니다. '안정됨'이 보인 뒤에 누르세요."));
        row.saveButton->onClick = [this, id] { saveRow (id); };
        row.referenceButton = std::make_unique<juce::TextButton> (k ("기준"));
        row.referenceButton->setColour (juce::TextButton::buttonOnColourId, referenceOn);
        row.referenceButton->onClick = [this, id] { toggleReference (id); };

        listContent->addAndMakeVisible (*row.playButton);
        listContent->addAndMakeVisible (*row.saveButton);
        listContent->addAndMakeVisible (*row.referenceButton);
        rows.push_back (std::move (row));
    }

    // Needed even when the panel's size is unchanged: it fits the list's height to the new number
    // of rows and places the new buttons.
    resized();
    listContent->repaint();
}

int LevelMatchPanel::indexOf (const juce::String& id) const
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].id == id)
            return (int) i;
    return -1;
}

//==============================================================================
void LevelMatchPanel::togglePlay (const juce::String& id)
{
    const int i = indexOf (id);
    if (i >= 0)
    {
        playToggled (i);
        // Only a click that leaves the row playing restarts the average, so that it holds this
        // row's noise and nothing from the row before; a click that stops the row keeps its last
        // reading.
        if (isPlaying (i))
            restartAverage();
    }
    listContent->repaint();
}

// Starts the average over and lets the playing row show its progress again: with zero seconds
// averagingShown says "측정 중", and clearing savedWhilePlaying stops it from returning an empty
// text.
void LevelMatchPanel::restartAverage()
{
    probe.average.restart();
    const int playingRow = playingIndex.load();
    if (playingRow >= 0 && playingRow < (int) rows.size())
    {
        rows[(size_t) playingRow].averagedSeconds = 0.0;
        rows[(size_t) playingRow].savedWhilePlaying = false;
    }
}

std::vector<juce::TextButton*> LevelMatchPanel::playButtons()
{
    std::vector<juce::TextButton*> buttons;
    for (auto& row : rows)
        buttons.push_back (row.playButton.get());
    return buttons;
}

juce::String LevelMatchPanel::playText (int, bool playing) const
{
    return k (playing ? "중지" : "재생");
}

void LevelMatchPanel::saveRow (const juce::String& id)
{
    for (auto& row : rows)
        if (row.id == id)
        {
            // The background is no level of a speaker: nothing to compare with the others.
            const auto heard = heardAs (row.heardDb);
            // Exactly one of the three flags ends up true, so a new save also clears what an
            // earlier one found. A row heard as buried, for example, loses its stored level and
            // gets -120.
            row.noSignal = heard == Heard::nothing;
            row.buried = heard == Heard::buried;
            row.saved = heard == Heard::level;
            row.savedDb = row.saved ? row.currentDb : -120.0f;
            // While this is set averagingShown stays empty, so the saved result appears in the row
            // although its noise goes on.
            row.savedWhilePlaying = isPlaying (indexOf (id));
        }
    repaintAll();
}

void LevelMatchPanel::toggleReference (const juce::String& id)
{
    const int i = indexOf (id);
    if (i < 0)
        return;

    // A second press on the reference row takes the reference away. The loop below then sets every
    // button, which also switches off the one that was lit before.
    referenceIndex = referenceIndex == i ? -1 : i;
    for (size_t r = 0; r < rows.size(); ++r)
        rows[r].referenceButton->setToggleState ((int) r == referenceIndex, juce::dontSendNotification);
    repaintAll();
}

// Clears the stored results and the reference; currentDb stays, so the rows go on showing their
// last measured level.
void LevelMatchPanel::clearSaved()
{
    for (auto& row : rows)
    {
        row.saved = false;
        row.noSignal = false;
        row.buried = false;
        row.savedDb = -120.0f;
        row.referenceButton->setToggleState (false, juce::dontSendNotification);
    }
    referenceIndex = -1;
    repaintAll();
}

void LevelMatchPanel::outputChanged()
{
    // One output serves all rows here. The average restarts, since it would otherwise mix levels
    // heard through two outputs.
    probe.outputChannel.store (LevelPanelControls::outputForItem (outputBox.getSelectedId()));
    restartAverage();
}

void LevelMatchPanel::repaintAll()
{
    repaint();
    listContent->repaint();
}

//==============================================================================
void LevelMatchPanel::timerCallback()
{
    const int playingRow = playingIndex.load();
    if (playingRow >= 0 && playingRow < (int) rows.size())
    {
        // The average once it covers as much as the meter; the meter until then.
        auto& row = rows[(size_t) playingRow];
        float averageDb = -120.0f;
        double seconds = 0.0;
        const bool averaged = probe.average.read (probe.average.latest(), averageDb, seconds)
                              && seconds >= LevelProbe::windowSeconds;
        // A meter this far from the average means that the sound itself changed, for instance by a
        // new gain. The long average would follow slowly, so it starts over, and a row already
        // saved asks to be saved again.
        if (averaged && std::abs (meterLevel() - averageDb) > changedDb)
        {
            restartAverage();
            // The average read above still describes the old level, so this tick takes the meter.
            row.heardDb = meterLevel();
        }
        else
        {
            // Zero seconds tells averagingShown that the average does not yet cover the meter's
            // window.
            row.heardDb = averaged ? averageDb : meterLevel();
            row.averagedSeconds = averaged ? seconds : 0.0;
        }
        // The speaker's own level: the background's power taken off what is heard, where the
        // speaker stands clear of it; none where it does not (an idling engine's noise is no
        // speaker's level).
        const auto reading = LevelOverBackground::speakerLevel (row.heardDb, backgroundDb, backgroundKnown);
        // -120 stands for "no level" here and draws an empty bar. saveRow does not rely on it but
        // judges heardDb again through heardAs.
        row.currentDb = reading.clear ? reading.levelDb : -120.0f;
    }

    // Once the 0.5 s meter holds nothing but the quiet microphone, that is the background:
    // the energy average of this quiet spell, which steadies as it lasts.
    quietTicks = playingRow < 0 && micRunning ? quietTicks + 1 : 0;
    // The first five quiet ticks are passed over, because the meter's window can still hold the
    // last noise. The sixth starts a new average and is its first reading; until then the previous
    // background stays in use.
    if (quietTicks == 6)
    {
        quietPower = 0.0;
        quietReadings = 0;
    }
    // Readings of -119 dBFS or lower are left out, so a silent input is not learned as a
    // background.
    if (quietTicks >= 6 && meterLevel() > -119.0f)
    {
        // Powers are averaged, not decibels: -60 and -50 dB are 1e-6 and 1e-5, their mean 5.5e-6,
        // which is -52.6 dB and not -55.
        quietPower += std::pow (10.0, (double) meterLevel() / 10.0);
        ++quietReadings;
        backgroundDb = (float) (10.0 * std::log10 (quietPower / quietReadings));
        backgroundKnown = true;
    }

    if (referenceIndex >= 0 && referenceIndex < (int) rows.size())
    {
        const auto& reference = rows[(size_t) referenceIndex];
        // A saved reference shows its stored level, which the other rows are compared with.
        // Without one the line follows the live reading and may say that it is buried.
        const float level = reference.saved ? reference.savedDb : reference.currentDb;
        const bool buried = ! reference.saved && (reference.buried || heardAs (reference.heardDb) == Heard::buried);
        referenceLabel.setText (k ("기준: ") + reference.name + "  "
                                    + (buried ? k ("소음에 묻힘") : ReferenceLevelTexts::oneDecimal (level) + " dBFS"),
                                juce::dontSendNotification);
    }
    else
    {
        // A row the noise buries cannot be matched by any gain: the line says what would let it be read.
        bool buried = false;
        // Counts the rows whose save found them buried as well as the one playing now, so the hint
        // appears before anything is saved.
        for (int i = 0; i < (int) rows.size(); ++i)
            buried = buried || rows[(size_t) i].buried || averagingShown (i) == k ("소음에 묻힘");
        referenceLabel.setText (buried ? noiseHint() : emptyHint (micRunning, virtualDspButton.isVisible()), juce::dontSendNotification);
    }

    showMicSpectrum();
    repaintAll();
}

//==============================================================================
juce::String LevelMatchPanel::differenceText (float differenceDb)
{
    // String (double, 1) formats with the classic locale.
    return (differenceDb >= 0.0f ? "+" : "") + juce::String (differenceDb, 1) + " dB";
}

// Sorts a heard level into three cases. One clear of the background is a level. Otherwise it is
// buried when the background is known and either something was heard or the background is loud
// enough to hide a speaker. What remains is nothing, as is any unclear reading taken before a
// background is known.
LevelMatchPanel::Heard LevelMatchPanel::heardAs (float heardDb) const noexcept
{
    const auto reading = LevelOverBackground::speakerLevel (heardDb, backgroundDb, backgroundKnown);
    if (reading.clear)
        return Heard::level;
    // Where the background could hide a speaker, hearing only it says nothing of the speaker.
    const bool loud = backgroundKnown && backgroundDb >= SweepAnalysis::buryingNoiseDbfs;
    return backgroundKnown && (reading.heard || loud) ? Heard::buried : Heard::nothing;
}

// The progress text of the playing row, empty for the others and after a save. The order of the
// tests counts: burial is asked before the settled time, so a buried row never says "안정됨" however
// long it has been averaged.
juce::String LevelMatchPanel::averagingShown (int index) const
{
    if (! isPlaying (index) || index >= (int) rows.size() || rows[(size_t) index].savedWhilePlaying)
        return {};
    const double seconds = rows[(size_t) index].averagedSeconds;
    if (seconds <= 0.0)
        return k ("측정 중");
    if (heardAs (rows[(size_t) index].heardDb) == Heard::buried)
        return k ("소음에 묻힘");
    if (seconds >= settledSeconds)
        return k ("안정됨");
    return k ("평균 ") + juce::String (seconds, 1) + k ("초");
}

// True when both rows are subwoofers or neither is; an id the catalogue does not have counts as no
// subwoofer. It decides the colour of the difference, not whether the number is shown.
bool LevelMatchPanel::comparedWithReference (int index) const
{
    const auto isSub = [] (const juce::String& id)
    {
        const auto* def = ChannelCatalogue::instance().find (id);
        return def != nullptr && def->driverType == 4;
    };
    const int n = (int) rows.size();
    return index >= 0 && index < n && referenceIndex >= 0 && referenceIndex < n
        && isSub (rows[(size_t) index].id) == isSub (rows[(size_t) referenceIndex].id);
}

// The failed saves come first, since such a row has saved false and would otherwise show nothing.
// With -32.5 dB stored against a reference of -30.0 the text is "-2.5 dB".
juce::String LevelMatchPanel::differenceShown (int index) const
{
    if (index >= 0 && index < (int) rows.size() && rows[(size_t) index].buried)
        return k ("소음에 묻힘");
    if (index >= 0 && index < (int) rows.size() && rows[(size_t) index].noSignal)
        return k ("신호 없음");
    if (index < 0 || index >= (int) rows.size() || ! rows[(size_t) index].saved)
        return {};
    const bool referenceSaved = referenceIndex >= 0 && referenceIndex < (int) rows.size()
                                && rows[(size_t) referenceIndex].saved;
    // This is the one branch that gives a number. paintList relies on that: when it colours a
    // number, referenceIndex is known to name a saved row. The reference itself falls through to
    // "저장됨".
    if (referenceSaved && index != referenceIndex)
        return differenceText (rows[(size_t) index].savedDb - rows[(size_t) referenceIndex].savedDb);
    return k ("저장됨");
}

juce::Colour LevelMatchPanel::differenceColour (float differenceDb)
{
    const float size = std::abs (differenceDb);
    // The limits belong to the worse side: exactly 0.5 dB is already caution and exactly 3 dB is
    // bad, in either direction.
    return size < 0.5f ? Theme::good : size < 3.0f ? Theme::caution : Theme::bad;
}

// The one description of a row, used for painting and for placing the buttons. For a row 800 px
// wide the name takes 30 to 180, the buttons 568 to 788, the difference 460 to 556 and the level
// 336 to 460; the bar gets what is left, 188 to 328.
LevelMatchPanel::RowParts LevelMatchPanel::rowLayout (juce::Rectangle<int> row)
{
    RowParts parts;
    parts.row = row;
    const int c = std::max (0, row.getWidth() - 24);
    parts.strip = { row.getX() + 12, row.getY() + 12, std::min (c, 6), std::max (0, row.getHeight() - 24) };

    auto inner = juce::Rectangle<int> (row.getX() + 12, row.getY() + 8, c, std::max (0, row.getHeight() - 16));
    LayoutBands::left (inner, 6);
    LayoutBands::left (inner, 12);
    parts.name = LayoutBands::left (inner, 150);
    LayoutBands::left (inner, 8);
    parts.buttons = LayoutBands::right (inner, 220);
    LayoutBands::right (inner, 12);
    parts.difference = LayoutBands::right (inner, 96);
    parts.level = LayoutBands::right (inner, 124);
    LayoutBands::right (inner, 8);
    parts.bar = inner;
    return parts;
}

void LevelMatchPanel::resized()
{
    const int w = std::max (0, getWidth() - 24);
    const int h = std::max (0, getHeight() - 24);

    auto top = juce::Rectangle<int> (12, 12, w, std::min (h, 46));
    // Decided before the bands are cut: when shown, the button takes 158 px with its gap from the
    // right, which shortens the reference line and leaves the controls on the left where they are.
    virtualDspButton.setVisible (VirtualCarDsp::isCurrentDevice (engine.deviceManager));
    if (virtualDspButton.isVisible())
    {
        virtualDspButton.setBounds (LayoutBands::right (top, 150));
        LayoutBands::right (top, 8);
    }
    micButton.setBounds (LayoutBands::left (top, 120));
    LayoutBands::left (top, 8);
    clearButton.setBounds (LayoutBands::left (top, 96));
    LayoutBands::left (top, 8);
    outputBox.setBounds (LayoutBands::left (top, 120));
    LayoutBands::left (top, 12);
    referenceLabel.setBounds (top);

    auto rest = juce::Rectangle<int> (12, 12 + std::min (h, 46), w, h - std::min (h, 46));
    LayoutBands::top (rest, 12);
    const int r = rest.getHeight();

    // A fifth of the room, held between 120 and 200 px: 700 gives 140 and 400 gives 120. Without
    // rows the chart gets all but 108 px. The next line keeps the result within 0 and r, as r -
    // 108 can be negative.
    int m = rows.empty() ? r - 108 : juce::jlimit (120, 200, r / 5);
    m = juce::jlimit (0, r, m);
    spectrum->setBounds (12, rest.getY() + r - m, w, m);
    const int listRoom = r - m;
    viewport.setBounds (12, rest.getY(), w, listRoom - std::min (12, listRoom));

    // The width beside the scroll bar, so the bar does not cover the buttons at the right end of
    // each row.
    const int listWidth = std::max (1, viewport.getMaximumVisibleWidth());
    // The position is kept because it is the scroll offset: setting it to 0 would jump to the top
    // at each layout. The height is at least the viewport's, so the card for an empty list fills
    // it.
    listContent->setBounds (listContent->getX(), listContent->getY(), listWidth,
                            std::max (rowPitch * (int) rows.size(), viewport.getHeight()));

    for (size_t i = 0; i < rows.size(); ++i)
    {
        auto buttons = rowLayout ({ 0, rowPitch * (int) i, listWidth, rowHeight }).buttons;
        rows[i].playButton->setBounds (LayoutBands::left (buttons, 72));
        LayoutBands::left (buttons, 8);
        rows[i].saveButton->setBounds (LayoutBands::left (buttons, 66));
        LayoutBands::left (buttons, 8);
        rows[i].referenceButton->setBounds (LayoutBands::left (buttons, 58));
    }
}

void LevelMatchPanel::visibilityChanged()
{
    // The device may have changed on another screen while this one was hidden.
    if (isVisible())
        resized();
}

void LevelMatchPanel::paint (juce::Graphics& g)
{
    g.fillAll (Theme::panelBackground);
}

void LevelMatchPanel::paintList (juce::Graphics& g, juce::Rectangle<int> area)
{
    if (rows.empty())
    {
        drawCardBackground (g, area.toFloat(), 12.0f);
        g.setColour (Theme::bodyText);
        g.setFont (juce::Font (15.0f));
        // The inset is at most half of either side, so a very small area shrinks to nothing and
        // does not turn negative.
        const auto inside = area.reduced (std::min (12, area.getWidth() / 2), std::min (12, area.getHeight() / 2));
        g.drawText (k ("맞출 채널이 없습니다. 준비 → 채널 구성에서 장착된 스피커를 먼저 켜세요."), inside,
                    juce::Justification::centred, true);
        return;
    }

    for (int i = 0; i < (int) rows.size(); ++i)
    {
        const auto& row = rows[(size_t) i];
        const auto parts = rowLayout ({ 0, rowPitch * i, area.getWidth(), rowHeight });
        const juce::Colour colour (row.colour);
        const bool playing = isPlaying (i);
        const bool isReference = i == referenceIndex;

        g.setColour (Theme::cardFill);
        g.fillRoundedRectangle (parts.row.toFloat(), 12.0f);
        if (playing)
        {
            // A translucent wash over the card fill, so the playing row takes on its channel's
            // colour while its text stays readable.
            g.setColour (colour.withAlpha ((juce::uint8) 0x24));
            g.fillRoundedRectangle (parts.row.toFloat(), 12.0f);
            g.setColour (colour.withAlpha ((juce::uint8) 0xb2));
            g.drawRoundedRectangle (parts.row.toFloat().reduced (0.5f), 12.0f, 1.4f);
        }

        g.setColour (colour);
        g.fillRoundedRectangle (parts.strip.toFloat(), 3.0f);

        g.setColour (Theme::valueText);
        g.setFont (juce::Font (15.0f, playing || isReference ? juce::Font::bold : juce::Font::plain));
        g.drawText (row.name, parts.name, juce::Justification::centredLeft, true);
        if (isReference)
        {
            const auto& n = parts.name;
            g.setColour (Theme::accent);
            g.setFont (juce::Font (12.0f, juce::Font::bold));
            g.drawText (k ("기준"), n.withTrimmedTop (n.getHeight() / 2), juce::Justification::bottomLeft, true);
        }

        // A playing row shows what "저장" would store now.
        const float level = playing || ! row.saved ? row.currentDb : row.savedDb;
        const auto bar = parts.bar.toFloat();
        const float t = std::min (14.0f, bar.getHeight());
        const auto track = bar.withSizeKeepingCentre (bar.getWidth(), t);
        g.setColour (Theme::track);
        g.fillRoundedRectangle (track, t / 2.0f);
        const float f = LevelPanelControls::barFraction (level);
        if (f > 0.001f && track.getWidth() > 0.0f)
        {
            g.setColour (colour);
            // At least as wide as the track is high, which keeps the ends round: at t = 14 a
            // fraction of 0.05 on 140 px would be 7 px and is drawn as 14.
            g.fillRoundedRectangle (track.withWidth (std::max (f * track.getWidth(), t)), t / 2.0f);
        }
        g.setColour (tickColour);
        g.fillRect (track.getX() + track.getWidth() * 2.0f / 3.0f, track.getY() - 3.0f, 1.0f, t + 6.0f);

        g.setColour (row.saved && ! playing ? Theme::valueText : Theme::bodyText);
        g.setFont (mono (16.0f));
        g.drawText (LevelPanelControls::levelText (level), parts.level, juce::Justification::centredRight, true);

        const auto difference = differenceShown (i);
        const auto averaging = averagingShown (i);
        // Progress goes before any stored result, so a row being measured again does not show its
        // old difference. Once it is saved, the averaging text is empty and the branches below
        // take over.
        if (averaging.isNotEmpty())
        {
            // The states are told apart by their text, so these strings have to match those of
            // averagingShown letter for letter.
            g.setColour (averaging == k ("안정됨") ? Theme::good : averaging == k ("소음에 묻힘") ? Theme::caution : Theme::secondaryText);
            g.setFont (juce::Font (12.0f));
            g.drawText (averaging, parts.difference, juce::Justification::centredRight, true);
        }
        else if (row.buried)
        {
            g.setColour (Theme::caution);
            g.setFont (juce::Font (12.0f));
            g.drawText (difference, parts.difference, juce::Justification::centredRight, true);
        }
        else if (row.noSignal)
        {
            g.setColour (Theme::bad);
            g.setFont (juce::Font (12.0f));
            g.drawText (difference, parts.difference, juce::Justification::centredRight, true);
        }
        else if (difference == k ("저장됨"))
        {
            g.setColour (Theme::secondaryText);
            g.setFont (juce::Font (12.0f));
            g.drawText (difference, parts.difference, juce::Justification::centredRight, true);
        }
        else if (difference.isNotEmpty())
        {
            // A subwoofer against a main (or a main against it) is a number to read, not a
            // mismatch: its level is set apart, by ear.
            g.setColour (comparedWithReference (i) ? differenceColour (row.savedDb - rows[(size_t) referenceIndex].savedDb)
                                                   : Theme::secondaryText);
            g.setFont (mono (15.0f));
            g.drawText (difference, parts.difference, juce::Justification::centredRight, true);
        }
    }
}

juce::Rectangle<int> LevelMatchPanel::rowsBounds() const
{
    const juce::Rectangle<int> filled (0, 0, listContent->getWidth(), rowPitch * (int) rows.size());
    // Moves the rows from list to panel coordinates and cuts off what lies outside the list area.
    // Scrolled down by 100 with the viewport at y = 70, row 0 starts at -30 and is clipped.
    return listBounds().getIntersection (filled + listContent->getPosition() + viewport.getPosition());
}

juce::Component& LevelMatchPanel::list() noexcept
{
    return *listContent;
}

KeepInSight::Areas LevelMatchPanel::keepInSight() const
{
    // "마이크 시작" and the row above the list, the hint, and every row whole: its name, its
    // level and "안정됨" say when to press its "재생 / 저장 / 기준".
    Areas areas;
    addShown (areas.now, *this, { &micButton, &clearButton, &outputBox, &referenceLabel });
    // Added as one rectangle around the rows, without the empty space below the last one.
    if (viewport.isVisible())
        areas.now.add (rowsBounds());
    // Each speaker's level is matched with its gain.
    areas.columns = gainColumn;
    return areas;
}

//==============================================================================
void LevelMatchPanel::connect (ScreenServices& shell)
{
    // Holds the shell by reference, so the shell has to outlive this callback.
    onOpenVirtualDsp = [&shell] { shell.openVirtualDsp(); };
}
