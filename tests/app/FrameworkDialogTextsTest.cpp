#include "app/KoreanTranslations.h"
#include "engine/SimulatedCarDevice.h"
#include "panels/setup/DevicePanel.h"
#include "ui/DialogTexts.h"
#include "ui/WidgetTestSupport.h"

#include "support/EngineOnCar.h"
#include "support/TempFolder.h"

#include <regex>
#include <set>

namespace
{
    /** JUCE's dialogs with the application's translations installed, as the program runs them. */
    class FrameworkDialogTexts : public WidgetTest
    {
    protected:
        void SetUp() override
        {
            WidgetTest::SetUp();
            KoreanTranslations::install();
        }

        void TearDown() override
        {
            juce::LocalisedStrings::setCurrentMappings (nullptr);
            WidgetTest::TearDown();
        }
    };

    /** Every text a person reads in the component: labels, buttons, tooltips and every item of
        every choice. Paths and file names are the user's own and left out. */
    void collectTexts (juce::Component& parent, juce::StringArray& texts)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* label = dynamic_cast<juce::Label*> (child))
                texts.add (label->getText());
            // An image button's text is its name, never drawn ("up").
            if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr
                                                                    && dynamic_cast<juce::DrawableButton*> (child) == nullptr)
                texts.add (button->getButtonText());
            if (auto* tip = dynamic_cast<juce::SettableTooltipClient*> (child))
                texts.add (tip->getTooltip());
            if (auto* box = dynamic_cast<juce::ComboBox*> (child))
                for (int i = 0; i < box->getNumItems(); ++i)
                    texts.add (box->getItemText (i));
            collectTexts (*child, texts);
        }
    }

    /** English words in the texts; units, driver names and other fixed abbreviations pass. */
    juce::StringArray englishWords (const juce::StringArray& texts)
    {
        static const std::set<std::string> allowed { "Hz", "kHz", "ms", "dB", "dBFS", "KB", "MB", "GB", "ALSA", "JACK", "CD", "DVD" };
        static const std::regex word ("[A-Za-z]{2,}");
        juce::StringArray found;
        for (const auto& text : texts)
        {
            if (text.startsWithChar ('/'))
                continue;
            const auto s = text.toStdString();
            for (std::sregex_iterator it (s.begin(), s.end(), word), end; it != end; ++it)
                if (allowed.count ((*it)[0].str()) == 0)
                    found.add (text);
        }
        return found;
    }
}

// The file chooser as the session panel opens it to save: labels, buttons, the place list
// and the new-folder dialog are Korean; sizes and dates in the list are drawn in Korean forms.
TEST_F (FrameworkDialogTexts, FileChooserShowsNoEnglishWord)
{
    TempFolder folder;
    folder.getChildFile ("a.sorvex").replaceWithText ("{}");
    juce::FileBrowserComponent browser (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                            | juce::FileBrowserComponent::warnAboutOverwriting,
                                        folder.folder, nullptr, nullptr);
    juce::FileChooserDialogBox box (juce::String::fromUTF8 ("세션 저장"), {}, browser, true, juce::Colours::black);
    box.setSize (700, 500);

    juce::StringArray texts;
    collectTexts (box, texts);
    EXPECT_TRUE (texts.contains (juce::String::fromUTF8 ("저장")));
    EXPECT_TRUE (texts.contains (juce::String::fromUTF8 ("새 폴더")));
    texts.add (TRANS ("Please enter the name for the folder"));
    // JUCE puts the file's name in place of FLNM; the name is the user's own.
    texts.add (TRANS ("There's already a file called: FLNM").replace ("FLNM", juce::String::fromUTF8 ("세션"))
               + " " + TRANS ("Are you sure you want to overwrite it?"));
    texts.add (TRANS ("Overwrite"));
    texts.add (TRANS ("Create Folder"));
    for (const auto& english : englishWords (texts))
        ADD_FAILURE() << english;

    // The name field's label has the width its text needs, clear of the dialog's edge.
    int nameLabels = 0;
    for (auto* child : browser.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText() == juce::String::fromUTF8 ("파일 이름:"))
        {
            ++nameLabels;
            EXPECT_GE (label->getX(), 8);
            EXPECT_GE ((float) label->getWidth(), label->getFont().getStringWidthFloat (label->getText()));
        }
    EXPECT_EQ (nameLabels, 1);
    EXPECT_TRUE (writeGalleryImage (snapshot (box), "file-chooser.png"));

    struct Case { juce::int64 bytes; const char* text; };
    for (const auto& c : { Case { 0, "0 바이트" }, Case { 1023, "1023 바이트" }, Case { 1024, "1.0 KB" },
                           Case { 12 * 1024 + 400, "12 KB" }, Case { 5 * 1024 * 1024, "5.0 MB" } })
        EXPECT_EQ (DialogTexts::fileSize (c.bytes), juce::String::fromUTF8 (c.text)) << c.bytes;
    EXPECT_EQ (DialogTexts::fileTime (juce::Time (2026, 11, 14, 9, 5)), "2026-12-14 09:05");
}

// The device panel's framework selector on the simulated car: driver, device, channel, rate
// and buffer lists are Korean ("512 샘플 (10.7 ms)", the simulated driver by its Korean name).
// The panel's own loopback note names Linux tools (pavucontrol, modprobe) on purpose.
TEST_F (FrameworkDialogTexts, DevicePanelShowsNoEnglishWord)
{
    EngineOnCar car (SimulatedCarScenario::defaultCar());
    DevicePanel panel (car.engine);
    panel.setSize (1230, 760);
    ASSERT_NE (panel.selector, nullptr);

    juce::StringArray texts;
    collectTexts (*panel.selector, texts);
    // JUCE lists the drivers only when there is more than one to choose.
    if (car.engine.deviceManager.getAvailableDeviceTypes().size() > 1)
    {
        EXPECT_TRUE (texts.contains (SimulatedCarDeviceType::typeName)) << texts.joinIntoString (" | ");
    }
    auto* device = car.engine.deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    const double rate = device->getCurrentSampleRate();
    const auto sizeText = [rate] (int samples)
    {
        return juce::String (samples) + juce::String::fromUTF8 (" 샘플 (") + juce::String (samples * 1000.0 / rate, 1) + " ms)";
    };
    EXPECT_TRUE (texts.contains (sizeText (512))) << texts.joinIntoString (" | ");
    for (const auto& english : englishWords (texts))
        ADD_FAILURE() << english;

    // A change of the device refills the lists; they are put into Korean again.
    auto setup = car.engine.deviceManager.getAudioDeviceSetup();
    setup.bufferSize = 256;
    EXPECT_TRUE (car.engine.deviceManager.setAudioDeviceSetup (setup, true).isEmpty());
    const auto wanted = sizeText (256);
    // The selector refills its lists in English on the change message; the panel translates
    // them again right after it.
    MessagePump::until ([&]
    {
        texts.clear();
        collectTexts (*panel.selector, texts);
        return texts.contains (wanted) && englishWords (texts).isEmpty();
    });
    EXPECT_TRUE (texts.contains (wanted)) << texts.joinIntoString (" | ");
    EXPECT_TRUE (englishWords (texts).isEmpty()) << englishWords (texts).joinIntoString (" | ");
}
