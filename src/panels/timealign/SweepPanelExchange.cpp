// What the time-alignment panel exchanges with the shell: results, baseline, the channel
// list and the switched-on set.
#include "panels/timealign/SweepPanel.h"

#include "model/ChannelCatalogue.h"

std::vector<ChannelMeasurement> SweepPanel::getResults (bool withCurves) const
{
    std::vector<ChannelMeasurement> list;
    for (const auto& [key, d] : details)
    {
        if (d.rawMagDb.empty() || d.rawPhaseDeg.empty())
            continue;
        if (withCurves)
        {
            list.push_back (buildChannelMeasurement (key, d));
            continue;
        }
        ChannelMeasurement outline;
        outline.id = key;
        outline.name = displayName (key).isNotEmpty() ? displayName (key) : key;
        list.push_back (std::move (outline));
    }
    return list;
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
    baseline.clear();
    for (auto& m : getResults())
        if (m.hasValues())
            baseline[m.id] = std::move (m);
}

void SweepPanel::setBaseline (const std::vector<ChannelMeasurement>& list)
{
    baseline.clear();
    for (const auto& m : list)
        baseline[m.id] = m;
}

void SweepPanel::restoreResults (const std::vector<ChannelMeasurement>& list)
{
    details.clear();
    // A damaged sample rate reads as 48000, so no view divides by it.
    for (const auto& m : list)
        details[m.id] = SweepAnalysis::detailFromMeasurement (m);

    refreshDisplayCurves();
    updateCharts();
    updateTable();
    refreshCards();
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
        ++n;
    }
    if (channelChoice.getNumItems() > 0)
        channelChoice.setSelectedItemIndex (0, juce::dontSendNotification);
}
