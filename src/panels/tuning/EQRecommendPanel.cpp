/*
 * Fits EQ band gains that bring a measured channel towards a target curve, and lets the user copy
 * them or apply them. The callbacks set by connect supply measurements, target and crossover band;
 * refreshChannels turns the measurements into the selectable sources. compute fits the selected
 * source and stores the gains, the note lines and the chart curves, and painting only reads what
 * was stored. hasResult decides whether there is anything to draw, copy or apply. applyToLiveEq
 * hands the gains to onApply and records them in history, from which a later compute can continue.
 */
#include "panels/tuning/EQRecommendPanel.h"
#include "model/DisplayNumbers.h"

#include "dsp/Biquad.h"
#include "engine/AudioEngine.h"
#include "dsp/SweepAnalysis.h"
#include "ui/Clipboard.h"
#include "ui/SpectrumDisplay.h"
#include "ui/SymbolText.h"
#include "ui/Theme.h"

#include <cmath>

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    const juce::Colour warmWarning { 0xffffb547 };
    const juce::Colour cutColour { 0xff4fd1ff };
}

EQRecommendPanel::EQRecommendPanel (AudioEngine& e)
    : engine (e),
      computeButton (utf8 ("EQ 계산")),
      copyButton (utf8 ("복사")),
      applyButton (utf8 ("라이브 EQ에 적용"))
{
    chart = std::make_unique<SpectrumDisplay>();
    chart->setDbRange (-24.0f, 12.0f);
    chart->showLegend = true;
    addAndMakeVisible (*chart);

    channelBox.setTextWhenNothingSelected (utf8 ("측정된 채널 없음"));
    channelBox.setTextWhenNoChoicesAvailable (utf8 ("측정된 채널 없음"));
    // Picking another channel withdraws the result, since it was fitted for the previous one. The
    // target, band count and limits have no such handler: they are read when compute runs, so a
    // shown result stays until then.
    channelBox.onChange = [this] { clearResult(); };
    addAndMakeVisible (channelBox);

    for (const int id : { 1, 2, 3, 4, 5 })
        bandsBox.addItem (juce::String (EqRecommend::maxBandsForId (id)) + utf8 ("밴드"), id);
    bandsBox.setSelectedId (EqRecommend::defaultBandsId, juce::dontSendNotification);
    addAndMakeVisible (bandsBox);

    targetBox.addItem (utf8 ("현재 목표 곡선"), EqRecommend::currentId);
    targetBox.addItem ("Harman In-Car", EqRecommend::harmanId);
    targetBox.setTooltip (utf8 ("EQ를 맞출 목표: 현재 목표 곡선, Harman In-Car (차량용 목표 곡선) 또는 평탄"));
    targetBox.addItem (utf8 ("평탄"), EqRecommend::flatId);
    targetBox.setSelectedId (EqRecommend::currentId, juce::dontSendNotification);
    addAndMakeVisible (targetBox);

    setupSlider (cutSlider, cutLabel, 3.0, 12.0, 6.0, utf8 ("최대 컷"));
    setupSlider (boostSlider, boostLabel, 0.0, 6.0, 3.0, utf8 ("최대 부스트"));
    setupSlider (minCorrSlider, minCorrLabel, 0.5, 3.0, 1.0, utf8 ("최소 보정"));

    continueToggle.setButtonText (utf8 ("보정 포함 재측정"));
    continueToggle.setTooltip (utf8 ("차량 DSP에 이전 보정을 넣은 뒤 다시 측정했다면 켜세요. 이전 값에서 이어서 맞춥니다."));
    addAndMakeVisible (continueToggle);

    computeButton.onClick = [this] { compute(); };
    copyButton.onClick = [this] { copyTable(); };
    applyButton.onClick = [this] { applyToLiveEq(); };
    addAndMakeVisible (computeButton);
    addAndMakeVisible (applyButton);
    addAndMakeVisible (copyButton);

    statusLabel.setColour (juce::Label::textColourId, Theme::bodyText);
    statusLabel.setFont (juce::Font (13.0f));
    addAndMakeVisible (statusLabel);
}

EQRecommendPanel::~EQRecommendPanel() = default;

// The handler keeps references to the slider and its caption, so both must live as long as each
// other, as members do; the name is captured by value because the caller passes a temporary. The
// starting value is set silently, so the caption is written once by hand.
void EQRecommendPanel::setupSlider (juce::Slider& slider, juce::Label& caption, double min, double max, double value,
                                    const juce::String& name)
{
    slider.setRange (min, max, 0.5);
    slider.setValue (value, juce::dontSendNotification);
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.onValueChange = [this, &slider, &caption, name] { updateSliderLabel (slider, caption, name); };
    updateSliderLabel (slider, caption, name);
    caption.setColour (juce::Label::textColourId, Theme::bodyText);
    caption.setFont (juce::Font (13.0f));
    addAndMakeVisible (caption);
    addAndMakeVisible (slider);
}

void EQRecommendPanel::updateSliderLabel (juce::Slider& slider, juce::Label& caption, const juce::String& name)
{
    caption.setText (name + " " + SweepAnalysis::fixed (slider.getValue(), 1) + " dB", juce::dontSendNotification);
}

void EQRecommendPanel::visibilityChanged()
{
    // Measurements may have been taken while the panel was hidden, so the list is read again each
    // time it appears.
    if (isVisible())
        refreshChannels();
}

//==============================================================================
void EQRecommendPanel::refreshChannels()
{
    // Without a provider the last list is kept and the sources are still rebuilt from it.
    if (measuredProvider)
        measured = measuredProvider();
    rebuildSources();
}

void EQRecommendPanel::rebuildSources()
{
    // The selection is carried over by its label, because indices can shift when the set of
    // measurements changes. All changes to the box are silent; a notification would reach
    // clearResult and drop a result that still fits the selection.
    const auto remembered = channelBox.getText();
    sources = EqRecommend::buildSources (measured);

    channelBox.clear (juce::dontSendNotification);
    int selectId = 0;
    for (size_t i = 0; i < sources.size(); ++i)
    {
        if (sources[i].label.isEmpty())
            continue;
        // The item id is the source index plus one, as a ComboBox uses 0 for no selection. Sources
        // without a label are skipped but keep their number, so id - 1 still indexes sources.
        channelBox.addItem (sources[i].label, (int) i + 1);
        if (sources[i].label == remembered)
            selectId = (int) i + 1;
    }
    if (selectId == 0 && ! sources.empty())
        selectId = 1;
    if (selectId != 0)
        channelBox.setSelectedId (selectId, juce::dontSendNotification);

    // A shown result belongs to the channels it was fitted for; once the selection names
    // other channels it is withdrawn rather than applied to them.
    if (hasResult && historyKey() != resultKey)
    {
        hasResult = false;
        repaint();
    }

    if (measured.empty())
        statusLabel.setText (utf8 ("타임 얼라인먼트에서 채널을 먼저 측정하세요"), juce::dontSendNotification);
}

bool EQRecommendPanel::gatherMeasured (const Source& source, std::vector<float>& hz, std::vector<float>& db) const
{
    return EqRecommend::gatherMeasured (measured, source, hz, db);
}

void EQRecommendPanel::getTargetCurve (std::vector<float>& hz, std::vector<float>& db) const
{
    // For the current curve the provider is asked first, then the copy left by setTarget, and each
    // is used only if it is not empty and both vectors have the same length. If neither qualifies,
    // the request falls through to the generated curve with harmanId, the same one the Harman
    // choice gives.
    const int id = targetBox.getSelectedId();
    if (id == EqRecommend::currentId)
    {
        if (targetProvider && targetProvider (hz, db) && hz.size() == db.size() && ! hz.empty())
            return;
        if (! targetHz.empty() && targetHz.size() == targetDb.size())
        {
            hz = targetHz;
            db = targetDb;
            return;
        }
    }
    EqRecommend::generatedTarget (id == EqRecommend::flatId ? EqRecommend::flatId : EqRecommend::harmanId, hz, db);
}

void EQRecommendPanel::setTarget (const std::vector<float>& hz, const std::vector<float>& db)
{
    targetHz = hz;
    targetDb = db;
}

EqFit::Options EQRecommendPanel::makeOptions() const
{
    EqFit::Options o;
    o.maxBands = EqRecommend::maxBandsForId (bandsBox.getSelectedId());
    o.minCorrectionDb = (float) minCorrSlider.getValue();
    o.maxCutDb = (float) cutSlider.getValue();
    o.maxBoostDb = (float) boostSlider.getValue();
    o.lowHz = 40.0f;
    o.highHz = 16000.0f;
    // The engine's rate counts only when it is positive; otherwise the fit assumes 48 kHz.
    o.sampleRate = engine.sampleRate > 0.0 ? engine.sampleRate : 48000.0;
    return o;
}

juce::String EQRecommendPanel::historyKey() const
{
    // With nothing selected the index is -1 and the key is empty. rebuildSources relies on this:
    // an empty key differs from the key of a shown result, which is then withdrawn.
    const int i = channelBox.getSelectedId() - 1;
    return juce::isPositiveAndBelow (i, (int) sources.size()) ? EqRecommend::historyKey (sources[(size_t) i])
                                                              : juce::String();
}

void EQRecommendPanel::compute()
{
    // This replaces sources and may move the selection, so the index and the reference into
    // sources are taken only afterwards.
    refreshChannels();

    const int i = channelBox.getSelectedId() - 1;
    if (! juce::isPositiveAndBelow (i, (int) sources.size()))
    {
        statusLabel.setText (utf8 ("측정된 채널이 없습니다. 타임 얼라인먼트에서 먼저 측정하세요."),
                             juce::dontSendNotification);
        return;
    }
    const auto& source = sources[(size_t) i];

    // Noise or an overload has no response to correct: fitting it would invent bands.
    if (const auto why = EqRecommend::refusal (measured, source); why.isNotEmpty())
    {
        hasResult = false;
        chart->clearCurves();
        statusLabel.setText (why, juce::dontSendNotification);
        repaint();
        return;
    }

    std::vector<float> tgtHz, tgtDb;
    getTargetCurve (tgtHz, tgtDb);

    const auto key = EqRecommend::historyKey (source);
    const auto prev = history.find (key);
    // Continuing needs both the toggle and an applied record for exactly this source. prevGains
    // points into that history entry, which therefore must stay unchanged until the last use
    // below; a null pointer means a fresh start.
    const bool continued = continueToggle.getToggleState() && prev != history.end();
    const float* prevGains = continued ? prev->second.gains.data() : nullptr;

    const auto fitted = EqRecommend::fitSource (measured, source, crossoverBand, tgtHz, tgtDb, makeOptions(), prevGains);
    if (! fitted.ok)
        return;
    const auto& measHz = fitted.measHz;
    const auto& measDb = fitted.measDb;
    const auto& opts = fitted.options;
    result = fitted.result;
    // The keys and label are copied from the source, so applyToLiveEq addresses the channels that
    // were fitted even after sources has been rebuilt.
    resultKey = key;
    resultKeys = source.keys;
    resultLabel = source.label;

    if (continued)
    {
        // The round counts from the applied record, not from the last computation: after applying
        // round 1, computing twice gives round 2 both times. The largest change is taken over all
        // bands by magnitude, so a band going from -3.0 to -4.5 dB counts as 1.5 dB.
        round = prev->second.round + 1;
        maxChangeDb = 0.0f;
        for (int b = 0; b < EqFit::numBands; ++b)
            maxChangeDb = std::max (maxChangeDb, std::abs (result.gains[b] - prev->second.gains[(size_t) b]));
    }
    else
    {
        round = 1;
        maxChangeDb = 0.0f;
    }
    hasResult = true;
    // The EQ raises or lowers the channel as a whole; the level step matched it, so the card
    // names the gain that keeps that work.
    levelChangeDb = EqRecommend::pinkLevelChangeDb (measHz, measDb, result.gains, prevGains, opts.sampleRate);
    levelLine = EqRecommend::levelChangeText (levelChangeDb);
    // The note is stored as text now, so the card keeps describing the measurement that was fitted
    // when refreshChannels later replaces measured.
    readingLine = EqRecommend::readingNotes (measured, source);

    const auto curves = EqRecommend::displayCurves (measHz, measDb, result, prevGains, opts.sampleRate);
    // The shortfall at the edges is worded only for a bounded fit; the empty string otherwise also
    // clears the line of an earlier result.
    edgeLine = fitted.bounded ? EqRecommend::edgeShortfallText (measHz, curves, fitted.targetHz, fitted.targetDb, opts, fitted.band,
                                                                fitted.setBand)
                              : juce::String();
    chart->setCurvePoints (0, measHz, curves.shown, 0xd9ff5d6c, "측정");
    chart->setCurvePoints (1, measHz, curves.predicted, 0xff3ddc97, "보정 후 예상");
    chart->setCurvePoints (2, measHz, curves.eq, 0xb24fd1ff, "EQ 곡선");
    // The chart gets the target that fitSource returned, which is also the one the edge text was
    // worked out from, rather than the curve passed in.
    chart->setTarget (fitted.targetHz, fitted.targetDb);

    statusLabel.setText (EqRecommend::resultText (result, continued, round, maxChangeDb, opts.minCorrectionDb),
                         juce::dontSendNotification);
    repaint();
}

std::vector<EQRecommendPanel::HistoryRecord> EQRecommendPanel::getHistory() const
{
    std::vector<HistoryRecord> records;
    for (const auto& [key, entry] : history)
    {
        HistoryRecord r;
        r.key = key;
        std::copy (entry.gains.begin(), entry.gains.end(), r.gains);
        r.round = entry.round;
        records.push_back (r);
    }
    return records;
}

void EQRecommendPanel::setHistory (const std::vector<HistoryRecord>& records)
{
    // The records replace the whole history, and of two with the same key the later one wins.
    history.clear();
    for (const auto& r : records)
    {
        HistoryEntry entry;
        std::copy (r.gains, r.gains + EqFit::numBands, entry.gains.begin());
        entry.round = r.round;
        history[r.key] = entry;
    }
    // The round and the largest change of a shown result were counted from the old history, so it
    // is withdrawn.
    hasResult = false;
    repaint();
}

void EQRecommendPanel::clearResult()
{
    hasResult = false;
    repaint();
}

bool EQRecommendPanel::copyTable()
{
    if (! hasResult)
        return false;
    const bool copied = Clipboard::copyText (EqRecommend::tableText (result.gains));
    statusLabel.setText (copied ? utf8 ("표를 클립보드에 복사했습니다") : utf8 ("클립보드에 복사하지 못했습니다"),
                         juce::dontSendNotification);
    return copied;
}

void EQRecommendPanel::applyToLiveEq()
{
    if (! hasResult)
    {
        statusLabel.setText (utf8 ("먼저 EQ 계산을 누르세요"), juce::dontSendNotification);
        return;
    }

    // The gains are copied from the plain array of the fit into the array type that onApply and
    // the history share.
    EqRecommend::Gains gains {};
    std::copy (result.gains, result.gains + EqFit::numBands, gains.begin());
    if (onApply)
        onApply (resultKeys, gains);

    // This is the only place where a computation enters the history, so a result that was never
    // applied is never continued from. Applying the same result again stores the same gains and
    // round, and does not count as another round.
    history[resultKey] = { gains, round };
    statusLabel.setText (EqRecommend::appliedText (resultLabel, result.activeBands, round), juce::dontSendNotification);
}

//==============================================================================
void EQRecommendPanel::resized()
{
    auto area = getLocalBounds().reduced (8);
    // With no room inside the 8 px margins, every child gets empty bounds at the origin.
    if (getWidth() <= 16 || getHeight() <= 16)
        area = {};
    const int W = area.getWidth();

    auto row1 = area.removeFromTop (44);
    std::pair<juce::Component*, int> cells[] = { { &channelBox, 220 }, { &targetBox, 160 }, { &bandsBox, 100 },
                                                 { &computeButton, 110 }, { &applyButton, 150 }, { &copyButton, 80 } };
    // The cells have fixed widths: 820 px plus five gaps of 8 make 860. In a narrower panel
    // removeFromLeft hands out what is left, so the buttons at the right end shrink first, down to
    // nothing.
    for (size_t i = 0; i < std::size (cells); ++i)
    {
        if (i > 0)
            row1.removeFromLeft (8);
        cells[i].first->setBounds (row1.removeFromLeft (cells[i].second));
    }

    area.removeFromTop (8);
    auto row2 = area.removeFromTop (44);
    std::pair<juce::Label*, juce::Slider*> groups[] = { { &cutLabel, &cutSlider }, { &boostLabel, &boostSlider },
                                                         { &minCorrLabel, &minCorrSlider } };
    for (auto& [label, slider] : groups)
    {
        auto g = row2.removeFromLeft (200);
        label->setBounds (g.removeFromTop (22));
        slider->setBounds (g);
        row2.removeFromLeft (12);
    }
    continueToggle.setBounds (row2.removeFromLeft (190));

    area.removeFromTop (8);
    statusLabel.setBounds (area.removeFromTop (36));
    area.removeFromTop (8);

    // The card takes a third of the width but at least 260 px, and 12 px separate it from the
    // chart. At a panel width of 1000, W is 984 and the card's share 328, leaving 644 for the
    // chart. A chart that would be 12 px or less is dropped entirely.
    int chartWidth = W - std::max (W / 3, 260) - 12;
    if (chartWidth < 13)
        chartWidth = 0;
    chart->setBounds (area.removeFromLeft (chartWidth));
}

juce::Rectangle<int> EQRecommendPanel::cardBounds() const
{
    // The card is derived from the chart's bounds, so it is right only after resized has placed
    // the chart. In the 1000 px panel the chart ends at 652, the card starts at 664 and is 1000 -
    // 664 - 8 = 328 px wide.
    const int x = chart->getRight() + 12;
    return { x, chart->getY(), std::max (0, getWidth() - x - 8), chart->getHeight() };
}

void EQRecommendPanel::paint (juce::Graphics& g)
{
    g.fillAll (Theme::panelBackground);
    const auto card = cardBounds();
    g.setColour (Theme::cardFill);
    g.fillRoundedRectangle (card.toFloat(), 16.0f);
    // The padding is limited to half of each side, so a card 20 px wide is reduced by 10 to zero
    // width rather than turned inside out.
    paintCard (g, card.reduced (std::min (16, card.getWidth() / 2), std::min (16, card.getHeight() / 2)));
}

void EQRecommendPanel::paintCard (juce::Graphics& g, juce::Rectangle<int> area) const
{
    // Every piece of the card cuts its height off the top of the same area, so the drawing order
    // is also the order in which space is given out, and the height left decides what still
    // appears.
    const auto line = [&area, &g] (int height, const juce::String& text)
    {
        g.drawText (text, area.removeFromTop (height), juce::Justification::centredLeft, true);
    };

    g.setColour (Theme::valueText);
    g.setFont (juce::Font (17.0f, juce::Font::bold));
    line (24, utf8 ("권장 EQ (라이브 EQ 31밴드, Q ") + SweepAnalysis::fixed (1.41, 2) + ")");
    area.removeFromTop (8);

    if (! hasResult)
    {
        g.setColour (Theme::secondaryText);
        g.setFont (juce::Font (15.0f));
        g.drawFittedText (utf8 ("채널을 고르고 [EQ 계산]을 누르세요.\n\n표의 값이 그대로 라이브 EQ에 적용되고, "
                                "차량 DSP에 같은 값을 입력하면 됩니다."),
                          area.removeFromTop (120), juce::Justification::topLeft, 6);
        return;
    }

    g.setColour (Theme::secondaryText);
    g.setFont (juce::Font (12.0f));
    line (18, EqRecommend::usableRangeText (result.usableLowHz, result.usableHighHz));
    area.removeFromTop (4);

    g.setFont (juce::Font (15.0f));
    const auto& centres = isoThirdOctaveCentres();
    bool anyRow = false;
    // The band index is shared by the gains and the ISO centres, so both must run in the same
    // order. Bands under 0.05 dB are passed over without using up a line, and the list ends once
    // fewer than 22 px remain.
    for (int b = 0; b < EqFit::numBands && area.getHeight() >= 22; ++b)
    {
        const float gain = result.gains[b];
        if (std::abs (gain) < 0.05f)
            continue;
        anyRow = true;
        auto row = area.removeFromTop (22);
        g.setColour (Theme::bodyText);
        g.drawText (DisplayNumbers::hz (centres[(size_t) b]), row.removeFromLeft (90),
                    juce::Justification::centredLeft, true);
        g.setColour (gain > 0.0f ? Theme::good : cutColour);
        g.drawText (EqRecommend::gainText (gain), row.removeFromLeft (80), juce::Justification::centredRight, true);
    }
    if (! anyRow)
    {
        g.setColour (Theme::good);
        // An empty list can mean that the response is close to the target or that bands were held
        // back for noise; the second case must not read as a good result.
        line (22, result.heldForNoiseHz.empty() ? utf8 ("보정할 대역이 없습니다 — 목표에 충분히 가깝습니다")
                                                : utf8 ("지금 측정으로 보정할 대역은 없습니다 — 아래 보류한 대역을 보세요"));
    }

    area.removeFromTop (12);
    g.setFont (juce::Font (13.0f));
    // Each note is tested by itself and needs more than its own height. With 60 px left, the 72 px
    // reading note is skipped but the 54 px note on held bands still fits, so a missing note does
    // not mean that the later ones are missing too.
    if (levelLine.isNotEmpty() && area.getHeight() > 54)
    {
        g.setColour (Theme::bodyText);
        g.drawFittedText (levelLine, area.removeFromTop (54), juce::Justification::topLeft, 3);
    }
    if (readingLine.isNotEmpty() && area.getHeight() > 72)
    {
        g.setColour (Theme::caution);
        g.drawFittedText (readingLine, area.removeFromTop (72), juce::Justification::topLeft, 4);
    }
    if (const auto held = EqRecommend::noiseHeldText (result.heldForNoiseHz); held.isNotEmpty() && area.getHeight() > 54)
    {
        g.setColour (Theme::caution);
        g.drawFittedText (held, area.removeFromTop (54), juce::Justification::topLeft, 3);
    }
    if (edgeLine.isNotEmpty() && area.getHeight() > 54)
    {
        g.setColour (Theme::caution);
        g.drawFittedText (edgeLine, area.removeFromTop (54), juce::Justification::topLeft, 3);
    }
    if (result.boostLimited && area.getHeight() > 36)
    {
        g.setColour (warmWarning);
        g.drawFittedText (utf8 ("부스트 한도에 걸린 대역이 있습니다. 그만큼 모자란 곳은 EQ보다 위상·배치 문제일 가능성이 큽니다."),
                          area.removeFromTop (36), juce::Justification::topLeft, 2);
    }
    // The colour is set again because the boost note above may have changed it.
    g.setColour (Theme::caution);
    for (const auto& dip : result.narrowDips)
    {
        // All dips need the same height, so the first one that does not fit ends the list.
        if (area.getHeight() < 36)
            break;
        // The dip text carries a minus sign (U+2212) the Hangul face has no glyph for.
        SymbolText::drawFitted (g, EqRecommend::dipText (dip), g.getCurrentFont(), area.removeFromTop (36),
                                juce::Justification::topLeft, 2, 0.7f);
    }
}

KeepInSight::Areas EQRecommendPanel::keepInSight() const
{
    // The channel, its target and band count, the limits and "EQ 계산": the row the screen is
    // worked from, between bands typed into the window.
    Areas areas;
    addShown (areas.now, *this, { &channelBox, &targetBox, &bandsBox, &computeButton, &applyButton, &copyButton,
                                  &cutSlider, &boostSlider, &minCorrSlider, &continueToggle });
    return areas;
}

//==============================================================================
void EQRecommendPanel::connect (ScreenServices& shell)
{
    // The callbacks hold the shell by reference, so it must exist for as long as this panel can
    // call them. They are called on demand; connecting does not fill the channel list, which waits
    // for the next refreshChannels.
    measuredProvider = [&shell]
    {
        std::vector<Measured> list;
        // The values are copied, so the panel works on a snapshot until the next refresh. The
        // braces fill Measured by position: reordering its members without changing this list
        // would swap values, silently where the types agree.
        for (const auto& m : shell.measuredChannels())
            list.push_back ({ m.id, m.name, m.magDb, m.sampleRate, m.noSignal, m.clipped, m.noiseDoubtDb, m.levelDb,
                              m.noiseDoubtDamaged, m.noiseBuried, m.noiseDbfs });
        return list;
    };
    targetProvider = [&shell] (std::vector<float>& hz, std::vector<float>& db) { return shell.targetCurve (hz, db); };
    crossoverBand = [&shell] (const juce::String& key, ChannelTarget::Band& band) { return shell.crossoverBand (key, band); };
    onApply = [&shell] (const juce::StringArray& keys, const EqRecommend::Gains& gains) { shell.applyEqToChannels (keys, gains); };
}
