/*
 * Runs each listed panel on a simulated car and demands that its audio callback allocate no
 * memory. One template does the work for all of them: it builds a car and a panel, starts the
 * panel, swaps a counting callback into the panel's place on the device, then alternates audio
 * blocks with message loop turns. The results are gathered first and checked afterwards, under the
 * panel's name. Panels differ only in the two lambdas passed in, one to start the panel and one to
 * tell whether it runs.
 */
#include "ui/WidgetTestSupport.h"

#include "model/ChannelCatalogue.h"
#include "panels/acoustics/AcousticsPanel.h"
#include "panels/acoustics/ImpedancePanel.h"
#include "panels/acoustics/THDPanel.h"
#include "panels/image/ChannelCenterPanel.h"
#include "panels/image/DashPositionPanel.h"
#include "panels/image/ImagingPanel.h"
#include "panels/level/PinkNoisePanel.h"
#include "panels/level/SPLPanel.h"
#include "panels/level/SoundMeterPanel.h"
#include "panels/live/OscilloscopePanel.h"
#include "panels/live/RTAPanel.h"
#include "panels/setup/DevicePanel.h"
#include "panels/setup/LRLevelPanel.h"
#include "panels/setup/ReferenceLevelPanel.h"
#include "panels/tuning/ChannelTargetPanel.h"
#include "support/AllocationCounter.h"
#include "support/EngineOnCar.h"

namespace
{
    struct CountedRun
    {
        // Kept beside the counts because a panel that never started would also allocate nothing
        // and pass for the wrong reason.
        bool running = false;
        int blocks = 0, allocations = 0;
    };

    /** Starts the panel as its user would, puts a counter in its place on the device and
        runs 80 blocks with the message loop (its timers) turning in between. */
    template <typename Panel, typename Start, typename Running>
    CountedRun runCounted (Start start, Running isRunning)
    {
        // The car is declared before the panel because the panel is built on its engine, and
        // locals are destroyed in reverse order, so the engine outlives the panel.
        EngineOnCar car (SimulatedCarScenario::defaultCar());
        Panel panel (car.engine);
        start (panel);

        CountingCallback counter (panel, 0);
        // The panel leaves the device before the counter joins it; with both registered, the
        // device would call the panel directly as well, outside the count.
        car.engine.deviceManager.removeAudioCallback (&panel);
        car.engine.deviceManager.addAudioCallback (&counter);
        CountedRun run;
        // Read after the swap, since JUCE tells a removed callback that the device has stopped,
        // and a panel that ended its run there must not count as running.
        run.running = isRunning (panel);
        for (int i = 0; i < 80; ++i)
        {
            car.device().pump (1);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }
        // The counter is a local, so it has to leave the device before it goes out of scope, or
        // the device would keep a dangling pointer.
        car.engine.deviceManager.removeAudioCallback (&counter);
        run.blocks = counter.blocks;
        run.allocations = counter.allocations;
        return run;
    }
}

// Every panel that plays or records, started as its user starts it: its callback allocates
// in no block, the first included, while its timers read what it writes.
class PanelCallbacks : public WidgetTest {};

TEST_F (PanelCallbacks, AllocateNothingWhileRunning)
{
    // Has to come before the array, because the panels are built and run inside its initialisers.
    ChannelCatalogue::instance().load();

    // The initialisers run in order, one car and one panel at a time, so no run sees the state of
    // another. The sound meter has an empty start step, so it must already be running once it is
    // constructed.
    const std::pair<const char*, CountedRun> runs[] = {
        { "pink noise", runCounted<PinkNoisePanel> ([] (auto& p) { p.start(); }, [] (auto& p) { return p.running; }) },
        { "SPL", runCounted<SPLPanel> ([] (auto& p) { p.start(); }, [] (auto& p) { return p.running; }) },
        { "sound meter", runCounted<SoundMeterPanel> ([] (auto&) {}, [] (auto& p) { return p.running; }) },
        { "RTA", runCounted<RTAPanel> ([] (auto& p) { p.startMeasurement(); }, [] (auto& p) { return p.running; }) },
        { "oscilloscope", runCounted<OscilloscopePanel> ([] (auto& p) { p.toggleRunning(); }, [] (auto& p) { return p.running.load(); }) },
        { "THD", runCounted<THDPanel> ([] (auto& p) { p.start(); }, [] (auto& p) { return p.running; }) },
        { "impedance", runCounted<ImpedancePanel> ([] (auto& p) { p.startMeasurement(); }, [] (auto& p) { return p.isMeasuring(); }) },
        { "acoustics", runCounted<AcousticsPanel> ([] (auto& p) { p.start(); }, [] (auto& p) { return p.running; }) },
        { "imaging", runCounted<ImagingPanel> ([] (auto& p) { p.startMeasurement(); }, [] (auto& p) { return p.playing.load(); }) },
        { "channel centre", runCounted<ChannelCenterPanel> ([] (auto& p) { p.startRow (0); }, [] (auto& p) { return p.playing.load(); }) },
        { "dash position", runCounted<DashPositionPanel> ([] (auto& p) { p.playSoundSequence(); }, [] (auto& p) { return p.soundPlaying.load(); }) },
        { "reference level", runCounted<ReferenceLevelPanel> ([] (auto& p) { p.startReference(); }, [] (auto& p) { return p.isAudioActive(); }) },
        { "L/R level", runCounted<LRLevelPanel> ([] (auto& p) { p.toggleMic(); }, [] (auto& p) { return p.isMicRunning(); }) },
        { "device monitor", runCounted<DevicePanel> ([] (auto& p) { p.startMonitor(); }, [] (auto& p) { return p.isMonitoring(); }) },
        { "channel target", runCounted<ChannelTargetPanel> ([] (auto& p) { p.toggleChannel ("fl_tw"); p.startMeasurement(); p.noisePhase = false; },
                                                            [] (auto& p) { return p.playing.load(); }) },
    };

    for (const auto& [name, run] : runs)
    {
        EXPECT_TRUE (run.running) << name;
        // Proves that the counter really stood in the audio path for each pumped block; zero
        // allocations over zero blocks would mean nothing.
        EXPECT_EQ (run.blocks, 80) << name;
        EXPECT_EQ (run.allocations, 0) << name;
    }
}
