#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <regex>
#include <string>

/** The numbers in a text shown to the user that carry more digits than a measurement of
    their unit supports: a frequency of 100 Hz or more with decimals, a level with more
    than one, a delay with more than two (a sample is about 0.02 ms), a percentage with
    more than two (three below 1 %), any other number with more than three. Identifiers
    and names (H2, T20, fl_mw, version 2.0.8, file names) are not numbers here. Returns
    each offending number with its unit, empty when the text is sound. */
inline juce::StringArray overPreciseNumbers (const juce::String& text)
{
    static const std::regex number (
        R"((^|[^0-9A-Za-z_.])([0-9]+)(?:\.([0-9]+))?(?![0-9A-Za-z_]|\.[0-9])[ ]?(kHz|Hz|dBFS|dB|ms|%|°|cm|s(?![A-Za-z]))?)");

    juce::StringArray found;
    const std::string s = text.toStdString();
    for (auto it = std::sregex_iterator (s.begin(), s.end(), number); it != std::sregex_iterator(); ++it)
    {
        const auto& m = *it;
        const int decimals = m[3].matched ? (int) m[3].length() : 0;
        const double magnitude = std::stod (m[2].str() + (m[3].matched ? "." + m[3].str() : std::string()));
        const std::string unit = m[4].matched ? m[4].str() : std::string();

        int allowed = 3;
        if (unit == "kHz")                       allowed = 2;
        else if (unit == "Hz")                   allowed = magnitude >= 100.0 ? 0 : 1;
        else if (unit == "dB" || unit == "dBFS") allowed = 1;
        else if (unit == "ms" || unit == "s")    allowed = 2;
        else if (unit == "%")                    allowed = magnitude >= 1.0 ? 2 : 3;
        else if (unit == "°" || unit == "cm")    allowed = 1;

        if (decimals > allowed)
            found.add (juce::String (m[2].str() + (m[3].matched ? "." + m[3].str() : std::string()) + (unit.empty() ? "" : " " + unit)));
    }
    return found;
}
