#include "app/DemoFeed.h"
#include "app/MainComponent.h"
#include "app/ShotPlan.h"
#include "panels/live/LiveEQPanel.h"
#include "panels/setup/ChannelsPanel.h"
#include "panels/timealign/SweepPanel.h"
#include "panels/tuning/XoverPanel.h"
#include "support/TempFolder.h"
#include "ui/Motion.h"
#include "ui/WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    class DemoShotTest : public WidgetTest
    {
    protected:
        void SetUp() override
        {
            WidgetTest::SetUp();
            main = std::make_unique<MainComponent>();
            main->setSize (1440, 900);
        }

        void TearDown() override
        {
            main.reset();
            animationsEnabled = true;
            WidgetTest::TearDown();
        }

        juce::StringArray filesIn (const juce::File& folder) const
        {
            juce::StringArray names;
            for (const auto& f : folder.findChildFiles (juce::File::findFiles, false))
                names.add (f.getFileName());
            names.sort (false);
            return names;
        }

        TempFolder temp;
        std::unique_ptr<MainComponent> main;
    };
}

// "demo" renders nothing itself: it fills the panels, writes the report and adds the two
// panels that show the corrections, even when one of them was asked for already.
TEST_F (DemoShotTest, DemoFillsThePanelsAndWritesTheReport)
{
    const auto folder = temp.getChildFile ("shots");
    EXPECT_TRUE (main->writeShots (folder, { "eq_recommend", "demo", "rta" }));

    EXPECT_EQ (filesIn (folder), juce::StringArray ({ "compare.png", "demo-report.pdf", "eq_recommend.png", "rta.png" }));
    juce::MemoryBlock pdf;
    ASSERT_TRUE (folder.getChildFile ("demo-report.pdf").loadFileAsData (pdf));
    EXPECT_TRUE (pdf.toString().startsWith ("%PDF"));
    EXPECT_EQ (main->getCurrentKey(), "compare");

    EXPECT_EQ (main->panelAs<ChannelsPanel> ("channels")->getEnabledChannels(),
               (std::set<juce::String> { "ce_tw", "fl_mw", "fl_tw", "fr_mw", "fr_tw", "sub_l" }));
    const auto results = main->panelAs<SweepPanel> ("sweep")->getResults();
    ASSERT_EQ (results.size(), 6u);
    EXPECT_EQ (results[5].id, "sub_l");
    EXPECT_EQ (main->panelAs<XoverPanel> ("xover")->getSettings().size(), 6u);
    const auto eqs = main->panelAs<LiveEQPanel> ("liveeq")->getChannelEqs();
    ASSERT_EQ (eqs.count ("fr_mw"), 1u);
    EXPECT_FLOAT_EQ (eqs.at ("fr_mw")[8], -4.0f);
}

// Only the exact lower-case key means the demonstration.
TEST_F (DemoShotTest, CapitalDemoIsAnOrdinaryKey)
{
    const auto folder = temp.getChildFile ("shots");
    EXPECT_TRUE (main->writeShots (folder, { "DEMO" }));
    EXPECT_EQ (filesIn (folder), juce::StringArray ({ "DEMO.png" }));
}

// Every menu panel is written with the demonstration loaded, and the panels the
// demonstration feeds (results, corrections, analysers, the session) show it: their content
// differs from the same panel of an empty workbench.
TEST_F (DemoShotTest, EveryPanelIsWrittenAndTheFedOnesShowTheDemonstration)
{
    const auto plain = temp.getChildFile ("plain");
    EXPECT_TRUE (main->writeShots (plain, {}));
    const auto keys = ShotPlan::keysToRender ({});
    ASSERT_EQ (keys.size(), 30);

    auto withDemo = keys;
    withDemo.insert (0, "demo");
    main = std::make_unique<MainComponent>();
    main->setSize (1440, 900);
    const auto demo = temp.getChildFile ("demo");
    EXPECT_TRUE (main->writeShots (demo, withDemo));
    EXPECT_EQ (filesIn (demo).size(), 31);

    const auto content = main->contentArea();
    juce::StringArray changed;
    for (const auto& key : keys)
    {
        const auto a = juce::ImageFileFormat::loadFrom (plain.getChildFile (key + ".png"));
        const auto b = juce::ImageFileFormat::loadFrom (demo.getChildFile (key + ".png"));
        ASSERT_TRUE (a.isValid() && b.isValid()) << key;
        ASSERT_EQ (a.getBounds(), juce::Rectangle<int> (1440, 900)) << key;
        bool differs = false;
        for (int y = content.getY(); y < content.getBottom() && ! differs; y += 2)
            for (int x = content.getX(); x < content.getRight() && ! differs; x += 2)
                differs = a.getPixelAt (x, y) != b.getPixelAt (x, y);
        if (differs)
            changed.add (key);
    }
    // The channel set, the crossovers, the sweep results and their baseline (time
    // alignment, comparison, the waterfall of the measurement handed on), the analysers'
    // noise, the live-EQ corrections, the recommendation and the session record.
    for (const char* key : { "channels", "xover", "sweep", "compare", "waterfall", "rta", "liveeq", "eq_recommend", "session" })
        EXPECT_TRUE (changed.contains (key)) << key;
}

// The demonstration feeds the engine's analysers itself, so it closes the device whose
// callback would otherwise push into them at the same time, also when called directly.
TEST_F (DemoShotTest, LoadingClosesTheDeviceThatFeedsTheAnalysers)
{
    auto& devices = main->getEngine().deviceManager;
    if (devices.getCurrentAudioDevice() == nullptr)
        GTEST_SKIP() << "no device opened";

    juce::StringArray keys;
    Demo::load (*main, temp.getChildFile ("demo"), keys);
    EXPECT_EQ (devices.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (keys, juce::StringArray ({ "eq_recommend", "compare" }));
}
