#include "app/PanelRegistry.h"

#include "screen/ConnectedScreen.h"
#include "screen/MenuInfo.h"
#include "app/PlaceholderPanel.h"

// Panels by area: a panel that lands adds its include under its area.
// panels/timealign
#include "panels/timealign/SweepPanel.h"

// panels/setup
#include "panels/setup/ChannelsPanel.h"
#include "panels/setup/DevicePanel.h"
#include "panels/setup/LevelMatchPanel.h"
#include "panels/setup/LRLevelPanel.h"
#include "panels/setup/ReferenceLevelPanel.h"

// panels/live
#include "panels/live/LiveEQPanel.h"
#include "panels/live/RTAPanel.h"
#include "panels/live/OscilloscopePanel.h"

// panels/tuning
#include "panels/tuning/ChannelTargetPanel.h"
#include "panels/tuning/DelayCalcPanel.h"
#include "panels/tuning/EQRecommendPanel.h"
#include "panels/tuning/TargetPanel.h"
#include "panels/tuning/XoverPanel.h"

// panels/acoustics
#include "panels/acoustics/AcousticsPanel.h"
#include "panels/acoustics/ComparePanel.h"
#include "panels/acoustics/DistortionPanel.h"
#include "panels/acoustics/ImpedancePanel.h"
#include "panels/acoustics/THDPanel.h"
#include "panels/acoustics/WaterfallPanel.h"
#include "panels/acoustics/XoverAlignPanel.h"

// panels/level
#include "panels/level/PinkNoisePanel.h"
#include "panels/level/SPLPanel.h"
#include "panels/level/SoundMeterPanel.h"
#include "panels/level/SpectrogramPanel.h"

// panels/image
#include "panels/image/ChannelCenterPanel.h"
#include "panels/image/DashPositionPanel.h"
#include "panels/image/ImagingPanel.h"

// docs, guide
#include "docs/SessionPanel.h"
#include "guide/manual/ManualPanel.h"

namespace
{
    using Make = std::unique_ptr<juce::Component> (*) (AudioEngine&);

    // Constructors have no address, so this wraps one in a plain function that the table can point
    // to. The caller owns the result.
    template <typename Panel>
    std::unique_ptr<juce::Component> withEngine (AudioEngine& engine) { return std::make_unique<Panel> (engine); }

    // Takes the engine only to match Make and ignores it, so that create can call every row the
    // same way.
    template <typename Panel>
    std::unique_ptr<juce::Component> withoutEngine (AudioEngine&) { return std::make_unique<Panel>(); }

    // A null pointer serves as the marker, so it has to be tested for before a row's function is
    // called.
    constexpr Make placeholder = nullptr;

    // The keys are string literals, which live as long as the program, so a bare pointer is
    // enough.
    struct Row
    {
        const char* key;
        Make make;
    };

    // In creation order. A built panel replaces "placeholder" in its row with
    // withEngine<ItsClass> or withoutEngine<ItsClass>. The blank lines keep rows changed
    // on different branches from touching, so their merges never conflict.
    const Row rows[] = {
        { "liveeq",          withEngine<LiveEQPanel> },

        { "rta",             withEngine<RTAPanel> },

        { "scope",           withEngine<OscilloscopePanel> },

        { "sweep",           withEngine<SweepPanel> },

        { "levelmatch",      withEngine<LevelMatchPanel> },

        { "device",          withEngine<DevicePanel> },

        { "reflevel",        withEngine<ReferenceLevelPanel> },

        { "session",         withoutEngine<SessionPanel> },

        { "waterfall",       withEngine<WaterfallPanel> },

        { "thd",             withEngine<THDPanel> },

        { "impedance",       withEngine<ImpedancePanel> },

        { "distortion",      withEngine<DistortionPanel> },

        { "target",          withEngine<TargetPanel> },

        { "xover",           withEngine<XoverPanel> },

        { "spl",             withEngine<SPLPanel> },

        { "delay_calc",      withEngine<DelayCalcPanel> },

        { "eq_recommend",    withEngine<EQRecommendPanel> },

        { "channel_target",  withEngine<ChannelTargetPanel> },

        { "pinknoise",       withEngine<PinkNoisePanel> },

        { "lr_level",        withEngine<LRLevelPanel> },

        { "imaging",         withEngine<ImagingPanel> },

        { "dashpos",         withEngine<DashPositionPanel> },

        { "channelcenter",   withEngine<ChannelCenterPanel> },

        { "spectrogram",     withEngine<SpectrogramPanel> },

        { "channels",        withEngine<ChannelsPanel> },

        { "soundmeter",      withEngine<SoundMeterPanel> },

        { "acoustics",       withEngine<AcousticsPanel> },

        { "compare",         withoutEngine<ComparePanel> },

        { "xoveralign",      withoutEngine<XoverAlignPanel> },

        { "manual",          withoutEngine<ManualPanel> },
    };

    // Scans from the top, so of two rows with the same key only the first would ever be built;
    // keep keys unique. The match is case-sensitive: "RTA" does not find "rta". The returned
    // pointer refers to the constant table and stays valid, and is null when no row matches.
    const Row* findRow (const juce::String& key)
    {
        for (const auto& row : rows)
            if (key == row.key)
                return &row;
        return nullptr;
    }
}

const juce::StringArray& PanelRegistry::keys()
{
    // Built from the table on the first call and kept, so the returned reference stays valid and
    // later calls cost nothing. The language makes this first initialisation safe when several
    // threads arrive at once.
    static const juce::StringArray list = []
    {
        juce::StringArray k;
        for (const auto& row : rows)
            k.add (row.key);
        return k;
    }();
    return list;
}

std::unique_ptr<juce::Component> PanelRegistry::create (const juce::String& key, AudioEngine& engine)
{
    const auto* row = findRow (key);
    // An unknown key ends here with null instead of getting a card, so callers have to check the
    // result.
    if (row == nullptr)
        return {};
    // Must come before the call below, which would otherwise go through a null pointer.
    if (row->make == placeholder)
        return createPlaceholder (key);
    return row->make (engine);
}

// Does not consult the panel table, so it makes a card for whatever key it is given; create is
// what turns unknown keys away.
std::unique_ptr<juce::Component> PanelRegistry::createPlaceholder (const juce::String& key)
{
    if (const auto* row = MenuInfo::find (key))
        return std::make_unique<PlaceholderPanel> (key, row->title, row->description);
    // Without a menu row the key itself becomes the title and the description is empty, so the
    // card still says which panel it stands for.
    return std::make_unique<PlaceholderPanel> (key, key, juce::String());
}

void PanelRegistry::connect (juce::Component& panel, ScreenServices& shell)
{
    // create hands out plain components, so the type is asked for at run time. The cast gives null
    // for a panel that is not a ConnectedScreen, and nothing happens.
    if (auto* screen = dynamic_cast<ConnectedScreen*> (&panel))
        screen->connect (shell);
}
