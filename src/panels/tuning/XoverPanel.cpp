/*
 * Edits the high-pass, low-pass and parametric bands of each channel, draws the predicted response
 * and can play through the engine with them. The settings map holds the state, and the controls
 * show and write the entry of the selected channel. A filter edit goes through onFilterChanged,
 * which copies it to a linked partner, marks readings as outdated and calls computeResponse; that
 * call also feeds the preview and onResponse. Besides placing the cards, resized rebuilds the band
 * rows, so a change in the number of bands needs it before the response is redrawn.
 */
#include "panels/tuning/XoverPanel.h"

#include "dsp/XoverResponse.h"
#include "engine/AudioEngine.h"
#include "engine/VirtualCarDsp.h"
#include "model/HeardChanges.h"
#include "model/ChannelCatalogue.h"
#include "panels/tuning/FrequencyEntry.h"
#include "ui/Theme.h"

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    const char* const frequencyTip = "끌어서 조절하거나 숫자를 직접 입력 (예: 2500, 2.5k, 0 = 끔)";

    void styleSliderBox (juce::Slider& s)
    {
        s.setColour (juce::Slider::textBoxTextColourId, Theme::valueText);
        s.setColour (juce::Slider::textBoxBackgroundColourId, Theme::controlFill);
        s.setColour (juce::Slider::textBoxOutlineColourId, Theme::outline);
        s.setWantsKeyboardFocus (true);
    }

    // The range and the skew must be set before FrequencyEntry::configure, which reads both from
    // the slider to build its own mapping. The skew puts 632 Hz at the middle of the travel, so
    // the low frequencies get a usable share of it.
    void makeFrequencySlider (juce::Slider& s, double lowest, int boxWidth, int boxHeight)
    {
        s.setSliderStyle (juce::Slider::LinearHorizontal);
        s.setTextBoxStyle (juce::Slider::TextBoxRight, false, boxWidth, boxHeight);
        s.setRange (lowest, 20000.0, 1.0);
        s.setSkewFactorFromMidPoint (632.0);
        FrequencyEntry::configure (s);
        styleSliderBox (s);
    }

    /** Slope box item id of a slope, 0 when the slope is not one the box offers. */
    int slopeItem (int slope)
    {
        // 24 dB/oct gives item 4 and 48 gives item 8, matching the ids the constructor adds. A
        // slope of 20 fails the division test and gives 0.
        return slope >= 6 && slope <= 48 && slope % 6 == 0 ? slope / 6 : 0;
    }

    // The inverse of the "id - 1" stored by the type boxes: 0 shows Linkwitz-Riley, 1 Butterworth,
    // and any other value shows Bessel.
    int typeItem (int type)
    {
        return type == 0 ? 1 : type == 1 ? 2 : 3;
    }
}

//==============================================================================
/** One channel in the crossover's list: a dot in the channel colour, the name and a
    chevron; the panel sets its toggle state. */
class ChannelRow : public juce::Button
{
public:
    ChannelRow (const juce::String& name, juce::uint32 channelColour)
        : juce::Button (name), colour (channelColour)
    {
        // A click must not flip the row by itself. The panel sets the toggle state of the whole
        // list when the selection changes, which keeps the highlight on the selected channel.
        setClickingTogglesState (false);
        setToggleable (true);
    }

    void paintButton (juce::Graphics& g, bool isMouseOver, bool) override
    {
        const auto w = (float) getWidth(), h = (float) getHeight();
        const auto r = juce::Rectangle<float> (0.0f, 2.0f, w, h - 4.0f);
        const float cy = (h - 4.0f) / 2.0f + 2.0f;
        const bool selected = getToggleState();

        if (selected)
        {
            g.setColour (Theme::measuring.withAlpha ((juce::uint8) 0x24));
            g.fillRoundedRectangle (r, 9.0f);
            g.setColour (Theme::measuring.withAlpha ((juce::uint8) 0xd9));
            // The inset of 0.6 is half the line width of 1.2, so the outline stays within the
            // filled shape.
            g.drawRoundedRectangle (0.6f, 2.6f, w - 1.2f, h - 5.2f, 9.0f, 1.2f);
        }
        else if (isMouseOver)
        {
            g.setColour (Theme::valueText.withAlpha ((juce::uint8) 0x0d));
            g.fillRoundedRectangle (r, 9.0f);
        }

        g.setColour (juce::Colour (colour));
        g.fillEllipse (14.0f, cy - 5.0f, 10.0f, 10.0f);

        g.setFont (juce::Font (15.0f, selected ? juce::Font::bold : juce::Font::plain));
        g.setColour (selected ? Theme::valueText : Theme::valueText.withAlpha ((juce::uint8) 0xd9));
        // The text starts right of the dot and leaves 30 pixels for the chevron: a row 184 wide
        // gives the name 120 pixels, and a longer name is cut with an ellipsis.
        g.drawText (getButtonText(), juce::Rectangle<float> (34.0f, 2.0f, juce::jmax (0.0f, w - 34.0f) - 30.0f, h - 4.0f),
                    juce::Justification::centredLeft, true);

        juce::Path chevron;
        chevron.startNewSubPath (w - 21.0f, cy - 5.0f);
        chevron.lineTo (w - 16.0f, cy);
        chevron.lineTo (w - 21.0f, cy + 5.0f);
        g.setColour (selected ? Theme::valueText : Theme::bodyText);
        g.strokePath (chevron, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    const juce::uint32 colour;
};

namespace
{
    /** One parametric band's row: title, three captioned sliders and a delete button. */
    struct BandRow : public juce::Component
    {
        juce::Label title;
        juce::Label captions[3];
        // Index 0 is the frequency, 1 the gain and 2 the Q. The rebuild fills them and the change
        // handler reads them back in this order.
        juce::Slider sliders[3];
        juce::TextButton remove { juce::String::fromUTF8 ("×") };
    };
}

//==============================================================================
XoverPanel::XoverPanel (AudioEngine& e)
    : engine (e),
      addBandButton (utf8 ("EQ 밴드"), IconButton::add),
      resetButton (utf8 ("초기화"), IconButton::reset),
      linkButton (utf8 ("L/R 연결"), IconButton::link),
      previewButton (utf8 ("미리듣기"), IconButton::play)
{
    display = std::make_unique<SpectrumDisplay>();
    display->sampleRate = 48000.0;
    display->setDbRange (-60.0f, 10.0f);
    addAndMakeVisible (*display);

    // Wires one filter's four controls, once for the high-pass and once for the low-pass. The
    // handlers outlive this lambda, so the controls passed in must be members of the panel; the
    // prefix pointer stays valid because it points to a string literal.
    auto setUpFilter = [this] (juce::Slider& slider, juce::Label& label, juce::ComboBox& slope, juce::ComboBox& type,
                               const char* prefix, juce::Colour colour, bool highPass)
    {
        makeFrequencySlider (slider, 0.0, 110, 40);
        slider.setValue (0.0, juce::dontSendNotification);
        slider.setTooltip (utf8 (frequencyTip));
        slider.onValueChange = [this, &slider, &label, prefix, highPass]
        {
            label.setText (cornerText (prefix, slider.getValue()), juce::dontSendNotification);
            // The label above follows the slider even with no channel selected. The map access
            // below would otherwise create an entry under an empty id.
            if (selectedChannel.isEmpty())
                return;
            auto& s = settings[selectedChannel];
            (highPass ? s.hpfHz : s.lpfHz) = (float) slider.getValue();
            onFilterChanged();
        };
        addAndMakeVisible (slider);

        label.setText (cornerText (prefix, 0.0), juce::dontSendNotification);
        label.setColour (juce::Label::textColourId, colour);
        label.setFont (juce::Font (16.0f, juce::Font::bold));
        addAndMakeVisible (label);

        // The item id times 6 is the slope, so ids 1 to 8 cover 6 to 48 dB/oct and the initial id
        // 4 means 24 dB/oct. The change handler and slopeItem both rely on this relation.
        for (int i = 1; i <= 8; ++i)
            slope.addItem (juce::String (6 * i) + " dB/oct", i);
        slope.setSelectedId (4, juce::dontSendNotification);
        slope.onChange = [this, &slope, highPass]
        {
            if (selectedChannel.isEmpty() || slope.getSelectedId() <= 0)
                return;
            auto& s = settings[selectedChannel];
            (highPass ? s.hpfSlope : s.lpfSlope) = 6 * slope.getSelectedId();
            onFilterChanged();
        };
        addAndMakeVisible (slope);

        type.addItem ("Linkwitz-Riley", 1);
        type.addItem ("Butterworth", 2);
        type.addItem ("Bessel", 3);
        type.setSelectedId (1, juce::dontSendNotification);
        type.setTooltip (juce::String::fromUTF8 ("필터 종류: Linkwitz-Riley (합쳐서 평탄) · Butterworth (통과대역 평탄) · Bessel (위상 완만)"));
        type.onChange = [this, &type, highPass]
        {
            if (selectedChannel.isEmpty() || type.getSelectedId() <= 0)
                return;
            auto& s = settings[selectedChannel];
            (highPass ? s.hpfType : s.lpfType) = type.getSelectedId() - 1;
            onFilterChanged();
        };
        addAndMakeVisible (type);
    };
    setUpFilter (hpfSlider, hpfLabel, hpfSlopeBox, hpfTypeBox, "HPF: ", Theme::highPassText, true);
    setUpFilter (lpfSlider, lpfLabel, lpfSlopeBox, lpfTypeBox, "LPF: ", Theme::lowPassText, false);

    addBandButton.onClick = [this] { addBand(); };
    resetButton.onClick = [this] { resetChannel(); };
    linkButton.setClickingTogglesState (false);
    linkButton.setToggleable (true);
    linkButton.onClick = [this] { toggleLink(); };
    // Stays disabled until selectChannel finds that the channel has a pair.
    linkButton.setEnabled (false);
    previewButton.setClickingTogglesState (false);
    previewButton.setToggleable (true);
    previewButton.onClick = [this] { togglePreview(); };
    for (auto* b : { &addBandButton, &linkButton, &previewButton, &resetButton })
        addAndMakeVisible (*b);

    virtualDspButton.setButtonText (juce::String::fromUTF8 ("가상 차량 DSP"));
    virtualDspButton.setTooltip (juce::String::fromUTF8 ("가상 차량의 DSP 창: 같은 크로스오버를 차량 DSP의 그 채널에도 넣으세요 (줄의 EQ 버튼)."));
    virtualDspButton.onClick = [this] { if (onOpenVirtualDsp) onOpenVirtualDsp(); };
    addChildComponent (virtualDspButton);
    virtualDspButton.setVisible (VirtualCarDsp::isCurrentDevice (engine.deviceManager));

    // The viewport does not own the content, which is a member of the panel; the destructor
    // detaches it again.
    bandViewport.setViewedComponent (&bandContent, false);
    bandViewport.setScrollBarsShown (true, false);
    addChildComponent (bandViewport);

    // Runs last because it can select a channel, which writes to the sliders, boxes and chart set
    // up above.
    rebuildChannelButtons();
}

XoverPanel::~XoverPanel()
{
    // Ends a running preview first, so the engine does not keep the crossover or an output this
    // panel started after the panel is gone.
    stopActivity();
    bandViewport.setViewedComponent (nullptr, false);
}

juce::String XoverPanel::cornerText (const juce::String& prefix, double hz)
{
    return prefix + (hz > 0.0 ? FrequencyEntry::text (hz) : utf8 ("끔"));
}

double XoverPanel::sampleRate() const
{
    // Before the engine has a rate, 48 kHz stands in, so the response and the corner limits have
    // something to work with.
    return engine.sampleRate > 0.0 ? engine.sampleRate : 48000.0;
}

//==============================================================================
void XoverPanel::selectChannel (const juce::String& id)
{
    // Set before anything else, because resized and computeResponse below read the selection from
    // this member.
    selectedChannel = id;
    for (int i = 0; i < channelButtons.size(); ++i)
        channelButtons[i]->setToggleState (channelIds[(size_t) i] == id, juce::dontSendNotification);

    const auto& s = settings[id];
    // Loading is silent on purpose. A notification would run the change handlers, which write the
    // entry back, mark the channel's readings as outdated and copy its filters to a linked
    // partner, although the user edited nothing.
    hpfSlider.setValue (s.hpfHz, juce::dontSendNotification);
    lpfSlider.setValue (s.lpfHz, juce::dontSendNotification);
    hpfLabel.setText (cornerText ("HPF: ", s.hpfHz), juce::dontSendNotification);
    lpfLabel.setText (cornerText ("LPF: ", s.lpfHz), juce::dontSendNotification);

    // A slope the boxes do not offer (an imported one) leaves them as they were.
    if (const int item = slopeItem (s.hpfSlope))
        hpfSlopeBox.setSelectedId (item, juce::dontSendNotification);
    if (const int item = slopeItem (s.lpfSlope))
        lpfSlopeBox.setSelectedId (item, juce::dontSendNotification);
    hpfTypeBox.setSelectedId (typeItem (s.hpfType), juce::dontSendNotification);
    lpfTypeBox.setSelectedId (typeItem (s.lpfType), juce::dontSendNotification);

    const auto* def = ChannelCatalogue::instance().find (id);
    // Only the button depends on the pair. The link state itself carries over from one channel to
    // the next, and mirrorToPartner does nothing for a channel without a partner.
    linkButton.setEnabled (def != nullptr && def->pairId.isNotEmpty());

    // Rebuilds the band rows for the new channel and gives the band card the height its band count
    // needs.
    resized();
    computeResponse();
}

void XoverPanel::computeResponse()
{
    if (selectedChannel.isEmpty())
        return;

    const double fs = sampleRate();
    display->sampleRate = fs;
    // The response and the frequencies sent with it further down use the same rate, so the two
    // lists belong together.
    const auto values = predictXoverResponse (settings[selectedChannel], fs);
    display->setCurve (0, values, Theme::accent.getARGB(), utf8 ("필터 응답").toStdString());

    // Edits end in this method, so a running preview picks up new settings here.
    updatePreview();

    if (onResponse)
        onResponse (XoverResponse::binFrequencies (fs), values);
}

void XoverPanel::updatePreview()
{
    if (! previewOn || selectedChannel.isEmpty())
        return;
    const auto& s = settings[selectedChannel];
    engine.setCrossover (s.hpfHz, s.hpfSlope, s.hpfType, s.lpfHz, s.lpfSlope, s.lpfType, s.peqs);
}

void XoverPanel::mirrorToPartner()
{
    if (! linkOn || selectedChannel.isEmpty())
        return;
    const auto* def = ChannelCatalogue::instance().find (selectedChannel);
    const auto partner = def != nullptr ? def->pairId : juce::String();
    // Copies the six filter values only; the partner keeps its own bands. Both references stay
    // valid even if the partner's entry is created here, because inserting into a std::map does
    // not move its other elements.
    if (partner.isNotEmpty())
        XoverModel::copyFilters (settings[selectedChannel], settings[partner]);
}

void XoverPanel::onFilterChanged()
{
    // The caller has already written the new value into the selected entry, so the copy takes the
    // edited filter along.
    mirrorToPartner();
    markChanged();
    computeResponse();
}

void XoverPanel::markChanged()
{
    if (selectedChannel.isEmpty())
        return;
    // Readings of the channel (and of its linked partner) no longer show its crossover.
    HeardChanges::instance().note (selectedChannel, HeardChanges::Kind::crossover);
    const auto* def = ChannelCatalogue::instance().find (selectedChannel);
    if (linkOn && def != nullptr && def->pairId.isNotEmpty())
        HeardChanges::instance().note (def->pairId, HeardChanges::Kind::crossover);
}

//==============================================================================
void XoverPanel::addBand()
{
    if (selectedChannel.isEmpty())
        return;
    // The new band starts at 1000 Hz with Q 1 and a gain of 0 dB, so it changes no level until its
    // gain is moved.
    settings[selectedChannel].peqs.push_back (PeqBand { 1000.0f, 0.0f, 1.0f });
    markChanged();
    resized();
    computeResponse();
}

void XoverPanel::resetChannel()
{
    if (selectedChannel.isEmpty())
        return;
    // Clears the bands together with both filters.
    settings[selectedChannel] = XoverSettings {};
    // The handlers run after this method has returned. By then the entry holds the defaults, and
    // they store the slider's value again.
    hpfSlider.setValue (0.0, juce::sendNotificationAsync);
    lpfSlider.setValue (0.0, juce::sendNotificationAsync);
    // A slider already at 0 sends nothing: its label is rewritten here.
    hpfLabel.setText (cornerText ("HPF: ", 0.0), juce::dontSendNotification);
    lpfLabel.setText (cornerText ("LPF: ", 0.0), juce::dontSendNotification);
    // Items 4 and 1 are the 24 dB/oct and Linkwitz-Riley choices the constructor also starts with.
    hpfSlopeBox.setSelectedId (4, juce::dontSendNotification);
    lpfSlopeBox.setSelectedId (4, juce::dontSendNotification);
    hpfTypeBox.setSelectedId (1, juce::dontSendNotification);
    lpfTypeBox.setSelectedId (1, juce::dontSendNotification);
    // With the link on, the partner's filters are reset as well, but its bands stay.
    mirrorToPartner();
    markChanged();
    resized();
    computeResponse();
}

void XoverPanel::toggleLink()
{
    linkOn = ! linkOn;
    linkButton.setToggleState (linkOn, juce::dontSendNotification);
    // Turning the link on overwrites the partner's filters at once with those of the selected
    // channel. Turning it off leaves both channels as they are.
    if (linkOn)
        mirrorToPartner();
}

void XoverPanel::togglePreview()
{
    if (previewOn)
    {
        stopActivity();
        return;
    }

    showPreviewState (true);
    engine.crossoverEnabled = true;
    // Remembers whether this preview started the output. An output that was already running
    // belongs to someone else, and stopActivity leaves it on.
    startedOutput = ! engine.outputEnabled.load();
    if (startedOutput)
        engine.startOutput (1);
    // Must come after showPreviewState, since updatePreview returns early while previewOn is
    // false.
    updatePreview();
}

void XoverPanel::showPreviewState (bool on)
{
    previewOn = on;
    previewButton.setToggleState (on, juce::dontSendNotification);
    previewButton.setButtonText (utf8 (on ? "미리듣기 중지" : "미리듣기"));
    previewButton.icon = on ? IconButton::stop : IconButton::play;
    previewButton.repaint();
}

void XoverPanel::stopActivity()
{
    // Without a running preview nothing happens, so the destructor can call this in either state.
    if (! previewOn)
        return;
    showPreviewState (false);
    engine.crossoverEnabled = false;
    if (startedOutput)
        engine.stopOutput();
    startedOutput = false;
}

//==============================================================================
void XoverPanel::rebuildChannelButtons()
{
    // Both lists are cleared and filled together, because other methods use one index for a row
    // and its channel id.
    channelButtons.clear();
    channelIds.clear();

    for (const auto& def : ChannelCatalogue::instance().channels)
    {
        channelIds.push_back (def.id);
        auto* button = channelButtons.add (new ChannelRow (def.name, def.colour));
        // The id is copied into the callback, so the click does not depend on the loop's reference
        // to the catalogue entry.
        button->onClick = [this, id = def.id] { selectChannel (id); };
        addAndMakeVisible (button);
        settings[def.id];  // every catalogue channel has an entry
    }

    if (! enabledChannels.empty())
    {
        // Hides the new rows that are not enabled. Passing the member itself is recognised there
        // by its address, which skips copying the set onto itself.
        setEnabledChannels (enabledChannels);
        // The rows are new, and the call above selects a channel only when the current one is not
        // enabled. The highlight of a kept selection therefore has to be restored here.
        for (int i = 0; i < channelButtons.size(); ++i)
            channelButtons[i]->setToggleState (channelIds[(size_t) i] == selectedChannel, juce::dontSendNotification);
    }
    else if (! channelIds.empty())
    {
        // A selection that is still in the catalogue survives the rebuild; otherwise the first
        // channel takes over.
        const bool listed = std::find (channelIds.begin(), channelIds.end(), selectedChannel) != channelIds.end();
        selectChannel (listed ? selectedChannel : channelIds.front());
    }

    resized();
}

void XoverPanel::setEnabledChannels (const std::set<juce::String>& ids)
{
    if (&ids != &enabledChannels)
        enabledChannels = ids;

    // An empty set means no restriction, so every row is shown.
    for (int i = 0; i < channelButtons.size(); ++i)
        channelButtons[i]->setVisible (enabledChannels.empty() || enabledChannels.count (channelIds[(size_t) i]) > 0);

    // The selection may not rest on a hidden channel, so it moves to the first visible row. If no
    // row is visible, it stays where it was.
    if (! enabledChannels.empty() && enabledChannels.count (selectedChannel) == 0)
    {
        for (int i = 0; i < channelButtons.size(); ++i)
        {
            // This reads the row's own flag, not whether it is on screen, so it also works while
            // the panel is hidden.
            if (channelButtons[i]->isVisible())
            {
                selectChannel (channelIds[(size_t) i]);
                break;
            }
        }
    }

    resized();
}

juce::Button* XoverPanel::channelButton (int index) const
{
    return channelButtons[index];
}

//==============================================================================
void XoverPanel::setSettings (const std::vector<ChannelSettings>& records)
{
    if (records.empty())
        return;
    XoverModel::apply (settings, records, sampleRate());
    // Selecting the same channel again loads the new values into the controls and redraws the
    // response. It does not mark the channel as changed.
    if (selectedChannel.isNotEmpty())
        selectChannel (selectedChannel);
}

std::vector<XoverPanel::ChannelSettings> XoverPanel::getSettings() const
{
    return XoverModel::collect (settings);
}

bool XoverPanel::getCrossover (const juce::String& id, ChannelTarget::Band& band) const
{
    return XoverModel::crossoverBand (settings, id, band);
}

int XoverPanel::countChannelsWithCrossover() const
{
    return XoverModel::countWithCrossover (settings);
}

//==============================================================================
void XoverPanel::paint (juce::Graphics& g)
{
    g.fillAll (Theme::panelBackground);
    for (const auto& card : { channelCard, chartCard, filterCard, bandCard })
    {
        // The band card is empty while the selected channel has no bands.
        if (card.isEmpty())
            continue;
        g.setColour (Theme::cardFill);
        g.fillRoundedRectangle (card.toFloat(), 14.0f);
        g.setColour (Theme::outline.withAlpha ((juce::uint8) 0x8c));
        g.drawRoundedRectangle (card.toFloat().reduced (0.5f), 14.0f, 1.0f);
    }
}

void XoverPanel::layoutFilterRow (juce::Label& label, juce::Slider& slider, juce::ComboBox& slope, juce::ComboBox& type,
                                  juce::Rectangle<int> row)
{
    const int w = row.getWidth();
    const int itemY = row.getY() + (row.getHeight() - 44) / 2;
    const int labelW = juce::jmin (110, w);
    label.setBounds (row.getX(), itemY, labelW, 44);

    // With a row 800 wide, s is 138: the type box gets 158, the slope box 138, and after the gaps
    // of 10 and 16 the slider keeps 368 beside the label's 110. The boxes are placed from the
    // right edge, so the slider absorbs what remains.
    const int s = juce::jmin ((w - 110) / 5, 170);
    int right = row.getRight();
    int rest = juce::jmax (0, w - labelW);

    const int typeW = juce::jmax (0, juce::jmin (rest, s + 20));
    type.setBounds (right - typeW, itemY, typeW, 44);
    right -= typeW + 10;
    rest = juce::jmax (0, rest - typeW - 10);

    const int slopeW = juce::jmax (0, juce::jmin (rest, s));
    slope.setBounds (right - slopeW, itemY, slopeW, 44);
    right -= slopeW + 16;

    const int sliderX = row.getX() + labelW;
    slider.setBounds (sliderX, itemY, juce::jmax (0, right - sliderX), 44);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 110, 40);
}

void XoverPanel::visibilityChanged()
{
    const bool simulated = VirtualCarDsp::isCurrentDevice (engine.deviceManager);
    // The device may have changed while the panel was hidden. A new layout is needed only when the
    // button appears or goes, because it takes its height from the channel list.
    if (isVisible() && simulated != virtualDspButton.isVisible())
    {
        virtualDspButton.setVisible (simulated);
        resized();
    }
}

void XoverPanel::resized()
{
    const int w = getWidth(), h = getHeight();

    channelCard = { 12, 12, juce::jmax (0, juce::jmin (w - 24, 200)), juce::jmax (0, h - 24) };
    const int gap = juce::jmin (12, juce::jmax (0, w - 24 - channelCard.getWidth()));
    // For a panel 1000 wide, the channel card takes 200 and the gap 12, so the right column is 764
    // wide, starts at 224 and ends 12 pixels before the edge.
    const int r = juce::jmax (0, w - 24 - channelCard.getWidth() - gap);
    const int rightX = channelCard.getRight() + gap;

    // The channel list, and under it the car's DSP button where there is one.
    {
        int y = 22, remaining = juce::jmax (0, h - 44);
        if (virtualDspButton.isVisible())
        {
            // The button claims its height first, at the bottom of the card; the rows share what
            // is left, less a gap of 8.
            const int bh = juce::jmin (40, remaining);
            virtualDspButton.setBounds (20, channelCard.getBottom() - 10 - bh, juce::jmax (0, channelCard.getWidth() - 16), bh);
            remaining = juce::jmax (0, remaining - bh - 8);
        }
        for (auto* button : channelButtons)
        {
            if (! button->isVisible())
                continue;
            // Rows are 48 high until the room runs out: with 100 pixels left, three rows get 48,
            // 48 and 4, and later ones get 0.
            const int bh = juce::jmin (48, remaining);
            button->setBounds (20, y, juce::jmax (0, channelCard.getWidth() - 16), bh);
            y += bh;
            remaining -= bh;
        }
    }

    // The filter card at the bottom, with its two filter rows and the button row.
    const int filterH = juce::jmax (0, juce::jmin (h - 24, 194));
    filterCard = { rightX, h - 12 - filterH, r, filterH };
    const int x0 = filterCard.getX() + 20, innerW = juce::jmax (0, r - 40);
    const int buttonY = filterCard.getBottom() - 16 - 44;
    const int rowsTop = filterCard.getY() + 16;
    // At the card's full height of 194 the buttons start 134 below its top. That leaves 134 - 10 -
    // 16 = 108 pixels, or 54 for each filter row.
    const int rowH = juce::jmax (0, (buttonY - 10 - rowsTop) / 2);
    layoutFilterRow (hpfLabel, hpfSlider, hpfSlopeBox, hpfTypeBox, { x0, rowsTop, innerW, rowH });
    layoutFilterRow (lpfLabel, lpfSlider, lpfSlopeBox, lpfTypeBox, { x0, rowsTop + rowH, innerW, rowH });

    {
        const int b = juce::jmin ((r - 70) / 4, 180);
        int x = x0, rest = innerW;
        for (auto* button : { &addBandButton, &linkButton, &previewButton })
        {
            const int bw = juce::jmax (0, juce::jmin (rest, b));
            button->setBounds (x, buttonY, bw, 44);
            x += bw + 10;
            rest = juce::jmax (0, rest - bw - 10);
        }
        // Reset takes what the other three leave, less a gap of 10, and is aligned to the right
        // edge. With r at 764 the three are 173 wide each, 175 pixels remain and reset gets 165.
        const int resetW = juce::jmax (0, juce::jmin (rest - 10, b));
        resetButton.setBounds (x0 + r - 40 - resetW, buttonY, resetW, 44);
    }

    // The band card above it, and the chart card above that.
    const int space = juce::jmax (0, filterCard.getY() - 12 - 12);
    const auto* selected = selectedChannel.isNotEmpty() ? &settings[selectedChannel] : nullptr;
    const int count = selected != nullptr ? (int) selected->peqs.size() : 0;
    if (count > 0)
    {
        // Two bands make a card of 108 pixels and three make 152. From the fourth on the card
        // stays at 152, space permitting, and the list scrolls.
        const int bandH = juce::jmin (space, 44 * juce::jmin (count, 3) + 20);
        bandCard = { rightX, filterCard.getY() - 12 - bandH, r, bandH };
        bandViewport.setBounds (bandCard.reduced (14, 8));
        // More than three bands need the scroll bar, so 10 pixels are kept free for it. The row
        // rebuild below takes its width from this size.
        bandContent.setSize (juce::jmax (0, bandViewport.getWidth() - (count > 3 ? 10 : 0)), bandContent.getHeight());
        bandViewport.setVisible (true);
    }
    else
    {
        bandCard = {};
        bandViewport.setVisible (false);
    }

    // Without bands the chart card extends down to the filter card.
    const int chartBottom = (count > 0 ? bandCard.getY() : filterCard.getY()) - 12;
    chartCard = { rightX, 12, r, juce::jmax (0, chartBottom - 12) };
    display->setBounds (chartCard.getX() + 14, 24, juce::jmax (0, r - 28), juce::jmax (0, chartCard.getHeight() - 24));

    // Has to follow the sizing above, since the rows are laid out from the content's width.
    rebuildPEQRows();
    repaint();
}

//==============================================================================
void XoverPanel::rebuildPEQRows()
{
    // The rows leave the content before they are deleted. Pointers obtained earlier from
    // bandSlider or bandDeleteButton are no longer valid after this.
    bandContent.removeAllChildren();
    peqRows.clear();

    if (selectedChannel.isEmpty())
        return;

    const int contentW = bandContent.getWidth();
    const int rowW = juce::jmax (contentW - 4, 640);
    const int count = (int) settings[selectedChannel].peqs.size();

    struct Field { const char* caption; double lo, hi, step, mid; const char* suffix; int box; };
    static const Field fields[3] = {
        { "주파수", 20.0, 20000.0, 1.0, 632.0, " Hz", 92 },
        { "게인", -12.0, 12.0, 0.1, 0.0, " dB", 80 },
        { "Q", 0.3, 10.0, 0.01, 2.0, "", 64 },
    };

    for (int i = 0; i < count; ++i)
    {
        auto* row = new BandRow();
        peqRows.add (row);
        row->setBounds (2, 2 + 44 * i, rowW, 40);
        bandContent.addAndMakeVisible (row);

        row->title.setText ("PEQ " + juce::String (i + 1), juce::dontSendNotification);
        row->title.setColour (juce::Label::textColourId, Theme::valueText);
        row->title.setFont (juce::Font (14.0f, juce::Font::bold));
        const int titleW = juce::jmin (64, rowW);
        row->title.setBounds (0, 0, titleW, 40);
        row->addAndMakeVisible (row->title);

        row->remove.setTooltip (utf8 ("이 밴드 삭제"));
        row->remove.setBounds (rowW - 36, 4, 36, 32);
        row->addAndMakeVisible (row->remove);
        row->remove.onClick = [this, i]
        {
            auto& peqs = settings[selectedChannel].peqs;
            // The index dates from the last rebuild. Until the deferred rebuild runs, the old rows
            // are still there, so a second click on the last row could point past the shortened
            // list.
            if (i >= (int) peqs.size())
                return;
            peqs.erase (peqs.begin() + i);
            markChanged();
            // The clicked button belongs to a row the rebuild deletes: rebuild afterwards.
            juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<XoverPanel> (this)]
            {
                // The panel may be gone by the time the message arrives, in which case the pointer
                // is null.
                if (safe != nullptr)
                {
                    safe->resized();
                    safe->computeResponse();
                }
            });
        };

        // The three fields share what the title, the delete button and a margin of 8 leave: at 640
        // wide that is 532 / 3 = 177 each, of which the caption takes 48 and the slider 121.
        const int fieldW = juce::jmax (0, (rowW - titleW - 36 - 8) / 3);
        const auto& band = settings[selectedChannel].peqs[(size_t) i];
        const double values[3] = { band.hz, band.gainDb, band.q };

        for (int f = 0; f < 3; ++f)
        {
            const auto& spec = fields[f];
            const int fx = titleW + f * fieldW;
            const int captionW = juce::jmax (0, juce::jmin (fieldW - 8, 48));

            auto& caption = row->captions[f];
            caption.setText (utf8 (spec.caption), juce::dontSendNotification);
            caption.setColour (juce::Label::textColourId, Theme::bodyText);
            caption.setFont (juce::Font (13.0f));
            caption.setBounds (fx + 4, 0, captionW, 40);
            row->addAndMakeVisible (caption);

            auto& slider = row->sliders[f];
            if (f == 0)
            {
                makeFrequencySlider (slider, 20.0, spec.box, 32);
            }
            else
            {
                slider.setSliderStyle (juce::Slider::LinearHorizontal);
                slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, spec.box, 32);
                slider.setRange (spec.lo, spec.hi, spec.step);
                // A midpoint of 0 means no skew. The gain slider stays linear, and its range of
                // -12 to 12 already has 0 dB in the middle.
                if (spec.mid > 0.0)
                    slider.setSkewFactorFromMidPoint (spec.mid);
                slider.setTextValueSuffix (spec.suffix);
                styleSliderBox (slider);
            }
            // Silent and before the handler is installed, so building the rows does not count as
            // an edit.
            slider.setValue (values[f], juce::dontSendNotification);
            slider.setBounds (fx + 4 + captionW, 2, juce::jmax (0, fieldW - 8 - captionW), 36);
            slider.onValueChange = [this, row, i]
            {
                auto& peqs = settings[selectedChannel].peqs;
                if (i >= (int) peqs.size())
                    return;
                // Writes the whole band from all three sliders, so moving one also stores the
                // other two as their sliders hold them. Bands are not copied to a linked partner,
                // which is why this does not go through onFilterChanged.
                peqs[(size_t) i] = PeqBand { (float) row->sliders[0].getValue(), (float) row->sliders[1].getValue(),
                                             (float) row->sliders[2].getValue() };
                markChanged();
                computeResponse();
            };
            row->addAndMakeVisible (slider);
        }
    }

    // The minimum of 644 fits the narrowest row of 640 with 2 pixels on each side. Three rows need
    // 134 pixels and fit the 136 inside a full card, while four need 178 and scroll.
    bandContent.setSize (juce::jmax (contentW, 644), juce::jmax (4, 2 + 44 * count));
}

juce::Slider* XoverPanel::bandSlider (int row, int field) const
{
    // The row type is private to this file, so callers get the slider instead. A null row stays
    // null through the cast, and a field outside 0 to 2 also gives null.
    auto* r = dynamic_cast<BandRow*> (peqRows[row]);
    return r != nullptr && field >= 0 && field < 3 ? &r->sliders[field] : nullptr;
}

juce::Button* XoverPanel::bandDeleteButton (int row) const
{
    auto* r = dynamic_cast<BandRow*> (peqRows[row]);
    return r != nullptr ? &r->remove : nullptr;
}

juce::String XoverPanel::bandRowTitle (int row) const
{
    auto* r = dynamic_cast<BandRow*> (peqRows[row]);
    return r != nullptr ? r->title.getText() : juce::String();
}

KeepInSight::Areas XoverPanel::keepInSight() const
{
    // The channel list, chosen between entries in the window, and the high- and low-pass the
    // step asks for here as well as in the car's DSP.
    Areas areas;
    for (int i = 0; i < channelButtons.size(); ++i)
        addShown (areas.now, *this, { channelButton (i) });
    areas.now.add (filterCard);
    // Each speaker's high- and low-pass, under its "필터 · EQ".
    areas.columns = eqColumn;
    return areas;
}

//==============================================================================
void XoverPanel::connect (ScreenServices& shell)
{
    // Both callbacks keep a reference to the shell, which must outlive their last call.
    onOpenVirtualDsp = [&shell] { shell.openVirtualDsp(); };
    onResponse = [&shell] (const std::vector<float>& freqs, const std::vector<float>& db) { shell.crossoverCurveChanged (freqs, db); };
}
