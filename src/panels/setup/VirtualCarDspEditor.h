#pragma once

#include "engine/SimulatedCarScenario.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

class AudioEngine;
class SimulatedCarDevice;

/** The "가상 차량 DSP" window's content: the simulated car's DSP as an installer sees it,
    the interface's microphone input gain, the car's background noise, one row per speaker under its channel name
    (on/off, the interface output it takes, polarity, delay and gain) and the crossover
    (high- and low-pass as the crossover panel offers them) and EQ bands of the chosen
    speaker. Every change goes to
    the running car at once and into the data folder; "초기화" puts the car's own values
    back. Without the simulated car as the device it says so and offers nothing. */
class VirtualCarDspEditor final : public juce::Component,
                                  private juce::ChangeListener
{
public:
    // As many parametric bands a channel as a car DSP commonly offers: the channel target's
    // corrections and a recommendation of ten bands fit side by side.
    static constexpr int numBands = 16;

    explicit VirtualCarDspEditor (AudioEngine& engine);
    ~VirtualCarDspEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** One speaker's controls. */
    struct Row
    {
        int speaker = 0;                  // index in the car's scenario
        juce::String key;                 // settings key (the channel id)
        juce::String name;                // channel name shown
        juce::ToggleButton onToggle;      // the switch alone: a click on the name selects the row
        struct Name : juce::Label
        {
            std::function<void()> onClick;
            void mouseUp (const juce::MouseEvent& e) override
            {
                if (! e.mouseWasDraggedSinceMouseDown() && onClick)
                    onClick();
            }
        } nameLabel;
        juce::TextButton soloButton;      // "이것만": this speaker on, every other off
        juce::ComboBox inputBox;          // 1 = outputs 1+2, n + 2 = output n (0-based)
        juce::ToggleButton polarityToggle;
        juce::Slider delaySlider, gainSlider;
        juce::TextButton eqButton;        // shows this speaker's crossover and EQ below
    };

    /** The chosen speaker's high- or low-pass: corner (0 = off), slope and type, with the
        crossover panel's choices. */
    struct Filter
    {
        /** The corner field: "+" on a filter that is off starts it at startCorner (one that
            passes the speaker's band) instead of one step above 0 Hz. */
        struct CornerSlider : juce::Slider
        {
            std::function<double()> startCorner;
            double snapValue (double attemptedValue, DragMode) override;
        };

        juce::Label label;
        CornerSlider hzSlider;
        juce::ComboBox slopeBox;          // id n = 6n dB/oct
        juce::ComboBox typeBox;           // id 1 Linkwitz-Riley, 2 Butterworth, 3 Bessel
    };

    /** One EQ band of the chosen speaker; a band at 0 dB is off. */
    struct Band
    {
        juce::Label label;
        juce::Slider hzSlider, gainSlider, qSlider;
    };

    /** The row of @p channelId, or null. */
    Row* rowFor (const juce::String& channelId);
    int numRows() const noexcept { return (int) rows.size(); }
    Row& row (int index) { return *rows[(size_t) index]; }
    Band& band (int index) { return bands[(size_t) index]; }
    Filter& highPass() { return filters[0]; }
    Filter& lowPass() { return filters[1]; }
    int selectedRow() const noexcept { return selected; }

    juce::TextButton allOnButton, resetButton;
    juce::Label titleLabel, hintLabel, statusLabel, eqTitleLabel, inputGainLabel;
    juce::Slider inputGainSlider;         // the microphone preamp, dB

    /** The car's background noise: 1 a parked car's, 2 the engine idling. */
    juce::Label backgroundLabel;
    juce::ComboBox backgroundBox;

    /** The car's head unit: its source (1 off, 2 pink noise, 3 a file), the file's choice,
        its level and what it plays. */
    juce::Label headUnitLabel, headUnitFileLabel;
    juce::ComboBox headUnitSourceBox;
    juce::TextButton headUnitFileButton;
    juce::Slider headUnitLevelSlider;

    /** The file chooser's answer: decodes @p file for the head unit and plays it; false
        (with the reason shown) when it cannot be read. */
    bool loadHeadUnitFile (const juce::File& file);

    /** The text of an input choice, in the device panel's words: "출력 1+2", "출력 1 (L)", "출력 3". */
    static juce::String inputText (int input);

    /** Reads the car again (after a device change). */
    void rebuild();

    /** The columns a screen needs (`KeepInSight::Column` flags; 0: every column). */
    void setColumns (int columnFlags);

    /** Laid out as a narrower strip: each speaker's switch, name and "이것만" with only the
        columns set by `setColumns` (and, with the EQ column, the chosen speaker's crossover
        and EQ below); the hint, input choice and head unit are left out. */
    enum class Shape
    {
        oneColumn,     // a row a line
        twoColumns,    // the rows in two columns side by side: wide and low
        twoLines       // a row on two lines, its columns under its name: narrow and tall
    };
    void setStrip (bool asStrip, Shape shape = Shape::oneColumn);

    /** The size that shows the strip for the columns set in @p shape: every row whole and,
        with the EQ column, the crossover and the first EQ bands (the rest scroll). 0 without
        columns. */
    juce::Point<int> stripSize (Shape shape) const;
    /** The strip's size in each of its shapes. None without columns. */
    std::vector<juce::Point<int>> stripShapes() const;
    /** The shape a view @p width x @p height shows whole, the first that fits; else one
        column where it is wide enough for that, else two lines. */
    Shape shapeFor (int width, int height) const;

    /** The size its layout needs now: its own, or as a strip every row and band. */
    juce::Point<int> layoutSize() const;

    /** The height its own layout needs to show what the columns set ask for whole: every row,
        and with the EQ column all of it. */
    int ownHeightForColumns() const;

    /** Whether a click on @p control changes the car's values at once (a number field or
        its parts, a switch, "이것만", "전체 켜기", "초기화"), rather than choosing what is shown. */
    static bool changesTheCar (const juce::Component& control);

    /** Whether @p control is a switch or a one-press button that changes the car (not a
        number field's step): a second click of a double click on it would undo the first. */
    static bool isCarSwitch (const juce::Component& control);

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    SimulatedCarDevice* car() const;
    void selectRow (int index);
    void showRow (int index);
    void showBands();
    /** The values of row @p index as the controls hold them. */
    SimulatedCarScenario::OutputDsp valuesOf (int index) const;
    /** Sends row @p index to the car and saves every row. */
    void apply (int index);
    void saveAll();
    void soloClicked (int index);
    void allOnClicked();
    void resetClicked();
    void inputGainChanged();
    void headUnitChanged();
    void backgroundChanged();
    void showBackground();
    void chooseHeadUnitFile();
    void showHeadUnit();
    void layOutStrip();
    /** Where the strip puts row @p index (and the header above the first of a column). */
    juce::Rectangle<int> stripRowBounds (int index) const;
    /** Shows what the layout holds: the strip leaves out what it has no room for. */
    void showForLayout();
    /** The strip's height in @p s through its rows, and with the EQ column through
        @p bandsShown bands. */
    int stripHeight (int bandsShown, Shape s) const;
    int stripWidth (Shape s) const;
    /** One strip row's size in @p s: name, "이것만" and the columns set. */
    juce::Point<int> stripRowSize (Shape s) const;

    AudioEngine& engine;
    std::vector<std::unique_ptr<Row>> rows;
    std::vector<std::vector<PeqBand>> extraBands;   // bands beyond the editor's slots, kept
    std::array<Band, numBands> bands;
    std::array<Filter, 2> filters;
    int selected = 0;
    bool updating = false;
    int neededColumns = 0;
    bool strip = false;
    Shape shape = Shape::oneColumn;
    std::shared_ptr<const juce::AudioBuffer<float>> headUnitSamples;   // the chosen file, decoded
    juce::File headUnitFile;
    double headUnitRate = 0.0;                                         // the rate it was decoded for
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VirtualCarDspEditor)
};
