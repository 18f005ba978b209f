/*
 * Keeps the latest measurement and feeds it to three stacked views: magnitude, phase and
 * waterfall. setMeasurement stores the arrays first and then refreshes all three from the stored
 * copies. The phase selector redraws its strip at once, while a new window or span choice takes
 * effect at the next computeWaterfall, from the refresh button or a new measurement.
 */
#include "panels/acoustics/WaterfallPanel.h"

#include "dsp/PhaseAnalysis.h"
#include "panels/acoustics/WaterfallAnalysis.h"
#include "ui/Theme.h"

namespace
{
    // The literals hold Korean text, which juce::String's plain char constructor would not decode
    // as UTF-8.
    juce::String k (const char* utf8) { return juce::String::fromUTF8 (utf8); }
}

WaterfallPanel::WaterfallPanel (AudioEngine& e) : engine (e)
{
    juce::ignoreUnused (engine);

    refreshButton.setButtonText (k ("새로고침"));
    refreshButton.onClick = [this] { computeWaterfall(); };
    addAndMakeVisible (refreshButton);

    // Ids count from 1 in list order, and computeWaterfall uses them to index its own tables, so
    // both lists must change together. The defaults, 10 ms and 500 ms, ask for 50 slices.
    windowBox.addItemList ({ "5 ms", "10 ms", "20 ms", "50 ms" }, 1);
    windowBox.setSelectedId (2, juce::dontSendNotification);
    addAndMakeVisible (windowBox);

    spanBox.addItemList ({ "200 ms", "500 ms", "1000 ms", "2000 ms" }, 1);
    spanBox.setSelectedId (2, juce::dontSendNotification);
    addAndMakeVisible (spanBox);

    phaseBox.addItemList ({ k ("측정 위상"), k ("최소위상"), k ("초과위상") }, 1);
    phaseBox.setSelectedId (1, juce::dontSendNotification);
    phaseBox.onChange = [this] { updatePhaseView(); };
    addAndMakeVisible (phaseBox);

    delayLabel.setColour (juce::Label::textColourId, Theme::secondaryText);
    delayLabel.setFont (juce::Font (13.0f));
    addAndMakeVisible (delayLabel);

    statusLabel.setColour (juce::Label::textColourId, Theme::secondaryText);
    statusLabel.setText (k ("타임 얼라인먼트 측정 결과 불러오기"), juce::dontSendNotification);
    addAndMakeVisible (statusLabel);

    spectrum.setDbRange (-60.0f, 10.0f);
    spectrum.showLegend = true;
    addAndMakeVisible (spectrum);
    phaseStrip.setShowCoherence (false);
    addAndMakeVisible (phaseStrip);
    addAndMakeVisible (display);
}

void WaterfallPanel::setMeasurement (const std::vector<float>& ir, double rate, const std::vector<float>& magDb,
                                     const std::vector<float>& phase)
{
    impulse = ir;
    sampleRate = rate;
    magnitudeDb = magDb;
    phaseDeg = phase;

    spectrum.sampleRate = rate;
    showMagnitude();
    updatePhaseView();
    computeWaterfall();
}

void WaterfallPanel::setChannelName (const juce::String& name)
{
    channelName = name;
    // The name is part of the curve's label, so the curve is set again. Before the first
    // measurement this does nothing, and the stored name appears with the first magnitude.
    showMagnitude();
}

void WaterfallPanel::showMagnitude()
{
    if (magnitudeDb.empty())
        return;
    // The legend says whose response (and waterfall) this is.
    const auto name = channelName.isNotEmpty() ? channelName + k (" · 주파수 응답") : k ("주파수 응답");
    // A spectrum of n/2 + 1 bins belongs to an FFT of n points: 1025 values give 2048. The minimum
    // of 2 covers a single value.
    spectrum.setFftSize (juce::jmax (2, (int) (magnitudeDb.size() - 1) * 2));
    spectrum.setCurve (0, magnitudeDb, Theme::measuring.getARGB(), name.toStdString(), false, false);
}

void WaterfallPanel::computeWaterfall()
{
    // Only the status text changes here; the map keeps what it last showed.
    if (impulse.empty())
    {
        statusLabel.setText (k ("임펄스 데이터가 없습니다. 타임 얼라인먼트를 먼저 측정하세요."), juce::dontSendNotification);
        return;
    }

    const float windows[] = { 5.0f, 10.0f, 20.0f, 50.0f }, spans[] = { 200.0f, 500.0f, 1000.0f, 2000.0f };
    // With nothing selected the id is 0, which the clamp turns into the first entry, 5 ms.
    const float windowMs = windows[juce::jlimit (1, 4, windowBox.getSelectedId()) - 1];
    const float spanMs = spans[juce::jlimit (1, 4, spanBox.getSelectedId()) - 1];

    const auto result = WaterfallAnalysis::compute (impulse, sampleRate, windowMs, spanMs);
    display.setData (result.slices, result.freqs, result.windowMs);
    statusLabel.setText (WaterfallAnalysis::statusText (result), juce::dontSendNotification);
}

void WaterfallPanel::updatePhaseView()
{
    if (phaseDeg.empty())
    {
        phaseStrip.clear();
        delayLabel.setText ({}, juce::dontSendNotification);
        return;
    }

    // Minimum and excess phase are derived from magnitude and phase together, so unequal lengths
    // fall back to the measured phase whatever the selector says.
    if (magnitudeDb.size() != phaseDeg.size())
    {
        phaseStrip.setData (phaseDeg, {}, sampleRate);
        return;
    }

    const int view = phaseBox.getSelectedId();
    const auto r = computeExcessPhase (magnitudeDb, phaseDeg, sampleRate);
    // An invalid result also falls back to the measured phase. The delay is shown with both
    // derived views and blanked with the measured one.
    if (r.valid && (view == 2 || view == 3))
    {
        phaseStrip.setData (view == 2 ? r.minPhaseDeg : r.excessPhaseDeg, {}, sampleRate);
        delayLabel.setText (WaterfallAnalysis::delayText (r.medianExcessDelayMs), juce::dontSendNotification);
    }
    else
    {
        phaseStrip.setData (phaseDeg, {}, sampleRate);
        delayLabel.setText ({}, juce::dontSendNotification);
    }
}

void WaterfallPanel::paint (juce::Graphics& g)
{
    g.fillAll (Theme::panelBackground);
}

void WaterfallPanel::resized()
{
    auto area = getLocalBounds().reduced (6);
    auto row = area.removeFromTop (38);
    refreshButton.setBounds (row.removeFromLeft (90).reduced (2));
    windowBox.setBounds (row.removeFromLeft (90).reduced (2));
    spanBox.setBounds (row.removeFromLeft (90).reduced (2));
    phaseBox.setBounds (row.removeFromLeft (120).reduced (2));
    delayLabel.setBounds (row.removeFromLeft (130).reduced (2));
    statusLabel.setBounds (row.reduced (2));

    // Taken before the gaps are cut. The spectrum gets 34 % of it less one gap, the strip 34 % of
    // what is then left, and the map the rest: 414 pixels split into 139, 90 and 173 plus three
    // gaps of 4.
    const int remaining = area.getHeight();
    area.removeFromTop (4);
    spectrum.setBounds (area.removeFromTop ((int) (0.34 * (remaining - 4))));
    area.removeFromTop (4);
    phaseStrip.setBounds (area.removeFromTop ((int) (area.getHeight() * 0.34)));
    area.removeFromTop (4);
    display.setBounds (area);
}
