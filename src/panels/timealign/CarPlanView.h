#pragma once

#include "ui/Motion.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <utility>
#include <vector>

/** The car seen from above: one marker per switched-on channel where such a speaker sits,
    the microphone at the driver's seat and a label column on each side. A click on a
    marker or its label asks to measure that channel; while one is measured, rings run from
    it to the microphone. The drive-side switch moves wheel and microphone and is stored. */
class CarPlanView final : public juce::Component
{
public:
    struct Speaker
    {
        juce::String key;
        juce::String label;
        int driverType = 5;
        int side = 3;
        juce::String group;
        int status = 0;        // 0 not measured, 1 measuring, 2 good, 3 inverted, 4 needs attention
        juce::String valueText;
    };

    struct LabelBox
    {
        float x = 0, y = 0, width = 0, height = 0, anchorX = 0, anchorY = 0;
        bool leftSide = false;
    };

    static juce::uint32 statusColour (int status);

    /** Plan position (x −1 left … +1 right, y −1 rear … +1 front) of a speaker before collisions. */
    static std::pair<float, float> speakerPosition (const Speaker& speaker);

    CarPlanView();

    void setSpeakers (std::vector<Speaker> newSpeakers);
    void setMeasuring (const juce::String& key);

    juce::Rectangle<float> carArea() const;
    juce::Point<float> toView (float x, float y) const;
    juce::Point<float> microphonePoint() const;
    int speakerAt (juce::Point<float> point) const;
    void placeSpeakers();
    void layoutLabels();

    /** Where the click hint is drawn; empty when the row has no room or a label reaches it. */
    juce::Rectangle<float> hintArea() const;
    /** The part of a label box its text covers. */
    juce::Rectangle<float> labelTextArea (int index) const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    std::function<void (const juce::String& key)> onSpeakerClicked;

    std::vector<Speaker> speakers;
    std::vector<std::pair<float, float>> positions;
    std::vector<LabelBox> labelBoxes;
    juce::Rectangle<float> lhdButton, rhdButton;
    bool driverOnRight = false;
    juce::String measuringKey;
    int hoverIndex = -1;
    double time = 0.0;
    Motion::Ticker ticker;

private:
    bool step (double dt);
    void layoutSide (const std::vector<int>& list, bool left);
    juce::String labelText (int index) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CarPlanView)
};
