#pragma once

#include <juce_core/juce_core.h>

/** The program's command line: "--shot FOLDER [KEYS…]" as the first tokens renders
    panels to images and quits; anything else starts normally. */
namespace CommandLine
{
    /** Tokens split at blanks, tabs and line breaks; a double-quoted run stays one token
        with its quotes; empty tokens dropped. */
    juce::StringArray tokenise (const juce::String& commandLine);

    struct Shot
    {
        bool requested = false;
        juce::File folder;          // relative paths resolved against the working folder
        juce::StringArray keys;     // as given, possibly none
    };

    Shot parseShot (const juce::String& commandLine);

    /** "--shot" as a whole argument anywhere lifts the single-instance rule. */
    bool allowsAnotherInstance (const juce::StringArray& arguments);
}
