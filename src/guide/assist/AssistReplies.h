#pragma once

#include "guide/assist/Assist.h"

#include <juce_core/juce_core.h>

#include <vector>

/** The assistant's answers: a fixed table of symptoms recognised in a typed question by a
    keyword score, the reply to a question, the summary shown when the drawer opens and
    the suggested questions. Pure functions of their arguments; no GUI module. */
namespace Assist
{
    /** One known symptom; every field is constant UTF-8 text. */
    struct Symptom
    {
        const char* id;
        const char* title;        // the user's words: a chip, and quoted in the reply
        const char* keywords;     // joined by "|"
        const char* findings;     // finding ids that can explain it, joined by ","
        const char* headline;     // checklist card when no finding explains it
        const char* explanation;
        const char* panelId;      // "auto" resumes the AUTO procedure
        const char* actionLabel;
    };

    /** One turn of the conversation. */
    struct Reply
    {
        juce::String question;        // as typed; empty in the summary
        juce::String text;
        std::vector<Item> items;      // cards, in priority order
        bool matched = true;          // false only for a question that matched no symptom
        juce::StringArray chips;      // alternatives offered with a reply that matched nothing
    };

    /** The 31 symptoms in table order; the same object on every call. */
    const std::vector<Symptom>& symptoms();

    /** Pieces between separators, trimmed, empty ones dropped. */
    juce::StringArray splitList (const char* utf8Text, juce::juce_wchar separator);

    /** Lower case without white space, ASCII punctuation and symbols, "·", "…" and "−";
        independent of the process locale. */
    juce::String normalise (const juce::String& text);

    /** Sum of the lengths (code points) of the symptom's keywords found in the question. */
    int scoreSymptom (const Symptom& symptom, const juce::String& normalisedQuestion);

    /** Index of the first best-scoring symptom, or -1 when the best score is below 2. */
    int matchSymptom (const juce::String& question);

    Reply answer (const juce::String& question, const AutoFlow::Context& context);
    Reply summary (const AutoFlow::Context& context);

    /** Four symptom titles: those the current findings explain best, topped up from a
        fixed list. */
    juce::StringArray suggestChips (const AutoFlow::Context& context);
}
