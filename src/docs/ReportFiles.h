#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** What the session panel and the report preview share around their file choosers: the
    start folder, default names, the forced extension, the overwrite rule and opening the
    written report. */
namespace ReportFiles
{
    /** The user's documents folder (XDG), or the home folder when there is none. */
    juce::File documentsFolder();

    /** In @p folder: the legal file name of (@p title, or @p fallback when it is empty), a
        blank and @p now as "YYYYMMDD-HHMM", then "." and @p extension. Sessions, reports
        and exports share this one scheme, so the files of one measurement sort together. */
    juce::File defaultFile (const juce::File& folder, const juce::String& title, const juce::String& fallback,
                            const juce::String& extension, juce::Time now);

    /** @p chosen with @p extension in place of its own (kept when it already matches,
        whatever the case). */
    juce::File withExtension (const juce::File& chosen, const juce::String& extension);

    /** The chooser asked about overwriting @p chosen only: a different @p adjusted name that
        already exists must not be overwritten without asking. */
    bool needsOverwriteQuestion (const juce::File& chosen, const juce::File& adjusted);

    /** The message that reports such a file and lets the user choose again. */
    juce::String overwriteMessage (const juce::File& adjusted);

    /** What a finished write tells the user, naming the file: "@p what: name". */
    juce::String savedMessage (const juce::String& what, const juce::File& file);

    /** The folder it went to, for the line under that message: "위치: /folder". */
    juce::String folderLine (const juce::File& file);

    /** Opens a report just written with the desktop's application (xdg-open, one argument). */
    void openWritten (const juce::File& file);

    struct ChooserRequest
    {
        juce::String title;
        juce::File start;           // a default file, or a folder to open
        juce::String pattern;
        bool save = true;           // save mode with the overwrite warning, else open mode
    };

    /** Receives the chosen file, or File() when the user cancelled. */
    using ChooserResult = std::function<void (const juce::File&)>;

    /** Replaces the desktop's chooser (tests answer with files of their own). */
    using Chooser = std::function<void (const ChooserRequest&, ChooserResult)>;

    /** Opens the desktop's chooser asynchronously, held in @p holder (which destroys any
        earlier one), or hands the request to @p replacement when that is set. */
    void launchChooser (std::unique_ptr<juce::FileChooser>& holder, const Chooser& replacement,
                        const ChooserRequest& request, ChooserResult result);
}
