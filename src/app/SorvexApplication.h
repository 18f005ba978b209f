#pragma once

#include "app/InstanceLock.h"
#include "app/MainComponent.h"
#include "app/UpdateChecker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The one application object: a normal start shows the splash and then the main window;
    "--shot FOLDER [KEYS…]" renders panels to PNG files without a window and quits. */
class SorvexApplication final : public juce::JUCEApplication
{
public:
    class MainWindow final : public juce::DocumentWindow
    {
    public:
        MainWindow (const juce::String& title, bool autoMode);
        void closeButtonPressed() override;
        void parentSizeChanged() override;

        /** The primary display's user area, or 1920 × 1040 when there is no display. */
        static juce::Rectangle<int> userArea();
        static juce::Rectangle<int> userAreaOf (const juce::Displays::Display* display);

    private:
        juce::VBlankAttachment displayPacing;
    };

    SorvexApplication() = default;

    const juce::String getApplicationName() override { return "Sorvex - Kelvra"; }
    const juce::String getApplicationVersion() override { return SORVEX_VERSION_STRING; }
    bool moreThanOneInstanceAllowed() override;

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    /** Quits, unless a session save is still running: then the window says so and the
        program quits once the file is complete. */
    void systemRequestedQuit() override;

    /** A second start was refused: while this process waits for a save to close, its
        window comes forward and says why. */
    void anotherInstanceStarted (const juce::String& commandLine) override;

    /** What a refused start says, in its message window and on the terminal: @p lockFile is
        the data folder's lock file and @p reason why it could not be taken (Other::unavailable). */
    static juce::String refusedStartTitle (InstanceLock::Other other);
    static juce::String refusedStartText (InstanceLock::Other other, const juce::File& lockFile,
                                          const juce::String& reason = {});

    /** Opens the main window; the start-mode chooser calls this with its choice once it
        exists (until then the program starts in manual mode). */
    void openMainWindow (bool autoMode);

    /** Starts the background update check (after the main window is open), replacing
        any earlier checker. */
    void startUpdateCheck();

    /** The check's answer: a newer version opens the update dialog, whose skip choice is
        stored by the checker while it still exists. Returns the dialog's window, or null. */
    juce::DocumentWindow* showUpdate (const UpdateChecker::Info& info);

    UpdateChecker* getUpdateChecker() const noexcept { return updateChecker.get(); }

    /** A packaged app makes no update request; Linux has no such packaging. */
    static bool isPackagedApp() { return false; }

    MainWindow* getMainWindow() const noexcept { return mainWindow.get(); }

private:
    MainComponent* mainComponent() const;
    void startScreenshots (const juce::File& folder, const juce::StringArray& keys);
    void showSplash();
    void refuseStart (InstanceLock::Other other, const juce::File& lockFile, const juce::String& reason);

    // The splash owns itself; this only lets a quit during the splash close it.
    juce::Component::SafePointer<juce::Component> splash;

    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<MainComponent> shotComponent;
    std::unique_ptr<UpdateChecker> updateChecker;
    std::unique_ptr<InstanceLock> instanceLock;   // taken on the data folder in use at start
    juce::String dataFolderProblem;                // a data folder that cannot be written, told at start
    // While a save finishes before closing: watches for a start refused meanwhile.
    std::unique_ptr<juce::Timer> startWatch;

    // Applies the Hangul faces to everything opened without our own look-and-feel.
    std::unique_ptr<SorvexLookAndFeel> defaultLookAndFeel;
};
