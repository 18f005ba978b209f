/*
 * Runs UpdateChecker against a small HTTP server in the same process, and tests its version
 * comparison, base filter and reply parsing directly. The server works on its own thread while the
 * checker's answer comes through the message loop, so the fixture's check() pumps that loop until
 * the callback has run. Skipped versions persist in a settings file shared by the fixture's tests,
 * which is why it is deleted before each of them. The expected results rest on a running version
 * of 2.0.8: a reply of 2.0.9 is an update, 2.0.8 is not.
 */
#include "app/UpdateChecker.h"
#include "model/DataFolder.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <optional>

namespace
{
    /** A one-connection-at-a-time HTTP server on 127.0.0.1 that answers every request with
        one body, or, when told to hang, accepts and never answers. */
    class TestServer final : private juce::Thread
    {
    public:
        explicit TestServer (juce::String replyBody, bool hang = false)
            : juce::Thread ("Test HTTP server"), body (std::move (replyBody)), neverAnswer (hang)
        {
            // Port 0 lets the system pick a free port, which base() reads back. Binding before the
            // thread starts means the address is valid as soon as the constructor returns.
            listener.createListener (0, "127.0.0.1");
            startThread();
        }

        ~TestServer() override
        {
            // The order matters: the flag is set first so that a hanging reply loop ends, then
            // closing the listener wakes a thread blocked in waitForNextConnection(). Only then
            // can stopThread() join it without running into its 5 s limit.
            signalThreadShouldExit();
            listener.close();
            stopThread (5000);
        }

        juce::String base() const { return "http://127.0.0.1:" + juce::String (listener.getBoundPort()); }
        // Atomic because tests poll it while the server thread is still counting.
        int requests() const { return requestCount.load(); }
        // The string is copied under the lock, since the server thread may be assigning it.
        juce::String lastPath() const { const juce::ScopedLock l (lock); return path; }

    private:
        void run() override
        {
            while (! threadShouldExit())
            {
                // Blocks until a client connects, and gives null once the destructor has closed
                // the listener, which ends the thread.
                std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());
                if (client == nullptr)
                    return;

                juce::String request;
                char c;
                // Reads byte by byte up to the blank line that ends the headers, or 8192
                // characters. Each wait lasts at most 100 ms so the exit flag is seen soon; a wait
                // that merely times out returns 0 and goes round again, while a negative result is
                // a socket error and stops the reading.
                while (! request.endsWith ("\r\n\r\n") && request.length() < 8192 && ! threadShouldExit()
                       && client->waitUntilReady (true, 100) >= 0)
                    if (client->read (&c, 1, false) == 1)
                        request += c;
                {
                    const juce::ScopedLock l (lock);
                    // The path is what stands between the first two spaces of the request line:
                    // "GET /version HTTP/1.1" gives "/version".
                    path = request.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false);
                }
                // Counted after the path is stored and before any reply, so a test that has its
                // answer, or sees the count rise, can read the matching path.
                ++requestCount;

                if (neverAnswer)
                {
                    // Staying in this loop keeps the client socket open, so the checker sees a
                    // connection that sends nothing rather than one that was closed.
                    while (! threadShouldExit())
                        wait (20);
                    return;
                }

                // Content-Length counts bytes, so the size is taken from the UTF-8 form; a Korean
                // text has more bytes than characters.
                const auto bytes = body.toStdString();
                const auto head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                                  + std::to_string (bytes.size()) + "\r\nConnection: close\r\n\r\n";
                client->write (head.data(), (int) head.size());
                client->write (bytes.data(), (int) bytes.size());
            }
        }

        juce::StreamingSocket listener;
        const juce::String body;
        const bool neverAnswer;
        std::atomic<int> requestCount { 0 };
        juce::CriticalSection lock;
        juce::String path;
    };

    // Builds a successful reply. The extra text goes in just before the closing brace, so it has
    // to begin with its own comma.
    juce::String reply (const juce::String& version, const juce::String& extra = {})
    {
        return "{\"ok\": true, \"version\": \"" + version + "\", \"date\": \"2026-12-01\", "
               "\"page\": \"https://example.com/download\"" + extra + "}";
    }

    class UpdateCheckerTest : public ::testing::Test
    {
    protected:
        juce::File settingsFile() const { return DataFolder::settingsFile ("Sorvex Updates"); }

        void SetUp() override { settingsFile().deleteFile(); }

        /** Runs one check and pumps the message loop until its answer (bounded). */
        std::optional<UpdateChecker::Info> check (const juce::String& base, int timeoutMs = 2000, bool korean = false)
        {
            // Each call makes a new checker, so a skipped version can reach it only through the
            // settings file.
            UpdateChecker checker ({ base, timeoutMs, korean }, settingsFile());
            std::optional<UpdateChecker::Info> result;
            int calls = 0;
            checker.checkInBackground ([&] (UpdateChecker::Info info) { result = info; ++calls; });
            // Waits longer than the checker's own time-out, so that giving up also arrives here as
            // an answer. The flush afterwards gives a wrongly repeated callback the chance to be
            // counted.
            MessagePump::until ([&] { return result.has_value(); }, timeoutMs + MessagePump::generousMs);
            MessagePump::flush();
            EXPECT_LE (calls, 1);
            return result;
        }
    };
}

TEST (UpdateCheckerVersions, CompareDottedVersions)
{
    struct Case { const char* a; const char* b; int expected; };
    // Parts compare as numbers, so 2.0.10 is above 2.0.8 although it sorts lower as text. Missing
    // or empty parts count as 0 ("2..8" equals "2.0.8"), and a suffix such as "-beta" is ignored.
    const Case cases[] = {
        { "2.0.8", "2.0.8", 0 },   { "2.0.8", "2.0.8.0", 0 },  { "2.0.8", "2.0.10", -1 }, { "2.0.8", "2.0.9", -1 },
        { "2.0.8", "2.1-beta", -1 }, { "2.1-beta", "2.1", 0 },  { "2.0.8", "2.0.7", 1 },   { "2.0.8", "10", -1 },
        { " 2.0.8 ", "2.0.8", 0 }, { "2..8", "2.0.8", 0 },      { "2.0.8", "", 1 },        { "", "0", 0 },
        { "2.0.8", "-3", 1 },      { "2.0.8", "x.y", 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (UpdateChecker::compareVersions (c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST (UpdateCheckerVersions, OnlyHttpsOrLoopbackBasesAreAsked)
{
    const std::pair<const char*, bool> cases[] = {
        { "https://update.example.com", true },     { "HTTPS://update.example.com:8443", true },
        { "http://127.0.0.1:8080", true },          { "http://127.9.3.1", true },
        { "http://localhost:3000", true },          { "http://[::1]:8080", true },
        { "http://update.example.com", false },     { "http://128.0.0.1", false },
        { "http://127.0.0.1.evil.com", false },     { "http://127.0.0.1@evil.com", false },
        { "http://1270.0.0.1", false },             { "ftp://127.0.0.1", false },
        { "", false },                              { "https://", false },
        { "file:///etc/passwd", false },            { "127.0.0.1:8080", false },
    };
    for (const auto& [base, allowed] : cases)
        EXPECT_EQ (UpdateChecker::isAllowedBase (base), allowed) << base;
}

TEST (UpdateCheckerReply, LanguageTitleAndNotes)
{
    // Four notes, one for each case: English only with spaces to trim, both languages empty, a
    // plain string instead of an object, and both languages filled. Two survive.
    const auto body = reply ("2.0.9", juce::String::fromUTF8 (", \"title\": {\"ko\": \"새 기능\", \"en\": \"New features\"}, \"notes\": ["
                                      "{\"ko\": \"\", \"en\": \" Faster sweeps \"}, {\"ko\": \"\", \"en\": \"\"}, "
                                      "\"plain string\", {\"ko\": \"한국어 노트\", \"en\": \"Korean note\"}]"));
    auto info = UpdateChecker::parseReply (body, true);
    EXPECT_TRUE (info.hasUpdate);
    EXPECT_EQ (info.title, juce::String::fromUTF8 ("새 기능"));
    // English only for the first note reaches a Korean user in English; the empty note is dropped.
    EXPECT_EQ (info.notes, juce::StringArray (juce::String ("Faster sweeps"), juce::String::fromUTF8 ("한국어 노트")));

    info = UpdateChecker::parseReply (body, false);
    EXPECT_EQ (info.title, "New features");
    EXPECT_EQ (info.notes, juce::StringArray ("Faster sweeps", "Korean note"));

    // A title only in the other language stays empty; a plain-string title is ignored.
    info = UpdateChecker::parseReply (reply ("2.0.9", ", \"title\": {\"en\": \"Only English\"}"), true);
    EXPECT_TRUE (info.title.isEmpty());
    info = UpdateChecker::parseReply (reply ("2.0.9", ", \"title\": \"flat\", \"notes\": [\"a\", \"b\"]"), false);
    EXPECT_TRUE (info.title.isEmpty());
    EXPECT_TRUE (info.notes.isEmpty());

    // Failed replies look like no update.
    for (const auto* bad : { "not json", "[1, 2]", "{\"ok\": false, \"version\": \"9.0\"}", "{\"version\": \"9.0\"}",
                             "{\"ok\": true, \"version\": \"\"}", "{\"ok\": true, \"version\": \"2.0.8\"}" })
        EXPECT_FALSE (UpdateChecker::parseReply (bad, false).hasUpdate) << bad;
    // Loose types are accepted: a nonzero number counts as ok, and the number 2.1 is read as
    // version "2.1", which is above 2.0.8.
    EXPECT_TRUE (UpdateChecker::parseReply ("{\"ok\": 1, \"version\": 2.1}", false).hasUpdate);
}

TEST_F (UpdateCheckerTest, AsksTheServerAndComparesWithTheRunningVersion)
{
    {
        TestServer server (reply ("2.0.9"));
        const auto info = check (server.base() + "//");   // trailing slashes are the caller's to strip
        ASSERT_TRUE (info.has_value());
        EXPECT_TRUE (info->hasUpdate);
        EXPECT_EQ (info->version, "2.0.9");
        EXPECT_EQ (info->date, "2026-12-01");
        EXPECT_EQ (info->page, "https://example.com/download");
        EXPECT_TRUE (info->title.isEmpty());
        EXPECT_TRUE (info->notes.isEmpty());
        // The two slashes of the base plus the checker's own "/version" show that the base is used
        // as given.
        EXPECT_EQ (server.lastPath(), "///version");
    }
    // Equal, lower in the last part, and lower in the first part, where 1.9 loses to 2.0.8 despite
    // its 9.
    for (const auto* version : { "2.0.8", "2.0.7", "1.9" })
    {
        TestServer server (reply (version));
        const auto info = check (server.base());
        ASSERT_TRUE (info.has_value()) << version;
        EXPECT_FALSE (info->hasUpdate) << version;
        EXPECT_EQ (server.lastPath(), "/version");
    }
}

TEST_F (UpdateCheckerTest, EnvironmentBaseLosesItsTrailingSlashes)
{
    // Kept so that a value set by the developer's environment survives this test.
    const auto restore = juce::SystemStats::getEnvironmentVariable ("SORVEX_LICENSE_SERVER", {});
    setenv ("SORVEX_LICENSE_SERVER", "http://127.0.0.1:9//", 1);
    EXPECT_EQ (UpdateChecker::serverBase(), "http://127.0.0.1:9");
    setenv ("SORVEX_LICENSE_SERVER", "///", 1);
    // Nothing but slashes strips to an empty base, which the next check refuses.
    EXPECT_EQ (UpdateChecker::serverBase(), "");
    EXPECT_FALSE (UpdateChecker::isAllowedBase (UpdateChecker::serverBase()));
    unsetenv ("SORVEX_LICENSE_SERVER");
    EXPECT_TRUE (UpdateChecker::serverBase().startsWith ("https://"));
    if (restore.isNotEmpty())
        setenv ("SORVEX_LICENSE_SERVER", restore.toRawUTF8(), 1);
}

TEST_F (UpdateCheckerTest, SkippedVersionIsStoredAtOnceAndNotOffered)
{
    {
        // No check is started here, so nothing has to listen at this address.
        UpdateChecker checker ({ "http://127.0.0.1:9", 1000, false }, settingsFile());
        checker.skipVersion ("");
        EXPECT_FALSE (settingsFile().existsAsFile());
        checker.skipVersion ("2.0.9");
        // On disk before the checker goes away.
        EXPECT_TRUE (settingsFile().loadFileAsString().contains ("2.0.9"));
    }
    {
        // A second checker on the same file has to find the skip there, since the first one is
        // gone.
        TestServer server (reply ("2.0.9"));
        const auto info = check (server.base());
        ASSERT_TRUE (info.has_value());
        EXPECT_FALSE (info->hasUpdate);
    }
    {
        // The skip covers just the stored version; the later 2.0.10 is offered again.
        TestServer server (reply ("2.0.10"));
        const auto info = check (server.base());
        ASSERT_TRUE (info.has_value());
        EXPECT_TRUE (info->hasUpdate);
    }
}

TEST_F (UpdateCheckerTest, BadRepliesAndRefusedBasesShowNothing)
{
    {
        TestServer server ("{\"ok\": true, \"version\": ");   // malformed JSON
        const auto info = check (server.base());
        // A failed check still calls back, with an Info that holds no update, so callers are not
        // left waiting.
        ASSERT_TRUE (info.has_value());
        EXPECT_FALSE (info->hasUpdate);
    }
    {
        // Valid JSON, but larger than the reply limit.
        TestServer server (reply ("9.0", ", \"pad\": \"" + juce::String::repeatedString ("x", 70 * 1024) + "\""));
        const auto info = check (server.base());
        ASSERT_TRUE (info.has_value());
        EXPECT_FALSE (info->hasUpdate);
        // An empty version shows the oversized body was dropped unparsed; 9.0 would otherwise have
        // counted as an update.
        EXPECT_TRUE (info->version.isEmpty());
    }
    {
        // Just under the limit is read.
        TestServer server (reply ("9.0", ", \"pad\": \"" + juce::String::repeatedString ("x", 60 * 1024) + "\""));
        const auto info = check (server.base());
        ASSERT_TRUE (info.has_value());
        EXPECT_TRUE (info->hasUpdate);
    }
    {
        // A plain-http base that is not loopback is never asked: the answer comes without a request.
        const auto info = check ("http://update.invalid");
        ASSERT_TRUE (info.has_value());
        EXPECT_FALSE (info->hasUpdate);
    }
}

TEST_F (UpdateCheckerTest, ServerThatNeverAnswersGivesUpWithinItsTimeOut)
{
    TestServer server ({}, true);
    const auto info = check (server.base(), 1000);
    ASSERT_TRUE (info.has_value());
    EXPECT_FALSE (info->hasUpdate);
    // One request means that the time-out is not followed by a retry.
    EXPECT_EQ (server.requests(), 1);
}

TEST_F (UpdateCheckerTest, DeletingTheCheckerDropsTheAnswer)
{
    TestServer server ({}, true);
    int calls = 0;
    {
        // The 6 s time-out is far longer than the test needs, so the check is still pending when
        // the block ends.
        UpdateChecker checker ({ server.base(), 6000, false }, settingsFile());
        checker.checkInBackground ([&] (UpdateChecker::Info) { ++calls; });
        checker.checkInBackground ({});   // an empty function starts nothing
        // Waits for the request to reach the server; otherwise the checker might be deleted before
        // its job had begun.
        MessagePump::untilOnThisThread ([&] { return server.requests() > 0; });
        ASSERT_EQ (server.requests(), 1);
    }   // the request is still waiting: the destructor abandons it
    // Delivers whatever is still queued. The counter lives outside the block, so a late callback
    // would show up here.
    MessagePump::flush();
    EXPECT_EQ (calls, 0);

    // An answer already posted when the checker goes is dropped too.
    TestServer quick (reply ("3.0"));
    {
        UpdateChecker checker ({ quick.base(), 2000, false }, settingsFile());
        checker.checkInBackground ([&] (UpdateChecker::Info) { ++calls; });
        // The job has posted its answer, which this thread has not delivered yet.
        ASSERT_TRUE (MessagePump::untilOnThisThread ([&] { return ! checker.isChecking(); }));
        EXPECT_EQ (quick.requests(), 1);
    }
    MessagePump::flush();
    EXPECT_EQ (calls, 0);
}
