/*
 * Turns distances in centimetres and an air temperature into the delays, texts, colours and CSV of
 * the delay calculator, without keeping any state. A caller first resolves the reference with
 * referenceRow, then passes that index to delaysMs and referenceIsFarthest. Both accept an index
 * outside the rows, so the -1 of an empty table can be passed on.
 */
#include "panels/tuning/DelayCalc.h"

#include "ui/Theme.h"

#include <cmath>

namespace DelayCalc
{
namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }
}

float speedMetresPerMs (float celsius)
{
    return (celsius * 0.606f + 331.3f) / 1000.0f;
}

juce::String speedText (float celsius)
{
    return juce::String (speedMetresPerMs (celsius) * 1000.0f);
}

int referenceRow (const std::vector<float>& d, int chosen)
{
    if (d.empty())
        return -1;
    if (chosen >= 0 && chosen < (int) d.size())
        return chosen;
    int best = 0;
    for (int i = 1; i < (int) d.size(); ++i)
        if (d[(size_t) i] > d[(size_t) best])
            best = i;
    return best;
}

std::vector<float> delaysMs (const std::vector<float>& d, int reference, float celsius)
{
    std::vector<float> out (d.size(), 0.0f);
    if (reference < 0 || reference >= (int) d.size())
        return out;
    const float c = speedMetresPerMs (celsius);
    // With the reference at 350 cm and a row at 280 cm at 20 °C, 0.7 m / 0.34342 m/ms gives +2.04
    // ms; a row farther than the reference gets a negative delay.
    for (size_t i = 0; i < d.size(); ++i)
        out[i] = (d[(size_t) reference] - d[i]) / 100.0f / c;
    return out;
}

bool referenceIsFarthest (const std::vector<float>& d, int reference)
{
    // An index outside the rows counts as farthest, so no warning about negative delays follows
    // from it.
    if (reference < 0 || reference >= (int) d.size())
        return true;
    float farthest = d.front();
    for (auto v : d)
        farthest = std::max (farthest, v);
    return d[(size_t) reference] + 0.01f >= farthest;
}

juce::String rowText (float distanceCm, float delayMs, bool isReference)
{
    // Only the plus is added here; a negative number brings its own minus.
    auto text = juce::String (distanceCm) + utf8 (" cm  |  추가 ") + (delayMs >= 0.0f ? "+" : "")
              + juce::String (delayMs, 2) + " ms";
    if (isReference)
        text += utf8 ("  (기준)");
    return text;
}

juce::Colour rowColour (float delayMs)
{
    const float a = std::abs (delayMs);
    if (a < 0.5f)
        return Theme::good;
    if (a < 3.0f)
        return Theme::caution;
    return Theme::bad;
}

juce::String csvField (const juce::String& text)
{
    if (! text.containsAnyOf (",\"\r\n"))
        return text;
    // The text a"b becomes "a""b".
    return "\"" + text.replace ("\"", "\"\"") + "\"";
}

juce::String csvTable (const std::vector<TableRow>& rows)
{
    juce::String out ("Channel,Distance(cm),DelayToAdd(ms)\n");
    for (const auto& r : rows)
        out << csvField (r.name) << "," << juce::String (r.distanceCm) << "," << juce::String (r.delayMs, 3) << "\n";
    return out;
}
}
