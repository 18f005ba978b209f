/*
 * Gives frequency fields one rounding rule: snap picks the resolution, text prints what snap
 * returns, and configure puts both into a slider together with the parser for typed text.
 */
#include "panels/tuning/FrequencyEntry.h"

#include "model/DisplayNumbers.h"
#include "panels/tuning/XoverModel.h"

#include <cmath>

namespace FrequencyEntry
{
double snap (double hz)
{
    // NaN and infinity become 0, so neither reaches the rounding below.
    if (! std::isfinite (hz))
        return 0.0;
    // Rounded to a tenth first, so 99.96 becomes 100.0 and then stays whole.
    const double tenths = std::round (hz * 10.0) / 10.0;
    return std::abs (tenths) < 100.0 ? tenths : std::round (hz);
}

juce::String text (double hz)
{
    const double kept = snap (hz);
    auto number = DisplayNumbers::fixed (kept, std::abs (kept) < 100.0 ? 1 : 0);
    if (number.endsWith (".0"))
        number = number.dropLastCharacters (2);
    return number + " Hz";
}

void configure (juce::Slider& slider, const juce::String& offText)
{
    // The slider's own mapping (its skew) stays; the buttons step by the interval, the snap
    // keeps what is typed.
    const juce::NormalisableRange<double> mapping (slider.getMinimum(), slider.getMaximum(), 0.0, slider.getSkewFactor(),
                                                   slider.isSymmetricSkew());
    // The mapping has an interval of 0 and only converts between travel and value. Rounding is
    // left to the last function, which also clamps to the range.
    juce::NormalisableRange<double> range (
        mapping.start, mapping.end,
        [mapping] (double, double, double proportion) { return mapping.convertFrom0to1 (proportion); },
        [mapping] (double, double, double value) { return mapping.convertTo0to1 (value); },
        [] (double start, double end, double value) { return juce::jlimit (start, end, snap (value)); });
    range.interval = 1.0;
    slider.setNormalisableRange (range);
    slider.setTextValueSuffix ({});
    slider.textFromValueFunction = [offText] (double value)
    {
        // Negative values show the off text too. Without an off text, 0 reads "0 Hz".
        return offText.isNotEmpty() && value <= 0.0 ? offText : text (value);
    };
    slider.valueFromTextFunction = [] (const juce::String& typed) { return XoverModel::parseFrequencyText (typed); };
    // Setting the value again passes it through the new rounding. The explicit text update is
    // needed because an unchanged value would not refresh the box.
    slider.setValue (slider.getValue(), juce::dontSendNotification);
    slider.updateText();
}
}
