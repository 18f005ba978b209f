#pragma once

#include "guide/auto/AutoFlow.h"

#include <vector>

/** The AUTO progress as the progress file keeps it: the current step's id and one
    "id=state" token per step, joined by ";". The file is outside input: ids that name no
    step are skipped and states are clamped, never used as indices. */
namespace AutoProgress
{
    using State = AutoFlow::Verdict::State;

    /** One state per step of the table, all not judged. */
    std::vector<State> freshStates();

    /** The states of "states": every step not named stays not judged; the text after the
        first "=" is the state (0 when missing or not a number), clamped to 0 … 3. A token
        without "=" is an id with state 0. */
    std::vector<State> parseStates (const juce::String& text);

    /** The tokens for the first min(steps, states) entries, in table order. */
    juce::String formatStates (const std::vector<State>& states);

    /** The id of the step at @p index clamped into the table; empty for an empty table. */
    juce::String stepIdAt (int index);

    /** The steps checked with "확인하고 다음" as the file keeps them: their ids joined by ";". */
    juce::String formatChecked (const std::vector<bool>& checked);

    /** One flag per step of the table: set for each id of @p text that names a step. */
    std::vector<bool> parseChecked (const juce::String& text);

    /** The checks of a record that keeps none (a session, or a progress file written before
        the list was kept): the steps without a check before @p currentStep count as gone
        through; the others are read by their states. */
    std::vector<bool> checkedBefore (int currentStep);

    /** One flag per step: left without its check, the state still not judged and the step
        never checked (a step without a check counts as done once checked). */
    std::vector<bool> skippedSteps (const std::vector<State>& states, const std::vector<bool>& checked);
}
