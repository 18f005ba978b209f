// The time-alignment panel's views: charts, gauges, view choice, card menu, trace colours,
// offset, layout and painting.
#include "panels/timealign/SweepPanel.h"

#include "panels/timealign/SweepLayout.h"
#include "engine/VirtualCarDsp.h"
#include "ui/CardBackground.h"
#include "ui/Theme.h"

#include <cmath>

namespace
{
    // Draws the measured channels and lays the panel out. Curves flow from details through
    // SweepOffThread::chartCurves into applyChartCurves, which fills the three charts; a new
    // offset or trace colour runs that path again, while showing or hiding a channel only flips
    // flags. selectView switches between four sets of components. A card's menu is built with item
    // ids that cardMenuResult turns back into actions. resized takes its rectangles from
    // SweepLayout::compute and keeps the card areas, which paint and the gauges use afterwards.
    juce::String korean (const char* text) { return juce::String::fromUTF8 (text); }

    // Rounds to the nearest whole number; in the default rounding mode a half goes to the even
    // neighbour, so 12.5 reads 12 and 13.5 reads 14.
    juce::String wholeNumber (float value)
    {
        return juce::String ((int) std::nearbyint (value));
    }
}

//==============================================================================
void SweepPanel::selectView (int view)
{
    // Views count from 1 and the buttons from 0, so view 3 lights viewButtons[2].
    currentView = view;
    for (int i = 0; i < 4; ++i)
        viewButtons[i].setToggleState (view == i + 1, juce::dontSendNotification);

    irLanes.setVisible (view == 1);
    impulseChart.setVisible (view == 2);
    for (auto* c : std::initializer_list<juce::Component*> { &magnitudeChart, &phaseChart, &phaseChoice })
        c->setVisible (view == 3);
    for (auto* c : std::initializer_list<juce::Component*> { &table, &referenceChoice, &dspTextLabel, &offsetLabel, &offsetSlider,
                                                             &autoOffsetButton, &zeroOffsetButton, &showAllButton, &hideAllButton })
        c->setVisible (view == 4);
    // The card needs both conditions: coming back to view 1 must not bring up a card that has not
    // been revealed.
    dspCard.setVisible (view == 1 && dspCard.revealed);
    repaint();
}

// Makes every curve anew from details, so it suits a changed offset or colour; a mere change of
// visibility goes straight to the charts instead.
void SweepPanel::updateCharts()
{
    std::map<juce::String, SweepOffThread::ChartCurves> curves;
    const float offset = offsetMs();
    for (const auto& [key, d] : details)
        curves[key] = SweepOffThread::chartCurves (d, offset);
    applyChartCurves (std::move (curves));
}

// Takes the curves by value because their traces and indexes are moved into the charts. A channel
// in details without an entry in curves is skipped, and one in curves but not in details is not
// drawn.
void SweepPanel::applyChartCurves (std::map<juce::String, SweepOffThread::ChartCurves> curves)
{
    for (auto* chart : { &impulseChart, &magnitudeChart, &phaseChart })
        chart->clearTraces();

    // The curves carry their times with the offset already taken off.
    float lo = 0.0f, hi = 0.0f;
    bool any = false;

    for (const auto& [key, d] : details)
    {
        const auto it = curves.find (key);
        if (it == curves.end())
            continue;

        const auto colour = channelColour (key);
        const auto label = displayName (key);
        for (auto [chart, curve] : { std::pair<SweepChart*, SweepOffThread::ChartCurve*> { &impulseChart, &it->second.impulse },
                                     { &magnitudeChart, &it->second.magnitude },
                                     { &phaseChart, &it->second.phase } })
        {
            // A channel may have some curves and not others; an empty one simply leaves that chart
            // without its trace.
            if (curve->trace.x.empty())
                continue;
            curve->trace.colour = colour;
            curve->trace.label = label;
            curve->trace.visible = d.visible;
            chart->setTrace (key, std::move (curve->trace), std::move (curve->index));
        }
        if (it->second.arrivalMs && ! d.noSignal)
            impulseChart.setArrivalMark (key, *it->second.arrivalMs);

        // From the arrival to the peak: a subwoofer's lies its filters' hold later.
        const float from = it->second.arrivalMs ? std::min (*it->second.arrivalMs, it->second.peakMs) : it->second.peakMs;
        const float to = it->second.peakMs;
        // Hidden channels and non-finite times must not stretch the range that is brought into
        // view.
        if (d.visible && std::isfinite (from) && std::isfinite (to))
        {
            // The first channel sets both ends, since the starting zeros are no measurement. Spans
            // of 3 to 5 ms and 4 to 9 ms give 3 to 9, where counting the zeros would give 0 to 9.
            lo = any ? std::min (lo, from) : from;
            hi = any ? std::max (hi, to) : to;
            any = true;
        }
    }

    // With no usable channel the chart's time range is left as it was.
    if (any)
        impulseChart.ensureTimeVisible (lo, hi);
}

void SweepPanel::updateQualityGauges()
{
    const auto it = details.find (gaugeChannelKey);
    if (gaugeChannelKey.isEmpty() || it == details.end())
    {
        // No channel chosen, or its result is gone: both gauges are emptied, so no earlier
        // channel's reading stays up.
        snrGauge.clear();
        clarityGauge.clear();
        repaint (gaugeCardArea);
        return;
    }

    const auto& d = it->second;
    // Clipping overrides the ratio, because a high figure from an overloaded recording would look
    // like a good one. Otherwise 50 dB fills the gauge: 20 dB gives 0.4 and the good colour, while
    // exactly 15 dB still counts as caution.
    if (d.clipped)
        snrGauge.setValue (1.0f, korean ("과부하"), Theme::overloaded);
    else
        snrGauge.setValue (d.snrDb / 50.0f, wholeNumber (d.snrDb) + " dB",
                           d.snrDb > 15.0f ? Theme::good : d.snrDb > 5.0f ? Theme::caution : Theme::bad);

    const float c = d.polarityCertainty;
    const float value = c < 0.0f ? 0.0f : std::min (c, 1.0f);
    // A negative certainty shows as 0% in the bad colour and one above 1 as 100%. The limits are
    // exclusive: 0.3 gives 30% and caution, 0.5 is still caution, 0.25 is bad.
    const auto colour = c < 0.0f ? Theme::bad : value > 0.5f ? Theme::good : value > 0.25f ? Theme::caution : Theme::bad;
    clarityGauge.setValue (value, wholeNumber (value * 100.0f) + "%", colour);
    repaint (gaugeCardArea);
}

//==============================================================================
juce::PopupMenu SweepPanel::buildCardMenu (const juce::String& key) const
{
    // The item ids are a contract with cardMenuResult: 1 measures, 2 shows or hides, 3 picks a
    // colour, 100 drops the channel's own output and 101 to 108 assign one.
    juce::PopupMenu menu;
    menu.addItem (1, korean ("이 채널 측정"), ! recording.load() && ! sequenceRunning);

    juce::PopupMenu outputs;
    const auto assigned = outputAssignments.find (key);
    outputs.addItem (100, korean ("상단 출력 설정 따름"), true, assigned == outputAssignments.end());
    // The sweep plays on the n-th output the device hands over: beyond the active ones
    // nothing would sound, so those say so (the device panel switches more on).
    int active = 0;
    // Without a device active stays 0 and all eight outputs are marked as off.
    if (auto* device = engine.deviceManager.getCurrentAudioDevice())
        active = device->getActiveOutputChannels().countNumberOfSetBits();
    // n counts from 0, the label from 1: the third output has id 103 and is stored as 2. With two
    // active outputs the third to eighth carry the note but can still be chosen.
    for (int n = 0; n < 8; ++n)
        outputs.addItem (101 + n, korean ("출력 ") + juce::String (n + 1) + (n < active ? juce::String() : korean (" (장치에서 꺼짐)")),
                         true, assigned != outputAssignments.end() && assigned->second == n);
    menu.addSubMenu (korean ("출력 지정 (연속 측정 자동 진행)"), outputs);

    if (const auto d = details.find (key); d != details.end())
        menu.addItem (2, d->second.visible ? korean ("그래프에서 숨기기") : korean ("그래프에 표시"));
    menu.addItem (3, korean ("그래프 색 바꾸기..."));
    return menu;
}

void SweepPanel::showCardMenu (const juce::String& key)
{
    // The menu answers later, when the panel may be gone, so the callback holds its own copy of
    // the key and checks the panel pointer first.
    buildCardMenu (key).showMenuAsync (juce::PopupMenu::Options().withMousePosition(), [safe = self, key] (int result)
    {
        if (auto* panel = safe.getComponent())
            panel->cardMenuResult (key, result);
    });
}

void SweepPanel::cardMenuResult (const juce::String& key, int result)
{
    // JUCE reports 0 when the menu is dismissed without a choice.
    if (result == 0)
        return;

    if (result == 1)
    {
        measureChannel (key);
    }
    else if (result == 100)
    {
        outputAssignments.erase (key);
    }
    else if (result >= 101 && result <= 108)
    {
        outputAssignments[key] = result - 101;
    }
    else if (result == 2)
    {
        // The results may have been cleared while the menu was open.
        if (auto it = details.find (key); it != details.end())
        {
            // The flag in details is what the next rebuild of the charts reads; the charts are
            // told directly as well, so no curve has to be computed again.
            it->second.visible = ! it->second.visible;
            for (auto* chart : { &impulseChart, &magnitudeChart, &phaseChart })
                chart->setTraceVisible (key, it->second.visible);
        }
    }
    else if (result == 3)
    {
        openColourChooser (key);
    }
    refreshCards();
}

void SweepPanel::openColourChooser (const juce::String& key)
{
    colourEditKey = key;
    auto selector = std::make_unique<juce::ColourSelector> (juce::ColourSelector::showColourAtTop | juce::ColourSelector::showSliders
                                                            | juce::ColourSelector::showColourspace);
    selector->setCurrentColour (juce::Colour (channelColour (key)), juce::dontSendNotification);
    selector->setSize (260, 300);
    // Listening only after the start colour is set: opening the chooser changes nothing.
    selector->addChangeListener (this);

    // Has to come before colourSelector and colourBox are overwritten, as the old chooser is
    // reached through them. Since colourEditKey already names the new channel, a late change from
    // the old selector would otherwise recolour the wrong one.
    closeColourChooser();
    // Noted before the move below hands the selector's ownership to the call-out box.
    colourSelector = selector.get();
    const auto mouse = juce::Desktop::getMousePosition();
    colourBox = &juce::CallOutBox::launchAsynchronously (std::move (selector), { mouse.x, mouse.y, 1, 1 }, nullptr);
}

void SweepPanel::closeColourChooser()
{
    // The box goes away asynchronously (its modal callback owns it): stop listening first.
    if (auto* s = colourSelector.getComponent())
        s->removeChangeListener (this);
    // Either pointer may be null, as when no chooser has been opened, so calling this with nothing
    // open does nothing.
    if (auto* box = colourBox.getComponent())
        box->dismiss();
    colourSelector = nullptr;
    colourBox = nullptr;
}

void SweepPanel::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* selector = dynamic_cast<juce::ColourSelector*> (source);
    if (selector == nullptr || colourEditKey.isEmpty())
        return;
    // Forces full opacity whatever alpha was picked: 0x80ff0000 is stored as 0xffff0000.
    customColours[colourEditKey] = selector->getCurrentColour().getARGB() | 0xff000000u;
    updateCharts();
    updateTable();
}

//==============================================================================
void SweepPanel::setOffset (double ms)
{
    // The slider holds the new value at once and its listeners hear of it later; the charts are
    // redrawn here without waiting for them.
    offsetSlider.setValue (ms, juce::sendNotificationAsync);
    updateCharts();
}

void SweepPanel::autoOffset()
{
    if (details.empty())
        return;
    // Starts from a real channel rather than 0, which would win over any set of positive times.
    // Starts of 4.2, 3.1 and 6.0 ms give an offset of 3.1. The check above keeps begin() valid.
    float earliest = SweepOffThread::axisStartMs (details.begin()->second);
    for (const auto& [key, d] : details)
        earliest = std::min (earliest, SweepOffThread::axisStartMs (d));
    setOffset (earliest);
}

void SweepPanel::setAllVisible (bool visible)
{
    for (auto& [key, d] : details)
    {
        // Stored as well as sent to the charts, so the choice outlives the next updateCharts.
        d.visible = visible;
        for (auto* chart : { &impulseChart, &magnitudeChart, &phaseChart })
            chart->setTraceVisible (key, visible);
    }
    refreshCards();
}

//==============================================================================
void SweepPanel::resized()
{
    SweepLayout::Input in;
    in.width = getWidth();
    in.height = getHeight();
    in.stopVisible = stopButton.isVisible();
    in.virtualDspVisible = VirtualCarDsp::isCurrentDevice (engine.deviceManager);
    // Button and layout use the same flag, so room is set aside exactly when the button shows.
    virtualDspButton.setVisible (in.virtualDspVisible);
    in.cardsWidth = cards.minimumWidth (getWidth());
    in.dspPreferredHeight = dspCard.preferredHeight();
    const auto a = SweepLayout::compute (in);

    sequenceButton.setBounds (a.sequenceButton);
    stopButton.setBounds (a.stopButton);
    loopbackButton.setBounds (a.loopbackButton);
    lengthChoice.setBounds (a.lengthChoice);
    averagingChoice.setBounds (a.averagingChoice);
    outputChoice.setBounds (a.outputChoice);
    smoothingChoice.setBounds (a.smoothingChoice);
    resetButton.setBounds (a.resetButton);
    for (int i = 0; i < 4; ++i)
        viewButtons[i].setBounds (a.viewButtons[i]);

    statusLabel.setBounds (a.statusLabel);
    loopbackLabel.setBounds (a.loopbackLabel);
    virtualDspButton.setBounds (a.virtualDspButton);
    activityLabel.setBounds (a.activityLabel);

    cardViewport.setBounds (a.cardViewport);
    cards.setSize (a.cards.getWidth(), a.cards.getHeight());

    // Kept for paint, which draws the card backgrounds from these areas; updateQualityGauges also
    // repaints through gaugeCardArea.
    mainCardArea = a.mainCard;
    planCardArea = a.planCard;
    gaugeCardArea = a.gaugeCard;
    carPlan.setBounds (a.planCard);
    snrGauge.setBounds (a.snrGauge);
    clarityGauge.setBounds (a.clarityGauge);

    // The DSP values card stands beside the lanes, never over them.
    irLanes.setBounds (dspCard.revealed ? a.inner.withTrimmedRight (std::min (a.inner.getWidth() / 2, a.dspCard.getWidth() + 8))
                                        : a.inner);
    impulseChart.setBounds (a.inner);
    phaseChoice.setBounds (a.phaseChoice);
    magnitudeChart.setBounds (a.magnitudeChart);
    phaseChart.setBounds (a.phaseChart);

    offsetLabel.setBounds (a.offsetLabel);
    offsetSlider.setBounds (a.offsetSlider);
    autoOffsetButton.setBounds (a.autoOffsetButton);
    zeroOffsetButton.setBounds (a.zeroOffsetButton);
    referenceChoice.setBounds (a.referenceChoice);
    showAllButton.setBounds (a.showAllButton);
    hideAllButton.setBounds (a.hideAllButton);
    table.setBounds (a.table);
    dspTextLabel.setBounds (a.dspTextLabel);
    dspCard.setBounds (a.dspCard);
}

void SweepPanel::paint (juce::Graphics& g)
{
    for (const auto& area : { mainCardArea, planCardArea, gaugeCardArea })
        if (area.getWidth() > 0 && area.getHeight() > 0)
            drawCardBackground (g, area.toFloat(), 16.0f);

    if (gaugeCardArea.isEmpty())
        return;

    auto title = korean ("측정 품질");
    for (const auto& c : channels)
        if (c.key == gaugeChannelKey)
        {
            // A nameless channel leaves the plain title, without a dangling separator.
            if (c.name.isNotEmpty())
                title << " · " << c.name;
            break;
        }
    const auto& r = gaugeCardArea;
    g.setColour (Theme::secondaryText);
    g.setFont (juce::Font (12.0f, juce::Font::bold));
    // The clamps keep width and height from going negative on a tiny card: a height of 100 gives a
    // 16 high title, 24 gives 8 and 10 gives 0.
    g.drawText (title, r.getX() + 16, r.getY() + 8, std::max (r.getWidth() - 32, 0),
                std::min (std::max (r.getHeight() - 16, 0), 16), juce::Justification::centredLeft, true);
}
