#include "app/InstanceLock.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace
{
    using FileLock = InstanceLock::FileLock;

    /** True when another process holds the lock @p name; takes it for no longer than the check.
        A lock file that cannot be opened tells nothing: it counts as not held. */
    bool heldElsewhere (const juce::String& name)
    {
        FileLock probe;
        int error = 0;
        return probe.take (name, error) == FileLock::Result::heldElsewhere;
    }

    juce::String reasonFor (int error)
    {
        switch (error)
        {
            case EACCES:
            case EPERM:   return juce::String::fromUTF8 ("이 계정에는 쓰기 권한이 없습니다");
            case EROFS:   return juce::String::fromUTF8 ("읽기 전용 파일 시스템입니다");
            case EISDIR:  return juce::String::fromUTF8 ("파일이 아니라 폴더입니다");
            case ENOENT:
            case ENOTDIR: return juce::String::fromUTF8 ("폴더가 없습니다");
            case ENOSPC:
            case EDQUOT:  return juce::String::fromUTF8 ("디스크에 빈 공간이 없습니다");
            case ENOLCK:
            case EINVAL:
            case ENOTSUP: return juce::String::fromUTF8 ("이 파일 시스템은 파일 잠금을 지원하지 않습니다");
            default:      return juce::String::fromUTF8 ("시스템 오류 ") + juce::String (error);
        }
    }
}

//==============================================================================
InstanceLock::FileLock::~FileLock()
{
    if (fd >= 0)
        ::close (fd);   // lets go of the lock
}

InstanceLock::FileLock::Result InstanceLock::FileLock::take (const juce::String& path, int& error)
{
    jassert (fd < 0);
    error = 0;
    fd = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        error = errno;
        return Result::cannotOpen;
    }

    // A POSIX record lock, as JUCE's own lock takes: a workbench of an older build on the
    // same folder sees this one's lock and the other way round.
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    int result;
    do
        result = ::fcntl (fd, F_SETLK, &whole);
    while (result < 0 && errno == EINTR);

    if (result == 0)
        return Result::taken;

    error = errno;
    ::close (fd);
    fd = -1;
    return (error == EACCES || error == EAGAIN) ? Result::heldElsewhere : Result::cannotLock;
}

//==============================================================================
InstanceLock::InstanceLock (const juce::File& lockFile)
    : name (lockFile.getFullPathName())
{
}

InstanceLock::~InstanceLock() = default;

juce::File InstanceLock::fileFor (const juce::File& dataFolder)
{
    if (dataFolder != juce::File() && dataFolder.isDirectory())
        return dataFolder.getChildFile ("Sorvex.lock");
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile ("Sorvex-" + juce::SystemStats::getLogonName() + ".lock");
}

InstanceLock::Other InstanceLock::acquire()
{
    problem.clear();
    running = std::make_unique<FileLock>();
    int error = 0;
    switch (running->take (name, error))
    {
        case FileLock::Result::taken:
            return Other::none;
        case FileLock::Result::cannotOpen:
        case FileLock::Result::cannotLock:
            running.reset();
            problem = reasonFor (error);
            return Other::unavailable;
        case FileLock::Result::heldElsewhere:
            break;
    }
    running.reset();

    // Asked first, so that a workbench that turns to closing right now still sees the ask.
    // Kept even when another refused start holds it: this process never watches for starts.
    asked = std::make_unique<FileLock>();
    asked->take (name + "-asked", error);
    return heldElsewhere (name + "-closing") ? Other::closing : Other::running;
}

void InstanceLock::markClosing()
{
    if (closing != nullptr)
        return;
    closing = std::make_unique<FileLock>();
    int error = 0;
    closing->take (name + "-closing", error);
}

bool InstanceLock::anotherStartAsked() const
{
    // Never probed by the process that holds it: closing any handle of a lock file lets go
    // of every lock this process has on that file.
    return asked == nullptr && heldElsewhere (name + "-asked");
}
