#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Covers the workbench while it waits for a session save to finish before it closes: the
    window stays drawn and says why it has not gone, with the save's progress, instead of
    freezing until the file is written. It takes the clicks meant for what lies beneath. */
class ClosingNotice final : public juce::Component,
                            private juce::Timer
{
public:
    /** @p progress is asked every tick (0 … 1); @p finished ends the wait, after which
        @p onFinished runs once. */
    ClosingNotice (std::function<double()> progress, std::function<bool()> finished,
                   std::function<void()> onFinished);

    void paint (juce::Graphics& g) override;

    juce::String getHeadline() const;
    juce::String getText() const;

    /** Another start of the program while this one waits: the notice says why no new
        window opened. */
    void anotherStartWasAsked();

private:
    void timerCallback() override;

    std::function<double()> progress;
    std::function<bool()> finished;
    std::function<void()> onFinished;
    int percent = 0;   // -1 while the save gathers what it writes
    bool anotherStart = false;
};
