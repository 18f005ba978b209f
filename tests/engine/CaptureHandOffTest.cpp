#include "engine/CaptureHandOff.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>
#include <utility>
#include <vector>

using Post = std::pair<int, int>;

// What the audio thread stores reaches the handler once, kind and generation intact; of
// posts nobody took yet the newest wins, and arming or disarming forgets an untaken one.
TEST (CaptureHandOff, DeliversTheNewestPostOnce)
{
    std::vector<Post> seen;
    CaptureHandOff handOff ([&] (int kind, int gen) { seen.emplace_back (kind, gen); });

    handOff.deliver();
    EXPECT_TRUE (seen.empty());

    for (const auto& post : std::initializer_list<Post> { { 0, 0 }, { 2, 7 }, { 255, std::numeric_limits<int>::max() },
                                                         { 1, std::numeric_limits<int>::min() }, { 1, -3 } })
    {
        seen.clear();
        handOff.post (post.first, post.second);
        EXPECT_TRUE (handOff.hasPost());
        handOff.deliver();
        handOff.deliver();
        EXPECT_EQ (seen, std::vector<Post> { post });
    }

    seen.clear();
    handOff.post (1, 4);
    handOff.post (0, 5);
    handOff.deliver();
    EXPECT_EQ (seen, std::vector<Post> { Post (0, 5) });

    seen.clear();
    handOff.post (1, 6);
    handOff.arm();
    handOff.deliver();
    handOff.post (1, 7);
    handOff.disarm();
    handOff.deliver();
    EXPECT_TRUE (seen.empty());
    EXPECT_FALSE (handOff.isArmed());
}

// Armed, its timer hands a post made on another thread to the message thread, and keeps
// polling until the owner disarms it.
TEST (CaptureHandOff, TimerDeliversAPostFromAnotherThread)
{
    std::vector<Post> seen;
    bool onMessageThread = false;
    CaptureHandOff handOff ([&] (int kind, int gen)
    {
        seen.emplace_back (kind, gen);
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
    });

    handOff.arm();
    std::thread audio ([&] { handOff.post (1, 9); });
    audio.join();
    MessagePump::until ([&] { return ! seen.empty(); });
    EXPECT_EQ (seen, std::vector<Post> { Post (1, 9) });
    EXPECT_TRUE (onMessageThread);
    EXPECT_TRUE (handOff.isArmed());
    handOff.disarm();
}
