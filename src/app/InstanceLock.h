#pragma once

#include <juce_core/juce_core.h>

/** One workbench at a time on one data folder, and a second start that says why it opened
    nothing. JUCE hands a second start's command line to the first by a broadcast that Linux
    does not carry, so that start used to end without a word. The locks are the system's own
    (released when a process ends, however it ends), on files beside the user's own data: one
    held for the workbench's life, one while it finishes a save before closing, and one a
    refused start holds while it tells the user, which the closing workbench watches for.
    Another user, or the same user with another data folder, runs a workbench of their own. */
class InstanceLock
{
public:
    enum class Other { none, running, closing };

    /** Locks on @p lockFile and on files named after it in the same folder. */
    explicit InstanceLock (const juce::File& lockFile);

    /** The lock file of the workbench whose data folder is @p dataFolder; with no usable
        folder, one of this user's own in the temporary folder. */
    static juce::File fileFor (const juce::File& dataFolder);

    /** Takes the workbench's lock. When another process has it, this process holds the
        "asked" lock from then on and the answer says what the other one is doing. */
    Other acquire();

    /** The workbench is finishing a save before it closes: held until the process ends. */
    void markClosing();

    /** Whether a start refused since is still telling its user (holding the "asked" lock). */
    bool anotherStartAsked() const;

private:
    const juce::String name;
    std::unique_ptr<juce::InterProcessLock> running, closing, asked;

    JUCE_DECLARE_NON_COPYABLE (InstanceLock)
};
