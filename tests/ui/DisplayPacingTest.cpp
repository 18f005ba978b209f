#include "ui/DisplayPacing.h"

#include "support/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace
{
    juce::Displays& displays() { return const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays()); }

    // The middle of the gaps between a window's next 41 frames, in ms: steady under load,
    // where a late frame is followed by an early one.
    double medianFrameMs (juce::Component& window)
    {
        std::vector<double> stamps;
        juce::VBlankAttachment frames (&window, [&stamps] { stamps.push_back (juce::Time::getMillisecondCounterHiRes()); });
        if (! MessagePump::until ([&] { return stamps.size() >= 41; }))
            return 0.0;
        std::vector<double> gaps;
        for (size_t i = 1; i < stamps.size(); ++i)
            gaps.push_back (stamps[i] - stamps[i - 1]);
        std::nth_element (gaps.begin(), gaps.begin() + (long) gaps.size() / 2, gaps.end());
        return gaps[gaps.size() / 2];
    }
}

// A display that reports no usable rate (none, zero, or the NaN of a mode without timings)
// is paced at 60 Hz; one that reports its own keeps it.
TEST (DisplayPacing, OnlyDisplaysWithoutARateAreSet)
{
    auto& list = displays().displays;
    const int real = list.size();

    const std::optional<double> reported[] = { std::nullopt, 0.0, std::numeric_limits<double>::quiet_NaN(), 144.0, 59.94 };
    for (const auto& rate : reported)
    {
        juce::Displays::Display display;
        display.totalArea = display.userArea = { 0, 0, 800, 600 };
        display.verticalFrequencyHz = rate;
        list.add (display);
    }

    paceUnratedDisplays();
    const double expected[] = { unratedDisplayHz, unratedDisplayHz, unratedDisplayHz, 144.0, 59.94 };
    for (int i = 0; i < 5; ++i)
    {
        const auto& display = list.getReference (real + i);
        ASSERT_TRUE (display.verticalFrequencyHz.has_value()) << i;
        EXPECT_DOUBLE_EQ (*display.verticalFrequencyHz, expected[i]) << i;
    }
    for (int i = 0; i < real; ++i)
        EXPECT_GE (list.getReference (i).verticalFrequencyHz.value_or (0.0), 1.0);

    list.removeRange (real, 5);
}

// On a display that announces no rate (Xvfb's) a window gets a frame every 33 ms, not JUCE's
// 10 ms fallback. When JUCE reads the displays again (as it does when the display settings
// change) the rate is lost; the window's frames put it back before the window, moved, reads
// it again.
TEST (DisplayPacing, AWindowOnADisplayWithoutARateKeepsItsPace)
{
    displays().refresh();
    const auto* primary = displays().getPrimaryDisplay();
    if (primary == nullptr)
        GTEST_SKIP() << "no display";
    if (primary->verticalFrequencyHz.value_or (0.0) >= 1.0)
        GTEST_SKIP() << "the display announces its own rate";

    paceUnratedDisplays();
    juce::Component window;
    window.setBounds (40, 40, 300, 200);
    auto watch = keepDisplaysPaced (window);
    window.addToDesktop (juce::ComponentPeer::windowHasDropShadow);
    window.setVisible (true);
    ASSERT_TRUE (MessagePump::until ([&] { return window.isShowing(); }));

    const double frameMs = 1000.0 / unratedDisplayHz;
    EXPECT_NEAR (medianFrameMs (window), frameMs, 3.0);

    displays().refresh();
    EXPECT_FALSE (displays().getPrimaryDisplay()->verticalFrequencyHz.value_or (0.0) >= 1.0);
    ASSERT_TRUE (MessagePump::until ([] { return displays().getPrimaryDisplay()->verticalFrequencyHz.value_or (0.0) >= 1.0; }));

    window.setTopLeftPosition (60, 60);
    ASSERT_TRUE (MessagePump::until ([&] { return window.getPeer()->getBounds().getPosition() == juce::Point<int> (60, 60); }));
    EXPECT_NEAR (medianFrameMs (window), frameMs, 3.0);
}
