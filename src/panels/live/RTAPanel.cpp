/*
 * Shows what the microphone hears, as a live spectrum or as a transfer function, and judges it
 * against a target curve. A timer on the message thread drives both modes: rtaTick turns the
 * engine's input spectrum into curves, levels, a deviation and advice, while transferTick draws
 * each new result of the engine's transfer function analyser. The audio callback, used in the
 * spectrum mode only, feeds the microphone's samples to longLook, from which the lowest bands are
 * read. What startMeasurement takes depends on transferMode and stopActivity gives back the same,
 * so the mode may change only while stopped.
 */
#include "panels/live/RTAPanel.h"

#include "engine/CallbackBlocks.h"
#include "engine/VirtualCarDsp.h"
#include "dsp/CurveHelpers.h"
#include "model/MicCalibration.h"
#include "dsp/BandPower.h"
#include "dsp/SpectrumSmoothing.h"
#include "ui/ButtonStyles.h"
#include "ui/CardPaint.h"
#include "ui/NumberEntry.h"
#include "ui/SymbolText.h"
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace
{
    juce::String u (const char* text) { return juce::String::fromUTF8 (text); }

    // The first byte is alpha: 0x2e is about 18 % opaque and 0x99 is 60 %, so both colours let the
    // background through.
    const juce::Colour toggleFill { 0x2e4fd1ff };
    const juce::Colour adviceOutline { 0x991592c8 };

    constexpr int tickMs = 33;
    // Counted in frames, of which rtaTick adds at most one per 33 ms tick: 150 are about 5
    // seconds, the middle averaging choice, and 100000 about 55 minutes.
    constexpr int cumulativeLimit = 100000, recentLimit = 150;

    struct Range { float lo, hi; };
    // Same order as the names in rangeBox, whose id is the index plus one. The first five are for
    // dBFS and the last three for dB SPL; setCalibration relies on that split.
    const Range ranges[] { { -90, 15 }, { -60, 10 }, { -80, 10 }, { -40, 10 }, { -120, 15 }, { 0, 110 }, { 20, 100 }, { 30, 90 } };

    // Widths in octaves, in the order of the smoothing choice's buttons; 0 is the "FFT" button and
    // means no bands.
    const float smoothingOptions[] { 1.0f / 3.0f, 1.0f / 6.0f, 1.0f / 12.0f, 1.0f / 24.0f, 0.0f };

    juce::Colour verdictColour (RtaAnalysis::Verdict v)
    {
        return v == RtaAnalysis::Verdict::good ? Theme::good : v == RtaAnalysis::Verdict::caution ? Theme::caution : Theme::bad;
    }

    juce::Font monoFont (float height)
    {
        return juce::Font (juce::Font::getDefaultMonospacedFontName(), height, juce::Font::plain);
    }

    void toggleColours (juce::TextButton& b)
    {
        b.setColour (juce::TextButton::buttonOnColourId, toggleFill);
        b.setColour (juce::TextButton::textColourOnId, Theme::measuring);
    }

    /** Lays controls out from the left of a row, never past its right end. */
    struct RowCursor
    {
        int x, right;

        juce::Rectangle<int> take (int width, int y, int height)
        {
            // A control gets what is left: at x = 90 with the right end at 100, a width of 140
            // becomes 10, and later controls get 0. The inner max keeps the upper limit from going
            // negative.
            const int w = juce::jlimit (0, std::max (0, right - x), width);
            juce::Rectangle<int> r (x, y, w, std::max (0, height));
            x += w;
            return r;
        }

        void skip (int pixels) { x = std::min (right, x + pixels); }
    };
}

void RTAPanel::SymbolLabel::paint (juce::Graphics& g)
{
    g.setColour (findColour (textColourId));
    SymbolText::drawFitted (g, getText(), getFont(), getLocalBounds(), getJustificationType(), 1, getMinimumHorizontalScale());
}

//==============================================================================
RTAPanel::RTAPanel (AudioEngine& e)
    : engine (e)
{
    // The transfer display and the phase strip are added hidden because the panel starts in RTA
    // mode; applyMode swaps them with the chart and the spectrogram.
    transferDisplay = std::make_unique<SpectrumDisplay>();
    transferDisplay->sampleRate = 48000.0;
    transferDisplay->setDbRange (-90.0f, 15.0f);
    transferDisplay->showLegend = true;
    phaseStrip = std::make_unique<PhaseCoherenceStrip>();
    addChildComponent (*transferDisplay);
    addChildComponent (*phaseStrip);

    chart.setDbRange (-90.0f, 15.0f);
    chart.setEmptyText (u ("측정 시작을 누르면 마이크가 듣는 스펙트럼이 여기에 나타납니다"));
    addAndMakeVisible (chart);
    addAndMakeVisible (spectrogram);

    snrGauge.setCaption (u ("신호 대 소음"));
    levelGauge.setCaption (u ("입력 레벨 dBFS"));
    deviationGauge.setCaption (u ("목표 편차 dB"));
    for (auto* gauge : { &snrGauge, &levelGauge, &deviationGauge })
        addAndMakeVisible (*gauge);

    snrHintLabel.setText (u ("신호 대 소음 = 지금 입력 레벨 − 마이크가 최근 들은 가장 조용한 순간의 레벨"), juce::dontSendNotification);
    snrHintLabel.setFont (juce::Font (12.0f));
    snrHintLabel.setColour (juce::Label::textColourId, Theme::secondaryText);
    snrHintLabel.setJustificationType (juce::Justification::centred);
    snrHintLabel.setMinimumHorizontalScale (0.7f);
    addAndMakeVisible (snrHintLabel);

    adviceButton.setColour (juce::TextButton::buttonColourId, Theme::accent);
    adviceButton.setColour (juce::TextButton::textColourOffId, Theme::valueText);
    // updateAdvice decides the target panel. The handler also tests onOpenPanel because it is
    // empty until connect is called.
    adviceButton.onClick = [this] {
        if (onOpenPanel && adviceTarget.isNotEmpty())
            onOpenPanel (adviceTarget);
    };
    addChildComponent (adviceButton);

    startButton.setButtonText (u ("측정 시작"));
    styleStartStopButton (startButton);
    startButton.onClick = [this] {
        if (running)
            stopActivity();
        else
            startMeasurement();
    };

    modeBox.addItem ("RTA", 1);
    modeBox.addItem (u ("전달함수"), 2);
    modeBox.setSelectedId (1, juce::dontSendNotification);
    modeBox.setTooltip (u ("RTA: 실시간 스펙트럼 분석 · 전달함수: 재생 신호 대비 마이크 응답"));
    modeBox.onChange = [this] { applyMode(); };

    smoothingChoice.setOptions ({ "1/3", "1/6", "1/12", "1/24", "FFT" });
    smoothingChoice.buttons.getLast()->setTooltip (u ("FFT: 평활화 없이 FFT 해상도 그대로"));
    smoothingChoice.setSelected (1, false);
    // Only the width is stored; the next tick reads it, so a stopped measurement keeps its curve
    // as drawn.
    smoothingChoice.onChange = [this] (int index) { smoothingOctaves = smoothingOptions[juce::jlimit (0, 4, index)]; };

    averagingChoice.setOptions ({ u ("빠름"), u ("5초"), u ("누적") });
    averagingChoice.setSelected (0, false);
    // Index 0 turns averaging off, 1 averages over recentLimit frames and 2 over cumulativeLimit.
    // The drawn average is removed at once and comes back with the next tick if averaging is on.
    averagingChoice.onChange = [this] (int index) {
        averaging = index > 0;
        average.setLimit (index == 2 ? cumulativeLimit : recentLimit);
        chart.setAverage ({});
    };

    const char* rangeNames[] { "-90 ~ +15 dB", "-60 ~ +10 dB", "-80 ~ +10 dB", "-40 ~ +10 dB",
                               "-120 ~ +15 dB", "0 ~ 110 dBSPL", "20 ~ 100 dBSPL", "30 ~ 90 dBSPL" };
    for (int i = 0; i < 8; ++i)
        rangeBox.addItem (rangeNames[i], i + 1);
    rangeBox.setSelectedId (1, juce::dontSendNotification);
    rangeBox.onChange = [this] { applyRange(); };

    peakHoldButton.setButtonText (u ("피크 홀드"));
    targetButton.setButtonText (u ("목표 곡선"));
    snapshotAButton.setButtonText (u ("스냅샷 A"));
    snapshotBButton.setButtonText (u ("스냅샷 B"));
    resetViewButton.setButtonText (u ("초기화"));
    clearPeakButton.setButtonText (u ("피크 지우기"));
    toggleColours (peakHoldButton);
    toggleColours (targetButton);
    targetButton.setToggleState (true, juce::dontSendNotification);

    // This button does not toggle by itself: the handler flips peakHold and then shows it on the
    // button. Both displays are told, so the setting holds when the mode changes.
    peakHoldButton.onClick = [this] {
        peakHold = ! peakHold;
        peakHoldButton.setToggleState (peakHold, juce::dontSendNotification);
        transferDisplay->peakHold = peakHold;
        chart.setPeakHold (peakHold);
    };
    clearPeakButton.onClick = [this] {
        transferDisplay->resetPeakHold();
        chart.clearPeak();
    };
    targetButton.onClick = [this] {
        showTarget = ! showTarget;
        targetButton.setToggleState (showTarget, juce::dontSendNotification);
        chart.setShowTarget (showTarget);
    };
    snapshotAButton.onClick = [this] { storeSnapshot (0); };
    snapshotBButton.onClick = [this] { storeSnapshot (1); };
    virtualDspButton.setButtonText (u ("가상 차량 DSP"));
    virtualDspButton.setTooltip (u ("가상 차량의 DSP 창: 헤드유닛 소스와 스피커를 여기서 켜고 끕니다."));
    virtualDspButton.onClick = [this] { if (onOpenVirtualDsp) onOpenVirtualDsp(); };
    addChildComponent (virtualDspButton);
    // The button shows only while the current device is the virtual car; visibilityChanged checks
    // this again each time the panel appears.
    virtualDspButton.setVisible (VirtualCarDsp::isCurrentDevice (engine.deviceManager));

    // applyRange comes last to put back the dB range chosen in the box, so the reset does not fall
    // back to some other scale. Peaks and averages are not touched.
    resetViewButton.onClick = [this] {
        chart.resetView();
        transferDisplay->setFrequencyRange (20.0f, 20000.0f);
        applyRange();
    };

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &startButton, &modeBox, &smoothingChoice, &averagingChoice, &rangeBox, &peakHoldButton, &targetButton,
             &snapshotAButton, &snapshotBButton, &resetViewButton, &clearPeakButton })
        addAndMakeVisible (c);

    referenceSplSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    referenceSplSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    referenceSplSlider.setRange (50.0, 130.0, 0.1);
    referenceSplSlider.onValueChange = [this] {
        referenceSplLabel.setText (u ("기준 SPL ") + juce::String (referenceSplSlider.getValue(), 1) + " dB",
                                   juce::dontSendNotification);
    };
    // The handler runs later from the message loop, so the label gets the same text directly below
    // for the time until then.
    referenceSplSlider.setValue (94.0, juce::sendNotificationAsync);
    referenceSplLabel.setText (u ("기준 SPL 94.0 dB"), juce::dontSendNotification);
    NumberEntry::attach (referenceSplLabel, referenceSplSlider, 1, nullptr);
    calibrationLabel.setText (u ("보정 안 됨 (dBFS)"), juce::dontSendNotification);
    calibrationLabel.setColour (juce::Label::textColourId, Theme::secondaryText);
    calibrateButton.setButtonText (u ("보정"));
    calibrateButton.onClick = [this] { calibrateFromReference(); };

    // Id 1 is off and table row r has id r + 2. rtaTick and applyNcCurve turn the id back with id
    // - 2 and accept 2 to 12, which are rows 0 to 10; a longer table would need those limits
    // raised.
    ncBox.addItem (u ("NC: 끔"), 1);
    for (size_t r = 0; r < RtaAnalysis::ncTable().size(); ++r)
        ncBox.addItem ("NC-" + juce::String (RtaAnalysis::ncTable()[r].nc), (int) r + 2);
    ncBox.setSelectedId (1, juce::dontSendNotification);
    ncBox.setTooltip (u ("NC 곡선: 실내 소음 기준선을 그래프에 겹쳐 표시"));
    ncBox.onChange = [this] { applyNcCurve(); };
    ncLabel.setText (u ("측정 NC: --"), juce::dontSendNotification);

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &referenceSplSlider, &referenceSplLabel, &calibrationLabel, &calibrateButton, &ncBox, &ncLabel })
        addAndMakeVisible (c);

    updateAdvice();
}

// The timer and the audio callback must be gone before the members they use are destroyed.
RTAPanel::~RTAPanel()
{
    stopActivity();
}

// The leading :: selects the free function of the same name; without it the call would find this
// method again and recurse without end.
void RTAPanel::smoothSpectrum (std::vector<float>& spectrumDb, double rate, float octaves)
{
    ::smoothSpectrum (spectrumDb, rate, octaves);
}

//==============================================================================
void RTAPanel::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                                                 int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    juce::ScopedNoDenormals noDenormals;
    // This panel plays nothing, so the outputs are dealt with before any input is read. The
    // engine's channel number is then limited to the inputs present: channel 3 on a device with
    // two inputs reads the second one.
    CallbackBlocks::clearOutputs (outputs, numOutputs, numSamples);

    // The microphone, as the engine takes it, into the longer look (a copy, nothing more).
    if (numInputs > 0 && numSamples > 0)
        if (const float* mic = inputs[juce::jlimit (0, numInputs - 1, engine.micInputChannel.load())]; mic != nullptr)
            longLook.push (mic, numSamples);
}

// longLook starts over with the device, so that its frames do not mix samples from before and
// after a change of sample rate.
void RTAPanel::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (device != nullptr)
        sampleRate.store (device->getCurrentSampleRate());
    longLook.reset();
}

// running is set first because updateAdvice at the end reads it. The old results are cleared
// before the timer starts, so the first tick writes into an empty state.
void RTAPanel::startMeasurement()
{
    running = true;
    startButton.setButtonText (u ("측정 중지"));
    startButton.setToggleState (true, juce::dontSendNotification);
    clearResults();

    if (transferMode)
    {
        // The analysers are emptied before the output starts, so that nothing heard earlier enters
        // the new measurement. The calls to startOutput and acquireTransferFunction are paired
        // with stopOutput and releaseTransferFunction in stopActivity.
        engine.tfAnalyser->reset();
        engine.inputAnalyser->reset();
        engine.outputAnalyser->reset();
        engine.startOutput (1);
        engine.acquireTransferFunction();
        // Only results published from now on count as new for this panel.
        transferSeen = engine.tfAnalyser->publishedSequence();
    }
    else
    {
        // The target is fetched before the callback is added, so the first tick can already judge
        // the curve. With an open device, adding the callback also runs audioDeviceAboutToStart,
        // which sets sampleRate and empties longLook.
        fetchTargetCurve();
        engine.deviceManager.addAudioCallback (this);
    }

    startTimer (tickMs);
    updateAdvice();
}

// Does nothing when already stopped, which lets the destructor and applyMode call it freely and
// keeps each release matched to one start. The curves and the deviation stay, so the last result
// can still be read.
void RTAPanel::stopActivity()
{
    if (! running)
        return;

    running = false;
    startButton.setButtonText (u ("측정 시작"));
    startButton.setToggleState (false, juce::dontSendNotification);

    if (transferMode)
    {
        engine.stopOutput();
        engine.releaseTransferFunction();
    }
    else
    {
        engine.deviceManager.removeAudioCallback (this);
    }

    stopTimer();
    updateAdvice();
}

//==============================================================================
void RTAPanel::timerCallback()
{
    if (transferMode)
        transferTick();
    else
        rtaTick();
}

void RTAPanel::transferTick()
{
    // transferSeen is the mark of the last result taken. Without a newer valid one the tick ends
    // here and the drawn curves stay.
    TransferFunctionAnalyser::Snapshot snap;
    if (! engine.tfAnalyser->takeResultIfNew (transferSeen, snap) || ! snap.valid)
        return;

    // The microphone's correction goes in at full resolution, before smoothing spreads each bin
    // over its neighbours. The curve is also kept in currentCurve, from which storeSnapshot draws
    // in this mode.
    auto mag = snap.magnitudeDb;
    MicCalibration::instance().applyTo (mag, snap.sampleRate);
    smoothSpectrum (mag, snap.sampleRate, smoothingOctaves);

    transferDisplay->sampleRate = snap.sampleRate;
    transferDisplay->setCurve (0, mag, Theme::measuring.getARGB(), "전달함수 (H1)", true, false);
    currentCurve = mag;

    auto phase = snap.phaseDeg;
    // The delay term is added before smoothing, so the smoothing sees the phase as it will be
    // drawn; it is also given the coherence.
    addDelayPhase (phase, snap.sampleRate, snap.peakMs);
    smoothPhase (phase, snap.sampleRate, smoothingOctaves, &snap.coherence);
    phaseStrip->setData (phase, snap.coherence, snap.sampleRate);
}

void RTAPanel::rtaTick()
{
    // Without a spectrum the tick changes nothing: no level enters the history and no column is
    // added to the spectrogram.
    if (! engine.inputAnalyser->getSpectrum (spectrumBuffer))
        return;

    const double fs = sampleRate.load();
    auto& spectrum = spectrumBuffer;
    MicCalibration::instance().applyTo (spectrum, fs);

    // Both are taken while the spectrum still holds calibrated bins, before it is rewritten as
    // band power below. totalLevelDb stays without the SPL offset, since calibrateFromReference
    // computes that offset from it; the octave levels get the offset as an argument.
    totalLevelDb = RtaAnalysis::totalLevelDb (spectrum);
    bandLevels = RtaAnalysis::octaveBandLevels (spectrum, fs, splOffsetDb);

    // The power in each band, as a fractional-octave analyser shows it: pink noise reads
    // flat. Each display point takes its own band from the bins, so that a band of a bin or
    // two is not read between two others. "FFT" (no width) shows the bins themselves.
    const bool bands = smoothingOctaves > 0.0f;
    if (bands)
    {
        displayCurve = RtaAnalysis::bandPowerOnGrid (spectrum, fs, smoothingOctaves);
        // The lowest bands from the longer look once it holds a frame.
        if (longLook.getSpectrum (longSpectrumBuffer))
        {
            // The longer look delivers its own spectrum, so it needs the microphone's correction
            // too; otherwise the curve would step where its bands meet the others. Until it has a
            // frame, the low bands from the shorter spectrum stay.
            MicCalibration::instance().applyTo (longSpectrumBuffer, fs);
            RtaAnalysis::takeLowBands (displayCurve, (int) spectrum.size(), longSpectrumBuffer, fs, smoothingOctaves);
        }
    }
    // Rewrites the spectrum in place, so with a band width the display curve has to be taken from
    // the bins before this call.
    bandPowerSpectrum (spectrum, smoothingOctaves);
    if (! bands)
        displayCurve = RtaAnalysis::resampleSpectrum (spectrum, fs);
    if (std::abs (splOffsetDb) > 0.001f)
    {
        for (auto& v : spectrum)
            v += splOffsetDb;
        if (bands)
            for (auto& v : displayCurve)
                v += splOffsetDb;
    }

    currentCurve = spectrum;

    chart.setCurrent (displayCurve);
    spectrogram.pushColumn (displayCurve);

    // Leq, background and the NC rating. Whether only the background is heard is a
    // question about a run: a tick outside one (the screenshot mode) leaves it alone.
    levelHistory.add (totalLevelDb);
    if (running)
        onlyBackground = RtaAnalysis::hearsOnlyBackground (levelHistory, heardRiseDb());
    // The NC limits are sound pressure levels, so a rating needs a calibrated level; -1 stands for
    // no rating.
    ncRating = calibrated ? RtaAnalysis::ncRating (bandLevels) : -1;
    const int ncId = ncBox.getSelectedId();
    ncLabel.setText (RtaAnalysis::ncReadout (ncId, calibrated, ncRating), juce::dontSendNotification);
    // The chosen row's limits go to the chart together with this tick's octave levels. With NC off
    // nothing is sent, and applyNcCurve has already removed the old bands.
    if (ncId >= 2 && ncId <= 12)
    {
        const auto& limits = RtaAnalysis::ncTable()[(size_t) ncId - 2].limits;
        chart.setOctaveBands ({ limits.begin(), limits.end() }, { bandLevels.begin(), bandLevels.end() });
    }

    if (averaging)
    {
        average.add (bands ? displayCurve : RtaAnalysis::resamplePower (spectrum, fs));
        chart.setAverage (average.mean());
    }

    // The order matters: the deviation needs the onlyBackground found above, and updateAdvice
    // reads the new deviation.
    analyseTargetDeviation (curveToJudge());
    updateAdvice();
}

// The average counts only while averaging is on and holds something; until its first frame the
// live curve is judged. The result refers to a member that later ticks change, so a caller who
// keeps it must copy it, as storeSnapshot does.
const std::vector<float>& RTAPanel::curveToJudge() const
{
    return averaging && ! average.mean().empty() ? average.mean() : displayCurve;
}

//==============================================================================
void RTAPanel::setCalibration (bool isCalibrated, float offsetDb)
{
    // Without calibration the offset is forced to 0, so code that adds it gives plain dBFS and
    // needs no test of its own.
    calibrated = isCalibrated;
    splOffsetDb = isCalibrated ? offsetDb : 0.0f;

    calibrateButton.setButtonText (calibrated ? u ("보정 지우기") : u ("보정"));
    if (calibrated)
    {
        calibrationLabel.setText (u ("보정값 ") + juce::String (splOffsetDb, 1) + u (" dB  (dB SPL)"), juce::dontSendNotification);
        calibrationLabel.setColour (juce::Label::textColourId, Theme::good);
    }
    else
    {
        calibrationLabel.setText (u ("보정 안 됨 (dBFS)"), juce::dontSendNotification);
        calibrationLabel.setColour (juce::Label::textColourId, Theme::secondaryText);
    }

    chart.setUnitLabel (calibrated ? "dB SPL" : "dBFS");

    // Moves the range only if it is in the wrong unit: one of the five dBFS ranges becomes 20 ~
    // 100 dBSPL, an SPL range goes back to the first. The synchronous notification runs
    // applyRange, so both displays change their scale right here.
    const int id = rangeBox.getSelectedId();
    if (calibrated && id < 6)
        rangeBox.setSelectedId (7, juce::sendNotificationSync);
    else if (! calibrated && id > 5)
        rangeBox.setSelectedId (1, juce::sendNotificationSync);

    // Peaks and averages gathered in the old unit would be wrong by the whole offset, so they
    // start again.
    restartPeakAndAverage();
    updateAdvice();
}

float RTAPanel::heardRiseDb() const
{
    return engine.heardLevels.reading().riseDb();
}

// Reads transferMode to know which display to empty, so applyMode calls it only after the switch.
void RTAPanel::clearResults()
{
    // What a run found belongs to that run: a new one, or the other mode, starts without it.
    levelHistory.restart();
    levelHistory.leqDb = -120.0f;
    deviation = {};
    onlyBackground = false;
    ncRating = -1;
    displayCurve.clear();
    currentCurve.clear();
    chart.setCurrent ({});
    chart.setHighlight ({});
    // analyseTargetDeviation shifts the drawn target to the level of the judged curve; with no
    // curve left, the target goes back to its own level.
    chart.setTarget (targetCurve480);
    if (transferMode)
    {
        transferDisplay->clearCurve (0);
        transferDisplay->repaint();
        phaseStrip->clear();
    }
}

void RTAPanel::restartPeakAndAverage()
{
    transferDisplay->resetPeakHold();
    chart.clearPeak();
    average.clear();
    chart.setAverage ({});
}

// The button works both ways: while calibrated, a press removes the calibration and needs no
// signal.
void RTAPanel::calibrateFromReference()
{
    if (calibrated)
    {
        setCalibration (false, 0.0f);
        return;
    }

    // An offset from a silent or stopped input would be meaningless, so below -80 dB the
    // calibration is left as it is and the label asks for the reference signal.
    if (! running || totalLevelDb < -80.0f)
    {
        calibrationLabel.setText (u ("기준 신호를 먼저 재생하세요 (입력 없음)"), juce::dontSendNotification);
        calibrationLabel.setColour (juce::Label::textColourId, Theme::caution);
        return;
    }

    // The offset is what turns the measured level into the reference: with 94 dB on the slider and
    // -26 dB measured it is 120, and a later level of -30 then reads 90 dB SPL.
    setCalibration (true, (float) referenceSplSlider.getValue() - totalLevelDb);
}

// A new target also changes the verdict on a curve that is already there, so that curve is judged
// again at once, even after the measurement has stopped.
void RTAPanel::setTargetCurve (const std::vector<float>& freqs, const std::vector<float>& dB)
{
    transferDisplay->setTarget (freqs, dB);
    targetCurve480 = RtaAnalysis::resampleCurve (freqs, dB);
    chart.setTarget (targetCurve480);

    if (! displayCurve.empty())
        analyseTargetDeviation (curveToJudge());
    updateAdvice();
}

// Asks only while no target is held, so one set earlier is never replaced here. If the provider
// has none, the panel goes on without a target and asks again at the next start or when it is next
// shown.
void RTAPanel::fetchTargetCurve()
{
    if (! targetCurve480.empty() || ! targetProvider)
        return;

    std::vector<float> freqs, dB;
    if (targetProvider (freqs, dB) && ! freqs.empty())
        setTargetCurve (freqs, dB);
}

void RTAPanel::storeSnapshot (int which)
{
    // The transfer display's curves are told apart by number: 0 is the measurement, 1 the NC
    // curve, 3 and 4 the snapshots A and B.
    if (transferMode)
    {
        if (! currentCurve.empty())
            transferDisplay->setCurve (which == 0 ? 3 : 4, currentCurve,
                                       which == 0 ? Theme::assistant.getARGB() : Theme::bodyText.getARGB(),
                                       which == 0 ? "스냅샷 A" : "스냅샷 B", false, false);
        else
            ncLabel.setText (u ("먼저 측정을 시작하세요"), juce::dontSendNotification);
        return;
    }

    // Stores the curve being judged, so with averaging on the snapshot is the average, not the
    // last frame.
    const auto& source = curveToJudge();
    if (source.empty())
    {
        ncLabel.setText (u ("먼저 측정을 시작하세요"), juce::dontSendNotification);
        return;
    }

    (which == 0 ? snapshotA : snapshotB) = source;
    chart.setSnapshot (which == 0 ? 0 : 1, source);
}

// Both displays get the range, so it is already right when the mode changes. An id outside 1 to 8,
// such as 0 for no selection, leaves them alone.
void RTAPanel::applyRange()
{
    const int id = rangeBox.getSelectedId();
    if (id < 1 || id > 8)
        return;
    const auto r = ranges[id - 1];
    transferDisplay->setDbRange (r.lo, r.hi);
    chart.setDbRange (r.lo, r.hi);
}

void RTAPanel::applyNcCurve()
{
    const int id = ncBox.getSelectedId();
    // Id 3, for example, is row 1 of the table. Here the curve goes to the transfer display only;
    // the chart receives it from the next rtaTick, together with the measured bands.
    if (id >= 2 && id <= 12)
    {
        const auto& row = RtaAnalysis::ncTable()[(size_t) id - 2];
        const auto& centres = RtaAnalysis::octaveCentres();
        transferDisplay->setCurvePoints (1, { centres.begin(), centres.end() }, { row.limits.begin(), row.limits.end() },
                                         Theme::bad.getARGB(), ("NC-" + juce::String (row.nc)).toStdString(), false, true);
        transferDisplay->repaint();
        return;
    }

    transferDisplay->clearCurve (1);
    transferDisplay->repaint();
    chart.setOctaveBands ({}, {});
}

void RTAPanel::applyMode()
{
    // Has to come before transferMode changes, because stopActivity uses it to decide what to
    // release: after the switch it would remove an audio callback while the engine's output kept
    // running.
    if (running)
        stopActivity();

    transferMode = modeBox.getSelectedId() == 2;
    clearResults();
    transferDisplay->clearCurves();
    transferDisplay->repaint();
    phaseStrip->clear();

    // These belong to the RTA mode only. resized is called after the visibility has changed, as it
    // leaves different gaps in the toolbar and places different displays in each mode.
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &referenceSplSlider, &referenceSplLabel, &calibrateButton, &calibrationLabel, &ncBox, &ncLabel,
             &averagingChoice, &snapshotAButton, &snapshotBButton, &targetButton, &chart, &spectrogram })
        c->setVisible (! transferMode);
    transferDisplay->setVisible (transferMode);
    phaseStrip->setVisible (transferMode);

    resized();
    // The toolbar's painted labels ("해상도", "평균") and separators move or go with the
    // mode: what the panel drew there before must not stay behind the moved controls.
    repaint();
    updateAdvice();
}

void RTAPanel::visibilityChanged()
{
    if (isVisible())
    {
        // The device may have changed while the panel was hidden. The button takes room from the
        // second row, so a new layout is needed only when its visibility really changes.
        if (const bool simulated = VirtualCarDsp::isCurrentDevice (engine.deviceManager); simulated != virtualDspButton.isVisible())
        {
            virtualDspButton.setVisible (simulated);
            resized();
        }
        fetchTargetCurve();
        updateAdvice();
    }
}

//==============================================================================
void RTAPanel::analyseTargetDeviation (const std::vector<float>& curve)
{
    // Background noise is no response: its distance from the target means nothing.
    deviation = onlyBackground ? RtaAnalysis::Deviation {} : RtaAnalysis::analyseDeviation (curve, targetCurve480);
    // Drawn at the level the deviation compares it at, beside the curve it judges.
    chart.setTarget (RtaAnalysis::placeTarget (curve, targetCurve480));

    // Without a significant deviation the empty highlight is still sent, which removes the mark of
    // an earlier tick. peakIndex is a position in the curve just analysed and may not be used with
    // another one.
    RtaChart::Highlight h;
    if (deviation.significant)
        h = { true, deviation.peakFrequency, curve[(size_t) deviation.peakIndex], RtaAnalysis::highlightLabel (deviation),
              Theme::caution };
    chart.setHighlight (h);
}

void RTAPanel::showReading (QualityGauge& gauge, const RtaAnalysis::Reading& r)
{
    if (r.shown)
        gauge.setValue (r.value, r.text, verdictColour (r.verdict));
    else
        gauge.clear();
}

// Called after each change of state as well as on each tick, so it works everything out from the
// members and clears whatever does not apply.
void RTAPanel::updateAdvice()
{
    // Both gauges wait until the history holds its full length, so they do not judge the first few
    // frames of a run. They also clear on stop, while the deviation gauge keeps its last value.
    if (! running || transferMode || (int) levelHistory.values.size() < RtaAnalysis::LevelHistory::length)
    {
        snrGauge.clear();
        levelGauge.clear();
    }
    else
    {
        // The background level handed on is the Leq less the rise: with a Leq of -40 dB and a rise
        // of 25 dB it is -65 dB.
        const float rise = RtaAnalysis::riseOverBackgroundDb (levelHistory, heardRiseDb());
        showReading (snrGauge, RtaAnalysis::snrReading (levelHistory.hasBackground, levelHistory.leqDb, levelHistory.leqDb - rise));
        showReading (levelGauge, RtaAnalysis::inputLevelReading (levelHistory.leqDb));
    }

    if (deviation.has && ! transferMode)
        showReading (deviationGauge, RtaAnalysis::deviationReading (deviation.rmsDb));
    else
        deviationGauge.clear();

    // When only the background is heard, that advice comes before any other, since
    // analyseTargetDeviation leaves the deviation empty then.
    const auto advice = onlyBackground && ! transferMode
                          ? RtaAnalysis::backgroundOnlyAdvice()
                          : RtaAnalysis::advise (transferMode, ! displayCurve.empty(), ! targetCurve480.empty(), deviation);
    adviceText = advice.text;
    adviceTarget = advice.target;
    adviceButton.setButtonText (advice.button);
    adviceButton.setVisible (adviceTarget.isNotEmpty());

    // Only the two cards that show these values are redrawn, as this runs on every tick.
    repaint (resultsCard);
    repaint (nextStepCard);
}

//==============================================================================
RTAPanel::SideColumn RTAPanel::sideColumn (int rest)
{
    // Shares the column's height among three cards with two gaps of 12 pixels. Quality and next
    // step first take up to 176 and 156; if the results card then has less than 124, the next step
    // gives way first, down to 100, then the quality card, down to 128.
    SideColumn c;
    c.quality = std::max (0, std::min (rest, 176));
    c.nextStep = std::max (0, std::min (rest - c.quality - 12, 156));
    const auto resultsNow = [&] { return rest - c.quality - c.nextStep - 24; };
    constexpr int resultsWanted = 124, nextLeast = 100, qualityLeast = 128;
    // For a height of 420 the results start with 64. The next step drops from 156 to its least,
    // 100, which makes 120; the quality card then gives the last 4 and becomes 172, so the results
    // reach 124.
    if (resultsNow() < resultsWanted && c.nextStep > nextLeast)
        c.nextStep = std::max (nextLeast, c.nextStep - (resultsWanted - resultsNow()));
    if (resultsNow() < resultsWanted && c.quality > qualityLeast)
        c.quality = std::max (qualityLeast, c.quality - (resultsWanted - resultsNow()));
    c.results = std::max (0, resultsNow());
    return c;
}

void RTAPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    separators.clear();

    const int t = std::min (h, 44);
    toolbarArea = { 0, 0, w, t };
    const int cy = 2, ch = std::max (0, t - 4);

    // The toolbar in order: a control with its width, or a gap (null) of that many
    // pixels; a separator follows the gaps marked so. Where the row is wider than the
    // panel, buttons, choices and gaps shrink by one factor so the last buttons stay
    // usable; the two boxes keep their width, as their texts would wrap.
    struct Item { juce::Component* c; int width; bool separatorAfter = false; };
    // The 46 pixels leave room for the label that paint draws left of the choice, 42 wide with a
    // gap of 4; the 34 before the averaging choice do the same with 30 and 4. Change them together
    // with paint.
    std::vector<Item> items { { &startButton, 128 }, { nullptr, 8 }, { &modeBox, 112 }, { nullptr, 12, true },
                              { nullptr, 12 + 46 }, { &smoothingChoice, smoothingChoice.idealWidth() } };
    if (! transferMode)
        items.insert (items.end(), { { nullptr, 8 + 34 }, { &averagingChoice, averagingChoice.idealWidth() } });
    items.insert (items.end(), { { nullptr, 8 }, { &rangeBox, 140 }, { nullptr, 8 }, { &peakHoldButton, 92 },
                                 { nullptr, 12, true }, { nullptr, 12 } });
    if (! transferMode)
        items.insert (items.end(), { { &targetButton, 92 }, { nullptr, 8 }, { &snapshotAButton, 84 }, { nullptr, 8 },
                                     { &snapshotBButton, 84 }, { nullptr, 8 } });
    items.push_back ({ &resetViewButton, 72 });

    // Gaps have a null component and so count as flexible.
    const auto keepsWidth = [this] (const juce::Component* c) { return c == &modeBox || c == &rangeBox; };
    int fixed = 0, flexible = 0;
    for (const auto& item : items)
        (keepsWidth (item.c) ? fixed : flexible) += item.width;
    // With 252 pixels fixed, 880 flexible and a panel 1000 wide the factor is 748 / 880 = 0.85, so
    // the start button gets 108 instead of 128. If even the two boxes do not fit, the factor is 0.
    const double shrink = fixed + flexible > w && flexible > 0
                            ? juce::jlimit (0.0, 1.0, (double) (w - fixed) / flexible) : 1.0;

    RowCursor row { 0, w };
    for (const auto& item : items)
    {
        const int width = keepsWidth (item.c) ? item.width : (int) (item.width * shrink);
        if (item.c != nullptr)
            item.c->setBounds (row.take (width, cy, ch));
        else
            row.skip (width);
        if (item.separatorAfter)
            separators.push_back (row.x);
    }

    int y = std::min (h, t + 6);
    const int r = std::max (0, std::min (h - y, 34));
    controlRowArea = { 0, y, w, r };
    // This row is filled from the right first. With a width of 1200 the clear button starts at
    // 1090 and the virtual DSP button, when visible, at 952; what is left of rowEnd goes to the
    // calibration controls.
    const int clearWidth = std::min (110, w);
    clearPeakButton.setBounds (w - clearWidth, y + 2, clearWidth, std::max (0, r - 4));
    int rowEnd = w - clearWidth;
    if (virtualDspButton.isVisible())
    {
        const int dspWidth = std::min (130, std::max (0, rowEnd - 8));
        virtualDspButton.setBounds (rowEnd - 8 - dspWidth, y + 2, dspWidth, std::max (0, r - 4));
        rowEnd = std::max (0, rowEnd - 8 - dspWidth);
    }
    if (! transferMode)
    {
        RowCursor cr { 0, rowEnd };
        referenceSplSlider.setBounds (cr.take (140, y + 4, r - 8));
        referenceSplLabel.setBounds (cr.take (130, y, r));
        calibrateButton.setBounds (cr.take (110, y + 2, r - 4));
        cr.skip (8);
        calibrationLabel.setBounds (cr.take (230, y, r));
        ncBox.setBounds (cr.take (110, y + 2, r - 4));
        cr.skip (8);
        ncLabel.setBounds (cr.take (200, y, r));
    }

    const int y0 = std::min (h, y + r + 12);
    // A panel up to 1100 pixels wide gets the narrower column of 300, a wider one 360.
    const int side = std::min (w, w < 1101 ? 300 : 360);
    const int xs = w - side;
    const int rest = h - y0;

    const auto column = sideColumn (rest);
    qualityCard = { xs, y0, side, column.quality };
    const int nextHeight = column.nextStep;
    // Fixed to the bottom edge while the quality card stays at the top; the results card takes the
    // space between, so a lack of height ends in an empty card and not in an overlap.
    nextStepCard = { xs, h - nextHeight, side, nextHeight };
    const int resultsTop = std::min (h, qualityCard.getBottom() + 12);
    resultsCard = { xs, resultsTop, side, std::max (0, nextStepCard.getY() - 12 - resultsTop) };

    const int gaugeWidth = std::max (0, side - 20);
    // Leaves room for the title above and the hint line below: the full card of 176 gives gauges
    // of 116, the least one of 128 gives 68.
    const int gaugeHeight = std::max (0, std::min (qualityCard.getHeight() - 44 - 16, 116));
    const int third = gaugeWidth / 3;
    const int gy = std::min (h, y0 + 34);
    snrGauge.setBounds (xs + 10, gy, third, gaugeHeight);
    levelGauge.setBounds (xs + 10 + third, gy, third, gaugeHeight);
    // The last gauge takes the rest of the division: of 280 pixels the first two get 93 each and
    // this one 94.
    deviationGauge.setBounds (xs + 10 + 2 * third, gy, gaugeWidth - 2 * third, gaugeHeight);
    snrHintLabel.setBounds (xs + 10, gy + gaugeHeight, gaugeWidth, std::max (0, std::min (16, qualityCard.getBottom() - gy - gaugeHeight)));

    const int buttonHeight = std::max (0, std::min (nextStepCard.getHeight() - 32, 42));
    adviceButton.setBounds (xs + 16, nextStepCard.getBottom() - 16 - buttonHeight, std::max (0, side - 32), buttonHeight);

    const int chartRight = std::max (0, xs - 12);
    const juce::Rectangle<int> chartArea (0, y0, chartRight, std::max (0, rest));
    // The lower display is cut off first, so when height runs short the upper one shrinks before
    // it.
    auto area = chartArea;
    if (transferMode)
    {
        phaseStrip->setBounds (area.removeFromBottom (std::min (area.getHeight(), 110)));
        area.removeFromBottom (std::min (area.getHeight(), 8));
        transferDisplay->setBounds (area);
    }
    else
    {
        spectrogram.setBounds (area.removeFromBottom (std::min (area.getHeight(), 150)));
        area.removeFromBottom (std::min (area.getHeight(), 12));
        chart.setBounds (area);
    }
}

//==============================================================================
void RTAPanel::paint (juce::Graphics& g)
{
    // The positions come from the last resized, which means a change of layout must go through it
    // before painting.
    for (int x : separators)
    {
        g.setColour (Theme::disabledOutline);
        g.fillRect (x, toolbarArea.getY() + 8, 1, std::max (0, toolbarArea.getHeight() - 16));
    }

    if (! transferMode)
    {
        g.setColour (Theme::secondaryText);
        g.setFont (juce::Font (11.0f, juce::Font::bold));
        g.drawText (u ("해상도"), smoothingChoice.getX() - 4 - 42, toolbarArea.getY(), 42, toolbarArea.getHeight(),
                    juce::Justification::centredRight, false);
        g.drawText (u ("평균"), averagingChoice.getX() - 4 - 30, toolbarArea.getY(), 30, toolbarArea.getHeight(),
                    juce::Justification::centredRight, false);
    }

    // The side column is drawn as a whole or not at all; the quality card is the first to get
    // height, so without it the others have none either.
    if (qualityCard.getWidth() > 0 && qualityCard.getHeight() > 0)
    {
        drawCard (g, qualityCard, u ("측정 품질"));
        drawCard (g, resultsCard, u ("결과"));
        drawResults (g);
        drawCard (g, nextStepCard, u ("다음 단계"));
        drawNextStep (g);
    }
}

void RTAPanel::drawCard (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title) const
{
    paintCard (g, area.toFloat(), Theme::cardFill, Theme::disabledOutline);
    g.setColour (Theme::secondaryText);
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    g.drawText (title, area.getX() + 16, area.getY() + 12, std::max (0, area.getWidth() - 32), 14,
                juce::Justification::centredLeft, false);
}

void RTAPanel::drawValueTile (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& value,
                              const juce::String& caption, juce::Colour valueColour) const
{
    g.setColour (Theme::controlFill);
    g.fillRoundedRectangle (area.toFloat(), 10.0f);
    const int inner = std::max (0, area.getWidth() - 20);
    g.setColour (valueColour);
    g.setFont (monoFont (23.0f));
    g.drawFittedText (value, area.getX() + 10, area.getY() + 10, inner, 30, juce::Justification::centredLeft, 1, 0.8f);
    g.setColour (Theme::secondaryText);
    g.setFont (juce::Font (12.0f));
    g.drawFittedText (caption, area.getX() + 10, area.getY() + 44, inner, 18, juce::Justification::centredLeft, 1, 0.8f);
}

void RTAPanel::drawValueRow (juce::Graphics& g, juce::Rectangle<int>& remaining, const juce::String& label,
                             const juce::String& value) const
{
    // Takes its strip from the caller's area, so successive calls stack downwards; once the height
    // is used up, further rows are simply not drawn.
    const auto row = remaining.removeFromTop (std::min (remaining.getHeight(), 26));
    if (row.isEmpty())
        return;
    g.setColour (Theme::disabledOutline);
    g.fillRect (row.getX(), row.getY(), row.getWidth(), 1);
    g.setColour (Theme::bodyText);
    g.setFont (juce::Font (13.0f));
    g.drawText (label, row, juce::Justification::centredLeft, true);
    g.setColour (Theme::valueText);
    SymbolText::draw (g, value, monoFont (13.0f), row, juce::Justification::centredRight);
}

void RTAPanel::drawResults (juce::Graphics& g) const
{
    const auto& card = resultsCard;
    const int innerX = card.getX() + 14, inner = std::max (0, card.getWidth() - 28);
    // The 50 pixels are the 36 above the tiles and 14 below. A card of 124, the height sideColumn
    // aims for, is just enough for full tiles of 74.
    const int tileHeight = std::min (std::max (0, card.getHeight() - 50), 74);
    const int leftWidth = std::max (0, inner / 2 - 5);
    const juce::Rectangle<int> leftTile (innerX, card.getY() + 36, leftWidth, tileHeight);
    const juce::Rectangle<int> rightTile (innerX + leftWidth + 10, card.getY() + 36, std::max (0, inner - leftWidth - 10), tileHeight);

    // A level is shown only when there is also a curve, so after clearResults the tile reads "--".
    // The Leq is kept without the offset, which is added only for the text.
    const bool haveLevel = ! levelHistory.values.empty() && ! displayCurve.empty();
    drawValueTile (g, leftTile, haveLevel ? juce::String (levelHistory.leqDb + splOffsetDb, 1) : juce::String ("--"),
                   calibrated ? u ("평균 dB SPL") : u ("평균 dBFS · 보정 전"), Theme::valueText);
    drawValueTile (g, rightTile, RtaAnalysis::ncTileText (calibrated, ncRating), u ("배경 소음 등급"),
                   calibrated ? Theme::valueText : Theme::secondaryText);

    // The rows get what lies between the tiles and 10 pixels above the card's lower edge. In a
    // card of 124 the tiles end at 110, so nothing is left and no row appears.
    auto rows = juce::Rectangle<int> (innerX, leftTile.getBottom() + 10, inner, 0);
    rows.setBottom (std::max (rows.getY(), card.getBottom() - 10));

    const auto values = resultRows();
    drawValueRow (g, rows, u ("목표 대비 (200 Hz–8 kHz)"), values.target);
    drawValueRow (g, rows, u ("가장 큰 차이"), values.largest);

    // The note comes after the two rows have taken their strips and needs more than 30 pixels of
    // what remains. Its box is at most 52 high, including the 6 that separate it from the rows.
    if (values.note.isNotEmpty() && rows.getHeight() > 30)
    {
        auto box = rows.withHeight (std::min (rows.getHeight(), 52));
        box.removeFromTop (6);
        const auto tint = deviation.isNarrowDip() ? Theme::caution : Theme::measuring;
        g.setColour (tint.withAlpha ((juce::uint8) 0x1f));
        g.fillRoundedRectangle (box.toFloat(), 8.0f);
        g.setColour (Theme::bodyText);
        SymbolText::drawFitted (g, values.note, juce::Font (13.0f), box.reduced (10),
                                juce::Justification::centredLeft, 2, 0.9f);
    }
}

// The mean is given whenever a deviation was computed, but the largest difference and its note
// only when it is significant. Without a deviation the first row tells a lacking target apart from
// a target with nothing to compare yet.
RTAPanel::ResultRows RTAPanel::resultRows() const
{
    ResultRows r;
    r.target = deviation.has ? u ("평균 ") + juce::String (deviation.rmsDb, 1) + " dB"
             : targetCurve480.empty() ? u ("목표 곡선 없음") : juce::String ("--");
    r.largest = deviation.significant ? RtaAnalysis::frequencyText (deviation.peakFrequency) + " "
                                            + RtaAnalysis::signedDbText (deviation.peakDb) + " dB"
                                      : juce::String ("--");
    if (deviation.significant && deviation.kind.isNotEmpty())
        r.note = RtaAnalysis::deviationNote (deviation);
    return r;
}

void RTAPanel::drawNextStep (juce::Graphics& g) const
{
    const auto& card = nextStepCard;
    if (adviceTarget.isNotEmpty())
    {
        g.setColour (adviceOutline);
        g.drawRoundedRectangle (card.toFloat().reduced (0.5f), 16.0f, 1.0f);
    }

    // The text starts 36 below the card's top and stops 16 above its bottom. A visible button
    // takes 48 more, its height of 42 and a gap of 6: a card of 156 leaves 104 for the text alone
    // and 56 with the button.
    int height = std::max (0, card.getHeight() - 52);
    if (adviceButton.isVisible())
        height = std::max (0, height - 48);
    g.setColour (Theme::bodyText);
    SymbolText::drawFitted (g, adviceText, juce::Font (13.0f),
                            { card.getX() + 16, card.getY() + 36, std::max (0, card.getWidth() - 32), height },
                            juce::Justification::topLeft, 3, 0.9f);
}

KeepInSight::Areas RTAPanel::keepInSight() const
{
    Areas areas;
    addShown (areas.now, *this, { &startButton });
    return areas;
}

//==============================================================================
void RTAPanel::connect (ScreenServices& shell)
{
    // The handlers keep a reference to shell, so it must outlive their use by this panel. Until
    // this call they are empty, which is why each place that calls one tests it first.
    onOpenVirtualDsp = [&shell] { shell.openVirtualDsp(); };
    targetProvider = [&shell] (std::vector<float>& freqs, std::vector<float>& db)
    {
        // The frequencies tell whether there is a target: if they come back empty the result is
        // false and fetchTargetCurve leaves the panel without one.
        shell.targetCurve (freqs, db);
        return ! freqs.empty();
    };
    onOpenPanel = [&shell] (const juce::String& key) { shell.showPanel (key); };
}
