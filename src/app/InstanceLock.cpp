#include "app/InstanceLock.h"

namespace
{
    /** True when another process holds the lock @p name; takes it for no longer than the check.
        A full path is the lock file itself: JUCE puts a bare name in the machine's shared
        temporary folder, where one user's workbench would refuse every other user's. */
    bool heldElsewhere (const juce::String& name)
    {
        juce::InterProcessLock probe (name);
        if (! probe.enter (0))
            return true;
        probe.exit();
        return false;
    }
}

InstanceLock::InstanceLock (const juce::File& lockFile)
    : name (lockFile.getFullPathName())
{
}

juce::File InstanceLock::fileFor (const juce::File& dataFolder)
{
    if (dataFolder != juce::File() && dataFolder.isDirectory())
        return dataFolder.getChildFile ("Sorvex.lock");
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile ("Sorvex-" + juce::SystemStats::getLogonName() + ".lock");
}

InstanceLock::Other InstanceLock::acquire()
{
    running = std::make_unique<juce::InterProcessLock> (name);
    if (running->enter (0))
        return Other::none;
    running.reset();

    // Asked first, so that a workbench that turns to closing right now still sees the ask.
    asked = std::make_unique<juce::InterProcessLock> (name + "-asked");
    asked->enter (0);
    return heldElsewhere (name + "-closing") ? Other::closing : Other::running;
}

void InstanceLock::markClosing()
{
    if (closing != nullptr)
        return;
    closing = std::make_unique<juce::InterProcessLock> (name + "-closing");
    closing->enter (0);
}

bool InstanceLock::anotherStartAsked() const
{
    // Never probed by the process that holds it: closing any handle of a lock file lets go
    // of every lock this process has on that file.
    return asked == nullptr && heldElsewhere (name + "-asked");
}
