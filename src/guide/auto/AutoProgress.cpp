/*
 * Translates step states and check marks between vectors and the text of a progress record, and
 * derives flags from them. Vectors built here have one entry per step in table order, while the
 * text names steps by id, so a stored record still matches after steps are reordered. Reading
 * starts from a full default vector and overwrites what the text names. Nothing is kept between
 * calls.
 */
#include "guide/auto/AutoProgress.h"

namespace
{
    /** Optional sign and leading digits; anything else ends the number. Saturates far
        outside 0 … 3 so that a long run of digits cannot overflow. */
    int parseStateNumber (const juce::String& text)
    {
        auto t = text.trimStart();
        bool negative = false;
        if (t.startsWithChar ('-') || t.startsWithChar ('+'))
        {
            negative = t[0] == '-';
            t = t.substring (1);
        }
        int value = 0;
        for (auto c : t)
        {
            if (c < '0' || c > '9')
                break;
            // Capping on each digit keeps the next product small: at most 1000 * 10 + 9 = 10009,
            // far inside int. "12x" yields 12 and "-" yields 0.
            value = juce::jmin (1000, value * 10 + (int) (c - '0'));
        }
        return negative ? -value : value;
    }
}

std::vector<AutoProgress::State> AutoProgress::freshStates()
{
    return std::vector<State> (AutoFlow::steps().size(), State::notJudged);
}

std::vector<AutoProgress::State> AutoProgress::parseStates (const juce::String& text)
{
    auto states = freshStates();
    for (const auto& token : juce::StringArray::fromTokens (text, ";", ""))
    {
        // Only the first "=" splits the token, so "id=2=3" reads the number from "2=3" and gets 2.
        // When an id occurs twice, the later token wins.
        const int eq = token.indexOfChar ('=');
        const auto id = eq < 0 ? token : token.substring (0, eq);
        const int index = AutoFlow::indexOf (id);
        if (! juce::isPositiveAndBelow (index, (int) states.size()))
            continue;
        const int number = eq < 0 ? 0 : parseStateNumber (token.substring (eq + 1));
        // Clamping comes before the cast so that the enum never receives a foreign number: 7
        // becomes 3 and -2 becomes 0.
        states[(size_t) index] = static_cast<State> (juce::jlimit (0, 3, number));
    }
    return states;
}

juce::String AutoProgress::formatStates (const std::vector<State>& states)
{
    const auto& steps = AutoFlow::steps();
    juce::StringArray tokens;
    // The enum's integer value is what gets stored, so renumbering State would change the meaning
    // of existing records.
    for (size_t j = 0; j < steps.size() && j < states.size(); ++j)
        tokens.add (steps[j].id + "=" + juce::String ((int) states[j]));
    return tokens.joinIntoString (";");
}

juce::String AutoProgress::stepIdAt (int index)
{
    const auto& steps = AutoFlow::steps();
    // An empty table has no last index to clamp to, hence the early return. Otherwise -1 gives the
    // first step and 25 in a table of 19 gives the last.
    if (steps.empty())
        return {};
    return steps[(size_t) juce::jlimit (0, (int) steps.size() - 1, index)].id;
}

juce::String AutoProgress::formatChecked (const std::vector<bool>& checked)
{
    const auto& steps = AutoFlow::steps();
    juce::StringArray ids;
    for (size_t j = 0; j < steps.size() && j < checked.size(); ++j)
        if (checked[j])
            ids.add (steps[j].id);
    return ids.joinIntoString (";");
}

std::vector<bool> AutoProgress::parseChecked (const juce::String& text)
{
    std::vector<bool> checked (AutoFlow::steps().size(), false);
    for (const auto& id : juce::StringArray::fromTokens (text, ";", ""))
        if (const int index = AutoFlow::indexOf (id); juce::isPositiveAndBelow (index, (int) checked.size()))
            checked[(size_t) index] = true;
    return checked;
}

std::vector<bool> AutoProgress::checkedBefore (int currentStep)
{
    const auto& steps = AutoFlow::steps();
    std::vector<bool> checked (steps.size(), false);
    // With currentStep 3, steps 0, 1 and 2 are looked at; zero or a negative value marks nothing.
    for (size_t i = 0; i < steps.size() && (int) i < currentStep; ++i)
        checked[i] = steps[i].checkKind == AutoFlow::CheckKind::none;
    return checked;
}

std::vector<bool> AutoProgress::skippedSteps (const std::vector<State>& states, const std::vector<bool>& checked)
{
    std::vector<bool> skipped (AutoFlow::steps().size(), false);
    // Entries missing from a short vector count as unchecked and not judged, so two empty vectors
    // flag every step. Steps not yet reached are flagged too, since no current step is passed in.
    for (size_t j = 0; j < skipped.size(); ++j)
        skipped[j] = ! (j < checked.size() && checked[j]) && (j >= states.size() || states[j] == State::notJudged);
    return skipped;
}
