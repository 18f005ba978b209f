#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>
#include <utility>

/** Lays out one row of controls from the left: each takes a cell of at most its width (a
    negative width: all that is left), the control @p inset px narrower than its cell.
    What the row cannot hold gets no room. */
inline void layoutCellRow (int x, int y, int width, int height, int inset,
                           std::initializer_list<std::pair<juce::Component*, int>> cells)
{
    int left = juce::jmax (0, width);
    for (const auto& [component, most] : cells)
    {
        const int cell = most < 0 ? left : juce::jmin (most, left);
        component->setBounds (x, y, juce::jmax (0, cell - inset), juce::jmax (0, height));
        x += cell;
        left -= cell;
    }
}
