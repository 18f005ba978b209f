#include "app/MainLayout.h"
#include "app/SorvexApplication.h"
#include "app/UpdateDialog.h"
#include "model/DataFolder.h"
#include "support/TempFolder.h"
#include "ui/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <fcntl.h>
#include <unistd.h>

namespace
{
    /** Runs the program with @p arguments; returns its exit code, -1 when it did not end. */
    int runProgram (const juce::StringArray& arguments, juce::String& output)
    {
        // The program keeps its settings in the tests' own data folder.
        ::setenv ("SORVEX_DATA_DIR", DataFolder::get().getFullPathName().toRawUTF8(), 1);

        juce::StringArray command { SORVEX_APP_PATH };
        command.addArray (arguments);
        juce::ChildProcess process;
        if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return -1;
        output = process.readAllProcessOutput();
        if (! process.waitForProcessToFinish (60000))
        {
            process.kill();
            return -1;
        }
        return (int) process.getExitCode();
    }
}

namespace
{
    /** Whether another process holds a write lock on @p file, asked without taking it. */
    bool lockedByAnother (const juce::File& file)
    {
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDWR);
        if (fd < 0)
            return false;
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        const bool held = ::fcntl (fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
        ::close (fd);
        return held;
    }

    /** Starts the program as a person does, on the data folder @p data. */
    bool startProgram (juce::ChildProcess& process, const juce::File& data)
    {
        ::setenv ("SORVEX_DATA_DIR", data.getFullPathName().toRawUTF8(), 1);
        const bool started = process.start (juce::StringArray { SORVEX_APP_PATH },
                                            juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
        ::setenv ("SORVEX_DATA_DIR", DataFolder::get().getFullPathName().toRawUTF8(), 1);
        return started;
    }
}

// One workbench per data folder, not per machine: a start with another data folder (another
// user's, or another HOME's) runs beside the first; a second start on the same folder is
// refused and says why.
TEST (SorvexApplication, AnotherDataFolderRunsBesideTheFirstAndTheSameOneIsRefused)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display";
    TempFolder temp;
    const auto mine = temp.getChildFile ("mine"), theirs = temp.getChildFile ("theirs");
    ASSERT_TRUE (mine.createDirectory().wasOk() && theirs.createDirectory().wasOk());

    juce::ChildProcess first, beside, again;
    ASSERT_TRUE (startProgram (first, mine));
    EXPECT_TRUE (MessagePump::until ([&] { return lockedByAnother (InstanceLock::fileFor (mine)); }, 30000));
    ASSERT_TRUE (startProgram (beside, theirs));
    EXPECT_TRUE (MessagePump::until ([&] { return lockedByAnother (InstanceLock::fileFor (theirs)); }, 30000));
    EXPECT_TRUE (beside.isRunning()) << beside.readAllProcessOutput();

    ASSERT_TRUE (startProgram (again, mine));
    // A refused start says why and then shows its message box until it is answered: its
    // output is read byte by byte on a thread of its own (a larger read waits for more), and
    // the process is ended once the reason has come.
    std::mutex saidLock;
    std::string said;
    std::thread reader ([&]
    {
        for (char c; again.readProcessOutput (&c, 1) == 1;)
        {
            const std::lock_guard<std::mutex> hold (saidLock);
            said += c;
        }
    });
    const auto reason = SorvexApplication::refusedStartText (InstanceLock::Other::running, InstanceLock::fileFor (mine));
    const auto hasSaid = [&]
    {
        const std::lock_guard<std::mutex> hold (saidLock);
        return juce::String::fromUTF8 (said.data(), (int) said.size()).contains (reason);
    };
    EXPECT_TRUE (MessagePump::until (hasSaid, 30000));
    again.kill();
    reader.join();
    EXPECT_TRUE (hasSaid()) << said;
    EXPECT_TRUE (first.isRunning());
    EXPECT_TRUE (beside.isRunning());
    for (auto* p : { &again, &beside, &first })
        p->kill();
}

// A data folder whose lock file cannot be opened for writing (here a folder stands in its
// place, which stops root too): JUCE's lock called that success, and every start ran on the
// folder without a word. Now each start says why it will not run, and what to do.
TEST (SorvexApplication, ALockThatCannotBeTakenRefusesEveryStartAndSaysWhy)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display";
    TempFolder temp;
    const auto data = temp.getChildFile ("data");
    ASSERT_TRUE (data.createDirectory().wasOk());
    const auto lockFile = InstanceLock::fileFor (data);
    ASSERT_TRUE (lockFile.createDirectory().wasOk());

    InstanceLock probe (lockFile);
    ASSERT_EQ (probe.acquire(), InstanceLock::Other::unavailable);
    const auto reason = SorvexApplication::refusedStartText (InstanceLock::Other::unavailable, lockFile, probe.getProblem());
    EXPECT_TRUE (reason.contains (lockFile.getFullPathName())) << reason;

    juce::ChildProcess first, second;
    for (auto* process : { &first, &second })
    {
        ASSERT_TRUE (startProgram (*process, data));
        std::mutex saidLock;
        std::string said;
        std::thread reader ([&]
        {
            for (char c; process->readProcessOutput (&c, 1) == 1;)
            {
                const std::lock_guard<std::mutex> hold (saidLock);
                said += c;
            }
        });
        const auto hasSaid = [&]
        {
            const std::lock_guard<std::mutex> hold (saidLock);
            return juce::String::fromUTF8 (said.data(), (int) said.size()).contains (reason);
        };
        EXPECT_TRUE (MessagePump::until (hasSaid, 30000));
        process->kill();
        reader.join();
        EXPECT_TRUE (hasSaid()) << said;
    }
}

TEST (SorvexApplication, ScreenshotRunWritesWhatItCanAndFailsOnABadKey)
{
    TempFolder temp;
    const auto folder = temp.getChildFile ("shots here");

    juce::String output;
    EXPECT_EQ (runProgram ({ "--shot", folder.getFullPathName(), "rta", "../escape" }, output), 1) << output;
    EXPECT_TRUE (folder.getChildFile ("rta.png").existsAsFile());
    EXPECT_FALSE (temp.getChildFile ("escape.png").exists());
    EXPECT_TRUE (output.contains ("../escape"));

    EXPECT_EQ (runProgram ({ "--shot", folder.getFullPathName(), "rta" }, output), 0) << output;
}

//==============================================================================

using MainWindowTest = WidgetTest;

TEST_F (MainWindowTest, OpensCentredAtItsFirstSizeWithItsLimits)
{
    SorvexApplication::MainWindow window ("Sorvex - Kelvra", false);
    const auto expected = MainLayout::windowSize (SorvexApplication::MainWindow::userArea());
    EXPECT_TRUE (window.isVisible());
    EXPECT_EQ (window.getName(), "Sorvex - Kelvra");
    ASSERT_NE (dynamic_cast<MainComponent*> (window.getContentComponent()), nullptr);
    EXPECT_EQ (window.getContentComponent()->getWidth(), expected.getWidth());
    EXPECT_EQ (window.getContentComponent()->getHeight(), expected.getHeight());

    auto* limits = window.getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (limits->getMinimumWidth(), 1100);
    EXPECT_EQ (limits->getMinimumHeight(), 700);
    EXPECT_EQ (limits->getMaximumWidth(), 3840);
    EXPECT_EQ (limits->getMaximumHeight(), 2160);

    // Without a display the work area of a common screen is assumed.
    EXPECT_EQ (SorvexApplication::MainWindow::userAreaOf (nullptr), juce::Rectangle<int> (0, 0, 1920, 1040));
}

TEST_F (MainWindowTest, MainWindowStartsTheUpdateCheckWhoseAnswerCanBeSkipped)
{
    ::setenv ("SORVEX_LICENSE_SERVER", "http://127.0.0.1:9", 1);   // nothing listens there
    {
        SorvexApplication app;
        app.openMainWindow (false);
        ASSERT_NE (app.getMainWindow(), nullptr);
        ASSERT_NE (app.getUpdateChecker(), nullptr);

        EXPECT_EQ (app.showUpdate ({}), nullptr);   // no newer version: nothing opens

        UpdateChecker::Info info;
        info.hasUpdate = true;
        info.version = "9.9.9";
        juce::Component::SafePointer<juce::DocumentWindow> window (app.showUpdate (info));
        ASSERT_NE (window.getComponent(), nullptr);
        auto* dialog = dynamic_cast<UpdateDialog*> (window->getContentComponent());
        ASSERT_NE (dialog, nullptr);
        dialog->skipButton.onClick();
        MessagePump::until ([&] { return window == nullptr; });

        ASSERT_NE (app.getUpdateChecker()->getSettings(), nullptr);
        EXPECT_EQ (app.getUpdateChecker()->getSettings()->getValue (UpdateChecker::skipKey), "9.9.9");
        app.shutdown();
        EXPECT_EQ (app.getUpdateChecker(), nullptr);
        EXPECT_EQ (app.getMainWindow(), nullptr);
    }
    ::unsetenv ("SORVEX_LICENSE_SERVER");
}
