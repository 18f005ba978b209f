#pragma once

#include <juce_core/juce_core.h>

/** One workbench at a time, and a second start that says why it opened nothing. JUCE hands
    a second start's command line to the first by a broadcast that Linux does not carry, so
    that start used to end without a word. The locks are the system's own (released when a
    process ends, however it ends): one held for the workbench's life, one while it finishes
    a save before closing, and one a refused start holds while it tells the user, which the
    closing workbench watches for. */
class InstanceLock
{
public:
    enum class Other { none, running, closing };

    explicit InstanceLock (const juce::String& name);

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
