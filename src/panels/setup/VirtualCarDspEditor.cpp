#include "panels/setup/VirtualCarDspEditor.h"

#include "engine/AudioEngine.h"
#include "engine/SimulatedCarDevice.h"
#include "engine/VirtualCarDsp.h"
#include "model/ChannelCatalogue.h"
#include "ui/ButtonStyles.h"
#include "ui/Theme.h"

#include <cmath>

namespace
{
    juce::String k (const char* utf8) { return juce::String::fromUTF8 (utf8); }

    constexpr int margin = 14, rowHeight = 32, headerHeight = 24;

    int inputId (int input) { return input == SimulatedCarScenario::frontPair ? 1 : input + 2; }
    int inputOf (int id) { return id <= 1 ? SimulatedCarScenario::frontPair : id - 2; }

    void styleNumber (juce::Slider& slider, double lo, double hi, double step, const char* suffix)
    {
        slider.setSliderStyle (juce::Slider::IncDecButtons);
        slider.setIncDecButtonsMode (juce::Slider::incDecButtonsNotDraggable);
        slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 74, 24);
        slider.setRange (lo, hi, step);
        slider.setTextValueSuffix (suffix);
        slider.setColour (juce::Slider::textBoxTextColourId, Theme::valueText);
    }
}

VirtualCarDspEditor::VirtualCarDspEditor (AudioEngine& audioEngine)
    : engine (audioEngine)
{
    titleLabel.setText (k ("가상 차량 DSP"), juce::dontSendNotification);
    titleLabel.setFont (juce::Font (16.0f, juce::Font::bold));
    titleLabel.setColour (juce::Label::textColourId, Theme::valueText);
    hintLabel.setText (k ("사운드카드 없이 가상 차량을 쓸 때 차량 DSP 역할을 합니다. 연속 측정 안내가 \"DSP에서 … 만 소리 나게\" 하라면 "
                          "그 채널의 '이것만'을 누르고, 측정이 끝나면 DSP 입력값 카드의 극성과 지연을 각 채널에 입력하세요."),
                       juce::dontSendNotification);
    hintLabel.setColour (juce::Label::textColourId, Theme::secondaryText);
    hintLabel.setJustificationType (juce::Justification::topLeft);
    statusLabel.setColour (juce::Label::textColourId, Theme::caution);
    eqTitleLabel.setColour (juce::Label::textColourId, Theme::bodyText);
    eqTitleLabel.setFont (juce::Font (13.0f, juce::Font::bold));

    allOnButton.setButtonText (k ("전체 켜기"));
    allOnButton.onClick = [this] { allOnClicked(); };
    resetButton.setButtonText (k ("초기화"));
    resetButton.onClick = [this] { resetClicked(); };

    for (auto* c : std::initializer_list<juce::Component*> { &titleLabel, &hintLabel, &statusLabel, &eqTitleLabel,
                                                             &allOnButton, &resetButton })
        addAndMakeVisible (c);

    for (int b = 0; b < numBands; ++b)
    {
        auto& band = bands[(size_t) b];
        band.label.setText ("EQ " + juce::String (b + 1), juce::dontSendNotification);
        band.label.setColour (juce::Label::textColourId, Theme::bodyText);
        styleNumber (band.hzSlider, 20.0, 20000.0, 1.0, " Hz");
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

    engine.deviceManager.addChangeListener (this);
    rebuild();
    setSize (1000, 640);
}

VirtualCarDspEditor::~VirtualCarDspEditor()
{
    engine.deviceManager.removeChangeListener (this);
}

SimulatedCarDevice* VirtualCarDspEditor::car() const
{
    auto* device = dynamic_cast<SimulatedCarDevice*> (engine.deviceManager.getCurrentAudioDevice());
    return device != nullptr && device->hasVirtualDsp() ? device : nullptr;
}

juce::String VirtualCarDspEditor::inputText (int input)
{
    if (input == SimulatedCarScenario::frontPair)
        return "Out 1+2";
    return "Out " + juce::String (input + 1) + (input == 0 ? " (L)" : input == 1 ? " (R)" : "");
}

void VirtualCarDspEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    rebuild();
}

void VirtualCarDspEditor::rebuild()
{
    rows.clear();
    extraBands.clear();
    auto* device = car();
    statusLabel.setText (device == nullptr ? k ("가상 차량이 오디오 장치로 선택되어 있지 않습니다. 장치 화면에서 \"가상 차량\"을 고르세요.")
                                           : juce::String(),
                         juce::dontSendNotification);

    if (device != nullptr)
    {
        juce::String problem;
        VirtualCarDsp::load (problem, true);   // a damaged file is kept aside and reported once
        if (problem.isNotEmpty())
            statusLabel.setText (problem, juce::dontSendNotification);

        const auto& scenario = device->getScenario();
        for (int i = 0; i < SimulatedCarScenario::numOutputs; ++i)
        {
            const auto& speaker = scenario.speakers[(size_t) i];
            if (! speaker.connected)
                continue;

            auto row = std::make_unique<Row>();
            row->speaker = i;
            row->key = speaker.settingsKey (i);
            const auto* def = ChannelCatalogue::instance().find (speaker.channel);
            row->name = def != nullptr ? def->name : speaker.name;

            const int index = (int) rows.size();
            row->onToggle.setButtonText (row->name);
            row->onToggle.setColour (juce::ToggleButton::textColourId, Theme::valueText);
            row->onToggle.onClick = [this, index] { apply (index); };
            row->soloButton.setButtonText (k ("이것만"));
            row->soloButton.onClick = [this, index] { soloClicked (index); };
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

            for (auto* c : std::initializer_list<juce::Component*> { &row->onToggle, &row->soloButton, &row->inputBox,
                                                                     &row->polarityToggle, &row->delaySlider,
                                                                     &row->gainSlider, &row->eqButton })
                addAndMakeVisible (c);
            rows.push_back (std::move (row));
            extraBands.emplace_back();
            showRow (index);
        }
    }

    allOnButton.setEnabled (! rows.empty());
    resetButton.setEnabled (! rows.empty());
    selected = rows.empty() ? 0 : juce::jlimit (0, (int) rows.size() - 1, selected);
    showBands();
    resized();
    repaint();
}

void VirtualCarDspEditor::showRow (int index)
{
    auto* device = car();
    if (device == nullptr || index < 0 || index >= (int) rows.size())
        return;

    auto& row = *rows[(size_t) index];
    const auto dsp = device->getOutputDsp (row.speaker);
    const juce::ScopedValueSetter<bool> quiet (updating, true);
    row.onToggle.setToggleState (dsp.on, juce::dontSendNotification);
    row.inputBox.setSelectedId (inputId (dsp.input == SimulatedCarScenario::ownOutput ? row.speaker : dsp.input),
                                juce::dontSendNotification);
    row.polarityToggle.setToggleState (dsp.inverted, juce::dontSendNotification);
    row.delaySlider.setValue (dsp.delayMs, juce::dontSendNotification);
    row.gainSlider.setValue (dsp.gainDb, juce::dontSendNotification);

    int active = 0;
    for (const auto& b : dsp.eq)
        active += b.gainDb != 0.0f ? 1 : 0;
    row.eqButton.setButtonText (active > 0 ? "EQ " + juce::String (active) : juce::String ("EQ"));
    extraBands[(size_t) index].assign (dsp.eq.size() > (size_t) numBands ? dsp.eq.begin() + numBands : dsp.eq.end(),
                                       dsp.eq.end());
}

void VirtualCarDspEditor::selectRow (int index)
{
    selected = index;
    showBands();
    repaint();
}

void VirtualCarDspEditor::showBands()
{
    auto* device = car();
    const bool any = device != nullptr && ! rows.empty();
    eqTitleLabel.setText (any ? k ("EQ — ") + rows[(size_t) selected]->name + k ("  (0 dB인 밴드는 꺼짐)") : juce::String(),
                          juce::dontSendNotification);

    std::vector<PeqBand> eq;
    if (any)
        eq = device->getOutputDsp (rows[(size_t) selected]->speaker).eq;

    const juce::ScopedValueSetter<bool> quiet (updating, true);
    for (int b = 0; b < numBands; ++b)
    {
        auto& band = bands[(size_t) b];
        const bool present = b < (int) eq.size();
        band.hzSlider.setValue (present ? eq[(size_t) b].hz : 1000.0, juce::dontSendNotification);
        band.gainSlider.setValue (present ? eq[(size_t) b].gainDb : 0.0, juce::dontSendNotification);
        band.qSlider.setValue (present ? eq[(size_t) b].q : 1.41, juce::dontSendNotification);
        for (auto* c : std::initializer_list<juce::Component*> { &band.label, &band.hzSlider, &band.gainSlider, &band.qSlider })
            c->setVisible (any);
    }
}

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

    if (index == selected)
    {
        dsp.eq.clear();
        for (const auto& band : bands)
            if (std::abs (band.gainSlider.getValue()) >= 0.005)
                dsp.eq.push_back ({ (float) band.hzSlider.getValue(), (float) band.gainSlider.getValue(),
                                    (float) band.qSlider.getValue() });
        const auto& extra = extraBands[(size_t) index];
        dsp.eq.insert (dsp.eq.end(), extra.begin(), extra.end());
    }
    return dsp;
}

void VirtualCarDspEditor::apply (int index)
{
    auto* device = car();
    if (updating || device == nullptr || index < 0 || index >= (int) rows.size())
        return;

    device->setOutputDsp (rows[(size_t) index]->speaker, valuesOf (index));
    showRow (index);
    saveAll();
}

void VirtualCarDspEditor::saveAll()
{
    auto* device = car();
    if (device == nullptr)
        return;

    VirtualCarDsp::Settings settings;
    for (const auto& row : rows)
        settings[row->key] = device->getOutputDsp (row->speaker);
    juce::String error;
    if (! VirtualCarDsp::save (settings, error))
        statusLabel.setText (error, juce::dontSendNotification);
    else if (statusLabel.getText().isNotEmpty() && ! statusLabel.getText().contains (".damaged"))
        statusLabel.setText ({}, juce::dontSendNotification);
}

void VirtualCarDspEditor::soloClicked (int index)
{
    for (int i = 0; i < (int) rows.size(); ++i)
        rows[(size_t) i]->onToggle.setToggleState (i == index, juce::dontSendNotification);
    for (int i = 0; i < (int) rows.size(); ++i)
        apply (i);
}

void VirtualCarDspEditor::allOnClicked()
{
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

    VirtualCarDsp::reset();
    for (int i = 0; i < (int) rows.size(); ++i)
    {
        const auto& row = *rows[(size_t) i];
        device->setOutputDsp (row.speaker, device->getScenario().speakers[(size_t) row.speaker].dsp);
        showRow (i);
    }
    showBands();
    statusLabel.setText (k ("차량의 원래 DSP 값으로 되돌렸습니다."), juce::dontSendNotification);
}

VirtualCarDspEditor::Row* VirtualCarDspEditor::rowFor (const juce::String& channelId)
{
    for (auto& row : rows)
        if (row->key == channelId)
            return row.get();
    return nullptr;
}

void VirtualCarDspEditor::paint (juce::Graphics& g)
{
    g.fillAll (Theme::panelBackground);

    auto area = getLocalBounds().reduced (margin);
    area.removeFromTop (28 + 40 + 30);
    if (rows.empty())
        return;

    auto header = area.removeFromTop (headerHeight);
    g.setColour (Theme::secondaryText);
    g.setFont (juce::Font (12.0f));
    const int widths[] = { 190, 80, 130, 110, 170, 170, 80 };
    const char* titles[] = { "채널 (켜기)", "", "입력", "극성", "지연", "게인", "EQ" };
    int x = header.getX();
    for (int c = 0; c < 7; ++c)
    {
        g.drawText (k (titles[c]), x + 4, header.getY(), widths[c] - 8, header.getHeight(), juce::Justification::centredLeft);
        x += widths[c];
    }

    for (int i = 0; i < (int) rows.size(); ++i)
    {
        auto line = area.removeFromTop (rowHeight);
        g.setColour (i == selected ? Theme::track : (i % 2 == 0 ? Theme::cardFill : Theme::controlFill));
        g.fillRect (line);
    }
}

void VirtualCarDspEditor::resized()
{
    auto area = getLocalBounds().reduced (margin);
    auto top = area.removeFromTop (28);
    resetButton.setBounds (top.removeFromRight (90).reduced (2, 0));
    allOnButton.setBounds (top.removeFromRight (100).reduced (2, 0));
    titleLabel.setBounds (top);
    hintLabel.setBounds (area.removeFromTop (40));
    statusLabel.setBounds (area.removeFromTop (30));
    area.removeFromTop (headerHeight);

    const int widths[] = { 190, 80, 130, 110, 170, 170, 80 };
    for (auto& row : rows)
    {
        auto line = area.removeFromTop (rowHeight);
        juce::Component* cells[] = { &row->onToggle, &row->soloButton, &row->inputBox, &row->polarityToggle,
                                     &row->delaySlider, &row->gainSlider, &row->eqButton };
        for (int c = 0; c < 7; ++c)
            cells[c]->setBounds (line.removeFromLeft (widths[c]).reduced (4, 3));
    }

    area.removeFromTop (12);
    eqTitleLabel.setBounds (area.removeFromTop (24));
    for (int b = 0; b < numBands; ++b)
    {
        auto line = area.removeFromTop (rowHeight);
        auto& band = bands[(size_t) b];
        band.label.setBounds (line.removeFromLeft (70));
        band.hzSlider.setBounds (line.removeFromLeft (190).reduced (4, 3));
        band.gainSlider.setBounds (line.removeFromLeft (170).reduced (4, 3));
        band.qSlider.setBounds (line.removeFromLeft (150).reduced (4, 3));
    }
}
