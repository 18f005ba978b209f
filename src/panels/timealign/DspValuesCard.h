#pragma once

#include "ui/Motion.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The overlay card listing, for each measured channel, the changes to make to the car's
    DSP as it was when measured (polarity kept or turned over, delay kept or added to), with
    a button that copies the table as tab-separated text.
    It fades in and out; the panel decides when it is revealed. */
class DspValuesCard final : public juce::Component,
                            private juce::Timer
{
public:
    struct Row
    {
        juce::String name;
        juce::String polarityText;  // "유지", "반대로" or "확인 필요"
        juce::String delayText;     // "유지", "현재 값에 +1.23 ms", "지연 값 보류" or "재측정 필요"
        bool attention = false;     // inverted or uncertain: polarity drawn red
        bool remeasure = false;     // overloaded: the delay ("재측정 필요") drawn red
        juce::String noteText;      // what makes the delay doubtful ("± 0.7 ms — 평균 측정 권장"): a line of its own below
    };

    DspValuesCard();

    void setRows (std::vector<Row> newRows);
    void setRevealed (bool shouldBeRevealed);
    int preferredHeight() const;

    /** A row's height: one line, or two with its note. */
    static int rowHeight (const Row& row) { return row.noteText.isEmpty() ? 22 : 38; }

    /** The clipboard text: a header line and one line per row, TAB-separated, LF-ended; a
        row's note follows its delay in the same cell. */
    static juce::String clipboardText (const std::vector<Row>& rows);

    /** Copies the table; the button reads "복사됨" (or "복사 실패") for 1400 ms. */
    void copyToClipboard();

    void paint (juce::Graphics& g) override;
    void resized() override;

    std::vector<Row> rows;
    bool revealed = false;
    Motion::Smoothed opacity { 0.0f, 0.0f, 0.18f };
    juce::TextButton copyButton;
    Motion::Ticker ticker;

private:
    // Owned rather than a free-standing delayed call, so nothing outlives the card.
    void timerCallback() override;
    bool step (double dt);
    void applyOpacity();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DspValuesCard)
};
