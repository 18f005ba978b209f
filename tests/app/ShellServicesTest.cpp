#include "app/MainComponent.h"
#include "app/PanelRegistry.h"
#include "panels/live/RTAPanel.h"
#include "panels/tuning/TargetPanel.h"
#include "screen/ConnectedScreen.h"
#include "ui/WidgetTestSupport.h"

namespace
{
    /** A screen the shell names nowhere: it connects itself and keeps what it was handed. */
    struct ProbeScreen final : public juce::Component,
                               public ConnectedScreen
    {
        void connect (ScreenServices& shell) override
        {
            ++connections;
            services = &shell;
        }

        int connections = 0;
        ScreenServices* services = nullptr;
    };

    class ShellServicesTest : public WidgetTest
    {
    protected:
        /** The workbench with the probe under "scope" and placeholders for @p standIns. */
        std::unique_ptr<MainComponent> makeMain (juce::StringArray standIns = {})
        {
            return std::make_unique<MainComponent> ([this, standIns] (const juce::String& key, AudioEngine& engine)
                                                        -> std::unique_ptr<juce::Component>
            {
                if (key == "scope")
                {
                    auto p = std::make_unique<ProbeScreen>();
                    probe = p.get();
                    return p;
                }
                if (standIns.contains (key))
                    return PanelRegistry::createPlaceholder (key);
                return PanelRegistry::create (key, engine);
            });
        }

        ProbeScreen* probe = nullptr;
    };
}

// A screen put in under a key connects itself once, and through what it was handed reaches
// the other screens' data and actions; MainComponent knows nothing of it.
TEST_F (ShellServicesTest, AScreenTheShellDoesNotNameConnectsItselfOnce)
{
    auto main = makeMain();
    ASSERT_NE (probe, nullptr);
    EXPECT_EQ (probe->connections, 1);
    ASSERT_NE (probe->services, nullptr);
    auto& shell = *probe->services;

    // The target screen's own curve.
    std::vector<float> freqs, db, targetFreqs, targetDb;
    ASSERT_TRUE (shell.targetCurve (freqs, db));
    main->panelAs<TargetPanel> ("target")->getTarget (targetFreqs, targetDb);
    EXPECT_EQ (freqs, targetFreqs);
    EXPECT_EQ (db, targetDb);

    // A curve applied through the services reaches a screen that follows the target.
    shell.applyTargetCurve ({ 20.0f, 20000.0f }, { 4.0f, 4.0f });
    auto* rta = main->panelAs<RTAPanel> ("rta");
    ASSERT_NE (rta, nullptr);
    ASSERT_EQ (rta->targetCurve480.size(), 480u);
    EXPECT_FLOAT_EQ (rta->targetCurve480[240], 4.0f);

    // Nothing measured yet.
    EXPECT_TRUE (shell.measuredChannels().empty());
    EXPECT_TRUE (shell.baselineChannels().empty());
    EXPECT_EQ (shell.measuredAt ("fl_tw"), 0);

    shell.showPanel ("spl");
    EXPECT_EQ (main->getCurrentKey(), "spl");
}

// Where the screen holding the data is a stand-in, a provider gives nothing and an action
// does nothing, rather than reaching a screen that is not there.
TEST_F (ShellServicesTest, MissingScreensGiveNothingAndTakeNothing)
{
    auto main = makeMain ({ "target", "sweep", "xover", "liveeq", "waterfall", "eq_recommend" });
    ASSERT_NE (probe, nullptr);
    auto& shell = *probe->services;

    std::vector<float> freqs, db;
    EXPECT_FALSE (shell.targetCurve (freqs, db));
    ChannelTarget::Band band;
    EXPECT_FALSE (shell.crossoverBand ("fl_tw", band));
    EXPECT_TRUE (shell.measuredChannels().empty());
    EXPECT_FALSE ((bool) shell.sessionCurves());
    EXPECT_FALSE ((bool) shell.sessionLoadPreparation());

    shell.showPanel ("device");
    shell.applyBandCorrections ({ { 1000.0f, -3.0f } });
    EXPECT_EQ (main->getCurrentKey(), "device");   // no live EQ to show
    shell.rebaseMeasurements();
    shell.channelMeasured ("FL", { 1.0f }, 48000.0, {}, {});
    shell.applyEqToChannels ({ "fl_tw" }, {});
    shell.virtualDspChanged();   // no window open yet
}
