/*
 * Pins down how the command line is split into tokens, how a leading --shot yields a folder and
 * keys, and when that flag permits a second instance.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

TEST (CommandLine, TokensKeepQuotedRunsAndDropBlanks)
{
    // Tab, CR, LF and runs of spaces all separate tokens, while the space inside the quotes does
    // not; the quote marks stay on the token.
    const auto tokens = CommandLine::tokenise ("  --shot\t\"/tmp/my shots\"\r\nsweep   rta ");
    EXPECT_EQ (tokens, juce::StringArray ({ "--shot", "\"/tmp/my shots\"", "sweep", "rta" }));
}

TEST (CommandLine, ShotNeedsTheFlagFirstAndAFolder)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    const auto plain = CommandLine::parseShot ("--shot out");
    EXPECT_TRUE (plain.requested);
    EXPECT_EQ (plain.folder, cwd.getChildFile ("out"));
    EXPECT_TRUE (plain.keys.isEmpty());

    const auto blanks = CommandLine::parseShot ("--shot \"/tmp/my shots\" sweep rta");
    EXPECT_TRUE (blanks.requested);
    EXPECT_EQ (blanks.folder, juce::File ("/tmp/my shots"));
    EXPECT_EQ (blanks.keys, juce::StringArray ({ "sweep", "rta" }));

    // Single quotes are stripped too, and the bare name resolves against the working directory.
    EXPECT_EQ (CommandLine::parseShot ("--shot 'single'").folder, cwd.getChildFile ("single"));

    // Rejected in turn: no tokens, no folder, flag not first, wrong case, flag last.
    for (const char* normal : { "", "--shot", "--verbose --shot out", "--SHOT out", "out --shot" })
        EXPECT_FALSE (CommandLine::parseShot (normal).requested) << normal;
}

TEST (CommandLine, ShotAnywhereAllowsASecondInstance)
{
    EXPECT_TRUE (CommandLine::allowsAnotherInstance ({ "--shot", "out" }));
    EXPECT_TRUE (CommandLine::allowsAnotherInstance ({ "--verbose", "--shot" }));
    EXPECT_FALSE (CommandLine::allowsAnotherInstance ({}));
    // Only a whole token spelled exactly --shot counts.
    EXPECT_FALSE (CommandLine::allowsAnotherInstance ({ "--shot=out", "--SHOT", "shot" }));
}
