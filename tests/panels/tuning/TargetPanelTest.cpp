#include "ui/WidgetTestSupport.h"

#include "dsp/TargetCurves.h"
#include "engine/AudioEngine.h"
#include "panels/tuning/TargetPanel.h"

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    float valueAt (const std::vector<float>& f, const std::vector<float>& db, float hz)
    {
        size_t best = 0;
        for (size_t i = 1; i < f.size(); ++i)
            if (std::abs (std::log (f[i] / hz)) < std::abs (std::log (f[best] / hz)))
                best = i;
        return db[best];
    }
}

using TargetPanelTest = WidgetTest;

// At start the panel holds shape 1 untilted on 301 points; the provider returns it whether
// applied or not; apply pushes the same curve and confirms.
TEST_F (TargetPanelTest, ProvidesAndAppliesTheCurrentCurve)
{
    AudioEngine engine;
    TargetPanel panel (engine);
    panel.setSize (1340, 706);

    std::vector<float> f, db;
    panel.getTarget (f, db);
    ASSERT_EQ (f.size(), 301u);
    ASSERT_EQ (db.size(), 301u);
    EXPECT_NEAR (valueAt (f, db, 20.0f), 3.43f, 0.01f);
    EXPECT_NEAR (valueAt (f, db, 1000.0f), 0.0f, 1.0e-6f);
    EXPECT_NEAR (db.back(), -9.0f, 0.01f);
    EXPECT_EQ (panel.chart->targetDb, db);

    panel.curveBox.setSelectedId (TargetCurves::flat, juce::sendNotificationSync);
    panel.tiltSlider.setValue (-1.0, juce::sendNotificationSync);
    EXPECT_EQ (panel.tiltLabel.getText(), utf8 ("기울기: -1.0 dB/oct"));
    panel.getTarget (f, db);
    EXPECT_NEAR (valueAt (f, db, 100.0f), 3.32f, 0.01f);
    EXPECT_NEAR (db.back(), -4.32f, 0.01f);

    panel.applyButton.triggerClick();  // no receiver: only the confirmation
    MessagePump::flush();
    EXPECT_EQ (panel.infoLabel.getText(), utf8 ("RTA와 EQ에 목표 곡선을 적용했습니다"));

    std::vector<float> sentF, sentDb;
    panel.onApply = [&] (const std::vector<float>& a, const std::vector<float>& b) { sentF = a; sentDb = b; };
    panel.apply();
    EXPECT_EQ (sentF, f);
    EXPECT_EQ (sentDb, db);
}

// The user curve: its editor appears only for that choice; a band set to +6 dB at 1 kHz
// shapes the curve; reset returns it to the tilt line.
TEST_F (TargetPanelTest, UserCurveComesFromTheBandEditor)
{
    AudioEngine engine;
    TargetPanel panel (engine);
    panel.setSize (1340, 706);
    EXPECT_FALSE (panel.userEditor->isVisible());

    panel.curveBox.setSelectedId (TargetCurves::user, juce::sendNotificationSync);
    EXPECT_TRUE (panel.userEditor->isVisible());
    EXPECT_TRUE (panel.resetButton.isVisible());
    EXPECT_EQ (panel.chart->getY(), 242);
    EXPECT_EQ (panel.userEditor->rangeDb, 15.0f);

    panel.userEditor->setBandGain (17, 6.0f);
    std::vector<float> f, db;
    panel.getTarget (f, db);
    EXPECT_NEAR (valueAt (f, db, 1000.0f), 6.0f, 0.1f);
    EXPECT_NEAR (valueAt (f, db, 200.0f), 0.0f, 1.0e-6f);

    panel.resetButton.triggerClick();
    MessagePump::flush();
    panel.getTarget (f, db);
    for (float v : db)
        ASSERT_EQ (v, 0.0f);

    panel.curveBox.setSelectedId (TargetCurves::harmanInCar, juce::sendNotificationSync);
    EXPECT_FALSE (panel.userEditor->isVisible());
    EXPECT_EQ (panel.chart->getY(), 48);
}
