#include "engine/AudioDeviceTypes.h"
#include "ui/KoreanFonts.h"
#include "ui/SorvexLookAndFeel.h"
#include "ui/Theme.h"
#include "ui/WindowSystemAtoms.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    /** The start window until the workbench's own shell replaces it. */
    class StartComponent final : public juce::Component
    {
    public:
        explicit StartComponent (juce::String deviceLine) : device (std::move (deviceLine))
        {
            setSize (960, 600);
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (Theme::panelBackground);
            auto area = getLocalBounds().reduced (48);

            g.setColour (Theme::valueText);
            g.setFont (juce::Font (KoreanFonts::sansName, 44.0f, juce::Font::bold));
            g.drawText ("Sorvex", area.removeFromTop (64), juce::Justification::centredLeft);

            g.setColour (Theme::accent);
            g.fillRect (area.removeFromTop (3).withWidth (120));
            area.removeFromTop (24);

            g.setColour (Theme::bodyText);
            g.setFont (juce::Font (KoreanFonts::sansName, 22.0f, juce::Font::plain));
            g.drawText (utf8 ("차량 오디오 측정과 튜닝을 위한 작업대"), area.removeFromTop (36),
                        juce::Justification::centredLeft);
            g.setFont (juce::Font (KoreanFonts::sansName, 17.0f, juce::Font::plain));
            g.drawText (device, area.removeFromTop (30), juce::Justification::centredLeft);
        }

    private:
        juce::String device;
    };

    class MainWindow final : public juce::DocumentWindow
    {
    public:
        explicit MainWindow (std::unique_ptr<juce::Component> content)
            : juce::DocumentWindow ("Sorvex", Theme::panelBackground, juce::DocumentWindow::allButtons)
        {
            setUsingNativeTitleBar (true);
            setContentOwned (content.release(), true);
            setResizable (true, true);
            centreWithSize (getWidth(), getHeight());
            setVisible (true);
        }

        void closeButtonPressed() override
        {
            juce::JUCEApplication::getInstance()->systemRequestedQuit();
        }
    };
}

class SorvexApplication final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Sorvex"; }
    const juce::String getApplicationVersion() override { return SORVEX_VERSION_STRING; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override
    {
        // Every font is found through the default look-and-feel: ours carries the Hangul faces.
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

        const auto args = juce::StringArray::fromTokens (commandLine, true);
        const bool shot = args.size() >= 2 && args[0] == "--shot";

        AudioDeviceTypes::registerAll (deviceManager);
        const auto error = deviceManager.initialise (2, 2, nullptr, true);
        juce::String deviceLine;
        if (auto* device = deviceManager.getCurrentAudioDevice())
            deviceLine = utf8 ("오디오 장치: ") + device->getName() + " (" + device->getTypeName() + ", "
                       + juce::String ((int) device->getCurrentSampleRate()) + " Hz)";
        else
            deviceLine = utf8 ("오디오 장치를 열지 못했습니다") + (error.isNotEmpty() ? ": " + error : juce::String());

        auto content = std::make_unique<StartComponent> (deviceLine);

        if (shot)
        {
            const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (args[1].unquoted()));
            setApplicationReturnValue (writeShot (*content, folder) ? 0 : 1);
            quit();
            return;
        }

        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty()
            && juce::SystemStats::getEnvironmentVariable ("WAYLAND_DISPLAY", {}).isEmpty())
        {
            std::cerr << utf8 ("화면(DISPLAY)이 없어 창을 열 수 없습니다. xvfb-run 으로 실행하세요.").toStdString() << std::endl;
            setApplicationReturnValue (1);
            quit();
            return;
        }

        ensureWindowSystemAtoms();
        window = std::make_unique<MainWindow> (std::move (content));
    }

    void shutdown() override
    {
        window.reset();
        deviceManager.closeAudioDevice();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    void systemRequestedQuit() override { quit(); }

private:
    static bool writeShot (juce::Component& content, const juce::File& folder)
    {
        if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        {
            std::cerr << "cannot create " << folder.getFullPathName() << std::endl;
            return false;
        }

        const auto image = content.createComponentSnapshot (content.getLocalBounds(), true, 1.0f);
        const auto file = folder.getChildFile ("start.png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        return out.openedOk() && png.writeImageToStream (image, out);
    }

    SorvexLookAndFeel lookAndFeel;
    juce::AudioDeviceManager deviceManager;
    std::unique_ptr<MainWindow> window;
};

START_JUCE_APPLICATION (SorvexApplication)
