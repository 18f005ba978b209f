#pragma once

#include <juce_core/juce_core.h>

/** What the reference-level panel computes and says, without a window: the gain of the
    reference noise and the texts of its live lines. Every number has one decimal and a
    "." whatever the locale. */
namespace ReferenceLevelTexts
{
    struct Line
    {
        juce::String text;
        juce::uint32 colour = 0;
    };

    /** Engine gain that makes pink noise of @p pinkRmsDb play at @p referenceDbfs RMS;
        0 for a difference of -100 dB or less. */
    float referenceGain (float referenceDbfs, float pinkRmsDb);

    /** One decimal; a value that rounds to zero is "0.0", never "-0.0". */
    juce::String oneDecimal (double value);

    /** "+" before a positive offset; a negative one carries its own minus. */
    juce::String formatSignedDb (float offsetDb);

    /** The calibrator item of a level: 1 for 94 dB, 2 for 114 dB, else 3 ("직접 입력"). */
    int calibratorItemFor (double levelSpl);

    /** The live input line under the monitor button. */
    Line inputLevel (bool audioActive, float levelDb, float peakDb, bool clipped, bool calibrated, float offsetDb);

    /** Advice on the interface's input gain against the target @p targetDbfs. */
    Line inputHint (bool audioActive, float levelDb, bool clipped, float targetDbfs);

    /** The reference line: measured SPL against the target and the volume advice. */
    Line referenceStatus (bool referencePlaying, bool calibrated, float referenceDbfs, float levelDb,
                          float offsetDb, float targetSpl);

    /** The stored calibration. */
    Line calibration (bool calibrated, float offsetDb);

    /** The meter's x for a level: -60 … 0 dBFS over the width inside a 2 px margin. */
    float meterX (float x, float width, float levelDb);
}
