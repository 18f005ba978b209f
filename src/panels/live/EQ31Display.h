#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The graphic-equaliser editor: one point per band on a logarithmic band axis, a smooth
    curve through the points, editing by mouse (press and drag, wheel, double-click to
    type), by keyboard (arrows, Delete, Return, typing a number) and by a small value
    editor above the selected band. It holds only the gains; the owner reacts through
    onChange and reads bandGains back. The live EQ uses 31 bands of ±12 dB, the target
    curve 31 bands of ±15 dB. */
class EQ31Display : public juce::Component
{
public:
    EQ31Display (int bandCount, float rangeDb);

    /** Called after every gain change made through the editor's own interaction. */
    std::function<void (int band, float gainDb)> onChange;

    /** Takes the values as they are (no rounding, no clamping) when there are exactly
        bandCount of them; otherwise nothing. Never calls onChange. */
    void setGains (const std::vector<float>& values);
    void resetGains();

    /** The one path of every user edit: nearest 0.1 dB, clamped to ±range, onChange. */
    void setBandGain (int band, float gainDb);

    void beginEdit (int band, const juce::String& text);
    void commitEdit (int advance);
    void cancelEdit();

    float bandCentreX (int band) const;
    /** The band under x; band 0 while the component is too narrow to hold any. */
    int bandAtX (float x) const;
    float gainToY (float gainDb) const;

    /** Frequency label of a band: "31", "1.0k", "12.5k". */
    static juce::String frequencyLabel (float hz);
    /** A gain with one decimal ("-3.5", "2.0", never "-0.0"). */
    static juce::String gainText (float gainDb);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    const int bandCount;
    const float rangeDb;
    std::vector<float> bandFreqs;
    std::vector<float> bandGains;
    int selectedBand = -1;
    int dragBand = -1;
    float dragStartY = 0.0f;
    float dragStartGain = 0.0f;
    juce::TextEditor valueEditor;
    int editingBand = -1;

private:
    juce::Path curvePath() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EQ31Display)
};
