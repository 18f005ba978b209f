/*
 * Splits the raw command line into tokens and reads a screenshot request from them; a line that
 * does not match yields a Shot with requested false.
 */
#include "app/CommandLine.h"

juce::StringArray CommandLine::tokenise (const juce::String& commandLine)
{
    juce::StringArray tokens;
    tokens.addTokens (commandLine, " \t\r\n", "\"");
    tokens.trim();
    tokens.removeEmptyStrings();
    return tokens;
}

CommandLine::Shot CommandLine::parseShot (const juce::String& commandLine)
{
    const auto tokens = tokenise (commandLine);
    Shot shot;
    if (tokens.size() < 2 || tokens[0] != "--shot")
        return shot;

    auto folder = tokens[1];
    // Tokens keep their quotes, so "my shots" loses its matching pair here before it is used as a
    // path.
    if (folder.length() >= 2 && (folder.isQuotedString()) && folder.getLastCharacter() == folder[0])
        folder = folder.substring (1, folder.length() - 1);

    shot.requested = true;
    shot.folder = juce::File::getCurrentWorkingDirectory().getChildFile (folder);
    for (int i = 2; i < tokens.size(); ++i)
        shot.keys.add (tokens[i]);
    return shot;
}

bool CommandLine::allowsAnotherInstance (const juce::StringArray& arguments)
{
    return arguments.contains ("--shot");
}
