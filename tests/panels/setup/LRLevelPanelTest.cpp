#include "LevelTestSupport.h"
#include "support/MessagePump.h"
#include "SetupTestSupport.h"

#include "panels/setup/LRLevelPanel.h"

namespace
{
    juce::String k (const char* utf8) { return juce::String::fromUTF8 (utf8); }

    // The speakers on outputs 1 to 6.
    constexpr double gains[] = { 0.0, -2.0, -5.0, -3.5, 4.0, -9.0 };

    void settle() { MessagePump::flush(); }

    /** Plays a slot for a second on its own output, lets the panel read it and stores it. */
    void measure (LRLevelPanel& panel, EngineOnCar& car, int slot, int output)
    {
        panel.getSlots()[(size_t) slot].playButton->triggerClick();
        settle();
        panel.outputBox.setSelectedId (output + 2, juce::sendNotificationSync);
        car.device().pump (94);
        panel.timerCallback();
        panel.getSlots()[(size_t) slot].saveButton->triggerClick();
        settle();
    }

    using LRLevelPanelTest = SetupPanelTest;
}

TEST_F (LRLevelPanelTest, EachSlotReadsItsSpeakerLevel)
{
    EngineOnCar car (sixMidranges (gains));
    openEveryOutput (car);
    LRLevelPanel panel (car.engine);
    panel.seedNoise (16);
    panel.setSize (1440, 900);

    for (int i = 0; i < 6; ++i)
        measure (panel, car, i, i);
    EXPECT_TRUE (panel.isMicRunning()) << "the first play started the microphone";

    const auto& slots = panel.getSlots();
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_TRUE (slots[i].saved);
        EXPECT_EQ (slots[i].output, (int) i);
        EXPECT_NEAR (slots[i].savedDb - slots[0].savedDb, gains[i] - gains[0], 0.5) << slots[i].id;
    }
    panel.timerCallback();
    EXPECT_EQ (slots[0].levelLabel->getText(), juce::String (std::round (slots[0].savedDb * 10.0f) / 10.0f, 1) + " dBFS");
    savePicture (panel, "lr_level-1440");

    panel.stopActivity();
    EXPECT_FALSE (panel.isMicRunning());
    EXPECT_EQ (panel.micButton.getButtonText(), k ("마이크 시작"));
    EXPECT_FALSE (panel.micButton.getToggleState());
    EXPECT_EQ (slots[5].playButton->getButtonText(), k ("재생 서브우퍼"));
    EXPECT_FALSE (slots[5].playButton->getToggleState());
}

TEST_F (LRLevelPanelTest, OutputsStickToTheirSlotsAndLiveLevelsShowWhilePlaying)
{
    EngineOnCar car (sixMidranges (gains));
    openEveryOutput (car);
    LRLevelPanel panel (car.engine);
    panel.seedNoise (16);
    panel.setSize (1000, 800);
    const auto& slots = panel.getSlots();

    // Front left on output 3 (the -5 dB speaker), stored; front right on output 1.
    measure (panel, car, 0, 2);
    measure (panel, car, 1, 0);
    EXPECT_EQ (panel.outputBox.getSelectedId(), 2);

    // Back to front left: its output comes back, and it shows its live level.
    slots[0].playButton->triggerClick();
    settle();
    EXPECT_EQ (panel.outputBox.getSelectedId(), 4);
    EXPECT_EQ (slots[0].playButton->getButtonText(), k ("중지 앞 왼쪽"));
    EXPECT_EQ (slots[1].playButton->getButtonText(), k ("재생 앞 오른쪽"));
    car.device().pump (94);
    panel.timerCallback();
    EXPECT_NEAR (panel.displayedLevel (0), slots[1].savedDb + gains[2] - gains[0], 0.5) << "the output 3 speaker";

    // clearAll while it plays: "--" until the next tick brings the live level back.
    panel.clearButton.onClick();   // at once: the running timer must not come between
    EXPECT_EQ (slots[0].levelLabel->getText(), "--");
    EXPECT_EQ (slots[0].output, 2) << "outputs survive a clear";
    panel.timerCallback();
    EXPECT_NE (slots[0].levelLabel->getText(), "--");

    // A slot stored without ever playing keeps -120 and shows "--".
    slots[3].saveButton->triggerClick();
    settle();
    EXPECT_TRUE (slots[3].saved);
    panel.timerCallback();
    EXPECT_EQ (slots[3].levelLabel->getText(), "--");

    // Stopping the playing slot with its own button keeps the microphone.
    slots[0].playButton->triggerClick();
    settle();
    EXPECT_EQ (panel.getPlayingIndex(), -1);
    EXPECT_TRUE (panel.isMicRunning());
    EXPECT_FALSE (slots[0].playButton->getToggleState());
}

TEST (LRLevelPanelLayout, ChartAndSlots)
{
    EXPECT_EQ (LRLevelPanel::chartHeight (150), 150);
    EXPECT_EQ (LRLevelPanel::chartHeight (500), 230);
    EXPECT_EQ (LRLevelPanel::chartHeight (300), 200);
}
