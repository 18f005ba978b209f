#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

/** A press and release of the left button at @p screenPoint, as the window system hands it
    to the window @p top: through its peer, so the window's own rules for clicks apply. */
inline void pressOn (juce::Component& top, juce::Point<int> screenPoint)
{
    auto* peer = top.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto at = (screenPoint - top.getScreenPosition()).toFloat();
    for (const auto modifiers : { juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys() })
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, modifiers, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
}
