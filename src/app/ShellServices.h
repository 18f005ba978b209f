#pragma once

#include "screen/ScreenServices.h"

class MainComponent;

/** The shell's side of what screens exchange: each service reaches the screen that holds
    the data or takes the action, found by its key at call time, and the changes many
    screens follow go to each of them in a fixed order. A new screen that uses these
    services changes nothing here; a new kind of exchange adds one service. */
class ShellServices final : public ScreenServices
{
public:
    explicit ShellServices (MainComponent& owner) : main (owner) {}

    void showPanel (const juce::String& key) override;
    void openVirtualDsp() override;
    void virtualDspChanged() override;
    PanelShot capturePanel (const juce::String& key, int width, int height, const juce::StringArray& buttonTexts) override;

    std::vector<ChannelMeasurement> measuredChannels() override;
    std::vector<ChannelMeasurement> baselineChannels() override;
    juce::int64 measuredAt (const juce::String& key) override;
    void rebaseMeasurements() override;
    void channelMeasured (const juce::String& name, const std::vector<float>& ir, double sampleRate,
                          const std::vector<float>& magDb, const std::vector<float>& phaseDeg) override;

    bool targetCurve (std::vector<float>& freqs, std::vector<float>& db) override;
    void applyTargetCurve (const std::vector<float>& freqs, const std::vector<float>& db) override;
    bool crossoverBand (const juce::String& key, ChannelTarget::Band& band) override;
    void crossoverCurveChanged (const std::vector<float>& freqs, const std::vector<float>& db) override;
    void applyBandCorrections (const std::vector<std::pair<float, float>>& corrections) override;
    void applyEqToChannels (const juce::StringArray& keys, const std::array<float, EqFit::numBands>& gains) override;

    void enabledChannelsChanged (const std::set<juce::String>& ids) override;
    void calibrationChanged (float offsetDb, bool calibrated) override;

    Session::Data sessionRecord (bool withCurves) override;
    Session::Data sessionOutline() override;
    void applySession (const Session::Data& record) override;
    RecordWork sessionCurves() override;
    RecordWork sessionLoadPreparation() override;
    Report::Snapshots reportShots() override;

    /** Every change of the channel catalogue, to the screens that list channels. */
    void catalogueChanged();

private:
    MainComponent& main;

    JUCE_DECLARE_NON_COPYABLE (ShellServices)
};
