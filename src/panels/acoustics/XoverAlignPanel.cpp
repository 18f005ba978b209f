/*
 * Lets the user pick two measured channels, try a delay and a polarity on B, and see the sum, with
 * the arithmetic left to the XoverAlignment functions. refreshChannels pulls the measurements
 * through getMeasured, fills the two boxes and calls analyse, which redraws the chart and the
 * result line from the controls. autoAlign finds a setting, writes it into the controls, runs
 * analyse, then puts its advice on the result line. These methods share the measured list, invertB
 * and levelsToFit. connect installs getMeasured; while that is unset the list comes out empty.
 */
#include "panels/acoustics/XoverAlignPanel.h"

#include "model/DspChange.h"

#include "ui/ButtonStyles.h"
#include "ui/Theme.h"

#include <algorithm>

namespace
{
    // The labels are Korean literals in UTF-8, and juce::String's plain const char* constructor
    // expects ASCII, so they are decoded explicitly.
    juce::String k (const char* utf8) { return juce::String::fromUTF8 (utf8); }

    void plainButton (juce::TextButton& b)
    {
        b.setColour (juce::TextButton::buttonColourId, Theme::controlFill);
        b.setColour (juce::TextButton::textColourOffId, Theme::bodyText);
    }
}

XoverAlignPanel::XoverAlignPanel()
{
    chart = std::make_unique<XoverAlignChart>();
    addAndMakeVisible (*chart);

    // Another channel means other levels, so the chart's level view is fitted again. The delay and
    // polarity handlers call analyse without setting the flag.
    choiceA.onChange = [this] { levelsToFit = true; analyse(); };
    choiceB.onChange = [this] { levelsToFit = true; analyse(); };
    // Empty until two channels are measured: the boxes say what they will hold.
    choiceA.setTextWhenNoChoicesAvailable (juce::String::fromUTF8 ("(측정된 채널 없음)"));
    choiceB.setTextWhenNoChoicesAvailable (juce::String::fromUTF8 ("(측정된 채널 없음)"));
    choiceA.setTextWhenNothingSelected (juce::String::fromUTF8 ("채널 A 선택"));
    choiceB.setTextWhenNothingSelected (juce::String::fromUTF8 ("채널 B 선택"));
    addAndMakeVisible (choiceA);
    addAndMakeVisible (choiceB);

    delaySlider.setSliderStyle (juce::Slider::LinearHorizontal);
    delaySlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 80, 22);
    delaySlider.setTextBoxIsEditable (true);
    // Wider than the ±3.00 ms that search and advise stay within, and with the same 0.01 ms step,
    // so an automatic result lands on the slider unchanged.
    delaySlider.setRange (-5.0, 5.0, 0.01);
    delaySlider.setValue (0.0, juce::dontSendNotification);
    delaySlider.setTextValueSuffix (" ms");
    delaySlider.setWantsKeyboardFocus (true);
    delaySlider.setColour (juce::Slider::textBoxTextColourId, Theme::valueText);
    delaySlider.setColour (juce::Slider::textBoxBackgroundColourId, Theme::controlFill);
    delaySlider.setColour (juce::Slider::textBoxOutlineColourId, Theme::outline);
    delaySlider.onValueChange = [this] { analyse(); };
    addAndMakeVisible (delaySlider);

    delayCaption.setText (k ("B 채널 지연"), juce::dontSendNotification);
    delayCaption.setColour (juce::Label::textColourId, Theme::bodyText);
    delayCaption.setFont (juce::Font (11.5f, juce::Font::bold));
    addAndMakeVisible (delayCaption);

    polarityButton.setButtonText (k ("B 극성 반전"));
    plainButton (polarityButton);
    polarityButton.setClickingTogglesState (true);
    polarityButton.setColour (juce::TextButton::buttonOnColourId, Theme::bad);
    polarityButton.setColour (juce::TextButton::textColourOnId, Theme::white);
    // The calculations read invertB, not the button. The handler flips it and copies it back to
    // the toggle state, so the two agree after a click as they do after autoAlign.
    polarityButton.onClick = [this]
    {
        invertB = ! invertB;
        polarityButton.setToggleState (invertB, juce::dontSendNotification);
        analyse();
    };
    addAndMakeVisible (polarityButton);

    autoButton.setButtonText (k ("자동 정렬"));
    stylePrimaryButton (autoButton);
    autoButton.onClick = [this] { autoAlign(); };
    addAndMakeVisible (autoButton);

    refreshButton.setButtonText (k ("채널 새로고침"));
    plainButton (refreshButton);
    refreshButton.onClick = [this] { refreshChannels(); };
    addAndMakeVisible (refreshButton);

    resultLabel.setColour (juce::Label::textColourId, Theme::valueText);
    resultLabel.setFont (juce::Font (13.0f, juce::Font::bold));
    // Narrow windows wrap the recommendation onto a second line rather than squeeze it.
    resultLabel.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (resultLabel);

    helpLabel.setText (XoverAlignment::helpText (true), juce::dontSendNotification);
    helpLabel.setColour (juce::Label::textColourId, Theme::secondaryText);
    helpLabel.setFont (juce::Font (11.5f));
    helpLabel.setJustificationType (juce::Justification::topLeft);
    addAndMakeVisible (helpLabel);
}

// Rebuilds the list and both boxes, keeping the user's pair by name because indices can shift when
// channels are added or removed.
void XoverAlignPanel::refreshChannels()
{
    // Read before the boxes are cleared, as clearing them loses the selected text.
    const auto rememberedA = choiceA.getText(), rememberedB = choiceB.getText();
    measured = getMeasured ? getMeasured() : std::vector<Measured>();

    choiceA.clear (juce::dontSendNotification);
    choiceB.clear (juce::dontSendNotification);
    for (size_t i = 0; i < measured.size(); ++i)
        if (measured[i].name.isNotEmpty())
        {
            // ComboBox reserves id 0 for no selection, hence index + 1. A channel without a name
            // is skipped but still uses up its number, so id - 1 stays a valid index into
            // measured.
            choiceA.addItem (measured[i].name, (int) i + 1);
            choiceB.addItem (measured[i].name, (int) i + 1);
        }

    if (measured.size() >= 2)
    {
        // First shown: a pair whose crossovers meet, where a sum has something to show.
        const auto [first, second] = XoverAlignment::defaultPair (measured);
        // The default pair holds unless a remembered name is found again. With defaults 0 and 1
        // and A's old name now at index 2, the ids become 3 and 2. Where two channels share a
        // name, the later one is taken.
        int idA = first + 1, idB = second + 1;
        for (size_t i = 0; i < measured.size(); ++i)
        {
            if (measured[i].name == rememberedA && rememberedA.isNotEmpty())
                idA = (int) i + 1;
            if (measured[i].name == rememberedB && rememberedB.isNotEmpty())
                idB = (int) i + 1;
        }
        // Set silently, so that the single analyse below sees both boxes in their final state
        // instead of running once per box.
        choiceA.setSelectedId (idA, juce::dontSendNotification);
        choiceB.setSelectedId (idB, juce::dontSendNotification);
    }
    levelsToFit = true;
    analyse();
}

// Turns the box ids back into indices into measured. An empty selection has id 0 and gives -1,
// which is refused, as is one channel chosen twice. Both outputs are written even when the answer
// is false, so use them only after true.
bool XoverAlignPanel::pairUsable (int& a, int& b) const
{
    a = choiceA.getSelectedId() - 1;
    b = choiceB.getSelectedId() - 1;
    const int n = (int) measured.size();
    return a >= 0 && b >= 0 && a < n && b < n && a != b;
}

// Recomputes everything shown from the two boxes, the slider and invertB. It overwrites the result
// line, so a caller with its own text must set that afterwards.
void XoverAlignPanel::analyse()
{
    using namespace XoverAlignment;
    int ia = 0, ib = 0;
    if (! pairUsable (ia, ib))
    {
        chart->setCurves ({});
        resultLabel.setText (measured.size() > 1 ? selectTwoText() : measureTwoText(), juce::dontSendNotification);
        return;
    }

    // One answer for the pair, passed to both channels: a curve with its level added and one
    // without it could not be compared or summed.
    const bool known = levelsKnown (measured[(size_t) ia], measured[(size_t) ib]);
    const auto a = prepareChannel (measured[(size_t) ia], known), b = prepareChannel (measured[(size_t) ib], known);
    // A level not known makes the sum one of curves as stored: the line under the chart says so.
    helpLabel.setText (helpText (known), juce::dontSendNotification);
    helpLabel.setColour (juce::Label::textColourId, known ? Theme::secondaryText : Theme::caution);
    if (a.freqs.empty() || b.freqs.empty())
        return;

    const float delay = (float) delaySlider.getValue();
    const auto band = overlapBand (a, b);
    const auto l = levels (a, b, delay, invertB);

    std::vector<XoverAlignChart::Curve> curves;
    // All four curves use A's frequencies, which works because prepareChannel puts both channels
    // on the same grid.
    curves.push_back ({ a.freqs, l.sumBefore, juce::Colour (0x8c6f8094), k ("보정 전 합"), 1.2f });
    curves.push_back ({ a.freqs, l.a, Theme::measuring, measured[(size_t) ia].name, 1.5f });
    curves.push_back ({ a.freqs, l.b, Theme::targetTrace, measured[(size_t) ib].name, 1.5f });
    curves.push_back ({ a.freqs, l.sumCorrected, Theme::good, k ("합산"), 2.6f });
    // A new pair or new measurements: the level view is fitted to them once, so a delay or
    // polarity tried by hand does not move it, and a zoom stays.
    if (levelsToFit)
    {
        chart->fitLevels (levelViewTop (l));
        levelsToFit = false;
    }
    chart->setCurves (std::move (curves));
    chart->setBand (band.lo, band.hi);

    // A band with no overlap comes back as 0 to 0. An overlap of one grid point also has equal
    // ends and is treated as none.
    if (band.hi > band.lo)
    {
        const float score = sumScore (a, b, delay, invertB, band.lo, band.hi);
        // The reference is the pair as measured: no extra delay, normal polarity. With the
        // controls at rest the gain is therefore 0.0 dB, and a mean sum of 1.0 against 0.5 reads
        // 6.0 dB. The small constants keep the logarithm finite when a sum cancels completely.
        const float base = sumScore (a, b, 0.0f, false, band.lo, band.hi);
        const float gain = 20.0f * std::log10 ((score + 1.0e-9f) / (base + 1.0e-9f));
        resultLabel.setText (analysisText (band, gain, invertB), juce::dontSendNotification);
    }
    else
    {
        resultLabel.setText (noOverlapText(), juce::dontSendNotification);
    }
}

// Finds a delay and polarity for B, sets the controls to them and words the advice. It starts from
// the measurements, so the present slider and polarity do not influence the outcome.
void XoverAlignPanel::autoAlign()
{
    using namespace XoverAlignment;
    int ia = 0, ib = 0;
    if (! pairUsable (ia, ib))
        return;
    const bool known = levelsKnown (measured[(size_t) ia], measured[(size_t) ib]);
    const auto a = prepareChannel (measured[(size_t) ia], known), b = prepareChannel (measured[(size_t) ib], known);
    if (a.freqs.empty() || b.freqs.empty())
        return;

    const auto band = overlapBand (a, b);
    if (band.lo >= band.hi)
    {
        resultLabel.setText (noOverlapForAutoText(), juce::dontSendNotification);
        return;
    }

    // Both arrivals were measured through the DSP's delays: B arrives with A after this change,
    // none where the time alignment reads them as together.
    const float apart = arrivalApartMs (measured[(size_t) ia], measured[(size_t) ib]);
    // Positive when A is later, which is the delay B needs: A at 5.20 ms and B at 4.00 ms give
    // +1.20 ms.
    const float aligning = DspChange::keepsDelay (apart) ? 0.0f : apart;
    // Both results are kept: loudest is the best of the whole search, best is what advise settles
    // on, and the text below may need to explain the difference.
    const auto loudest = search (a, b, band.lo, band.hi);
    const auto best = advise (a, b, band.lo, band.hi, aligning, loudest);
    const float base = sumScore (a, b, 0.0f, false, band.lo, band.hi);
    // Nothing worth changing leaves the controls at no change, as the advice says.
    const bool change = worthChanging (best, base);
    // Without a worthwhile change this also clears an inversion set by hand.
    invertB = change && best.invert;
    polarityButton.setToggleState (invertB, juce::dontSendNotification);
    // Set silently, since the slider's handler would otherwise run analyse a second time.
    delaySlider.setValue (change ? best.delayMs : 0.0f, juce::dontSendNotification);
    // Has to come before the text is set, because analyse writes its own summary to the same
    // label.
    analyse();

    auto text = recommendationText (measured[(size_t) ia].name, measured[(size_t) ib].name, best, band, base);
    // What was passed over, and why: the loudest sum is not always the one to enter.
    if (! change)
        text = keptAlignmentText (loudest, best, text);
    resultLabel.setText (text, juce::dontSendNotification);
}

// Called on hiding as well as showing; only showing reads the measurements again, so those made
// while the panel was hidden appear.
void XoverAlignPanel::visibilityChanged()
{
    if (isVisible())
        refreshChannels();
}

void XoverAlignPanel::paint (juce::Graphics& g)
{
    g.fillAll (Theme::panelBackground);
}

// Lays out two rows of controls, then gives the remaining height to the chart and the help line.
// Sizes are clamped so that a small window shrinks items rather than overlapping them.
void XoverAlignPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    const int c = juce::jmax (W - 12, 0), b = juce::jmax (H - 12, 0);

    const int r1 = juce::jmin (b, 38);
    int x = 8, left = c;
    // Takes the next slot from the left of the row, 4 px of it being the gap. At a width of 612
    // the row has 600 px; the first four slots use 530, so the polarity button gets a slot of 70
    // and is 66 wide.
    const auto place = [&] (juce::Component& comp, int maxSlot, int y, int h)
    {
        const int slot = juce::jmin (left, maxSlot);
        comp.setBounds (x, y, juce::jmax (0, slot - 4), h);
        x += slot;
        left -= slot;
    };
    place (choiceA, 150, 8, r1 - 4);
    place (choiceB, 150, 8, r1 - 4);
    place (refreshButton, 120, 8, r1 - 4);
    place (autoButton, 110, 8, r1 - 4);
    place (polarityButton, 110, 8, r1 - 4);

    const int r2 = juce::jmin (b - r1, 30), y2 = r1 + 6;
    x = 8;
    left = c;
    place (delayCaption, 90, y2, r2);
    place (delaySlider, 320, y2, r2);
    // The result line takes whatever the caption and slider leave: 174 px at a width of 612.
    resultLabel.setBounds (x + 6, y2, juce::jmax (0, left - 16), r2);

    // With a height of 412, b is 400 and the rows take 68. Of the 332 left, 4 go to the gap, 34 to
    // the help line and 294 to the chart.
    int remaining = juce::jmax (0, b - r1 - r2);
    const int gap = juce::jmin (remaining, 4);
    remaining -= gap;
    const int help = juce::jmin (remaining, 34);
    const int chartTop = y2 + r2 + gap;
    const int chartHeight = juce::jmax (0, remaining - help);
    chart->setBounds (6, chartTop, c, chartHeight);
    helpLabel.setBounds (10, chartTop + chartHeight, juce::jmax (0, W - 20), help);
}

//==============================================================================
void XoverAlignPanel::connect (ScreenServices& shell)
{
    // Each measured channel with its crossover.
    getMeasured = [&shell]
    {
        // Runs on each refresh, so it reads the shell's present results. The shell is captured by
        // reference and must outlive the callback.
        std::vector<Measured> list;
        auto results = shell.measuredChannels();
        // List order decides defaultPair's ties and its fallback to the first two, so it is fixed
        // by id rather than by the order in which the shell returns results.
        std::stable_sort (results.begin(), results.end(), [] (const auto& x, const auto& y) { return x.id < y.id; });
        for (const auto& r : results)
            if (r.hasValues() && ! r.ir.empty() && ! r.magDb.empty())
            {
                // Filled by position: the order must follow the fields of Measured up to levelDb.
                // The two crossover fields after it keep their default of 0.
                list.push_back ({ r.id, r.name, r.colour, r.magDb, r.phaseDeg, r.sampleRate, r.delayMs,
                                  r.peakLagMs, r.delayKind, r.levelDb });
                // A channel without a crossover band keeps 0 for both corners, which defaultPair
                // reads as open and does not match.
                if (ChannelTarget::Band band; shell.crossoverBand (r.id, band))
                {
                    list.back().highPassHz = band.hpHz;
                    list.back().lowPassHz = band.lpHz;
                }
            }
        return list;
    };
}
