#pragma once

#include <juce_core/juce_core.h>

/** One workbench at a time on one data folder, and a second start that says why it opened
    nothing. JUCE hands a second start's command line to the first by a broadcast that Linux
    does not carry, so that start used to end without a word. The locks are the system's own
    record locks (released when a process ends, however it ends), on files beside the user's
    own data: one held for the workbench's life, one while it finishes a save before closing,
    and one a refused start holds while it tells the user, which the closing workbench watches
    for. Another user, or the same user with another data folder, runs a workbench of their own.

    The locks are taken here rather than through juce::InterProcessLock, which reports success
    when it cannot open the lock file at all (one left by another account, a read-only folder):
    two workbenches then shared one folder without a word. A lock that cannot be taken is told
    as such, and the start does not run on that folder. */
class InstanceLock
{
public:
    enum class Other
    {
        none,          // the lock is this workbench's
        running,       // another workbench uses the folder
        closing,       // another workbench finishes a save before it closes
        unavailable    // the lock file cannot be opened for writing, or not locked
    };

    /** Locks on @p lockFile and on files named after it in the same folder. */
    explicit InstanceLock (const juce::File& lockFile);
    ~InstanceLock();

    /** The lock file of the workbench whose data folder is @p dataFolder; with no usable
        folder, one of this user's own in the temporary folder. */
    static juce::File fileFor (const juce::File& dataFolder);

    /** Takes the workbench's lock. When another process has it, this process holds the
        "asked" lock from then on and the answer says what the other one is doing. */
    Other acquire();

    /** After acquire gave Other::unavailable: the system's reason, in Korean (for instance
        "권한이 없습니다"). */
    juce::String getProblem() const { return problem; }

    /** The workbench is finishing a save before it closes: held until the process ends. */
    void markClosing();

    /** Whether a start refused since is still telling its user (holding the "asked" lock). */
    bool anotherStartAsked() const;

    /** A write lock on a whole file, held while this object lives. */
    class FileLock
    {
    public:
        enum class Result { taken, heldElsewhere, cannotOpen, cannotLock };

        FileLock() = default;
        ~FileLock();

        /** Opens @p path for writing (creating it) and tries once to lock it. On any result
            but taken the file is closed again and @p error holds errno. */
        Result take (const juce::String& path, int& error);

    private:
        int fd = -1;
        JUCE_DECLARE_NON_COPYABLE (FileLock)
    };

private:
    const juce::String name;
    std::unique_ptr<FileLock> running, closing, asked;
    juce::String problem;

    JUCE_DECLARE_NON_COPYABLE (InstanceLock)
};
