#include "ui/DisplayPacing.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

// A display that reports no usable rate (none, zero, or the NaN of a mode without timings)
// is paced at 30 Hz; one that reports its own keeps it.
TEST (DisplayPacing, OnlyDisplaysWithoutARateAreSet)
{
    auto& list = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays()).displays;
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
