/*
 * Asks the update server for the newest version on a pool thread and hands the answer over on the
 * message thread. A Job runs fetchLatest(), which downloads a size-limited reply, decodes it and
 * passes it to parseReply(); deliver() then withdraws the update if the user skipped that version,
 * and calls the callback. The checker and its jobs share one Shared object with the alive flag, a
 * lock and the stream in use, so a job that outlasts the checker can tell that its owner is gone.
 * Failures produce a default Info, not an error.
 */
#include "app/UpdateChecker.h"

#include "model/DataFolder.h"
#include "model/SafeJson.h"
#include "model/SettingsLoader.h"
#include "model/TextBytes.h"

#include <cstdlib>

namespace
{
    // The maker's update server; SORVEX_LICENSE_SERVER overrides it.
    constexpr const char* defaultServer = "https://update.sorvex.app";

    // Keeps empty parts: "1..2" gives "1", "" and "2", and an empty text gives one empty part.
    // isLoopbackIPv4() relies on this to refuse addresses with a missing number.
    juce::StringArray splitDots (const juce::String& text)
    {
        juce::StringArray parts;
        int start = 0;
        for (;;)
        {
            const int dot = text.indexOfChar (start, '.');
            if (dot < 0)
            {
                parts.add (text.substring (start));
                return parts;
            }
            parts.add (text.substring (start, dot));
            start = dot + 1;
        }
    }

    bool isLoopbackIPv4 (const juce::String& host)
    {
        const auto parts = splitDots (host);
        if (parts.size() != 4)
            return false;
        for (const auto& part : parts)
            if (part.isEmpty() || part.length() > 3 || ! part.containsOnly ("0123456789") || part.getIntValue() > 255)
                return false;
        return parts[0].getIntValue() == 127;
    }
}

// Holds its own request and a share of Shared, so the work on the pool thread does not touch the
// checker itself.
class UpdateChecker::Job final : public juce::ThreadPoolJob
{
public:
    Job (const Request& r, std::shared_ptr<Shared> s, std::function<void (Info)> callback)
        : juce::ThreadPoolJob ("Update check"), request (r), shared (std::move (s)), onResult (std::move (callback))
    {
    }

    JobStatus runJob() override
    {
        auto info = fetchLatest (request, *shared, [this] { return shouldExit(); });
        // Only saves a needless message. The checker may still go away before the message runs, so
        // the flag is tested again there. The lambda copies what it needs because the job may
        // already be deleted by then.
        if (! shared->alive.load())
            return jobHasFinished;

        // The checker's destructor clears the flag on the message thread, where this runs.
        juce::MessageManager::callAsync ([shared = shared, onResult = onResult, info]() mutable
        {
            if (shared->alive.load())
                shared->owner->deliver (std::move (info), onResult);
        });
        return jobHasFinished;
    }

private:
    const Request request;
    const std::shared_ptr<Shared> shared;
    const std::function<void (Info)> onResult;
};

UpdateChecker::UpdateChecker()
    : UpdateChecker (Request { serverBase(), 6000, prefersKorean() }, defaultSettingsFile())
{
}

// A default File means no settings: skipVersion() then does nothing and deliver() filters nothing.
UpdateChecker::UpdateChecker (Request r, const juce::File& settingsFile)
    : request (std::move (r)), alive (std::make_shared<Shared> (*this))
{
    if (settingsFile != juce::File())
        settings = SettingsLoader::open (settingsFile, settingsProblem);
}

// The flag is cleared and the stream cancelled under one lock, so a job either sees the flag
// before it registers its stream or has that stream cancelled. This comes before the wait for the
// pool, which would otherwise sit through a blocked connection for up to its 2000 ms.
UpdateChecker::~UpdateChecker()
{
    {
        const std::lock_guard<std::mutex> lock (alive->lock);
        alive->alive = false;
        if (alive->current != nullptr)
            alive->current->cancel();
    }
    pool.removeAllJobs (true, 2000);
    if (settings != nullptr)
        settings->saveIfNeeded();
}

juce::File UpdateChecker::defaultSettingsFile()
{
    return DataFolder::settingsFile ("Sorvex Updates");
}

// Without a callback nobody would get the answer, so no request is made. The pool deletes the job
// when it is done.
void UpdateChecker::checkInBackground (std::function<void (Info)> onResult)
{
    if (onResult)
        pool.addJob (new Job (request, alive, std::move (onResult)), true);
}

void UpdateChecker::skipVersion (const juce::String& version)
{
    if (settings == nullptr || version.isEmpty())
        return;
    settings->setValue (skipKey, version);
    settings->save();
}

// Reads the skipped version only now, so a skip made while the request was running still counts.
// The match is on the exact text, and the other details stay in the Info.
void UpdateChecker::deliver (Info info, const std::function<void (Info)>& onResult)
{
    if (info.hasUpdate && settings != nullptr && settings->getValue (skipKey) == info.version)
        info.hasUpdate = false;
    onResult (std::move (info));
}

juce::String UpdateChecker::currentVersion()
{
    return SORVEX_VERSION_STRING;
}

juce::String UpdateChecker::serverBase()
{
    auto base = juce::SystemStats::getEnvironmentVariable ("SORVEX_LICENSE_SERVER", {});
    if (base.isEmpty())
        return defaultServer;
    while (base.endsWithChar ('/'))
        base = base.dropLastCharacters (1);
    return base;
}

bool UpdateChecker::prefersKorean()
{
    return juce::SystemStats::getUserLanguage().startsWithIgnoreCase ("ko")
        || juce::SystemStats::getDisplayLanguage().startsWithIgnoreCase ("ko");
}

// Allows https to any named host, but plain http only to this computer.
bool UpdateChecker::isAllowedBase (const juce::String& base)
{
    const bool https = base.startsWithIgnoreCase ("https://");
    if (! https && ! base.startsWithIgnoreCase ("http://"))
        return false;

    // The host, without user part and port; "http://127.0.0.1@example.com" is example.com.
    const auto authority = base.fromFirstOccurrenceOf ("://", false, false)
                               .upToFirstOccurrenceOf ("/", false, false)
                               .upToFirstOccurrenceOf ("?", false, false)
                               .upToFirstOccurrenceOf ("#", false, false)
                               .fromLastOccurrenceOf ("@", false, false);
    juce::String host;
    // An IPv6 address contains colons itself, so the brackets must be handled before a port is cut
    // off: "[::1]:8080" gives "::1".
    if (authority.startsWithChar ('['))
        host = authority.fromFirstOccurrenceOf ("[", false, false).upToFirstOccurrenceOf ("]", false, false);
    else
        host = authority.upToFirstOccurrenceOf (":", false, false);

    if (host.isEmpty() || host.containsAnyOf (" \t\r\n"))
        return false;
    if (https)
        return true;
    return host.equalsIgnoreCase ("localhost") || host == "::1" || isLoopbackIPv4 (host);
}

// Compares part by part as numbers, so "1.10" is newer than "1.9". Missing parts count as 0, which
// makes "1.2" equal to "1.2.0", and a suffix is ignored: "1.4-beta" equals "1.4".
int UpdateChecker::compareVersions (const juce::String& a, const juce::String& b)
{
    const auto pa = splitDots (a.trim()), pb = splitDots (b.trim());
    const auto number = [] (const juce::StringArray& parts, int i)
    {
        // C's whole-number reading: blanks, a sign, digits up to the first other character.
        return i < parts.size() ? std::strtol (parts[i].toRawUTF8(), nullptr, 10) : 0L;
    };
    for (int i = 0; i < juce::jmax (pa.size(), pb.size()); ++i)
    {
        const long x = number (pa, i), y = number (pb, i);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

// Returns early, leaving hasUpdate at its default, unless the reply is an object with a true "ok"
// and a version.
UpdateChecker::Info UpdateChecker::parseReply (const juce::String& body, bool korean)
{
    Info info;
    juce::var reply;
    juce::String refusal;
    if (! SafeJson::parse (body, reply, refusal) || reply.getDynamicObject() == nullptr || ! (bool) reply["ok"])
        return info;

    info.version = reply["version"].toString();
    info.date = reply["date"].toString();
    info.page = reply["page"].toString();
    if (info.version.isEmpty())
        return info;

    const juce::Identifier language (korean ? "ko" : "en"), other (korean ? "en" : "ko");

    const auto title = reply["title"];
    if (title.getDynamicObject() != nullptr)
        info.title = title[language].toString();

    if (const auto* notes = reply["notes"].getArray())
        for (const auto& note : *notes)
        {
            if (note.getDynamicObject() == nullptr)
                continue;
            // A note that is blank in the chosen language falls back to the other one, and is
            // dropped if both are blank.
            auto s = note[language].toString().trim();
            if (s.isEmpty())
                s = note[other].toString().trim();
            if (s.isNotEmpty())
                info.notes.add (s);
        }

    info.hasUpdate = compareVersions (currentVersion(), info.version) < 0;
    return info;
}

// Blocks the calling thread, so it belongs on the pool. The stop conditions are tested after
// connecting, after each block and once more at the end.
UpdateChecker::Info UpdateChecker::fetchLatest (const Request& request, Shared& shared,
                                                const std::function<bool()>& shouldStop)
{
    if (! isAllowedBase (request.base))
        return {};

    const auto stopped = [&] { return ! shared.alive.load() || shouldStop(); };

    juce::WebInputStream stream (juce::URL (request.base + "/version"), false);
    stream.withConnectionTimeout (request.timeoutMs).withNumRedirectsToFollow (5);

    {
        // Testing the flag and registering the stream under one lock leaves no gap in which the
        // destructor could miss this stream.
        const std::lock_guard<std::mutex> lock (shared.lock);
        if (! shared.alive.load())
            return {};
        shared.current = &stream;
    }
    // Declared after the stream and therefore destroyed before it: every return below clears the
    // pointer while the stream still exists, and the destructor cannot cancel a dead one.
    const struct Unregister
    {
        Shared& s;
        ~Unregister() { const std::lock_guard<std::mutex> lock (s.lock); s.current = nullptr; }
    } unregister { shared };

    if (! stream.connect (nullptr) || stopped())
        return {};
    // An unknown length is reported as -1 and passes here; the loop below then enforces the limit.
    if (stream.getTotalLength() > maxReplyBytes)
        return {};

    // Read one byte past the limit to tell a full reply from a cut one.
    juce::MemoryBlock body;
    char buffer[8192];
    while (! stream.isExhausted())
    {
        const int n = stream.read (buffer, (int) sizeof (buffer));
        if (n <= 0)
            break;
        body.append (buffer, (size_t) n);
        if (body.getSize() > (size_t) maxReplyBytes || stopped())
            return {};
    }
    // Cancelling can end the loop early with part of a reply, which must not be parsed.
    if (stopped())
        return {};

    // The reply's bytes are checked like a file's: JUCE's decoding reads past a buffer that
    // ends inside a character. A reply that is no text is no answer.
    juce::String text;
    if (! TextBytes::decode (body.getData(), body.getSize(), text))
        return {};
    return parseReply (text, request.korean);
}
