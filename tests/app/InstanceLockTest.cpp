#include "app/InstanceLock.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    /** Another process holding the workbench's lock (and, with @p closing, the closing one),
        as a running workbench does; it answers, when told, whether a start was refused. */
    class OtherWorkbench
    {
    public:
        OtherWorkbench (const juce::File& name, bool closing)
        {
            EXPECT_EQ (pipe (toChild), 0);
            EXPECT_EQ (pipe (fromChild), 0);
            child = fork();
            if (child == 0)
            {
                // Its own ends only: the parent's closing of its end is the signal to finish.
                close (toChild[1]);
                close (fromChild[0]);
                InstanceLock lock (name);
                char answer = lock.acquire() == InstanceLock::Other::none ? 'y' : 'n';
                if (closing)
                    lock.markClosing();
                (void) ! write (fromChild[1], &answer, 1);
                char command = 0;
                while (read (toChild[0], &command, 1) == 1)
                {
                    answer = lock.anotherStartAsked() ? 'a' : '-';
                    (void) ! write (fromChild[1], &answer, 1);
                }
                _exit (0);
            }
            close (toChild[0]);
            close (fromChild[1]);
            char answer = 0;
            EXPECT_EQ (read (fromChild[0], &answer, 1), 1);
            EXPECT_EQ (answer, 'y') << "the other workbench took the lock";
        }

        ~OtherWorkbench()
        {
            close (toChild[1]);
            int status = 0;
            waitpid (child, &status, 0);
            close (fromChild[0]);
        }

        bool seesAnotherStart()
        {
            const char command = '?';
            EXPECT_EQ (write (toChild[1], &command, 1), 1);
            char answer = 0;
            EXPECT_EQ (read (fromChild[0], &answer, 1), 1);
            return answer == 'a';
        }

    private:
        int toChild[2] {}, fromChild[2] {};
        pid_t child = -1;
    };

}

// A start while a workbench runs is refused and says so; while that workbench finishes a save
// before closing, it says that instead, and the closing workbench sees the refused start for
// as long as it is telling its user. Once the other workbench is gone, a start goes ahead.
TEST (InstanceLock, ASecondStartKnowsWhatTheFirstIsDoing)
{
    for (const bool closing : { false, true })
    {
        SCOPED_TRACE (closing ? "closing" : "running");
        TempFolder data;
        const auto name = InstanceLock::fileFor (data.folder);
        {
            OtherWorkbench first (name, closing);
            EXPECT_FALSE (first.seesAnotherStart());
            {
                InstanceLock second (name);
                EXPECT_EQ (second.acquire(), closing ? InstanceLock::Other::closing : InstanceLock::Other::running);
                EXPECT_TRUE (first.seesAnotherStart());
                EXPECT_FALSE (second.anotherStartAsked()) << "a refused start does not watch for starts";
            }
            EXPECT_FALSE (first.seesAnotherStart()) << "the refused start has ended";
        }
        InstanceLock later (name);
        EXPECT_EQ (later.acquire(), InstanceLock::Other::none);
    }
}

// The lock is the user's, with their data: a workbench on another data folder (another user,
// or another HOME) runs beside the first, while a second one on the same folder is refused.
// Before, every workbench on the machine shared one lock in the shared temporary folder.
TEST (InstanceLock, AnotherDataFolderRunsBesideTheFirst)
{
    TempFolder mine, theirs;
    OtherWorkbench first (InstanceLock::fileFor (mine.folder), false);
    EXPECT_TRUE (InstanceLock::fileFor (mine.folder).isAChildOf (mine.folder));
    {
        InstanceLock beside (InstanceLock::fileFor (theirs.folder));
        EXPECT_EQ (beside.acquire(), InstanceLock::Other::none);
        EXPECT_FALSE (first.seesAnotherStart());
    }
    InstanceLock same (InstanceLock::fileFor (mine.folder));
    EXPECT_EQ (same.acquire(), InstanceLock::Other::running);

    // No usable data folder: still a lock of this user's, not one for the whole machine.
    const auto fallback = InstanceLock::fileFor ({});
    EXPECT_TRUE (fallback.getFileName().contains (juce::SystemStats::getLogonName())) << fallback.getFullPathName();
}

// JUCE's lock reported success when it could not even open the lock file, so every start on
// such a folder ran beside the others without a word. A lock file that cannot be opened for
// writing is told, with the system's reason, to every start. A folder in the lock file's place
// stops even root.
TEST (InstanceLock, ALockFileThatCannotBeOpenedIsToldToEveryStart)
{
    TempFolder data;
    const auto lockFile = InstanceLock::fileFor (data.folder);
    ASSERT_TRUE (lockFile.createDirectory().wasOk());
    InstanceLock first (lockFile), second (lockFile);
    EXPECT_EQ (first.acquire(), InstanceLock::Other::unavailable);
    EXPECT_EQ (second.acquire(), InstanceLock::Other::unavailable);
    EXPECT_TRUE (first.getProblem().contains (juce::String::fromUTF8 ("폴더"))) << first.getProblem();
}

// A lock file left by another account (here root's, mode 0644) for an account that may read
// but not write it: the start as that account ("nobody", in a child process) is told. Run
// without root, the test makes the file read-only for its own account instead.
TEST (InstanceLock, ALockFileOfAnotherAccountIsToldNotTaken)
{
    TempFolder data;
    const auto lockFile = InstanceLock::fileFor (data.folder);
    ASSERT_TRUE (lockFile.create().wasOk());
    ASSERT_EQ (::chmod (data.folder.getFullPathName().toRawUTF8(), 0755), 0);
    ASSERT_EQ (::chmod (lockFile.getFullPathName().toRawUTF8(), ::geteuid() == 0 ? 0644 : 0444), 0);

    const pid_t child = fork();
    if (child == 0)
    {
        if (::geteuid() == 0 && (::setgid (65534) != 0 || ::setuid (65534) != 0))
            _exit (3);
        InstanceLock lock (lockFile);
        const auto other = lock.acquire();
        _exit (other == InstanceLock::Other::unavailable ? 0 : (other == InstanceLock::Other::none ? 1 : 2));
    }
    ASSERT_GT (child, 0);
    int status = 0;
    ASSERT_EQ (waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0) << "1: taken, 2: refused as running, 3: could not become another account";
}
