#include "ui/WidgetTestSupport.h"

#include "app/MainComponent.h"
#include "panels/level/PinkNoisePanel.h"
#include "panels/level/SPLPanel.h"
#include "panels/level/SpectrogramPanel.h"
#include "panels/setup/ReferenceLevelPanel.h"
#include "panels/tuning/TargetPanel.h"

using LevelPanelsWiring = WidgetTest;

// The shell holds the three panels, hands the applied target and every calibration to
// the SPL panel, and
// leaving the SPL panel in the middle of a run puts the engine's switches back.
TEST_F (LevelPanelsWiring, TargetReachesTheSplPanelAndLeavingItRestoresTheSwitches)
{
    MainComponent main;
    auto* spl = main.panelAs<SPLPanel> ("spl");
    ASSERT_NE (spl, nullptr);
    EXPECT_NE (main.panelAs<PinkNoisePanel> ("pinknoise"), nullptr);
    EXPECT_NE (main.panelAs<SpectrogramPanel> ("spectrogram"), nullptr);

    auto* target = main.panelAs<TargetPanel> ("target");
    ASSERT_NE (target, nullptr);
    ASSERT_TRUE (target->onApply != nullptr);
    target->onApply ({ 20.0f, 20000.0f }, { 1.0f, -5.0f });
    EXPECT_TRUE (spl->hasTarget());
    EXPECT_EQ (spl->targetDb, (std::vector<float> { 1.0f, -5.0f }));

    // A new calibration of the reference-level panel reaches the SPL panel.
    auto* reference = main.panelAs<ReferenceLevelPanel> ("reflevel");
    ASSERT_NE (reference, nullptr);
    ASSERT_TRUE (reference->onCalibrationChanged != nullptr);
    reference->onCalibrationChanged (98.5f, true);
    EXPECT_EQ (spl->calOffsetDb, 98.5f);
    EXPECT_EQ (spl->calLabel.getText(), juce::String::fromUTF8 ("보정 오프셋: 98.5 dB  (기준 레벨)"));
    reference->onCalibrationChanged (98.5f, false);
    EXPECT_EQ (spl->calOffsetDb, 0.0f);

    auto& engine = main.getEngine();
    engine.liveEqEnabled = true;
    engine.crossoverEnabled = true;
    main.showPanel ("spl");
    spl->start();
    EXPECT_FALSE (engine.liveEqEnabled.load());
    main.showPanel ("device");
    EXPECT_FALSE (spl->running);
    EXPECT_TRUE (engine.liveEqEnabled.load());
    EXPECT_TRUE (engine.crossoverEnabled.load());
    EXPECT_FALSE (engine.outputEnabled.load());
    engine.liveEqEnabled = false;
    engine.crossoverEnabled = false;
}
