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
        const int eq = token.indexOfChar ('=');
        const auto id = eq < 0 ? token : token.substring (0, eq);
        const int index = AutoFlow::indexOf (id);
        if (! juce::isPositiveAndBelow (index, (int) states.size()))
            continue;
        const int number = eq < 0 ? 0 : parseStateNumber (token.substring (eq + 1));
        states[(size_t) index] = static_cast<State> (juce::jlimit (0, 3, number));
    }
    return states;
}

juce::String AutoProgress::formatStates (const std::vector<State>& states)
{
    const auto& steps = AutoFlow::steps();
    juce::StringArray tokens;
    for (size_t j = 0; j < steps.size() && j < states.size(); ++j)
        tokens.add (steps[j].id + "=" + juce::String ((int) states[j]));
    return tokens.joinIntoString (";");
}

juce::String AutoProgress::stepIdAt (int index)
{
    const auto& steps = AutoFlow::steps();
    if (steps.empty())
        return {};
    return steps[(size_t) juce::jlimit (0, (int) steps.size() - 1, index)].id;
}
