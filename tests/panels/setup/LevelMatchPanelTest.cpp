#include "LevelTestSupport.h"
#include "support/MessagePump.h"
#include "SetupTestSupport.h"

#include "panels/setup/LevelMatchPanel.h"
#include "ui/SpectrumDisplay.h"

#include <algorithm>

namespace
{
    juce::String k (const char* utf8) { return juce::String::fromUTF8 (utf8); }

    // The speakers on outputs 1 to 6.
    constexpr double gains[] = { 0.0, -1.5, -4.0, 2.5, -0.3, -7.0 };

    void settle() { MessagePump::flush(); }

    void click (juce::Button& button)
    {
        button.triggerClick();
        settle();
    }

    /** The default catalogue, its first six channels switched on. */
    class LevelMatchPanelTest : public SetupPanelTest
    {
    protected:
        void SetUp() override
        {
            SetupPanelTest::SetUp();
            ChannelCatalogue::instance().channels = ChannelCatalogue::defaults();
            for (size_t i = 0; i < 6; ++i)
                firstSix.insert (ChannelCatalogue::instance().channels[i].id);
        }

        std::set<juce::String> firstSix;
    };

    /** Plays row @p i on output @p i for a second and stores what the microphone read. */
    void measure (LevelMatchPanel& panel, EngineOnCar& car, int i)
    {
        panel.outputBox.setSelectedId (i + 2, juce::sendNotificationSync);
        click (*panel.getRows()[(size_t) i].playButton);
        car.device().pump (94);
        panel.timerCallback();
        click (*panel.getRows()[(size_t) i].saveButton);
    }
}

TEST_F (LevelMatchPanelTest, DifferencesToTheReferenceAreTheSpeakersGainDifferences)
{
    EngineOnCar car (sixMidranges (gains));
    openEveryOutput (car);
    LevelMatchPanel panel (car.engine);
    panel.seedNoise (16);
    panel.setEnabledChannels (firstSix);
    panel.setSize (1440, 900);
    ASSERT_EQ (panel.getRows().size(), 6u);
    EXPECT_EQ (panel.getRows()[0].id, ChannelCatalogue::defaults()[0].id) << "catalogue order";

    for (int i = 0; i < 6; ++i)
        measure (panel, car, i);
    EXPECT_TRUE (panel.isMicRunning());

    // Before a reference is chosen every saved row says so.
    EXPECT_EQ (panel.differenceShown (3), k ("저장됨"));

    click (*panel.getRows()[0].referenceButton);
    EXPECT_EQ (panel.getReferenceIndex(), 0);
    EXPECT_TRUE (panel.getRows()[0].referenceButton->getToggleState());
    EXPECT_EQ (panel.differenceShown (0), k ("저장됨")) << "the reference itself";
    for (int i = 1; i < 6; ++i)
    {
        const auto shown = panel.differenceShown (i);
        EXPECT_NEAR (shown.getDoubleValue(), gains[i] - gains[0], 0.5) << shown;
        EXPECT_EQ (shown.startsWithChar ('+'), gains[i] > gains[0]) << shown;
    }
    panel.timerCallback();
    EXPECT_EQ (panel.referenceLabel.getText(),
               k ("기준: ") + panel.getRows()[0].name + "  " + juce::String (panel.getRows()[0].savedDb, 1) + " dBFS");
    savePicture (panel, "levelmatch-1440");

    panel.stopActivity();
    EXPECT_FALSE (panel.isMicRunning());
    EXPECT_EQ (panel.micButton.getButtonText(), k ("마이크 시작"));
    EXPECT_FALSE (panel.micButton.getToggleState());
    EXPECT_EQ (panel.getPlayingIndex(), -1);
    EXPECT_EQ (panel.getRows()[5].playButton->getButtonText(), k ("재생"));
}

// A speaker that plays nothing leaves the microphone at the background it read while no row
// played: saving it stores no level and the row says so; a speaker that plays is stored.
TEST_F (LevelMatchPanelTest, ARowThatHearsOnlyTheBackgroundStoresNothing)
{
    auto scenario = sixMidranges (gains);
    scenario.noiseDbfs = -70.0;
    scenario.speakers[3].connected = false;
    EngineOnCar car (scenario);
    openEveryOutput (car);
    LevelMatchPanel panel (car.engine);
    panel.seedNoise (16);
    panel.setEnabledChannels (firstSix);

    click (panel.micButton);
    for (int tick = 0; tick < 8; ++tick)
    {
        car.device().pump (10);
        panel.timerCallback();
    }
    ASSERT_TRUE (panel.isBackgroundKnown());
    EXPECT_NEAR (panel.getBackgroundDb(), -70.0f, 6.0f);

    measure (panel, car, 2);
    measure (panel, car, 3);
    EXPECT_TRUE (panel.getRows()[2].saved);
    EXPECT_EQ (panel.differenceShown (2), k ("저장됨"));
    EXPECT_FALSE (panel.getRows()[3].saved);
    EXPECT_TRUE (panel.getRows()[3].noSignal);
    EXPECT_EQ (panel.differenceShown (3), k ("신호 없음"));

    click (*panel.getRows()[3].referenceButton);
    EXPECT_EQ (panel.differenceShown (2), k ("저장됨")) << "nothing to compare with";
    panel.stopActivity();
}

// The car's background adds its power to every speaker's: a speaker that stands clear of it
// reads at its own level, the background's power taken off (as on a silent car), where the
// microphone alone reads it louder; one that does not stand clear reads no level and says the
// noise buried it, and nothing is stored for it.
TEST_F (LevelMatchPanelTest, ALevelReadsThroughTheBackgroundWhereItStandsClear)
{
    struct Read { float heardDb, savedDb; bool saved, buried; juce::String shown; };
    const auto run = [&] (double noiseDbfs)
    {
        auto scenario = sixMidranges (gains);
        scenario.noiseDbfs = noiseDbfs;
        EngineOnCar car (scenario);
        openEveryOutput (car);
        LevelMatchPanel panel (car.engine);
        panel.seedNoise (16);
        panel.setEnabledChannels (firstSix);
        const auto tick = [&] { car.device().pump (10); panel.timerCallback(); };
        click (panel.micButton);
        for (int i = 0; i < 20; ++i)
            tick();
        std::vector<Read> reads;
        for (int i = 0; i < 6; ++i)
        {
            panel.outputBox.setSelectedId (i + 2, juce::sendNotificationSync);
            click (*panel.getRows()[(size_t) i].playButton);
            for (int t = 0; t < 40; ++t)
                tick();
            click (*panel.getRows()[(size_t) i].saveButton);
            const auto& row = panel.getRows()[(size_t) i];
            reads.push_back ({ row.heardDb, row.savedDb, row.saved, row.buried, panel.differenceShown (i) });
        }
        panel.stopActivity();
        return reads;
    };

    // The truth: the same speakers and noise played on a silent car.
    const auto truth = run (-200.0);
    const auto noisy = run (-50.0);
    float worstHeard = 0.0f;
    for (int i = 0; i < 5; ++i)
    {
        ASSERT_TRUE (truth[(size_t) i].saved);
        EXPECT_TRUE (noisy[(size_t) i].saved) << i;
        EXPECT_NEAR (noisy[(size_t) i].savedDb, truth[(size_t) i].savedDb, 0.2f) << i;
        worstHeard = std::max (worstHeard, noisy[(size_t) i].heardDb - truth[(size_t) i].savedDb);
    }
    EXPECT_GT (worstHeard, 0.5f) << "the microphone alone reads the quieter speakers louder";

    // The quietest speaker (-45.7 dBFS) is heard under 6 dB over the background (-50): no level.
    ASSERT_TRUE (truth[5].saved);
    EXPECT_FALSE (noisy[5].saved);
    EXPECT_TRUE (noisy[5].buried);
    EXPECT_EQ (noisy[5].savedDb, -120.0f);
    EXPECT_EQ (noisy[5].shown, k ("소음에 묻힘"));
}

// An idling engine is some 30 dB over what the screen's quiet noise plays through any
// speaker: the row shows no level (the engine is none), says the noise buries it, stores
// nothing, and the line above says what would let it be read.
TEST_F (LevelMatchPanelTest, AnIdlingEngineIsNoSpeakersLevel)
{
    auto scenario = SimulatedCarScenario::builtInCar();
    scenario.background = SimulatedCarScenario::Background::engineIdling;
    EngineOnCar car (scenario);
    openEveryOutput (car);
    LevelMatchPanel panel (car.engine);
    panel.seedNoise (16);
    panel.setEnabledChannels (firstSix);
    const auto tick = [&] { car.device().pump (10); panel.timerCallback(); };
    click (panel.micButton);
    for (int i = 0; i < 8; ++i)
        tick();
    ASSERT_TRUE (panel.isBackgroundKnown());
    EXPECT_GT (panel.getBackgroundDb(), -20.0f);

    const auto& row = panel.getRows()[0];
    click (*row.playButton);
    for (int i = 0; i < 30 && panel.averagingShown (0) != k ("소음에 묻힘"); ++i)
        tick();
    EXPECT_EQ (panel.averagingShown (0), k ("소음에 묻힘"));
    EXPECT_NEAR (row.heardDb, panel.getBackgroundDb(), 1.0f) << "what is heard is the engine";
    EXPECT_EQ (row.currentDb, -120.0f);
    EXPECT_TRUE (panel.referenceLabel.getText().contains (k ("시동을 끄거나"))) << panel.referenceLabel.getText();

    click (*row.saveButton);
    EXPECT_FALSE (row.saved);
    EXPECT_TRUE (row.buried);
    EXPECT_FALSE (row.noSignal);
    EXPECT_EQ (panel.differenceShown (0), k ("소음에 묻힘"));
    click (*row.referenceButton);
    tick();
    EXPECT_TRUE (panel.referenceLabel.getText().endsWith (k ("소음에 묻힘"))) << panel.referenceLabel.getText();
    panel.stopActivity();
}

TEST_F (LevelMatchPanelTest, PlayingSavingClearingAndRebuilding)
{
    EngineOnCar car (sixMidranges (gains));
    openEveryOutput (car);
    LevelMatchPanel panel (car.engine);
    panel.setEnabledChannels (firstSix);
    panel.setSize (1000, 700);
    const auto& rows = panel.getRows();

    // Play marks the row at once; the microphone starts on the posted click.
    rows[1].playButton->triggerClick();
    MessagePump::flush();
    EXPECT_EQ (panel.getPlayingIndex(), 1);
    settle();
    EXPECT_TRUE (panel.isMicRunning());
    EXPECT_EQ (rows[1].playButton->getButtonText(), k ("중지"));

    // An unsaved reference reads its live level, -120.0 before it was ever played.
    click (*rows[0].referenceButton);
    panel.timerCallback();
    EXPECT_EQ (panel.referenceLabel.getText(), k ("기준: ") + rows[0].name + "  -120.0 dBFS");

    car.device().pump (94);
    panel.timerCallback();
    click (*rows[1].saveButton);
    EXPECT_EQ (panel.differenceShown (1), k ("저장됨")) << "no saved reference to compare with";

    // Clearing keeps the row playing and its live level.
    click (panel.clearButton);
    EXPECT_FALSE (rows[1].saved);
    EXPECT_EQ (panel.getReferenceIndex(), -1);
    EXPECT_EQ (panel.getPlayingIndex(), 1);
    EXPECT_GT (rows[1].currentDb, -60.0f);

    // Stopping with its own button leaves the microphone on.
    click (*rows[1].playButton);
    EXPECT_EQ (panel.getPlayingIndex(), -1);
    EXPECT_TRUE (panel.isMicRunning());
    EXPECT_FALSE (rows[1].playButton->getToggleState());

    // A new enabled set while playing: noise stops, levels reset, the microphone runs on.
    click (*rows[2].playButton);
    panel.setEnabledChannels ({ ChannelCatalogue::defaults()[2].id });
    ASSERT_EQ (panel.getRows().size(), 1u);
    EXPECT_EQ (panel.getPlayingIndex(), -1);
    EXPECT_FLOAT_EQ (panel.getRows()[0].currentDb, -120.0f);
    EXPECT_TRUE (panel.isMicRunning());
    car.recorder.clear();
    car.device().pump (94);
    EXPECT_LT (tailRmsDb (car.recorder.mic, 24000), -150.0) << "nothing plays any more";
}

// A playing row's level is the energy average of what the microphone heard since its sound
// last changed, the first half-second after the change left out: a speaker switched off in
// the car's DSP while the row plays starts the average again, without a click on the
// screen, and "안정됨" comes only once the new sound has played long enough.
TEST_F (LevelMatchPanelTest, ALevelIsTheAverageSinceItsSoundLastChanged)
{
    EngineOnCar car (SimulatedCarScenario::builtInCar());
    openEveryOutput (car);
    LevelMatchPanel panel (car.engine);
    panel.setEnabledChannels (firstSix);
    const auto& row = panel.getRows()[0];
    click (*row.playButton);
    const auto tick = [&] { car.device().pump (10); panel.timerCallback(); };
    for (int i = 0; i < 40; ++i)
        tick();
    EXPECT_TRUE (panel.averagingShown (0).startsWith (k ("평균 "))) << panel.averagingShown (0);
    const float together = row.currentDb;

    // Every speaker but the left tweeter off, as "이것만" does it.
    for (int s = 0; s < SimulatedCarScenario::numOutputs; ++s)
    {
        auto dsp = car.device().getOutputDsp (s);
        dsp.on = car.device().getScenario().speakers[(size_t) s].channel == "fl_tw";
        car.device().setOutputDsp (s, dsp);
    }
    car.recorder.clear();
    for (int i = 0; i < 10 && panel.averagingShown (0) != k ("측정 중"); ++i)
        tick();
    EXPECT_EQ (panel.averagingShown (0), k ("측정 중")) << "the average starts again within a second";
    for (int i = 0; i < 120 && panel.averagingShown (0) != k ("안정됨"); ++i)
        tick();
    ASSERT_EQ (panel.averagingShown (0), k ("안정됨"));
    EXPECT_GE (row.averagedSeconds, LevelMatchPanel::settledSeconds);
    EXPECT_LT (row.currentDb, together - 6.0f);
    const auto span = (size_t) std::llround (row.averagedSeconds * car.device().getCurrentSampleRate());
    EXPECT_NEAR (row.currentDb, tailRmsDb (car.recorder.mic, span), 0.01) << "exactly the last " << row.averagedSeconds << " s";

    // What it shows is what it stores; from then on the row shows its level, not the hint.
    const float shown = row.currentDb;
    click (*row.saveButton);
    EXPECT_EQ (row.savedDb, shown);
    EXPECT_EQ (panel.averagingShown (0), juce::String());
    EXPECT_EQ (panel.differenceShown (0), k ("저장됨"));
    panel.stopActivity();
}

TEST_F (LevelMatchPanelTest, EmptyListAndLayout)
{
    EngineOnCar car (sixMidranges (gains));
    LevelMatchPanel panel (car.engine);
    panel.setEnabledChannels ({});
    panel.setSize (1000, 700);
    EXPECT_FALSE (panel.virtualDspButton.isVisible()) << "a car without a virtual DSP";
    // Below the top row and its gap, the chart takes all but 108 px.
    EXPECT_EQ (panel.spectrum->getHeight(), 700 - 24 - 58 - 108);
    EXPECT_EQ (panel.spectrum->getBottom(), 700 - 12);
    savePicture (panel, "levelmatch-empty");

    const auto parts = LevelMatchPanel::rowLayout ({ 0, 56, 1000, 52 });
    EXPECT_EQ (parts.name.getX(), 30);
    EXPECT_EQ (parts.buttons.getRight(), 1000 - 12);
    EXPECT_EQ (parts.difference.getRight(), parts.buttons.getX() - 12);
    EXPECT_EQ (parts.level.getRight(), parts.difference.getX());
    EXPECT_EQ (parts.bar.getX(), parts.name.getRight() + 8);
    for (int width : { 0, 20, 200 })
    {
        const auto tiny = LevelMatchPanel::rowLayout ({ 0, 0, width, 52 });
        for (auto r : { tiny.strip, tiny.name, tiny.bar, tiny.level, tiny.difference, tiny.buttons })
            EXPECT_GE (r.getWidth(), 0) << width;
    }
    panel.setSize (100, 40);
    EXPECT_GE (panel.spectrum->getHeight(), 0);
}

// A subwoofer is set apart from the mains: against a main reference (or as the reference of
// mains) its difference is a number to read, not a verdict in colour.
TEST_F (LevelMatchPanelTest, TheSubwooferIsNotMatchedToTheMains)
{
    EngineOnCar car (sixMidranges (gains));
    LevelMatchPanel panel (car.engine);
    panel.setEnabledChannels ({ "fl_mw", "fr_mw", "sub_c" });
    const auto row = [&panel] (const char* id)
    {
        for (size_t i = 0; i < panel.getRows().size(); ++i)
            if (panel.getRows()[i].id == id)
                return (int) i;
        ADD_FAILURE() << id;
        return -1;
    };
    EXPECT_FALSE (panel.comparedWithReference (row ("fr_mw"))) << "no reference yet";
    panel.toggleReference ("fl_mw");
    EXPECT_TRUE (panel.comparedWithReference (row ("fr_mw")));
    EXPECT_FALSE (panel.comparedWithReference (row ("sub_c")));
    panel.toggleReference ("sub_c");
    EXPECT_FALSE (panel.comparedWithReference (row ("fl_mw")));
}

TEST (LevelMatchDifference, TextAndVerdict)
{
    struct Case { float d; const char* text; juce::uint32 colour; };
    for (const auto& c : { Case { 0.0f, "+0.0 dB", 0xff3ddc97 }, Case { 0.49f, "+0.5 dB", 0xff3ddc97 },
                           Case { 0.5f, "+0.5 dB", 0xffff9f43 }, Case { -2.99f, "-3.0 dB", 0xffff9f43 },
                           Case { -3.0f, "-3.0 dB", 0xffff5d6c }, Case { 7.26f, "+7.3 dB", 0xffff5d6c } })
    {
        EXPECT_EQ (LevelMatchPanel::differenceText (c.d), c.text) << c.d;
        EXPECT_EQ (LevelMatchPanel::differenceColour (c.d).getARGB(), c.colour) << c.d;
    }
}
