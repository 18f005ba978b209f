/*
 * Turns a chosen shape, a tilt and 31 user gains into one curve over a fixed frequency grid. The
 * shape box, the tilt slider, the band editor and the reset button all lead to recompute, which
 * refreshes targetDb and the chart. Readers get that curve through getTarget whether or not it was
 * applied, while apply hands it to onApply, which connect points at the shell. The user editor's
 * visibility is decided in resized, so a change of shape needs a layout as well as a new curve.
 */
#include "panels/tuning/TargetPanel.h"

#include "dsp/TargetCurves.h"
#include "ui/CellRow.h"
#include "ui/NumberEntry.h"
#include "ui/Theme.h"

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    juce::String tiltText (double tilt) { return utf8 ("기울기: ") + juce::String (tilt, 1) + " dB/oct"; }
}

TargetPanel::TargetPanel (AudioEngine& e)
    : engine (e),
      applyButton (utf8 ("곡선 적용")),
      resetButton (utf8 ("초기화"))
{
    frequencies = TargetCurves::grid();
    // Both vectors pair up by index, so the curve has the grid's length from the start.
    targetDb.assign (frequencies.size(), 0.0f);

    chart = std::make_unique<SpectrumDisplay>();
    chart->sampleRate = 48000.0;
    chart->setDbRange (-20.0f, 20.0f);
    addAndMakeVisible (*chart);

    const std::pair<const char*, int> items[] = {
        { "Harman In-Car (기본)", TargetCurves::harmanInCar },
        { "Harman In-Car 2015", TargetCurves::harman2015 },
        { "Harman In-Car 2018", TargetCurves::harman2018 },
        { "평탄", TargetCurves::flat },
        { "하우스 커브 (-1dB/oct)", TargetCurves::houseCurve },
        { "저음 강조 (+3dB)", TargetCurves::bassBoost },
        { "V자 (스마일)", TargetCurves::smile },
        { "Bruel & Kjaer (1974)", TargetCurves::bruelKjaer },
        { "확산음장 (IEC 60318-4)", TargetCurves::diffuseField },
        { "X Curve (ISO 2969)", TargetCurves::xCurve },
        { "사용자 지정 (편집 가능)", TargetCurves::user },
    };
    for (const auto& [text, id] : items)
        curveBox.addItem (utf8 (text), id);
    curveBox.setSelectedId (TargetCurves::harmanInCar, juce::dontSendNotification);
    curveBox.setTooltip (utf8 ("목표 곡선: Harman In-Car는 차량용 연구 목표 곡선입니다"));
    // The layout follows because picking or leaving the user shape shows or hides the editor and
    // moves the chart.
    curveBox.onChange = [this] { recompute(); resized(); };
    addAndMakeVisible (curveBox);

    tiltSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    tiltSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    tiltSlider.setWantsKeyboardFocus (true);
    tiltSlider.setRange (-3.0, 3.0, 0.1);
    tiltSlider.setValue (0.0, juce::dontSendNotification);
    tiltSlider.onValueChange = [this]
    {
        tiltLabel.setText (tiltText (tiltSlider.getValue()), juce::dontSendNotification);
        recompute();
    };
    addAndMakeVisible (tiltSlider);

    tiltLabel.setText (tiltText (0.0), juce::dontSendNotification);
    tiltLabel.setColour (juce::Label::textColourId, Theme::bodyText);
    addAndMakeVisible (tiltLabel);
    NumberEntry::attach (tiltLabel, tiltSlider, 1, nullptr);

    applyButton.onClick = [this] { apply(); };
    addAndMakeVisible (applyButton);

    infoLabel.setColour (juce::Label::textColourId, Theme::accent);
    addAndMakeVisible (infoLabel);

    userEditor = std::make_unique<EQ31Display> (31, 15.0f);
    userEditor->onChange = [this] (int, float) { recompute(); };
    addChildComponent (*userEditor);

    resetButton.onClick = [this]
    {
        // The gains go back first, since recompute reads them from the editor.
        userEditor->resetGains();
        userEditor->repaint();
        recompute();
    };
    addChildComponent (resetButton);

    // Comes last: it reads the selected shape, the tilt and the editor's gains and draws on the
    // chart, so all of them must exist by now.
    recompute();
}

TargetPanel::~TargetPanel() = default;

void TargetPanel::recompute()
{
    const int id = curveBox.getSelectedId();
    // An id outside this range, such as the 0 of a box with no selection, keeps the previous
    // curve, which is then redrawn.
    if (id >= TargetCurves::harmanInCar && id <= TargetCurves::user)
        targetDb = TargetCurves::target (id, (float) tiltSlider.getValue(), userEditor->bandGains, frequencies);
    chart->setTarget (frequencies, targetDb);
    chart->repaint();
}

void TargetPanel::getTarget (std::vector<float>& freqsHz, std::vector<float>& dB) const
{
    freqsHz = frequencies;
    dB = targetDb;
}

void TargetPanel::apply()
{
    if (onApply)
        onApply (frequencies, targetDb);
    infoLabel.setText (utf8 ("RTA와 EQ에 목표 곡선을 적용했습니다"), juce::dontSendNotification);
}

void TargetPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    const int a = juce::jmax (0, w - 12);

    layoutCellRow (8, 8, a, 34, 4,
                   { { &curveBox, 200 }, { &tiltSlider, 140 }, { &tiltLabel, 160 }, { &applyButton, 110 },
                     { &infoLabel, -1 } });

    const bool user = curveBox.getSelectedId() == TargetCurves::user;
    userEditor->setVisible (user);
    resetButton.setVisible (user);
    if (user)
    {
        resetButton.setBounds (8, 50, juce::jmax (0, juce::jmin (a, 80) - 4), 18);
        // The editor ends at 238, so the chart starts 4 pixels lower at 242. Its height of h - 248
        // leaves 6 pixels below, the same margin as in the other branch (48 + h - 54).
        userEditor->setBounds (6, 72, a, 166);
        chart->setBounds (6, 242, a, juce::jmax (0, h - 248));
    }
    else
    {
        chart->setBounds (6, 48, a, juce::jmax (0, h - 54));
    }
}

void TargetPanel::paint (juce::Graphics& g)
{
    g.fillAll (Theme::panelBackground);
}

//==============================================================================
void TargetPanel::connect (ScreenServices& shell)
{
    // The callback holds a reference to the shell, so the shell must outlive any call to apply.
    onApply = [&shell] (const std::vector<float>& freqs, const std::vector<float>& db) { shell.applyTargetCurve (freqs, db); };
}
