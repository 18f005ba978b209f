#include "app/SorvexApplication.h"

#include "app/CommandLine.h"
#include "app/KoreanTranslations.h"
#include "app/MainLayout.h"
#include "app/SplashScreen.h"
#include "app/UpdateDialog.h"
#include "dsp/FftPreparation.h"
#include "guide/mode/ModeSelectDialog.h"
#include "model/AtomicFile.h"
#include "model/DataFolder.h"
#include "model/SessionFolder.h"
#include "ui/DisplayPacing.h"
#include "ui/KoreanFonts.h"
#include "ui/StayingAlert.h"
#include "ui/WindowSystemAtoms.h"

#include <iostream>

#if defined (__GLIBC__)
 #include <malloc.h>
#endif

namespace
{
    // Behind the content while the window opens or resizes.
    const juce::Colour windowBackground { 0xff080d14 };

    /** Polls for a start refused while a save finishes; tells once. */
    struct StartWatch final : juce::Timer
    {
        std::function<bool()> asked;
        std::function<void()> onAsked;

        void timerCallback() override
        {
            if (! asked())
                return;
            stopTimer();
            onAsked();
        }
    };
}

//==============================================================================
SorvexApplication::MainWindow::MainWindow (const juce::String& title, bool autoMode)
    : juce::DocumentWindow (title, windowBackground, juce::DocumentWindow::allButtons, true),
      displayPacing (keepDisplaysPaced (*this))
{
    setUsingNativeTitleBar (true);
    setContentOwned (new MainComponent(), true);
    setResizable (true, true);
    setResizeLimits (MainLayout::minWindowWidth, MainLayout::minWindowHeight,
                     MainLayout::maxWindowWidth, MainLayout::maxWindowHeight);

    const auto size = MainLayout::windowSize (userArea());
    centreWithSize (size.getWidth(), size.getHeight());
    setVisible (true);

    // AUTO starts once the window is on screen.
    if (autoMode)
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<juce::Component> (getContentComponent())]
        {
            if (auto* main = dynamic_cast<MainComponent*> (safe.getComponent()))
                main->startAutoMode (0);
        });
}

void SorvexApplication::MainWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

void SorvexApplication::MainWindow::parentSizeChanged()
{
    // The displays changed: JUCE read them again, without the rate given to displays that
    // announce none, and this window reads its display's rate when it next moves.
    paceUnratedDisplays();
    juce::DocumentWindow::parentSizeChanged();
}

juce::Rectangle<int> SorvexApplication::MainWindow::userArea()
{
    return userAreaOf (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay());
}

juce::Rectangle<int> SorvexApplication::MainWindow::userAreaOf (const juce::Displays::Display* display)
{
    return display != nullptr ? display->userArea : juce::Rectangle<int> (0, 0, 1920, 1040);
}

//==============================================================================
bool SorvexApplication::moreThanOneInstanceAllowed()
{
    // JUCE's own check would end a second start before it could say why: ours runs first
    // thing in initialise.
    return true;
}

void SorvexApplication::initialise (const juce::String& commandLine)
{
    KoreanFonts::loadInBackground();
    KoreanTranslations::install();

    // Before anything touches the data folder, which the running workbench may be writing.
    if (! CommandLine::allowsAnotherInstance (getCommandLineParameterArray()))
    {
        const auto lockFile = InstanceLock::fileFor (DataFolder::get());
        instanceLock = std::make_unique<InstanceLock> (lockFile);
        if (const auto other = instanceLock->acquire(); other != InstanceLock::Other::none)
        {
            refuseStart (other, lockFile, instanceLock->getProblem());
            return;
        }
    }

    // Told now rather than at the first save that fails, minutes into a measurement.
    dataFolderProblem = DataFolder::writeProblem();
    if (dataFolderProblem.isNotEmpty())
        std::cerr << dataFolderProblem.toStdString() << std::endl;

    AtomicFile::removeStaleTemporariesIn (DataFolder::get());
    SessionFolder::tidyLastUsed();

    // Fonts are found through the default look-and-feel: ours carries the Hangul faces.
    defaultLookAndFeel = std::make_unique<SorvexLookAndFeel>();
    juce::LookAndFeel::setDefaultLookAndFeel (defaultLookAndFeel.get());

    const auto shot = CommandLine::parseShot (commandLine);
    if (shot.requested)
    {
        startScreenshots (shot.folder, shot.keys);
        return;
    }

    if (! ensureWindowSystemAtoms())
    {
        std::cerr << juce::String::fromUTF8 ("화면(DISPLAY)이 없어 창을 열 수 없습니다. xvfb-run 으로 실행하세요.").toStdString()
                  << std::endl;
        setApplicationReturnValue (1);
        quit();
        return;
    }
    paceUnratedDisplays();

    showSplash();
}

juce::String SorvexApplication::refusedStartTitle (InstanceLock::Other other)
{
    switch (other)
    {
        case InstanceLock::Other::closing:      return juce::String::fromUTF8 ("Sorvex가 세션 저장을 마치는 중입니다");
        case InstanceLock::Other::unavailable:  return juce::String::fromUTF8 ("Sorvex 데이터 폴더를 잠글 수 없습니다");
        case InstanceLock::Other::none:
        case InstanceLock::Other::running:      break;
    }
    return juce::String::fromUTF8 ("다른 Sorvex가 이 데이터 폴더를 쓰고 있습니다");
}

juce::String SorvexApplication::refusedStartText (InstanceLock::Other other, const juce::File& lockFile,
                                                  const juce::String& reason)
{
    const auto folder = lockFile.getParentDirectory().getFullPathName();
    switch (other)
    {
        case InstanceLock::Other::closing:
            return juce::String::fromUTF8 ("앞서 닫은 Sorvex가 세션 파일을 끝까지 저장한 뒤에 닫힙니다. 그 창이 닫힌 뒤에 다시 시작하세요.");
        case InstanceLock::Other::unavailable:
            return juce::String::fromUTF8 ("데이터 폴더의 잠금 파일을 쓰기로 열 수 없습니다: ") + lockFile.getFullPathName()
                 + " (" + reason + juce::String::fromUTF8 (
                   "). 다른 Sorvex가 이 폴더를 쓰고 있는지 알 수 없어, 서로의 설정과 세션을 덮어쓰지 않도록 시작하지 않았습니다. "
                   "이 폴더를 만든 계정으로 실행하거나, 다른 Sorvex가 실행 중이 아닐 때 이 파일(과 폴더)의 권한을 고치거나 "
                   "파일을 지우세요. 또는 SORVEX_DATA_DIR 환경 변수로 쓸 수 있는 다른 데이터 폴더를 지정하세요.");
        case InstanceLock::Other::none:
        case InstanceLock::Other::running:
            break;
    }
    return juce::String::fromUTF8 ("이 데이터 폴더는 다른 Sorvex가 쓰고 있습니다: ") + folder
         + juce::String::fromUTF8 (". 이미 열려 있는 그 Sorvex 창을 쓰세요. 하나 더 열려면 SORVEX_DATA_DIR 환경 변수로 "
                                   "다른 데이터 폴더를 지정하세요.");
}

void SorvexApplication::refuseStart (InstanceLock::Other other, const juce::File& lockFile, const juce::String& reason)
{
    const auto text = refusedStartText (other, lockFile, reason);
    std::cerr << (refusedStartTitle (other) + ": " + text).toStdString() << std::endl;
    if (other == InstanceLock::Other::unavailable)
        setApplicationReturnValue (1);
    if (! ensureWindowSystemAtoms())
    {
        quit();
        return;
    }
    defaultLookAndFeel = std::make_unique<SorvexLookAndFeel>();
    juce::LookAndFeel::setDefaultLookAndFeel (defaultLookAndFeel.get());
    // Quits once the user has closed it, and only then.
    StayingAlert::show (juce::MessageBoxOptions()
                            .withIconType (other == InstanceLock::Other::unavailable ? juce::MessageBoxIconType::WarningIcon
                                                                                    : juce::MessageBoxIconType::InfoIcon)
                            .withTitle (refusedStartTitle (other))
                            .withMessage (text)
                            .withButton (juce::String::fromUTF8 ("확인")),
                        [] { if (auto* app = juce::JUCEApplicationBase::getInstance()) app->quit(); });
}

void SorvexApplication::showSplash()
{
    auto* window = new SplashScreen();   // deletes itself when it ends
    window->onFinished = [this] { ModeSelectDialog::show ([this] (bool autoMode) { openMainWindow (autoMode); }); };
    splash = window;
}

void SorvexApplication::openMainWindow (bool autoMode)
{
    mainWindow = std::make_unique<MainWindow> (getApplicationName(), autoMode);
    if (auto* main = mainComponent())
        main->reportLoadProblem (dataFolderProblem);

    if (! isPackagedApp())
        startUpdateCheck();
}

void SorvexApplication::startUpdateCheck()
{
    updateChecker.reset();
    updateChecker = std::make_unique<UpdateChecker>();
    if (mainWindow != nullptr)
        if (auto* main = dynamic_cast<MainComponent*> (mainWindow->getContentComponent()))
            main->reportLoadProblem (updateChecker->getSettingsProblem());
    updateChecker->checkInBackground ([this] (UpdateChecker::Info info) { showUpdate (info); });
}

juce::DocumentWindow* SorvexApplication::showUpdate (const UpdateChecker::Info& info)
{
    if (! info.hasUpdate)
        return nullptr;

    return UpdateDialog::show (info, [this] (juce::String version)
    {
        if (updateChecker != nullptr)
            updateChecker->skipVersion (version);
    });
}

void SorvexApplication::startScreenshots (const juce::File& folder, const juce::StringArray& keys)
{
    // Pictures of the screens measure nothing: the analysers' transform, planned ahead for a
    // measurement, would cost the run a tenth of its time for no picture.
    FftPreparation::setAdvancePlanning (false);
   #if defined (__GLIBC__)
    // A short run that builds every panel and draws 30 full-window pictures: memory freed
    // is kept for the next picture instead of going back to the system, whose fresh pages
    // then fault in again (a seventh of the faults, 8 % of the run's CPU beside a build).
    mallopt (M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt (M_TRIM_THRESHOLD, 256 * 1024 * 1024);
   #endif
    shotComponent = std::make_unique<MainComponent>();
    shotComponent->setSize (1440, 900);
    shotComponent->showLoadProblems = [] (const juce::String& text) { std::cerr << text.toStdString() << std::endl; };

    // Drawn as soon as the message loop has delivered what the construction queued: the
    // component is complete and sized, and writeShots stops the audio device itself.
    juce::MessageManager::callAsync ([this, folder, keys]
    {
        if (shotComponent == nullptr)
            return;
        const bool ok = shotComponent->writeShots (folder, keys);
        shotComponent.reset();
        setApplicationReturnValue (ok ? 0 : 1);
        quit();
    });
}

void SorvexApplication::shutdown()
{
    startWatch.reset();
    // JUCE deletes its font list at shutdown: a load still reading it must end first.
    KoreanFonts::waitUntilLoaded();
    delete splash.getComponent();
    updateChecker.reset();   // waits briefly for a request still running
    mainWindow.reset();
    shotComponent.reset();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    defaultLookAndFeel.reset();
}

void SorvexApplication::systemRequestedQuit()
{
    // A session still being written is finished first, with the window saying so.
    if (auto* main = mainComponent())
        if (main->closeAfterSave ([] { if (auto* app = juce::JUCEApplicationBase::getInstance()) app->quit(); }))
        {
            if (instanceLock != nullptr)
                instanceLock->markClosing();
            if (startWatch == nullptr && instanceLock != nullptr)
            {
                auto watch = std::make_unique<StartWatch>();
                watch->asked = [this] { return instanceLock->anotherStartAsked(); };
                watch->onAsked = [this] { anotherInstanceStarted ({}); };
                watch->startTimer (250);
                startWatch = std::move (watch);
            }
            return;
        }
    quit();
}

void SorvexApplication::anotherInstanceStarted (const juce::String&)
{
    // This process holds the one instance while it finishes a save before closing: its
    // window comes forward and says why the new start opened nothing.
    if (auto* main = mainComponent())
        if (auto* notice = main->getClosingNotice())
        {
            notice->anotherStartWasAsked();
            mainWindow->toFront (false);
        }
}

MainComponent* SorvexApplication::mainComponent() const
{
    return mainWindow != nullptr ? dynamic_cast<MainComponent*> (mainWindow->getContentComponent()) : nullptr;
}
