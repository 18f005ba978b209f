#pragma once

#include <juce_core/juce_core.h>

#include <csignal>
#include <sys/resource.h>

/** Makes every write past @p bytes fail with EFBIG for this process while it lives: the
    kernel's own "file too large", which a writer meets exactly like a full disk (a short
    write, then an error). Works without root rights or a special file system. */
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        getrlimit (RLIMIT_FSIZE, &previous);
        rlimit limit = previous;
        limit.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &limit);
    }

    ~ScopedFileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

private:
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};

/** Every file in @p folder, hidden ones included: a failed write must leave no temporary
    file behind. */
inline juce::StringArray filesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}

/** A fresh folder under the system temp folder, deleted with everything in it. */
struct TempFolder
{
    juce::File folder = juce::File::createTempFile ("sorvex");
    TempFolder()  { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }
};
