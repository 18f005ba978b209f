#pragma once

#include "docs/ReportSnapshots.h"
#include "model/SessionData.h"

/** The HTML report: one self-contained UTF-8 page with an inline style sheet and the panel
    pictures as PNG data URIs. */
namespace Report
{
    /** The page with line feeds; @p now dates a session that has no creation time. */
    juce::String htmlPage (const Session::Data& data, const Snapshots& shots,
                           juce::Time now = juce::Time::getCurrentTime());

    /** Writes htmlPage with CR LF line ends; a failed write keeps the previous file. */
    bool writeHtml (const Session::Data& data, const juce::File& target, const Snapshots& shots,
                    juce::String& error);

    /** &, <, > and the double quote as entities (the ampersand first). */
    juce::String escapeHtml (const juce::String& text);

    /** The picture as PNG in base64 with padding; empty for a null picture or a failed encode. */
    juce::String imageToPngBase64 (const juce::Image& image);
}
