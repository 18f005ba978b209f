/*
 * Shows and edits the DSP values of the simulated car's outputs, one row per connected speaker
 * plus one shared set of filter and EQ fields for the selected row. The device holds the values
 * and the widgets mirror them: rebuild() makes the rows whenever the device manager reports a
 * change, and an edit runs through apply(), which gathers the widgets with valuesOf(), writes them
 * to the device, shows the row again and saves. The flag updating is set while code fills widgets,
 * so that their callbacks do not write back. The panel has a full layout and a narrower strip;
 * painting, placing and the size calculations of the strip share the same constants and must stay
 * in step.
 */
#include "panels/setup/VirtualCarDspEditor.h"

#include "engine/AudioEngine.h"
#include "engine/HeadUnitFile.h"
#include "engine/PlayableFile.h"
#include "engine/SimulatedCarDevice.h"
#include "engine/VirtualCarDsp.h"
#include "model/ChannelCatalogue.h"
#include "panels/setup/FilterStartCorner.h"
#include "panels/tuning/FrequencyEntry.h"
#include "panels/tuning/XoverModel.h"
#include "screen/KeepInSight.h"
#include "ui/ButtonStyles.h"
#include "ui/Theme.h"

#include <cmath>
#include <iterator>

namespace
{
    juce::String k (const char* utf8) { return juce::String::fromUTF8 (utf8); }

    constexpr int margin = 14, rowHeight = 32, headerHeight = 24;
    // The widths add up to 960, which fits the 972 px left of the full layout's 1000 px after both
    // margins. paint() and resized() walk this array with a fixed count of seven, so a new column
    // has to be added in both.
    constexpr int columnWidths[] = { 190, 80, 130, 110, 170, 170, 110 };
    constexpr int switchWidth = 50; // the on/off switch's own width within the first column

    /** The narrower strip: every speaker's switch, name and "이것만", then only the columns
        the screen needs, in the full layout's order; the EQ bands in one column below. */
    namespace stripLayout
    {
        // Several names here repeat those of the enclosing namespace with other values. The
        // strip's functions therefore write S:: before each one; without it they would compile
        // with the full layout's sizes.
        constexpr int margin = 8, topHeight = 28, statusHeight = 22, headerHeight = 22, rowHeight = 30, eqGap = 8;
        constexpr int nameWidth = 136, switchWidth = 44, soloWidth = 56;
        // The strip's optional columns, in order: polarity, delay, gain, EQ.
        constexpr int flags[] = { KeepInSight::polarityColumn, KeepInSight::delayColumn, KeepInSight::gainColumn, KeepInSight::eqColumn };
        // Matched by index with flags and titles, and with the arrays of row controls in
        // showForLayout() and layOutStrip(). A changed order has to be changed in all of them.
        constexpr int widths[] = { 110, 108, 108, 72 };
        constexpr const char* titles[] = { "극성", "지연", "게인", "필터 · EQ" };
        // A number's text beside its -/+ (74 px in the full layout), and a name's font.
        constexpr int numberTextWidth = 58;
        constexpr float nameFontHeight = 13.0f;
        // One EQ band a line: name, frequency, gain and Q; the high- and low-pass above.
        constexpr int bandLabelWidth = 44, bandHzWidth = 96, bandGainWidth = 96, bandQWidth = 84;
        constexpr int filterLabelWidth = 36, filterHzWidth = 96, filterSlopeWidth = 96, filterTypeWidth = 112;
        // A filter line comes to 36 + 96 + 96 + 112 = 340 px and a band line to 44 + 96 + 96 + 84
        // = 320 px. stripWidth() uses both as lower bounds, so that the EQ fits even when the rows
        // are narrower.
        constexpr int filterWidth = filterLabelWidth + filterHzWidth + filterSlopeWidth + filterTypeWidth;
        constexpr int bandWidth = bandLabelWidth + bandHzWidth + bandGainWidth + bandQWidth;
        // Between two columns of rows (or bands) side by side.
        constexpr int columnGap = 12;
        // Bands the strip's own size shows; the rest scroll into sight.
        constexpr int bandsInSight = 4;
    }

    /** The car's speakers in the order of the channel catalogue, the order in which the
        time-alignment sequence asks for them; speakers of no listed channel come last. */
    std::vector<int> speakerOrder (const SimulatedCarScenario& scenario)
    {
        const auto& catalogue = ChannelCatalogue::instance().channels;
        // Gives a speaker its position in the catalogue. A speaker with an empty or unlisted
        // channel gets the catalogue's size, one more than the last valid position, and so sorts
        // behind the listed ones.
        const auto rank = [&] (int speaker)
        {
            const auto& id = scenario.speakers[(size_t) speaker].channel;
            for (size_t c = 0; c < catalogue.size(); ++c)
                if (id.isNotEmpty() && catalogue[c].id == id)
                    return (int) c;
            return (int) catalogue.size();
        };
        std::vector<int> order;
        for (int i = 0; i < SimulatedCarScenario::numOutputs; ++i)
            order.push_back (i);
        // The sort must be stable: unlisted speakers share one rank, and they keep the order of
        // their outputs this way.
        std::stable_sort (order.begin(), order.end(), [&] (int a, int b) { return rank (a) < rank (b); });
        return order;
    }

    // Combo box ids start at 1 because JUCE uses 0 for "nothing selected". The front pair is 1,
    // output 0 is 2, output 5 is 7, and inputOf() reverses this. An id of 0 reads as the front
    // pair.
    int inputId (int input) { return input == SimulatedCarScenario::frontPair ? 1 : input + 2; }
    int inputOf (int id) { return id <= 1 ? SimulatedCarScenario::frontPair : id - 2; }

    constexpr int numberTextWidth = 74, nameFontHeight = 15;
    constexpr int ownWidth = 1000, ownHeight = 800;   // the full layout's size

    // The common look and range of the number fields. The text box starts at the full layout's
    // width, and showForLayout() narrows it for the strip.
    void styleNumber (juce::Slider& slider, double lo, double hi, double step, const char* suffix)
    {
        slider.setSliderStyle (juce::Slider::IncDecButtons);
        slider.setIncDecButtonsMode (juce::Slider::incDecButtonsNotDraggable);
        slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, numberTextWidth, 24);
        slider.setRange (lo, hi, step);
        slider.setTextValueSuffix (suffix);
        slider.setColour (juce::Slider::textBoxTextColourId, Theme::valueText);
        // The wheel scrolls the window's view: passing over a field must not change it.
        slider.setScrollWheelEnabled (false);
    }

    /** Marks a button whose click changes the car's values. */
    const juce::Identifier changesCarProperty ("changesTheCar");
}

// Sets up the controls that live as long as the editor; the speaker rows depend on the open device
// and come from rebuild(). Start values are set without notification, so they do not reach the car
// as edits.
VirtualCarDspEditor::VirtualCarDspEditor (AudioEngine& audioEngine)
    : engine (audioEngine)
{
    titleLabel.setText (k ("가상 차량 DSP"), juce::dontSendNotification);
    titleLabel.setFont (juce::Font (16.0f, juce::Font::bold));
    titleLabel.setColour (juce::Label::textColourId, Theme::valueText);
    hintLabel.setText (k ("사운드카드 없이 가상 차량을 쓸 때 차량 DSP 역할을 합니다. 연속 측정 안내가 \"DSP에서 … 만 소리 나게\" 하라면 "
                          "그 채널의 '이것만'을 누르고, 측정이 끝나면 DSP 변경 카드의 지연을 각 채널의 지금 지연에 더하고, '반대로'인 채널은 극성을 바꾸세요."),
                       juce::dontSendNotification);
    hintLabel.setColour (juce::Label::textColourId, Theme::secondaryText);
    hintLabel.setJustificationType (juce::Justification::topLeft);
    statusLabel.setColour (juce::Label::textColourId, Theme::caution);
    eqTitleLabel.setColour (juce::Label::textColourId, Theme::bodyText);
    eqTitleLabel.setFont (juce::Font (13.0f, juce::Font::bold));

    inputGainLabel.setText (k ("입력 게인 (마이크)"), juce::dontSendNotification);
    inputGainLabel.setColour (juce::Label::textColourId, Theme::bodyText);
    inputGainLabel.setJustificationType (juce::Justification::centredRight);
    styleNumber (inputGainSlider, SimulatedCarScenario::minInputGainDb, SimulatedCarScenario::maxInputGainDb, 0.1, " dB");
    inputGainSlider.setTooltip (k ("오디오 인터페이스의 마이크 입력 게인(프리앰프)입니다. 녹음되는 레벨이 이 값만큼 바뀝니다."));
    inputGainSlider.onValueChange = [this] { inputGainChanged(); };

    headUnitLabel.setText (k ("헤드유닛 소스"), juce::dontSendNotification);
    headUnitLabel.setColour (juce::Label::textColourId, Theme::bodyText);
    headUnitLabel.setFont (juce::Font (13.0f, juce::Font::bold));
    headUnitSourceBox.addItem (k ("끔"), 1);
    headUnitSourceBox.addItem (k ("핑크노이즈"), 2);
    headUnitSourceBox.addItem (k ("파일"), 3);
    // The ids 1, 2 and 3 stand for off, pink noise and file in headUnitChanged(), showHeadUnit()
    // and loadHeadUnitFile() as well.
    headUnitSourceBox.setSelectedId (1, juce::dontSendNotification);
    headUnitSourceBox.setTooltip (k ("차량 헤드유닛이 DSP 입력 1·2(L·R)에 보내는 소리입니다. 프로그램이 아무것도 재생하지 않아도 "
                                     "켜진 스피커로 나오므로, 사운드카드 없이 RTA 등으로 들어 볼 수 있습니다."));
    headUnitSourceBox.onChange = [this] { headUnitChanged(); };
    headUnitFileButton.setButtonText (k ("파일 선택…"));
    headUnitFileButton.onClick = [this] { chooseHeadUnitFile(); };
    styleNumber (headUnitLevelSlider, -60.0, 0.0, 0.5, " dB");
    headUnitLevelSlider.setValue (-20.0, juce::dontSendNotification);
    headUnitLevelSlider.setTooltip (k ("핑크노이즈는 채널마다의 RMS 레벨(dBFS), 파일은 파일에 더하는 게인입니다."));
    headUnitLevelSlider.onValueChange = [this] { headUnitChanged(); };
    headUnitFileLabel.setColour (juce::Label::textColourId, Theme::secondaryText);
    for (auto* c : std::initializer_list<juce::Component*> { &headUnitLabel, &headUnitSourceBox, &headUnitFileButton,
                                                             &headUnitLevelSlider, &headUnitFileLabel })
        addAndMakeVisible (c);

    backgroundLabel.setText (k ("차 안 소음"), juce::dontSendNotification);
    backgroundLabel.setColour (juce::Label::textColourId, Theme::bodyText);
    backgroundLabel.setFont (juce::Font (13.0f, juce::Font::bold));
    backgroundLabel.setJustificationType (juce::Justification::centredRight);
    backgroundBox.addItem (k ("주차 (엔진 끔)"), 1);
    backgroundBox.addItem (k ("엔진 공회전"), 2);
    backgroundBox.setSelectedId (1, juce::dontSendNotification);
    backgroundBox.setTooltip (k ("마이크에 들리는 차 안의 배경 소음입니다. 주차: 시동을 끈 조용한 차, "
                                 "엔진 공회전: 시동을 건 차의 낮고 큰 엔진 소리(27 Hz와 그 배음, 120 Hz 아래의 울림)가 더해집니다."));
    backgroundBox.onChange = [this] { backgroundChanged(); };
    addAndMakeVisible (backgroundLabel);
    addAndMakeVisible (backgroundBox);

    // isCarSwitch() and changesTheCar() know toggle buttons by their class. Other buttons that
    // alter the car need this property to be counted, as do the solo buttons made in rebuild().
    allOnButton.getProperties().set (changesCarProperty, true);
    resetButton.getProperties().set (changesCarProperty, true);
    allOnButton.setButtonText (k ("전체 켜기"));
    allOnButton.onClick = [this] { allOnClicked(); };
    resetButton.setButtonText (k ("초기화"));
    resetButton.onClick = [this] { resetClicked(); };

    for (auto* c : std::initializer_list<juce::Component*> { &titleLabel, &hintLabel, &statusLabel, &eqTitleLabel,
                                                             &inputGainLabel, &inputGainSlider, &allOnButton, &resetButton })
        addAndMakeVisible (c);

    for (int f = 0; f < 2; ++f)
    {
        auto& filter = filters[(size_t) f];
        filter.label.setText (f == 0 ? "HPF" : "LPF", juce::dontSendNotification);
        filter.label.setColour (juce::Label::textColourId, f == 0 ? Theme::highPassText : Theme::lowPassText);
        // The range starts at 0 because that value means the filter is off; the EQ bands below
        // start at 20 Hz and are switched off by a gain of 0 dB instead.
        styleNumber (filter.hzSlider, 0.0, 20000.0, 1.0, "");
        // 0 Hz is "off"; a typed "2k" or "2.5 kHz" reads as the crossover panel reads it.
        FrequencyEntry::configure (filter.hzSlider, k ("끔"));
        filter.hzSlider.setTooltip (k ("차단 주파수입니다. 0이면 필터가 꺼집니다. \"2k\"처럼 입력할 수 있습니다."));
        filter.hzSlider.updateText();
        // Called by snapValue() when a filter is stepped up from off. It reads the selected row at
        // that moment, so the proposal suits the speaker shown then. The flag high is copied into
        // the lambda because the loop variable is gone by the time it runs.
        filter.hzSlider.startCorner = [this, high = f == 0]
        {
            auto* device = car();
            const double top = filters[1].hzSlider.getMaximum();
            // Without a car or rows there is no speaker to ask about, and rows[selected] would not
            // exist. The ends of the audible range, 20 Hz and the slider's top, serve instead.
            if (device == nullptr || rows.empty())
                return high ? 20.0 : top;
            const auto& speaker = device->getScenario().speakers[(size_t) rows[(size_t) selected]->speaker];
            return FilterStartCorner::corner (high, speaker.driverType, device->getCurrentSampleRate(), top);
        };
        // Id i stands for 6 * i dB/oct, from 6 to 48. showBands() divides a slope by 6 to find the
        // id and valuesOf() multiplies back, so the preset id 4 is 24 dB/oct.
        for (int i = 1; i <= 8; ++i)
            filter.slopeBox.addItem (juce::String (6 * i) + " dB/oct", i);
        // These ids are the car's filter type numbers 0 to 2 plus one, as a combo box id cannot be
        // 0. The order of the items is therefore part of the stored meaning.
        filter.typeBox.addItem ("Linkwitz-Riley", 1);
        filter.typeBox.addItem ("Butterworth", 2);
        filter.typeBox.addItem ("Bessel", 3);
        filter.slopeBox.setSelectedId (4, juce::dontSendNotification);
        filter.typeBox.setSelectedId (1, juce::dontSendNotification);
        // The fields belong to whichever row is selected when the user edits them, so the callback
        // reads selected at that time and does not capture an index.
        filter.hzSlider.onValueChange = [this] { if (! updating) apply (selected); };
        filter.slopeBox.onChange = [this] { if (! updating) apply (selected); };
        filter.typeBox.onChange = [this] { if (! updating) apply (selected); };
        for (auto* c : std::initializer_list<juce::Component*> { &filter.label, &filter.hzSlider, &filter.slopeBox, &filter.typeBox })
            addAndMakeVisible (c);
    }

    for (int b = 0; b < numBands; ++b)
    {
        auto& band = bands[(size_t) b];
        band.label.setText ("EQ " + juce::String (b + 1), juce::dontSendNotification);
        band.label.setColour (juce::Label::textColourId, Theme::bodyText);
        styleNumber (band.hzSlider, 20.0, 20000.0, 1.0, "");
        // The advised 31.5 Hz is kept and shown as 31.5 Hz, a typed "12.5k" as 12500 Hz.
        FrequencyEntry::configure (band.hzSlider);
        styleNumber (band.gainSlider, -15.0, 15.0, 0.01, " dB");
        styleNumber (band.qSlider, 0.1, 20.0, 0.01, "");
        band.hzSlider.setValue (1000.0, juce::dontSendNotification);
        band.qSlider.setValue (1.41, juce::dontSendNotification);
        for (auto* slider : { &band.hzSlider, &band.gainSlider, &band.qSlider })
        {
            slider->onValueChange = [this] { if (! updating) apply (selected); };
            addAndMakeVisible (slider);
        }
        addAndMakeVisible (band.label);
    }

    // The rows are built before setSize(), whose call to resized() then places them. Later changes
    // of device arrive through changeListenerCallback().
    engine.deviceManager.addChangeListener (this);
    rebuild();
    setSize (ownWidth, ownHeight);
}

// Adjusts a value before the slider takes it. With a value of 0 and an interval of 1, a click on +
// attempts 1 and gets the starting corner instead. Typing 80 from off passes through, as 80 is
// above one interval, and so does a step from 80 to 81.
double VirtualCarDspEditor::Filter::CornerSlider::snapValue (double attemptedValue, DragMode mode)
{
    // One step up from off is 1 Hz, where a low-pass silences the speaker without a word.
    if (getValue() <= 0.0 && attemptedValue > 0.0 && attemptedValue <= getInterval() && startCorner)
        return startCorner();
    return juce::Slider::snapValue (attemptedValue, mode);
}

VirtualCarDspEditor::~VirtualCarDspEditor()
{
    // The device manager keeps a plain pointer to its listeners and would call a destroyed editor.
    // The engine has to outlive this object.
    engine.deviceManager.removeChangeListener (this);
}

// Returns the open device if it is a simulated car with a virtual DSP, otherwise null, also when
// no device is open. Callers ask again each time and do not store the pointer, because the device
// manager can close or replace the device between two calls.
SimulatedCarDevice* VirtualCarDspEditor::car() const
{
    auto* device = dynamic_cast<SimulatedCarDevice*> (engine.deviceManager.getCurrentAudioDevice());
    return device != nullptr && device->hasVirtualDsp() ? device : nullptr;
}

// Inputs count from 0 in the code and from 1 on screen: input 0 reads as output 1 with (L), input
// 1 as output 2 with (R), input 2 as output 3 without a side.
juce::String VirtualCarDspEditor::inputText (int input)
{
    // The device panel's names of the interface's outputs.
    if (input == SimulatedCarScenario::frontPair)
        return k ("출력 1+2");
    return k ("출력 ") + juce::String (input + 1) + (input == 0 ? " (L)" : input == 1 ? " (R)" : "");
}

void VirtualCarDspEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The device, its speakers and its sample rate may all differ after a change, so the rows are
    // made anew and not patched.
    rebuild();
}

// Throws away the rows and makes them again from the open car, then refreshes the other controls.
// Row pointers handed out by rowFor() end here. Without a car the list stays empty, the status
// line says so and the controls that need a car are disabled.
void VirtualCarDspEditor::rebuild()
{
    // rows and extraBands are matched by index, so they are cleared together and grow together
    // below.
    rows.clear();
    extraBands.clear();
    auto* device = car();
    statusLabel.setText (device == nullptr ? k ("가상 차량이 오디오 장치로 선택되어 있지 않습니다. 장치 화면에서 \"가상 차량\"을 고르세요.")
                                           : juce::String(),
                         juce::dontSendNotification);

    // The saved file was read when the car opened; a problem with it is told at start.
    if (device != nullptr)
    {
        const auto& scenario = device->getScenario();
        for (const int i : speakerOrder (scenario))
        {
            const auto& speaker = scenario.speakers[(size_t) i];
            if (! speaker.connected)
                continue;

            // The row is held by pointer, so its components keep their address while the vector
            // grows.
            auto row = std::make_unique<Row>();
            row->speaker = i;
            // The key by which rowFor() finds the row. It comes from the speaker and its output
            // number, not from the position in the list.
            row->key = speaker.settingsKey (i);
            const auto* def = ChannelCatalogue::instance().find (speaker.channel);
            row->name = def != nullptr ? def->name : speaker.name;

            // The callbacks capture the position in rows, not the output number; row->speaker
            // leads from one to the other. The position stays right because rows are never moved
            // or removed one by one, only cleared as a whole.
            const int index = (int) rows.size();
            row->onToggle.setTitle (row->name);
            row->onToggle.onClick = [this, index] { apply (index); };
            // The name selects the row for its filters and EQ, as the EQ button does; a person
            // who clicks a name expects that, not the speaker switched off.
            row->nameLabel.setText (row->name, juce::dontSendNotification);
            row->nameLabel.setColour (juce::Label::textColourId, Theme::valueText);
            row->nameLabel.setFont (juce::Font ((float) nameFontHeight));
            row->nameLabel.setMouseCursor (juce::MouseCursor::PointingHandCursor);
            row->nameLabel.onClick = [this, index] { selectRow (index); };
            row->soloButton.setButtonText (k ("이것만"));
            row->soloButton.onClick = [this, index] { soloClicked (index); };
            row->soloButton.getProperties().set (changesCarProperty, true);
            // The ids have to agree with inputId() and inputOf(): 1 for the pair, then output
            // number plus 2.
            row->inputBox.addItem (inputText (SimulatedCarScenario::frontPair), 1);
            for (int out = 0; out < SimulatedCarScenario::numOutputs; ++out)
                row->inputBox.addItem (inputText (out), out + 2);
            row->inputBox.onChange = [this, index] { apply (index); };
            row->polarityToggle.setButtonText (k ("극성 반전"));
            row->polarityToggle.setColour (juce::ToggleButton::textColourId, Theme::bodyText);
            row->polarityToggle.onClick = [this, index] { apply (index); };
            styleNumber (row->delaySlider, 0.0, SimulatedCarScenario::maxDspDelayMs, 0.01, " ms");
            row->delaySlider.onValueChange = [this, index] { apply (index); };
            styleNumber (row->gainSlider, -30.0, 12.0, 0.1, " dB");
            row->gainSlider.onValueChange = [this, index] { apply (index); };
            row->eqButton.onClick = [this, index] { selectRow (index); };

            for (auto* c : std::initializer_list<juce::Component*> { &row->onToggle, &row->nameLabel, &row->soloButton, &row->inputBox,
                                                                     &row->polarityToggle, &row->delaySlider,
                                                                     &row->gainSlider, &row->eqButton })
                addAndMakeVisible (c);
            // The row and its slot in extraBands must exist before showRow(), which checks the
            // index against rows and writes into extraBands.
            rows.push_back (std::move (row));
            extraBands.emplace_back();
            showRow (index);
        }
    }

    {
        const juce::ScopedValueSetter<bool> quiet (updating, true);
        inputGainSlider.setValue (device != nullptr ? device->getInputGainDb() : 0.0, juce::dontSendNotification);
    }
    inputGainSlider.setEnabled (device != nullptr);
    showBackground();
    showHeadUnit();
    allOnButton.setEnabled (! rows.empty());
    resetButton.setEnabled (! rows.empty());
    // The selection is kept by position. With 4 rows left, a selection of 5 becomes 3. The empty
    // case is handled apart because its upper limit would be -1. showBands() uses the value as an
    // index, so this has to come first.
    selected = rows.empty() ? 0 : juce::jlimit (0, (int) rows.size() - 1, selected);
    showBands();
    // Called by hand because new rows do not change the editor's size, and JUCE would otherwise
    // not lay them out.
    resized();
    repaint();
}

// Copies one output's values from the device into its row. It does nothing without a car or for an
// index outside the list, and it leaves the shared filter and EQ fields to showBands().
void VirtualCarDspEditor::showRow (int index)
{
    auto* device = car();
    if (device == nullptr || index < 0 || index >= (int) rows.size())
        return;

    auto& row = *rows[(size_t) index];
    const auto dsp = device->getOutputDsp (row.speaker);
    // Holds updating at true until the function returns, so a callback set off by these changes
    // ends in apply() without writing half-filled values.
    const juce::ScopedValueSetter<bool> quiet (updating, true);
    row.onToggle.setToggleState (dsp.on, juce::dontSendNotification);
    // An output set to its own input is shown as the input with the speaker's number. The next
    // apply() reads the box and so writes that number explicitly.
    row.inputBox.setSelectedId (inputId (dsp.input == SimulatedCarScenario::ownOutput ? row.speaker : dsp.input),
                                juce::dontSendNotification);
    row.polarityToggle.setToggleState (dsp.inverted, juce::dontSendNotification);
    row.delaySlider.setValue (dsp.delayMs, juce::dontSendNotification);
    row.gainSlider.setValue (dsp.gainDb, juce::dontSendNotification);

    // Counts the bands that do something; slots held at 0 dB are left out. A high-pass at 80 Hz
    // with gains of -3, 0 and 2 dB gives the button text "HP EQ 2".
    int active = 0;
    for (const auto& b : dsp.eq)
        active += b.gainDb != 0.0f ? 1 : 0;
    juce::String summary;
    if (dsp.hpfHz > 0.0)
        summary << "HP ";
    if (dsp.lpfHz > 0.0)
        summary << "LP ";
    summary << (active > 0 ? "EQ " + juce::String (active) : juce::String ("EQ"));
    row.eqButton.setButtonText (summary);
    // Keeps the bands beyond the ones that have fields, so that valuesOf() can write them back
    // after an edit. With numBands or fewer both iterators are the end and the slot becomes empty.
    extraBands[(size_t) index].assign (dsp.eq.size() > (size_t) numBands ? dsp.eq.begin() + numBands : dsp.eq.end(),
                                       dsp.eq.end());
}

void VirtualCarDspEditor::selectRow (int index)
{
    // Choosing a row changes what the shared fields show and writes nothing to the car.
    selected = index;
    showBands();
    repaint();
}

// Fills the shared filter and EQ fields from the selected speaker. It has to run after each change
// of selected or of the device's values made outside these fields, because apply() takes whatever
// they hold as that speaker's settings.
void VirtualCarDspEditor::showBands()
{
    auto* device = car();
    const bool any = device != nullptr && ! rows.empty();
    eqTitleLabel.setText (any ? k ("크로스오버 · EQ — ") + rows[(size_t) selected]->name + k ("  (0 Hz인 필터, 0 dB인 밴드는 꺼짐)")
                              : juce::String(),
                          juce::dontSendNotification);

    // Without a car the default values fill the fields, which showForLayout() then hides.
    SimulatedCarScenario::OutputDsp dsp;
    if (any)
        dsp = device->getOutputDsp (rows[(size_t) selected]->speaker);
    const auto& eq = dsp.eq;

    const juce::ScopedValueSetter<bool> quiet (updating, true);
    for (int f = 0; f < 2; ++f)
    {
        auto& filter = filters[(size_t) f];
        const bool high = f == 0;
        filter.hzSlider.setValue (high ? dsp.hpfHz : dsp.lpfHz, juce::dontSendNotification);
        const int slope = high ? dsp.hpfSlope : dsp.lpfSlope;
        // 24 dB/oct becomes id 4. A slope under 6 is shown as the first item and one above 48 as
        // the last, so the box is never left without a selection.
        filter.slopeBox.setSelectedId (juce::jlimit (1, 8, slope / 6), juce::dontSendNotification);
        filter.typeBox.setSelectedId (juce::jlimit (0, 2, high ? dsp.hpfType : dsp.lpfType) + 1, juce::dontSendNotification);
    }
    for (int b = 0; b < numBands; ++b)
    {
        auto& band = bands[(size_t) b];
        // A slot the car has no band for shows 1000 Hz, 0 dB and Q 1.41. With 0 dB it counts as
        // off and is not written unless a later slot is in use.
        const bool present = b < (int) eq.size();
        band.hzSlider.setValue (present ? eq[(size_t) b].hz : 1000.0, juce::dontSendNotification);
        band.gainSlider.setValue (present ? eq[(size_t) b].gainDb : 0.0, juce::dontSendNotification);
        band.qSlider.setValue (present ? eq[(size_t) b].q : 1.41, juce::dontSendNotification);
    }
    showForLayout();
}

// Takes the columns the strip shall show as a set of flags. The full layout shows its columns
// regardless, so nothing is laid out again unless the strip was on.
void VirtualCarDspEditor::setColumns (int columnFlags)
{
    if (columnFlags == neededColumns)
        return;
    neededColumns = columnFlags;
    // Without columns named there is no strip: its own layout, scrolling.
    const bool wasStrip = strip;
    strip = strip && neededColumns != 0;
    if (wasStrip)
    {
        resized();
        repaint();
    }
}

void VirtualCarDspEditor::setStrip (bool asStrip, Shape newShape)
{
    // The request is brought to a valid form before it is compared: no strip without columns, and
    // one column as the shape outside the strip. Repeated calls that mean the same then return
    // without a new layout.
    asStrip = asStrip && neededColumns != 0;
    newShape = asStrip ? newShape : Shape::oneColumn;
    if (asStrip == strip && newShape == shape)
        return;
    strip = asStrip;
    shape = newShape;
    resized();
    repaint();
}

namespace
{
    int rowColumnsOf (VirtualCarDspEditor::Shape s) { return s == VirtualCarDspEditor::Shape::twoColumns ? 2 : 1; }
    int linesOf (VirtualCarDspEditor::Shape s) { return s == VirtualCarDspEditor::Shape::twoLines ? 2 : 1; }
}

// The size of one speaker's cell. With all four columns the optional part is 110 + 108 + 108 + 72
// = 398 px, so one line is 136 + 56 + 398 = 590 by 30, and two lines are 44 + 398 = 442 by 60.
// With few columns the name and solo button set the width of the two-line form.
juce::Point<int> VirtualCarDspEditor::stripRowSize (Shape s) const
{
    namespace S = stripLayout;
    int optional = 0;
    for (size_t i = 0; i < std::size (S::flags); ++i)
        if ((neededColumns & S::flags[i]) != 0)
            optional += S::widths[i];
    // On two lines the columns go under the name, from the switch's right edge.
    const int width = linesOf (s) == 2 ? juce::jmax (S::nameWidth + S::soloWidth, S::switchWidth + optional)
                                       : S::nameWidth + S::soloWidth + optional;
    return { width, linesOf (s) * S::rowHeight };
}

// Adds up the strip's parts from top to bottom and must match what layOutStrip() places. Seven
// rows in two columns need (7 + 1) / 2 = 4 lines, giving 88 + 4 * 30 = 208 px. With the EQ and
// four bands another 8 + 22 + 60 + 60 = 150 px follow.
int VirtualCarDspEditor::stripHeight (int bandsShown, Shape s) const
{
    namespace S = stripLayout;
    const int perColumn = rowColumnsOf (s);
    const auto lines = [perColumn] (int n) { return (n + perColumn - 1) / perColumn; };
    int h = 2 * S::margin + S::topHeight + S::statusHeight + S::headerHeight + lines ((int) rows.size()) * stripRowSize (s).y;
    if ((neededColumns & KeepInSight::eqColumn) != 0)
        h += S::eqGap + S::headerHeight + 2 * S::rowHeight + lines (bandsShown) * S::rowHeight;
    return h;
}

// The widest part decides. With the EQ column alone a row is 136 + 56 + 72 = 264 px, less than the
// 340 px of a filter line, so the strip becomes 340 + 16 = 356 px wide.
int VirtualCarDspEditor::stripWidth (Shape s) const
{
    namespace S = stripLayout;
    const int n = rowColumnsOf (s);
    int w = n * stripRowSize (s).x + (n - 1) * S::columnGap;
    if ((neededColumns & KeepInSight::eqColumn) != 0)
        w = juce::jmax (w, S::filterWidth, n * S::bandWidth + (n - 1) * S::columnGap);
    return 2 * S::margin + w;
}

juce::Point<int> VirtualCarDspEditor::stripSize (Shape s) const
{
    if (neededColumns == 0)
        return {};
    // Counts only bandsInSight bands: this is the size asked of the screen, while layoutSize()
    // gives the full height with every band.
    return { stripWidth (s), stripHeight (stripLayout::bandsInSight, s) };
}

std::vector<juce::Point<int>> VirtualCarDspEditor::stripShapes() const
{
    if (neededColumns == 0)
        return {};
    return { stripSize (Shape::oneColumn), stripSize (Shape::twoColumns), stripSize (Shape::twoLines) };
}

// Picks the first shape that fits both ways, so the order of the list is the order of preference.
// If none fits, the height has to scroll, and the width decides. With all four columns one column
// needs 606 px, so a 500 px wide space gets two lines, which need 458.
VirtualCarDspEditor::Shape VirtualCarDspEditor::shapeFor (int width, int height) const
{
    for (const auto s : { Shape::oneColumn, Shape::twoColumns, Shape::twoLines })
        if (const auto size = stripSize (s); width >= size.x && height >= size.y)
            return s;
    return width >= stripSize (Shape::oneColumn).x ? Shape::oneColumn : Shape::twoLines;
}

juce::Point<int> VirtualCarDspEditor::layoutSize() const
{
    // The size the content needs for its current layout, including the bands that may lie outside
    // the visible part.
    if (! strip)
        return { ownWidth, ownHeight };
    return { stripWidth (shape), stripHeight (numBands, shape) };
}

int VirtualCarDspEditor::ownHeightForColumns() const
{
    // With the EQ column the whole panel is needed. Otherwise the part down to the last row is
    // enough: 150 px of fixed lines plus 32 per row, so 406 px for eight rows.
    if ((neededColumns & KeepInSight::eqColumn) != 0)
        return ownHeight;
    // The top line, the hint, the status line and the header, then the rows.
    return 2 * margin + 28 + 40 + 30 + headerHeight + (int) rows.size() * rowHeight;
}

// Sets visibility, field widths and fonts for the current layout, but no positions. It runs from
// resized() and from showBands(), so it must not call either of them.
void VirtualCarDspEditor::showForLayout()
{
    const bool any = car() != nullptr && ! rows.empty();
    const bool eq = ! strip || (neededColumns & KeepInSight::eqColumn) != 0;
    for (auto* c : std::initializer_list<juce::Component*> { &titleLabel, &hintLabel, &inputGainLabel, &inputGainSlider, &headUnitLabel,
                                                             &headUnitSourceBox, &headUnitFileButton, &headUnitLevelSlider, &headUnitFileLabel,
                                                             &backgroundLabel, &backgroundBox })
        c->setVisible (! strip);
    // The EQ title is kept apart from the fields: without a car showBands() gives it an empty
    // text, while the fields have to be hidden.
    eqTitleLabel.setVisible (eq);
    for (auto& filter : filters)
        for (auto* c : std::initializer_list<juce::Component*> { &filter.label, &filter.hzSlider, &filter.slopeBox, &filter.typeBox })
            c->setVisible (any && eq);
    for (auto& band : bands)
        for (auto* c : std::initializer_list<juce::Component*> { &band.label, &band.hzSlider, &band.gainSlider, &band.qSlider })
            c->setVisible (any && eq);
    // The strip's narrower number fields and names.
    const int textWidth = strip ? stripLayout::numberTextWidth : numberTextWidth;
    const auto narrowed = [textWidth] (juce::Slider& slider)
    {
        // This runs at each resize, so a text box that already has the right width is left alone
        // and not set up again.
        if (slider.getTextBoxWidth() != textWidth)
            slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, textWidth, 24);
    };
    for (auto& filter : filters)
        narrowed (filter.hzSlider);
    for (auto& band : bands)
        for (auto* slider : { &band.hzSlider, &band.gainSlider, &band.qSlider })
            narrowed (*slider);
    for (auto& row : rows)
    {
        narrowed (row->delaySlider);
        narrowed (row->gainSlider);
        row->nameLabel.setFont (juce::Font (strip ? stripLayout::nameFontHeight : (float) nameFontHeight));
        row->inputBox.setVisible (! strip);
        // Same order as stripLayout::flags, whose entry i decides about control i. The full layout
        // shows all four.
        juce::Component* optional[] = { &row->polarityToggle, &row->delaySlider, &row->gainSlider, &row->eqButton };
        for (size_t i = 0; i < std::size (optional); ++i)
            optional[i]->setVisible (! strip || (neededColumns & stripLayout::flags[i]) != 0);
    }
}

// Puts together the complete settings of one output, since the device takes them as a whole. Row
// controls supply the switch, input, polarity, delay and gain; filters and EQ come from the shared
// fields for the selected row and from the device for the others. The caller has to check the
// index.
SimulatedCarScenario::OutputDsp VirtualCarDspEditor::valuesOf (int index) const
{
    const auto& row = *rows[(size_t) index];
    SimulatedCarScenario::OutputDsp dsp;
    if (auto* device = car())
        dsp.eq = device->getOutputDsp (row.speaker).eq;
    dsp.on = row.onToggle.getToggleState();
    dsp.input = inputOf (row.inputBox.getSelectedId());
    dsp.inverted = row.polarityToggle.getToggleState();
    dsp.delayMs = row.delaySlider.getValue();
    dsp.gainDb = row.gainSlider.getValue();

    if (auto* device = car())
    {
        // The filter fields show the selected speaker only. Taking them for another row would copy
        // its crossover to that speaker, for example when the solo button applies each row in
        // turn.
        const auto current = device->getOutputDsp (row.speaker);
        dsp.hpfHz = current.hpfHz;  dsp.hpfSlope = current.hpfSlope;  dsp.hpfType = current.hpfType;
        dsp.lpfHz = current.lpfHz;  dsp.lpfSlope = current.lpfSlope;  dsp.lpfType = current.lpfType;
    }

    if (index == selected)
    {
        const auto& hp = filters[0];
        const auto& lp = filters[1];
        dsp.hpfHz = hp.hzSlider.getValue();
        // Turns the id back into a slope: 4 becomes 24 dB/oct. A box without a selection reports
        // 0, which the limit raises to 1, so 6 dB/oct.
        dsp.hpfSlope = 6 * juce::jlimit (1, 8, hp.slopeBox.getSelectedId());
        dsp.hpfType = juce::jlimit (1, 3, hp.typeBox.getSelectedId()) - 1;
        dsp.lpfHz = lp.hzSlider.getValue();
        dsp.lpfSlope = 6 * juce::jlimit (1, 8, lp.slopeBox.getSelectedId());
        dsp.lpfType = juce::jlimit (1, 3, lp.typeBox.getSelectedId()) - 1;

        // Each field keeps its slot: a band typed into EQ 5 is the car's fifth band, with the
        // empty slots before it held at 0 dB (off), so it shows in EQ 5 when the row is chosen
        // again and the next band typed lands where it is typed.
        const auto& extra = extraBands[(size_t) index];
        // The number of slots to write. If there are bands without fields, each field's slot is
        // needed in front of them, or they would move forward into the fields. Otherwise it ends
        // at the last band with a gain: a gain in EQ 3 alone gives 3, with slots 1 and 2 written
        // at 0 dB.
        int used = extra.empty() ? 0 : numBands;
        // 0.005 dB is half the gain field's step of 0.01, so the smallest step counts as a gain
        // and a rounding remainder around zero does not.
        for (int b = 0; b < numBands; ++b)
            if (std::abs (bands[(size_t) b].gainSlider.getValue()) >= 0.005)
                used = juce::jmax (used, b + 1);
        dsp.eq.clear();
        for (int b = 0; b < used; ++b)
        {
            const auto& band = bands[(size_t) b];
            const auto gain = band.gainSlider.getValue();
            // A gain below the threshold is written as exactly 0, because showRow() counts a band
            // as active when its gain differs from 0.0f.
            dsp.eq.push_back ({ (float) band.hzSlider.getValue(), std::abs (gain) >= 0.005 ? (float) gain : 0.0f,
                                (float) band.qSlider.getValue() });
        }
        // The bands without fields go back unchanged behind the numBands slots, where showRow()
        // found them.
        dsp.eq.insert (dsp.eq.end(), extra.begin(), extra.end());
    }
    return dsp;
}

// The way of a user's edit to the car. It does nothing while updating is set, without a car or for
// an invalid index, so callbacks may call it without checks of their own.
void VirtualCarDspEditor::apply (int index)
{
    auto* device = car();
    if (updating || device == nullptr || index < 0 || index >= (int) rows.size())
        return;

    device->setOutputDsp (rows[(size_t) index]->speaker, valuesOf (index));
    // Shows what the device now holds. This also renews the text of the EQ button and the row's
    // extra bands, which the next valuesOf() relies on.
    showRow (index);
    saveAll();
}

// Saves the current values and reports on the status line. A success clears the line, so an older
// message, such as the one after a reset, stays until the next edit is saved.
void VirtualCarDspEditor::saveAll()
{
    auto* device = car();
    if (device == nullptr)
        return;

    juce::String error;
    if (! VirtualCarDsp::saveCurrent (engine.deviceManager, error))
        statusLabel.setText (error, juce::dontSendNotification);
    else
        statusLabel.setText ({}, juce::dontSendNotification);
}

void VirtualCarDspEditor::soloClicked (int index)
{
    // The switches are set without notification, so their onClick does not run as well. The second
    // loop then sends each row with its other values unchanged; apply() saves each time, so the
    // file is written once per row.
    for (int i = 0; i < (int) rows.size(); ++i)
        rows[(size_t) i]->onToggle.setToggleState (i == index, juce::dontSendNotification);
    for (int i = 0; i < (int) rows.size(); ++i)
        apply (i);
}

void VirtualCarDspEditor::allOnClicked()
{
    // Changes the switches alone: input, polarity, delay, gain, filters and EQ go back to the
    // device as they were.
    for (auto& row : rows)
        row->onToggle.setToggleState (true, juce::dontSendNotification);
    for (int i = 0; i < (int) rows.size(); ++i)
        apply (i);
}

void VirtualCarDspEditor::resetClicked()
{
    auto* device = car();
    if (device == nullptr)
        return;

    // Returns the outputs, the input gain and the cabin noise to the scenario's values. The head
    // unit's source and level are left as they are.
    VirtualCarDsp::reset();
    for (int i = 0; i < (int) rows.size(); ++i)
    {
        const auto& row = *rows[(size_t) i];
        // Written straight to the device, not through apply(), which would read the widgets and
        // send their old values back. showRow() then brings the row up to date.
        device->setOutputDsp (row.speaker, device->getScenario().speakers[(size_t) row.speaker].dsp);
        showRow (i);
    }
    device->setInputGainDb (device->getScenario().inputGainDb);
    // Read back from the device, so the field shows the gain in force. Without notification
    // inputGainChanged() does not run and no save is started.
    inputGainSlider.setValue (device->getInputGainDb(), juce::dontSendNotification);
    device->setBackground (device->getScenario().background);
    showBackground();
    // The shared fields still hold the values from before the reset. Without this call the next
    // edit of the selected row would write its old filters and EQ to the car again.
    showBands();
    statusLabel.setText (k ("차량의 원래 DSP 값으로 되돌렸습니다."), juce::dontSendNotification);
}

// Brings the head unit's controls in line with the device. It also serves to undo a choice in the
// source box when no file was picked or the file could not be read.
void VirtualCarDspEditor::showHeadUnit()
{
    auto* device = car();
    const juce::ScopedValueSetter<bool> quiet (updating, true);
    const auto source = device != nullptr ? device->getHeadUnit().source : CabinSimulator::HeadUnit::Source::off;
    headUnitSourceBox.setSelectedId (source == CabinSimulator::HeadUnit::Source::pinkNoise ? 2
                                     : source == CabinSimulator::HeadUnit::Source::file ? 3 : 1,
                                     juce::dontSendNotification);
    // The level is taken over only while a source is on. When it is off, the slider keeps what the
    // user set for the next start.
    if (device != nullptr && source != CabinSimulator::HeadUnit::Source::off)
        headUnitLevelSlider.setValue (device->getHeadUnit().levelDb, juce::dontSendNotification);
    for (auto* c : std::initializer_list<juce::Component*> { &headUnitSourceBox, &headUnitFileButton, &headUnitLevelSlider })
        c->setEnabled (device != nullptr);
    // Writes the "no file" text only into an empty label, so an error message from a failed load
    // stays readable.
    if (headUnitSamples == nullptr && headUnitFileLabel.getText().isEmpty())
        headUnitFileLabel.setText (k ("파일 없음"), juce::dontSendNotification);
}

void VirtualCarDspEditor::showBackground()
{
    auto* device = car();
    const juce::ScopedValueSetter<bool> quiet (updating, true);
    const bool engineOn = device != nullptr && device->getBackground() == SimulatedCarScenario::Background::engineIdling;
    // Any state other than a running engine, including no car, shows the parked item.
    backgroundBox.setSelectedId (engineOn ? 2 : 1, juce::dontSendNotification);
    backgroundBox.setEnabled (device != nullptr);
}

void VirtualCarDspEditor::backgroundChanged()
{
    auto* device = car();
    if (updating || device == nullptr)
        return;
    device->setBackground (backgroundBox.getSelectedId() == 2 ? SimulatedCarScenario::Background::engineIdling
                                                              : SimulatedCarScenario::Background::parked);
    // The background is saved with the car's values, whereas headUnitChanged() leaves the head
    // unit unsaved.
    saveAll();
}

// Sends source, level and samples to the device after a change of the box or the slider. For a
// file it first makes sure that samples exist and fit the device's rate; in both other cases it
// hands over to a function that comes back here once a file is loaded.
void VirtualCarDspEditor::headUnitChanged()
{
    auto* device = car();
    if (updating || device == nullptr)
        return;
    const int id = headUnitSourceBox.getSelectedId();
    // The device goes on with its old source while the user chooses. loadHeadUnitFile() calls this
    // function again with samples present; a cancelled dialog resets the box.
    if (id == 3 && headUnitSamples == nullptr)
    {
        chooseHeadUnitFile();
        return;
    }
    // The samples were prepared for one sample rate. Loading stores the new rate and calls this
    // function again, which then finds both rates equal, so the detour is taken once. A failed
    // load does not call back, so there is no loop.
    if (id == 3 && headUnitRate != device->getCurrentSampleRate())
    {
        loadHeadUnitFile (headUnitFile);   // the device reopened at another rate
        return;
    }
    using Source = CabinSimulator::HeadUnit::Source;
    // Samples are passed for the file source alone; they stay in headUnitSamples, so changing to
    // noise and back needs no new load.
    device->setHeadUnit (id == 2 ? Source::pinkNoise : id == 3 ? Source::file : Source::off,
                         headUnitLevelSlider.getValue(), id == 3 ? headUnitSamples : nullptr);
}

void VirtualCarDspEditor::chooseHeadUnitFile()
{
    // Kept in a member because launchAsync() returns at once, and the chooser has to live until
    // the user has answered.
    chooser = std::make_unique<juce::FileChooser> (k ("헤드유닛에서 재생할 오디오 파일"),
                                                   juce::File::getSpecialLocation (juce::File::userMusicDirectory),
                                                   PlayableFile::chooserPatterns);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [safe = juce::Component::SafePointer<VirtualCarDspEditor> (this)] (const juce::FileChooser& fc)
    {
        // The editor can be closed while the dialog is open. The safe pointer is then null, and
        // nothing of the editor may be touched.
        if (safe == nullptr)
            return;
        if (fc.getResult() != juce::File())
            safe->loadHeadUnitFile (fc.getResult());
        else
            safe->showHeadUnit();   // cancelled: the source stays as it was
    });
}

// Loads a file for the device's sample rate and switches the head unit to it. Returns false
// without a car or if the file cannot be loaded; the samples loaded before are then kept.
bool VirtualCarDspEditor::loadHeadUnitFile (const juce::File& file)
{
    auto* device = car();
    if (device == nullptr)
        return false;

    juce::String error;
    auto samples = HeadUnitFile::load (file, device->getCurrentSampleRate(), error);
    if (samples == nullptr)
    {
        headUnitFileLabel.setText (error, juce::dontSendNotification);
        headUnitFileLabel.setColour (juce::Label::textColourId, Theme::caution);
        // Puts the source box back to what the device is playing, since the user may have just
        // chosen "file".
        showHeadUnit();
        return false;
    }

    // Samples, file and rate belong together and are set before headUnitChanged() runs. It checks
    // the samples and compares the rate, and with old values it would open the dialog or load
    // again.
    headUnitSamples = std::move (samples);
    headUnitFile = file;
    headUnitRate = device->getCurrentSampleRate();
    headUnitFileLabel.setText (file.getFileName(), juce::dontSendNotification);
    headUnitFileLabel.setColour (juce::Label::textColourId, Theme::secondaryText);
    {
        // The box is set silently and the change sent once by the call below. That call has to
        // stand outside this block, because headUnitChanged() returns at once while updating is
        // true.
        const juce::ScopedValueSetter<bool> quiet (updating, true);
        headUnitSourceBox.setSelectedId (3, juce::dontSendNotification);
    }
    headUnitChanged();
    return true;
}

void VirtualCarDspEditor::inputGainChanged()
{
    auto* device = car();
    if (updating || device == nullptr)
        return;
    // The input gain belongs to the car as a whole, not to an output, so it bypasses apply() and
    // is written and saved here.
    device->setInputGainDb (inputGainSlider.getValue());
    saveAll();
}

// True for controls that act by a click: toggle buttons and buttons marked with the property.
// changesTheCar() accepts the same ones and sliders too.
bool VirtualCarDspEditor::isCarSwitch (const juce::Component& control)
{
    return dynamic_cast<const juce::ToggleButton*> (&control) != nullptr || control.getProperties().contains (changesCarProperty);
}

bool VirtualCarDspEditor::changesTheCar (const juce::Component& control)
{
    return dynamic_cast<const juce::Slider*> (&control) != nullptr || dynamic_cast<const juce::ToggleButton*> (&control) != nullptr
        || control.getProperties().contains (changesCarProperty);
}

// Finds a row by the settings key stored in rebuild(). Returns null if no connected speaker has
// it. The pointer is valid until the next rebuild(), so it should not be stored.
VirtualCarDspEditor::Row* VirtualCarDspEditor::rowFor (const juce::String& channelId)
{
    for (auto& row : rows)
        if (row->key == channelId)
            return row.get();
    return nullptr;
}

// Draws what lies behind the controls: the background, the column titles and the row stripes. The
// positions are worked out again here and have to agree with resized() and layOutStrip().
void VirtualCarDspEditor::paint (juce::Graphics& g)
{
    g.fillAll (Theme::panelBackground);

    if (strip)
    {
        namespace S = stripLayout;
        auto area = getLocalBounds().reduced (S::margin);
        area.removeFromTop (S::topHeight + S::statusHeight);
        if (rows.empty())
            return;
        g.setColour (Theme::secondaryText);
        g.setFont (juce::Font (12.0f));
        // Rounded up, so the first column takes the odd row: seven rows in two columns give 4 and
        // 3. The same division is used in stripRowBounds().
        const int perColumn = ((int) rows.size() + rowColumnsOf (shape) - 1) / rowColumnsOf (shape);
        for (int c = 0; c < rowColumnsOf (shape); ++c)
        {
            // Takes the first row of each column and moves its rectangle up by the header's
            // height. In a two-column strip of seven rows these are the rows 0 and 4.
            auto header = stripRowBounds (c * perColumn).translated (0, -S::headerHeight).withHeight (S::headerHeight);
            // On two lines the columns' titles stand over the second line's fields.
            if (linesOf (shape) == 1)
                g.drawText (k ("채널 (켜기)"), header.removeFromLeft (S::nameWidth + S::soloWidth).withTrimmedLeft (4), juce::Justification::centredLeft);
            else
                header.removeFromLeft (S::switchWidth);
            // Hidden columns take no width here either, so the titles stay above the fields that
            // layOutStrip() packs from the left.
            for (size_t i = 0; i < std::size (S::flags); ++i)
                if ((neededColumns & S::flags[i]) != 0)
                    g.drawText (k (S::titles[i]), header.removeFromLeft (S::widths[i]).withTrimmedLeft (4), juce::Justification::centredLeft);
        }
        for (int i = 0; i < (int) rows.size(); ++i)
        {
            g.setColour (i == selected ? Theme::track : (i % 2 == 0 ? Theme::cardFill : Theme::controlFill));
            g.fillRect (stripRowBounds (i));
        }
        return;
    }

    auto area = getLocalBounds().reduced (margin);
    // The heights of the top line, the hint and the status line, as resized() takes them off. A
    // change there has to be made here and in ownHeightForColumns() too.
    area.removeFromTop (28 + 40 + 30);
    if (rows.empty())
        return;

    auto header = area.removeFromTop (headerHeight);
    g.setColour (Theme::secondaryText);
    g.setFont (juce::Font (12.0f));
    // The second title is empty because the solo buttons below it carry their own text.
    const char* titles[] = { "채널 (켜기)", "", "입력", "극성", "지연", "게인", "필터 · EQ" };
    int x = header.getX();
    for (int c = 0; c < 7; ++c)
    {
        g.drawText (k (titles[c]), x + 4, header.getY(), columnWidths[c] - 8, header.getHeight(), juce::Justification::centredLeft);
        x += columnWidths[c];
    }

    for (int i = 0; i < (int) rows.size(); ++i)
    {
        auto line = area.removeFromTop (rowHeight);
        g.setColour (i == selected ? Theme::track : (i % 2 == 0 ? Theme::cardFill : Theme::controlFill));
        g.fillRect (line);
    }
}

juce::Rectangle<int> VirtualCarDspEditor::stripRowBounds (int index) const
{
    namespace S = stripLayout;
    // At least 1, as layOutStrip() asks for row 0 even with an empty list, and the division below
    // would otherwise be by zero.
    const int perColumn = juce::jmax (1, ((int) rows.size() + rowColumnsOf (shape) - 1) / rowColumnsOf (shape));
    const auto size = stripRowSize (shape);
    const int top = S::margin + S::topHeight + S::statusHeight + S::headerHeight;
    return { S::margin + (index / perColumn) * (size.x + S::columnGap), top + (index % perColumn) * size.y, size.x, size.y };
}

// Places the strip's controls for the current shape and columns. showForLayout() has to run before
// it, as this function sets bounds and no visibility.
void VirtualCarDspEditor::layOutStrip()
{
    namespace S = stripLayout;
    auto area = getLocalBounds().reduced (S::margin);
    auto top = area.removeFromTop (S::topHeight);
    resetButton.setBounds (top.removeFromRight (70).reduced (2, 0));
    allOnButton.setBounds (top.removeFromRight (90).reduced (2, 0));
    statusLabel.setBounds (area.removeFromTop (S::statusHeight));

    for (size_t r = 0; r < rows.size(); ++r)
    {
        auto& row = rows[r];
        auto cell = stripRowBounds ((int) r);
        auto line = cell.removeFromTop (S::rowHeight);
        row->onToggle.setBounds (line.removeFromLeft (S::switchWidth).reduced (4, 3));
        row->nameLabel.setBounds (line.removeFromLeft (S::nameWidth - S::switchWidth).reduced (0, 3));
        row->soloButton.setBounds (line.removeFromLeft (S::soloWidth).reduced (4, 3));
        // removeFromTop() above has already cut the first line off the cell, so what is left is
        // the second line. It starts at the switch's right edge, as stripRowSize() reckons.
        if (linesOf (shape) == 2)
            line = cell.withTrimmedLeft (S::switchWidth);
        juce::Component* optional[] = { &row->polarityToggle, &row->delaySlider, &row->gainSlider, &row->eqButton };
        // Only shown controls take width from the line, so the remaining ones close up without
        // gaps.
        for (size_t i = 0; i < std::size (optional); ++i)
            if ((neededColumns & S::flags[i]) != 0)
                optional[i]->setBounds (line.removeFromLeft (S::widths[i]).reduced (4, 3));
    }
    if ((neededColumns & KeepInSight::eqColumn) == 0)
        return;

    const int rowsPerColumn = ((int) rows.size() + rowColumnsOf (shape) - 1) / rowColumnsOf (shape);
    // The EQ starts below the longest column, which is the first. With seven rows in two columns
    // that is row 3, ending at 80 + 4 * 30 = 200, and the title starts at 208. The lower limit of
    // 0 covers an empty list.
    area.setTop (stripRowBounds (juce::jmax (0, rowsPerColumn - 1)).getBottom() + S::eqGap);
    eqTitleLabel.setBounds (area.removeFromTop (S::headerHeight));
    for (auto& filter : filters)
    {
        auto line = area.removeFromTop (S::rowHeight);
        filter.label.setBounds (line.removeFromLeft (S::filterLabelWidth));
        filter.hzSlider.setBounds (line.removeFromLeft (S::filterHzWidth).reduced (4, 3));
        filter.slopeBox.setBounds (line.removeFromLeft (S::filterSlopeWidth).reduced (4, 3));
        filter.typeBox.setBounds (line.removeFromLeft (S::filterTypeWidth).reduced (4, 3));
    }
    // The bands in as many columns as the rows, the first half on the left.
    const int perColumn = (numBands + rowColumnsOf (shape) - 1) / rowColumnsOf (shape);
    for (int b = 0; b < numBands; ++b)
    {
        auto& band = bands[(size_t) b];
        // Dividing the band's number by the bands per column gives its column, the remainder its
        // line. The lines continue below the visible part, for which layoutSize() leaves room.
        auto line = juce::Rectangle<int> (area.getX() + (b / perColumn) * (S::bandWidth + S::columnGap),
                                          area.getY() + (b % perColumn) * S::rowHeight, S::bandWidth, S::rowHeight);
        band.label.setBounds (line.removeFromLeft (S::bandLabelWidth));
        band.hzSlider.setBounds (line.removeFromLeft (S::bandHzWidth).reduced (4, 3));
        band.gainSlider.setBounds (line.removeFromLeft (S::bandGainWidth).reduced (4, 3));
        band.qSlider.setBounds (line.removeFromLeft (S::bandQWidth).reduced (4, 3));
    }
}

void VirtualCarDspEditor::resized()
{
    // Comes first, so that visibility and text box widths suit the layout before the controls get
    // their bounds.
    showForLayout();
    if (strip)
        return layOutStrip();

    auto area = getLocalBounds().reduced (margin);
    auto top = area.removeFromTop (28);
    // Space is taken from the right, so the first control named stands outermost. The title gets
    // what is left and is the one to shrink in a narrow window.
    resetButton.setBounds (top.removeFromRight (90).reduced (2, 0));
    allOnButton.setBounds (top.removeFromRight (100).reduced (2, 0));
    top.removeFromRight (16);
    inputGainSlider.setBounds (top.removeFromRight (170).reduced (4, 0));
    inputGainLabel.setBounds (top.removeFromRight (140));
    titleLabel.setBounds (top);
    hintLabel.setBounds (area.removeFromTop (40));
    statusLabel.setBounds (area.removeFromTop (30));
    area.removeFromTop (headerHeight);

    for (auto& row : rows)
    {
        auto line = area.removeFromTop (rowHeight);
        // The name label is missing from this list because it shares the first cell with the
        // switch; the cell is divided just below. The order is that of columnWidths.
        juce::Component* cells[] = { &row->onToggle, &row->soloButton, &row->inputBox, &row->polarityToggle,
                                     &row->delaySlider, &row->gainSlider, &row->eqButton };
        for (int c = 0; c < 7; ++c)
            cells[c]->setBounds (line.removeFromLeft (columnWidths[c]).reduced (4, 3));
        // The first cell is 190 - 8 = 182 px wide after its border: 50 go to the switch and the
        // remaining 132 to the name, which selects the row when clicked.
        auto name = row->onToggle.getBounds();
        row->onToggle.setBounds (name.removeFromLeft (switchWidth));
        row->nameLabel.setBounds (name);
    }

    area.removeFromTop (12);
    eqTitleLabel.setBounds (area.removeFromTop (24));
    for (auto& filter : filters)
    {
        auto line = area.removeFromTop (rowHeight);
        filter.label.setBounds (line.removeFromLeft (70));
        filter.hzSlider.setBounds (line.removeFromLeft (190).reduced (4, 3));
        filter.slopeBox.setBounds (line.removeFromLeft (170).reduced (4, 3));
        filter.typeBox.setBounds (line.removeFromLeft (150).reduced (4, 3));
    }
    // The head unit at the bottom, under the speaker's filters and EQ.
    auto head = area.removeFromBottom (rowHeight + 4).withTrimmedTop (4);
    headUnitLabel.setBounds (head.removeFromLeft (110));
    headUnitSourceBox.setBounds (head.removeFromLeft (140).reduced (4, 3));
    headUnitFileButton.setBounds (head.removeFromLeft (110).reduced (4, 3));
    headUnitLevelSlider.setBounds (head.removeFromLeft (170).reduced (4, 3));
    // The noise box and its label are taken from the right end, so the file name between them and
    // the level gets the remaining width.
    backgroundBox.setBounds (head.removeFromRight (150).reduced (4, 3));
    backgroundLabel.setBounds (head.removeFromRight (90));
    headUnitFileLabel.setBounds (head.reduced (4, 0));

    // The bands in two columns, the first half on the left.
    const int perColumn = (numBands + 1) / 2;
    auto columns = area.removeFromTop (perColumn * rowHeight);
    // At the full layout's own width 972 px are available, so each column has (972 - 20) / 2 = 476
    // px. The label, frequency and gain use 340 of them and the Q field takes the other 136.
    const int columnWidth = (columns.getWidth() - 20) / 2;
    for (int b = 0; b < numBands; ++b)
    {
        const int column = b / perColumn, line = b % perColumn;
        auto cell = juce::Rectangle<int> (columns.getX() + column * (columnWidth + 20), columns.getY() + line * rowHeight,
                                          columnWidth, rowHeight);
        auto& band = bands[(size_t) b];
        band.label.setBounds (cell.removeFromLeft (48));
        band.hzSlider.setBounds (cell.removeFromLeft (148).reduced (4, 3));
        band.gainSlider.setBounds (cell.removeFromLeft (144).reduced (4, 3));
        band.qSlider.setBounds (cell.reduced (4, 3));
    }
}
