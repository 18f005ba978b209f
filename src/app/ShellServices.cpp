/*
 * Passes requests between screens on to the main component, or to a panel looked up by key on each
 * call. A panel that is not found is skipped when something is sent to it, while a question put to
 * it gets an empty list, zero or false. The one member is the reference to the main component, so
 * results, curves and settings stay with the panels. For sessions, the record calls act at once,
 * while sessionCurves and sessionLoadPreparation return a function the caller runs later on a
 * record.
 */
#include "app/ShellServices.h"

#include "app/MainComponent.h"
#include "docs/SessionPanel.h"
#include "panels/acoustics/WaterfallPanel.h"
#include "panels/level/SPLPanel.h"
#include "panels/level/SoundMeterPanel.h"
#include "panels/live/LiveEQPanel.h"
#include "panels/live/RTAPanel.h"
#include "panels/setup/ChannelsPanel.h"
#include "panels/setup/LevelMatchPanel.h"
#include "panels/timealign/SweepPanel.h"
#include "panels/tuning/ChannelTargetPanel.h"
#include "panels/tuning/DelayCalcPanel.h"
#include "panels/tuning/EQRecommendPanel.h"
#include "panels/tuning/TargetPanel.h"
#include "panels/tuning/XoverPanel.h"

//==============================================================================
void ShellServices::showPanel (const juce::String& key)
{
    main.showPanel (key);
}

void ShellServices::openVirtualDsp()
{
    main.openVirtualDsp();
}

// Does nothing while there is no such window; it never opens one.
void ShellServices::virtualDspChanged()
{
    if (auto* window = main.getVirtualDspWindow())
        window->getEditor().rebuild();
}

PanelShot ShellServices::capturePanel (const juce::String& key, int width, int height, const juce::StringArray& buttonTexts)
{
    return main.capturePanel (key, width, height, buttonTexts);
}

//==============================================================================
std::vector<ChannelMeasurement> ShellServices::measuredChannels()
{
    auto* sweep = main.panelAs<SweepPanel> ("sweep");
    // Returned by value, so the caller has its own list. An empty list can mean no sweep screen or
    // no results.
    return sweep != nullptr ? sweep->getResults() : std::vector<ChannelMeasurement>();
}

std::vector<ChannelMeasurement> ShellServices::baselineChannels()
{
    auto* sweep = main.panelAs<SweepPanel> ("sweep");
    return sweep != nullptr ? sweep->getBaseline() : std::vector<ChannelMeasurement>();
}

juce::int64 ShellServices::measuredAt (const juce::String& key)
{
    auto* sweep = main.panelAs<SweepPanel> ("sweep");
    // Zero is the answer without a sweep screen, so a caller must not take it for a time.
    return sweep != nullptr ? sweep->measuredAt (key) : 0;
}

void ShellServices::rebaseMeasurements()
{
    // Lists fetched earlier through baselineChannels are copies and do not follow this change.
    if (auto* sweep = main.panelAs<SweepPanel> ("sweep"))
        sweep->setBaselineFromCurrent();
}

void ShellServices::channelMeasured (const juce::String& name, const std::vector<float>& ir, double sampleRate,
                                     const std::vector<float>& magDb, const std::vector<float>& phaseDeg)
{
    // The waterfall takes the measurement, then the EQ recommendation re-reads its channel list.
    if (auto* waterfall = main.panelAs<WaterfallPanel> ("waterfall"))
    {
        // The name is in place before the data it belongs to arrives.
        waterfall->setChannelName (name);
        waterfall->setMeasurement (ir, sampleRate, magDb, phaseDeg);
    }
    if (auto* recommend = main.panelAs<EQRecommendPanel> ("eq_recommend"))
        recommend->refreshChannels();
}

//==============================================================================
bool ShellServices::targetCurve (std::vector<float>& freqs, std::vector<float>& db)
{
    auto* target = main.panelAs<TargetPanel> ("target");
    // Here both vectors are left untouched; the false further down comes after the panel was given
    // them to fill.
    if (target == nullptr)
        return false;
    target->getTarget (freqs, db);
    // A target without frequencies counts as no target.
    return ! freqs.empty();
}

void ShellServices::applyTargetCurve (const std::vector<float>& freqs, const std::vector<float>& db)
{
    // The curve to the EQ recommendation, RTA, live EQ, SPL and channel-target screens, in
    // that order.
    if (auto* recommend = main.panelAs<EQRecommendPanel> ("eq_recommend"))
        recommend->setTarget (freqs, db);
    if (auto* rta = main.panelAs<RTAPanel> ("rta"))
        rta->setTargetCurve (freqs, db);
    if (auto* liveEq = main.panelAs<LiveEQPanel> ("liveeq"))
        liveEq->setTargetCurve (freqs, db);
    if (auto* spl = main.panelAs<SPLPanel> ("spl"))
        spl->setTargetCurve (freqs, db);
    if (auto* channelTarget = main.panelAs<ChannelTargetPanel> ("channel_target"))
        channelTarget->setTarget (freqs, db);
}

bool ShellServices::crossoverBand (const juce::String& key, ChannelTarget::Band& band)
{
    auto* xover = main.panelAs<XoverPanel> ("xover");
    // Without the crossover screen band keeps the caller's values; otherwise the panel's own
    // answer decides.
    return xover != nullptr && xover->getCrossover (key, band);
}

void ShellServices::crossoverCurveChanged (const std::vector<float>& freqs, const std::vector<float>& db)
{
    if (auto* liveEq = main.panelAs<LiveEQPanel> ("liveeq"))
        liveEq->setCrossoverCurve (freqs, db);
}

void ShellServices::applyBandCorrections (const std::vector<std::pair<float, float>>& corrections)
{
    if (auto* liveEq = main.panelAs<LiveEQPanel> ("liveeq"))
    {
        // The corrections are in place before the screen comes forward. Without a live EQ panel
        // neither step happens and the user stays on the current screen.
        liveEq->applyBandCorrections (corrections);
        main.showPanel ("liveeq");
    }
}

void ShellServices::applyEqToChannels (const juce::StringArray& keys, const std::array<float, EqFit::numBands>& gains)
{
    // Unlike applyBandCorrections, this leaves the current screen showing. The same gains go with
    // the whole list of keys.
    if (auto* liveEq = main.panelAs<LiveEQPanel> ("liveeq"))
        liveEq->applyEqToChannels (keys, gains);
}

//==============================================================================
void ShellServices::enabledChannelsChanged (const std::set<juce::String>& ids)
{
    // The same set to each screen that works per channel, in this order: crossover, level
    // match, time alignment, live EQ, channel target, delay.
    if (auto* xover = main.panelAs<XoverPanel> ("xover"))
        xover->setEnabledChannels (ids);
    if (auto* levelMatch = main.panelAs<LevelMatchPanel> ("levelmatch"))
        levelMatch->setEnabledChannels (ids);
    if (auto* sweep = main.panelAs<SweepPanel> ("sweep"))
        sweep->setSelectedChannels (ids);
    if (auto* liveEq = main.panelAs<LiveEQPanel> ("liveeq"))
        liveEq->setEnabledChannels (ids);
    if (auto* channelTarget = main.panelAs<ChannelTargetPanel> ("channel_target"))
        channelTarget->setEnabledChannels (ids);
    if (auto* delay = main.panelAs<DelayCalcPanel> ("delay_calc"))
        delay->setEnabledChannels (ids);
}

void ShellServices::calibrationChanged (float offsetDb, bool calibrated)
{
    // The microphone's SPL offset to each screen that shows absolute levels, in this order;
    // the RTA takes the flag first.
    if (auto* spl = main.panelAs<SPLPanel> ("spl"))
        spl->setCalibration (offsetDb, calibrated);
    // Float and bool convert into each other silently, so the order matters: an offset of 94.5
    // passed as the flag would read as true, and a true flag passed as the offset as 1 dB.
    if (auto* rta = main.panelAs<RTAPanel> ("rta"))
        rta->setCalibration (calibrated, offsetDb);
    if (auto* soundMeter = main.panelAs<SoundMeterPanel> ("soundmeter"))
        soundMeter->setCalibration (offsetDb, calibrated);
}

void ShellServices::catalogueChanged()
{
    // The channels screen first: the per-channel screens get the reconciled set before they
    // rebuild their lists, in this order.
    if (auto* channels = main.panelAs<ChannelsPanel> ("channels"))
        channels->refreshChannels();
    if (auto* xover = main.panelAs<XoverPanel> ("xover"))
        xover->rebuildChannelButtons();
    if (auto* sweep = main.panelAs<SweepPanel> ("sweep"))
        sweep->catalogueChanged();
    if (auto* levelMatch = main.panelAs<LevelMatchPanel> ("levelmatch"))
    {
        // Gathering comes before rebuilding, so that the list is not built from the channels
        // collected last time.
        levelMatch->collectChannels();
        levelMatch->rebuildChannelList();
    }
    if (auto* liveEq = main.panelAs<LiveEQPanel> ("liveeq"))
        liveEq->rebuildChannelCombo();
    if (auto* delay = main.panelAs<DelayCalcPanel> ("delay_calc"))
        delay->refreshChannels();
    if (auto* channelTarget = main.panelAs<ChannelTargetPanel> ("channel_target"))
        channelTarget->refreshMeasured();
}

//==============================================================================
Session::Data ShellServices::sessionRecord (bool withCurves)
{
    // Assembled from the panels, then parts unchanged since a session was loaded get the loaded
    // file's values. withCurves affects only the measured part; live EQ and recommendation history
    // are added either way.
    return main.buildSessionData (withCurves);
}

Session::Data ShellServices::sessionOutline()
{
    // Built without curves, live EQ or recommendation history, but still with the values kept from
    // a loaded file.
    return main.sessionOutline();
}

void ShellServices::applySession (const Session::Data& record)
{
    // Uses the results readied by the function from sessionLoadPreparation if that has finished;
    // otherwise prepares them from the record during this call, which takes longer.
    main.applySession (record);
}

ScreenServices::RecordWork ShellServices::sessionCurves()
{
    auto* sweep = main.panelAs<SweepPanel> ("sweep");
    if (sweep == nullptr)
        return {};
    // The labels are taken now and the curves only when the function runs. It holds a plain
    // pointer, so the panel must outlive it.
    return [sweep, names = sweep->labels()] (Session::Data& record)
    {
        sweep->copyResults (record.channels, record.baseline, names);
    };
}

ScreenServices::RecordWork ShellServices::sessionLoadPreparation()
{
    // The returned function moves the channels and baseline out of the record, leaving both empty,
    // and applySession picks up the prepared results. Each call that finds the sweep screen
    // replaces the previous preparation; without that screen the function is empty and must not be
    // called.
    return main.prepareSessionLoad();
}

Report::Snapshots ShellServices::reportShots()
{
    return main.reportShots();
}
