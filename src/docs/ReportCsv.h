#pragma once

#include "model/SessionData.h"

#include <juce_core/juce_core.h>

/** The spreadsheet export of a session: the arrival-time table and, when a swept-distortion
    result is held, its per-frequency table. */
namespace Report
{
    /** The whole text: a byte-order mark, line feeds between lines. */
    juce::String csvText (const Session::Data& data);

    /** Writes csvText with CR LF line ends; a failed write keeps the previous file. */
    bool writeCsv (const Session::Data& data, const juce::File& target, juce::String& error);

    /** One text cell, quoted, its quotes doubled; a text a spreadsheet would run as a
        formula (it starts with =, +, - or @) gets a leading apostrophe. */
    juce::String csvTextCell (const juce::String& text);
}
