// What the time-alignment panel exchanges with the shell: results, baseline, the channel
// list and the switched-on set.
#include "panels/timealign/SweepPanel.h"

#include "model/ChannelCatalogue.h"
#include "model/ReleaseOffThread.h"

// Hands the measured channels and the baseline out to a caller and takes replacements back in.
// Measurements live in details and the baseline in its own map, both keyed by channel id. The
// setters replace them under resultsGuard and redraw table and cards once the lock is released;
// copyResults reads under the same lock. Restoring runs through SweepOffThread::prepare and then
// adoptRestored, which swaps the finished data in. The switched-on set and the catalogue's channel
// list feed the cards and the channel choice.
std::vector<ChannelMeasurement> SweepPanel::getResults (bool withCurves) const
{
    if (withCurves)
        return resultsWith (labels());

    std::vector<ChannelMeasurement> list;
    for (const auto& [key, d] : details)
    {
        // A channel lacking either raw curve is left out; the others get id and name only, which
        // spares copying their curves.
        if (d.rawMagDb.empty() || d.rawPhaseDeg.empty())
            continue;
        ChannelMeasurement outline;
        outline.id = key;
        outline.name = displayName (key).isNotEmpty() ? displayName (key) : key;
        list.push_back (std::move (outline));
    }
    return list;
}

std::vector<ChannelMeasurement> SweepPanel::resultsWith (const SweepOffThread::Labels& names) const
{
    return SweepOffThread::measurements (details, names);
}

void SweepPanel::copyResults (std::vector<ChannelMeasurement>& results, std::vector<ChannelMeasurement>& baselineCopy,
                              const SweepOffThread::Labels& names) const
{
    // One lock covers both reads, so the pair belongs to the same moment. resultsWith and
    // getBaseline take no lock themselves, and must not: a thread may not lock a std::mutex it
    // already holds.
    const std::lock_guard<std::mutex> reading (resultsGuard);
    results = resultsWith (names);
    baselineCopy = getBaseline();
}

std::vector<ChannelMeasurement> SweepPanel::getBaseline() const
{
    std::vector<ChannelMeasurement> list;
    for (const auto& [key, m] : baseline)
        list.push_back (m);
    return list;
}

void SweepPanel::setBaselineFromCurrent()
{
    auto results = getResults();
    {
        const std::lock_guard<std::mutex> changing (resultsGuard);
        baseline.clear();
        // Channels without values are dropped, so the new baseline can end up empty.
        for (auto& m : results)
            if (m.hasValues())
                baseline[m.id] = std::move (m);
    }
    // The reference among arrivals a sweep cannot tell apart is read from the baseline.
    updateTable();
    refreshCards();
}

void SweepPanel::setBaseline (const std::vector<ChannelMeasurement>& list)
{
    // Built before locking and then swapped in, so the old baseline is freed with given, after the
    // lock is gone. Of two entries with the same id the later one wins.
    std::map<juce::String, ChannelMeasurement> given;
    for (const auto& m : list)
        given[m.id] = m;
    {
        const std::lock_guard<std::mutex> changing (resultsGuard);
        baseline.swap (given);
    }
    updateTable();
    refreshCards();
}

void SweepPanel::restoreResults (const std::vector<ChannelMeasurement>& list)
{
    adoptRestored (SweepOffThread::prepare (list, {}, SweepOffThread::Baseline::keep, restoreSettings()));
}

SweepOffThread::Settings SweepPanel::restoreSettings() const
{
    SweepOffThread::Settings settings;
    settings.labels = labels();
    settings.smoothingOctaves = smoothingOctaves;
    settings.phaseAsMeasured = phaseChoice.getSelectedId() == 2;
    settings.offsetMs = offsetMs();
    return settings;
}

void SweepPanel::adoptRestored (SweepOffThread::Prepared prepared)
{
    {
        const std::lock_guard<std::mutex> changing (resultsGuard);
        details.swap (prepared.details);
        if (prepared.baselineFrom != SweepOffThread::Baseline::keep)
            baseline.swap (prepared.baseline);
    }

    // The curves were made with the settings held in prepared. If the smoothing or phase choice
    // has changed since, they are left unused and made again; otherwise the slider silently takes
    // the offset already subtracted from them.
    if (prepared.smoothingOctaves != smoothingOctaves || prepared.phaseAsMeasured != (phaseChoice.getSelectedId() == 2))
    {
        refreshDisplayCurves();
        updateCharts();
    }
    else
    {
        if (! details.empty())
            offsetSlider.setValue (prepared.offsetMs, juce::dontSendNotification);
        applyChartCurves (std::move (prepared.curves));
    }
    updateTable();
    refreshCards();

    // What the panel held before (a large session's curves) goes on a thread of its own.
    releaseOffThread (std::move (prepared));
}

void SweepPanel::setSelectedChannels (const std::set<juce::String>& channelSet)
{
    if (&channelSet != &enabledChannels)
        enabledChannels = channelSet;
    refreshCards();
    refreshChannelChoice();
}

void SweepPanel::reloadChannelList()
{
    channels.clear();
    for (const auto& c : ChannelCatalogue::instance().channels)
        channels.push_back ({ c.id, c.name, c.colour });
}

void SweepPanel::catalogueChanged()
{
    reloadChannelList();
    refreshCards();
    refreshChannelChoice();
}

void SweepPanel::refreshChannelChoice()
{
    channelChoice.clear (juce::dontSendNotification);
    int n = 1;
    for (const auto& c : channels)
    {
        if (enabledChannels.count (c.key) == 0)
            continue;
        if (c.name.isNotEmpty())
            channelChoice.addItem (c.name, n);
        // Counts nameless channels too: with three switched on and the second unnamed, the item
        // ids are 1 and 3.
        ++n;
    }
    if (channelChoice.getNumItems() > 0)
        channelChoice.setSelectedItemIndex (0, juce::dontSendNotification);
}

juce::int64 SweepPanel::measuredAt (const juce::String& key) const
{
    const auto it = takenAt.find (key);
    // 0 stands for a channel with no recorded time.
    return it != takenAt.end() ? it->second : 0;
}
