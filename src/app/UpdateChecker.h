#pragma once

#include "model/SettingsFile.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

/** Asks the update server once whether a newer version exists, on a thread of its own, and
    hands the answer to the message thread. Remembers a version the user chose to skip in
    "Sorvex Updates". Can be deleted at any moment: a late answer is dropped. */
class UpdateChecker
{
public:
    struct Info
    {
        bool hasUpdate = false;
        juce::String version;
        juce::String date;
        juce::String title;
        juce::String page;
        juce::StringArray notes;
    };

    /** What one request needs; the job copies it. */
    struct Request
    {
        juce::String base;          // without trailing "/"
        int timeoutMs = 6000;
        bool korean = false;
    };

    /** The real server, the user's language, 6000 ms, settings in the data folder. */
    UpdateChecker();

    /** A given request and settings file (an invalid File: no settings). */
    UpdateChecker (Request request, const juce::File& settingsFile);

    ~UpdateChecker();

    /** Queues one check; @p onResult is called later on the message thread, once, unless
        the checker is gone by then. An empty function starts nothing. */
    void checkInBackground (std::function<void (Info)> onResult);

    /** True while a check's job runs; once false, its answer has been posted (or dropped). */
    bool isChecking() const noexcept { return pool.getNumJobs() > 0; }

    /** Stores "upd_skip" and saves it at once; nothing for an empty version. */
    void skipVersion (const juce::String& version);

    SettingsFile* getSettings() noexcept { return settings.get(); }

    /** The Korean message about a damaged update-settings file (kept aside as ".damaged");
        empty when it was fine or missing. */
    juce::String getSettingsProblem() const { return settingsProblem; }

    /** -1, 0 or 1 comparing dotted versions part by part (missing parts read 0). */
    static int compareVersions (const juce::String& a, const juce::String& b);

    /** The reply turned into an Info for the running version; a default Info for a reply
        that is not an object with "ok" true. */
    static Info parseReply (const juce::String& body, bool korean);

    /** https with a host, or http only to a loopback host (127.0.0.0/8, ::1, localhost). */
    static bool isAllowedBase (const juce::String& base);

    /** SORVEX_LICENSE_SERVER without trailing "/", or the built-in server. */
    static juce::String serverBase();

    static bool prefersKorean();
    static juce::String currentVersion();

    static juce::File defaultSettingsFile();

    static constexpr int maxReplyBytes = 64 * 1024;
    static constexpr const char* skipKey = "upd_skip";

private:
    class Job;

    /** What a checker shares with its jobs and their posted answers: the alive flag, the
        request in flight (so the destructor can abandon it) and the checker itself, which
        only the message thread follows, and only while the flag is true. */
    struct Shared
    {
        explicit Shared (UpdateChecker& o) : owner (&o) {}

        std::atomic<bool> alive { true };
        std::mutex lock;
        juce::WebInputStream* current = nullptr;
        UpdateChecker* const owner;
    };

    /** Blocking; a default Info on any failure. */
    static Info fetchLatest (const Request& request, Shared& shared, const std::function<bool()>& shouldStop);

    void deliver (Info info, const std::function<void (Info)>& onResult);

    Request request;
    std::unique_ptr<SettingsFile> settings;
    juce::String settingsProblem;
    juce::ThreadPool pool { 1 };
    std::shared_ptr<Shared> alive;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateChecker)
};
