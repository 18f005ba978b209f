/*
 * Plays pink noise, feeds it with the microphone signal to a transfer-function analyser, and shows
 * the room figures taken from the resulting impulse. start resets the analyser and registers the
 * panel as audio callback; the callback makes the noise and pushes both signals, while a timer
 * polls for results, analyses them and updates labels, charts and the session record. The level,
 * sample rate and sample count are shared between the two sides. stopActivity undoes start and
 * also serves the destructor and the check for missing input.
 */
#include "panels/acoustics/AcousticsPanel.h"

#include "engine/CallbackBlocks.h"
#include "panels/acoustics/AcousticsAnalysis.h"
#include "panels/acoustics/MeasurementRun.h"
#include "ui/ButtonStyles.h"
#include "ui/Theme.h"

namespace
{
    // The literals are UTF-8, which juce::String's plain const char* constructor does not expect.
    juce::String korean (const char* text) { return juce::String::fromUTF8 (text); }
}

AcousticsPanel::AcousticsPanel (AudioEngine& e) : engine (e)
{
    analyser = TransferFunctionAnalyser::create();
    settings = { 14, 0.95f, 20, 5.0f, 150.0f, 0 };

    startButton.setButtonText (korean ("시작"));
    styleStartStopButton (startButton);
    // One button both starts and stops, going by the running flag.
    startButton.onClick = [this]
    {
        if (running)
            stopActivity();
        else
            start();
    };
    addAndMakeVisible (startButton);

    levelSlider.setSliderStyle (juce::Slider::LinearBar);
    levelSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    levelSlider.setRange (5.0, 100.0, 1.0);
    levelSlider.onValueChange = [this] { onLevelChanged(); };
    // Set after onValueChange, so the notification, which arrives later on the message thread,
    // runs onLevelChanged and sets the first gain.
    levelSlider.setValue (40.0, juce::sendNotificationAsync);
    addAndMakeVisible (levelSlider);

    levelLabel.setText ("40%", juce::dontSendNotification);
    levelLabel.setColour (juce::Label::textColourId, Theme::bodyText);
    addAndMakeVisible (levelLabel);

    // Item ids run 1 to 6 for orders 12 to 17, as JUCE keeps id 0 for "nothing selected";
    // applyAnalyserSettings adds the 11 back.
    for (int order = 12; order <= 17; ++order)
        fftCombo.addItem ("Power:" + juce::String (order), order - 11);
    // Id 5 is order 16, a frame of 65536 samples. No notification is sent, as the settings are
    // applied once at the end of the constructor.
    fftCombo.setSelectedId (5, juce::dontSendNotification);
    fftCombo.setTooltip (korean ("FFT 크기 (2의 거듭제곱): 클수록 긴 잔향을 담지만 측정이 길어집니다"));
    fftCombo.onChange = [this] { applyAnalyserSettings(); };
    addAndMakeVisible (fftCombo);

    // Ids start at 1 and follow the order of the window table in irPostMsFor; the two lists must
    // be changed together.
    windowCombo.addItemList ({ "200 ms", "500 ms", "1000 ms", "1500 ms", "2000 ms", "2700 ms" }, 1);
    windowCombo.setSelectedId (4, juce::dontSendNotification);
    windowCombo.onChange = [this] { applyAnalyserSettings(); };
    addAndMakeVisible (windowCombo);

    hintLabel.setText (korean ("핑크노이즈로 긴 임펄스 응답을 잡는 데 몇 초 걸립니다. 감쇠·STI 값은 조금씩 안정됩니다."), juce::dontSendNotification);
    hintLabel.setColour (juce::Label::textColourId, Theme::secondaryText);
    addAndMakeVisible (hintLabel);

    addResultLabel (edtLabel, "EDT: --");
    addResultLabel (t20Label, "T20: --");
    addResultLabel (t30Label, "T30: --");
    addResultLabel (c50Label, "C50: --");
    addResultLabel (c80Label, "C80: --");
    addResultLabel (d50Label, "D50: --");
    addResultLabel (tsLabel, "Ts: --");
    // The acoustics figures keep their standard names; the tooltips say them in Korean.
    edtLabel.setTooltip (korean ("EDT: 초기 감쇠 시간 (처음 10 dB 감쇠로 본 잔향 시간)"));
    t20Label.setTooltip (korean ("T20: 20 dB 감쇠 구간으로 추정한 잔향 시간"));
    t30Label.setTooltip (korean ("T30: 30 dB 감쇠 구간으로 추정한 잔향 시간"));
    c50Label.setTooltip (korean ("C50: 명료도 (처음 50 ms 에너지 대 나머지, 말소리)"));
    c80Label.setTooltip (korean ("C80: 명료도 (처음 80 ms 에너지 대 나머지, 음악)"));
    d50Label.setTooltip (korean ("D50: 선명도 (처음 50 ms 에너지의 비율)"));
    tsLabel.setTooltip (korean ("Ts: 중심 시간 (에너지 무게 중심)"));
    addResultLabel (stiLabel, "STI (근사): --");

    decayChart = std::make_unique<DecayChart>();
    bandStrip = std::make_unique<BandRTStrip>();
    addAndMakeVisible (*decayChart);
    addAndMakeVisible (*bandStrip);

    // Comes last because it reads both combo boxes, which need their items and selection by then.
    applyAnalyserSettings();
}

AcousticsPanel::~AcousticsPanel()
{
    // The device manager holds a plain pointer to this panel, so the callback has to be removed
    // before the members it uses are destroyed.
    stopActivity();
}

void AcousticsPanel::addResultLabel (juce::Label& label, const char* text)
{
    // Goes through korean because the STI label holds Hangul.
    label.setText (korean (text), juce::dontSendNotification);
    label.setFont (juce::Font (14.0f, juce::Font::bold));
    label.setColour (juce::Label::textColourId, Theme::valueText);
    addAndMakeVisible (label);
}

void AcousticsPanel::onLevelChanged()
{
    const double v = levelSlider.getValue();
    // Squaring gives finer control at low levels: 40 % becomes a gain of 0.16, 100 % stays 1.
    gain = (float) ((v / 100.0) * (v / 100.0));
    levelLabel.setText (juce::String ((int) v) + "%", juce::dontSendNotification);
}

void AcousticsPanel::applyAnalyserSettings()
{
    if (analyser == nullptr)
        return;
    const int order = fftCombo.getSelectedId() + 11;
    // The window depends on the sample rate, so this runs again at each start and when a device
    // announces its rate on the message thread.
    const float irPostMs = AcousticsAnalysis::irPostMsFor (order, windowCombo.getSelectedId(), sampleRate.load());
    // Kept in the member as well, because timerCallback hands the same irPostMs to the analysis.
    settings = { order, 0.92f, 20, 20.0f, irPostMs, 0, true };
    analyser->setSettings (settings);
}

void AcousticsPanel::start()
{
    if (running)
        return;
    applyAnalyserSettings();
    // The analyser, sample count and start time are made ready before the callback is added, since
    // audio can arrive as soon as it is registered.
    analyser->reset();
    analyser->enabled = true;
    pushedSamples = 0;
    startedAtMs = juce::Time::getMillisecondCounterHiRes();
    engine.deviceManager.addAudioCallback (this);
    running = true;
    MeasurementRun::showRunning (startButton, true, korean ("시작"));
    // About 15 polls a second.
    startTimer (66);
}

void AcousticsPanel::stopActivity()
{
    // Makes repeated calls harmless, for instance the destructor's after the user has already
    // stopped.
    if (! running)
        return;
    running = false;
    MeasurementRun::showRunning (startButton, false, korean ("시작"));
    analyser->enabled = false;
    // Once this returns, the device manager no longer calls the panel.
    engine.deviceManager.removeAudioCallback (this);
    stopTimer();
}

void AcousticsPanel::checkForStall (double nowMs)
{
    // Gives up when more than 2000 ms have passed without one sample pushed. Silence from a
    // connected microphone still counts as input, because samples are counted, not their level.
    if (! running || pushedSamples.load() > 0 || nowMs - startedAtMs <= 2000.0)
        return;
    // Stops first, then leaves the reason in the hint label, where the next analysed result or
    // stall replaces it.
    stopActivity();
    hintLabel.setText (MeasurementRun::noInputText(), juce::dontSendNotification);
    hintLabel.setColour (juce::Label::textColourId, Theme::caution);
}

void AcousticsPanel::timerCallback()
{
    checkForStall (juce::Time::getMillisecondCounterHiRes());
    // Most of the work below is skipped until the analyser has something new.
    if (analyser == nullptr || ! analyser->hasNewResult.load())
        return;

    const auto snapshot = analyser->getResult();
    if (! snapshot.valid || snapshot.impulse.empty())
        return;

    AcousticsAnalysis::Figures figures;
    const double fs = snapshot.sampleRate;
    // An impulse too short to analyse leaves labels, charts and record at their previous values.
    if (! AcousticsAnalysis::analyse (snapshot.impulse, (float) snapshot.peakIndex, fs, settings.irPostMs, figures))
        return;

    // Speech transmission and band decays are refreshed on every 15th analysed result, so at most
    // about once a second (15 x 66 ms). In between, stiValue and stiGrade keep their last values
    // and are reused below.
    if (++tickCount >= 15)
    {
        tickCount = 0;
        int n = 0;
        // The same cut that analyse made, so figures.fitEnd fits this segment.
        const float* x = AcousticsAnalysis::segment (snapshot.impulse, (float) snapshot.peakIndex, n);
        const auto sti = RoomAcoustics::speechTransmissionIndex (x, n, fs);
        stiValue = sti.sti;
        stiGrade = sti.grade;
        auto bands = RoomAcoustics::bandDecay (x, n, fs, figures.fitEnd);
        // Must come before the move on the next line, which gives the bands away to the strip.
        AcousticsAnalysis::fillBands (acoustics, bands);
        bandStrip->setBands (std::move (bands));
    }

    const auto& d = figures.decay;
    decayChart->setCurve (figures.curveDb, fs);
    // Markers need only a valid fit. An untrusted T20 or T30 is therefore still drawn, though fill
    // stores it as 0.
    decayChart->setMarker (0, d.edt.valid, d.edt.rt60Ms, Theme::edtMarker.getARGB(), "EDT");
    decayChart->setMarker (1, d.t20.valid, d.t20.rt60Ms, Theme::t20Marker.getARGB(), "T20");
    decayChart->setMarker (2, d.t30.valid, d.t30.rt60Ms, Theme::t30Marker.getARGB(), "T30");

    // Placed after the block above so that a freshly computed STI goes into the record at once.
    AcousticsAnalysis::fill (acoustics, figures, stiValue);

    const auto t = AcousticsAnalysis::texts (figures, stiValue, stiGrade);
    edtLabel.setText (t.edt, juce::dontSendNotification);
    t20Label.setText (t.t20, juce::dontSendNotification);
    t20Label.setColour (juce::Label::textColourId, t.t20Trusted ? Theme::valueText : Theme::caution);
    t30Label.setText (t.t30, juce::dontSendNotification);
    t30Label.setColour (juce::Label::textColourId, t.t30Trusted ? Theme::valueText : Theme::caution);
    hintLabel.setText (t.hint, juce::dontSendNotification);
    // T20 alone decides the colour: a hint that only T30 is doubtful stays in the normal one.
    hintLabel.setColour (juce::Label::textColourId, t.t20Trusted ? Theme::secondaryText : Theme::caution);
    c50Label.setText (t.c50, juce::dontSendNotification);
    c80Label.setText (t.c80, juce::dontSendNotification);
    d50Label.setText (t.d50, juce::dontSendNotification);
    tsLabel.setText (t.ts, juce::dontSendNotification);
    stiLabel.setText (t.sti, juce::dontSendNotification);
}

void AcousticsPanel::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (device == nullptr)
        return;
    // Stored before applyAnalyserSettings runs below, which derives the impulse window from it.
    sampleRate = device->getCurrentSampleRate();
    analyser->sampleRate = sampleRate.load();
    // At least 1024 samples, even if the device announces a smaller block or none.
    noiseBuffer.assign ((size_t) std::max (device->getCurrentBufferSizeSamples(), 1024), 0.0f);
    // Called on the message thread while the callback is being registered.
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        applyAnalyserSettings();
}

void AcousticsPanel::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                                       int numOutputs, int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    const juce::ScopedNoDenormals noDenormals;

    // Output buffers may hold old data on entry, so they are silenced before the noise is copied
    // in.
    CallbackBlocks::clearOutputs (outputs, numOutputs, numSamples);

    const float* mic = nullptr;
    // The chosen channel is limited to those the device delivers: channel 5 of a two-input device
    // becomes 1. The pointer may still be null, and then noise plays but nothing is analysed or
    // counted.
    if (numInputs > 0)
        mic = inputs[juce::jlimit (0, numInputs - 1, engine.micInputChannel.load())];

    // Sized when the device started; a longer block than announced is played and analysed
    // in pieces of it, so the callback never allocates and the noise never drops out.
    const int chunk = (int) noiseBuffer.size();
    // Read once per callback, so a level change takes effect at the next block.
    const float g = gain.load() * 0.11f;
    // A block of 2500 with a buffer of 1024 runs as 1024, 1024 and 452. The chunk > 0 test matters
    // while the buffer is empty: start would not advance and the loop would not end.
    for (int start = 0; chunk > 0 && start < numSamples; start += chunk)
    {
        const int n = std::min (chunk, numSamples - start);
        for (int i = 0; i < n; ++i)
        {
            // The cast maps the signed random integer to 0 ... 2^32 - 1, so white lies in [-1, 1):
            // 0 gives -1 and 2^31 gives 0.
            const double white = 2.0 * ((double) (juce::uint32) random.nextInt() / 4294967296.0) - 1.0;
            noiseBuffer[(size_t) i] = pink.next (white) * g;
        }

        // The same noise goes to each output channel that is present.
        for (int c = 0; c < numOutputs; ++c)
            if (outputs[c] != nullptr)
                juce::FloatVectorOperations::copy (outputs[c] + start, noiseBuffer.data(), n);

        if (mic != nullptr)
        {
            // Reference and microphone are pushed as equally long pieces from the same position of
            // the block, which keeps them aligned in time.
            analyser->push (noiseBuffer.data(), mic + start, n);
            // Raising this above 0 is what keeps checkForStall from stopping the run.
            pushedSamples += n;
        }
    }
}

void AcousticsPanel::paint (juce::Graphics& g)
{
    g.fillAll (Theme::panelBackground);
}

void AcousticsPanel::resized()
{
    // A and B are the width and height inside a 6-pixel margin, never negative.
    const int A = std::max (getWidth() - 12, 0), B = std::max (getHeight() - 12, 0);
    const int R = std::min (B, 38);
    int x = 8, rest = std::max (0, getWidth() - 8);
    // Takes up to width pixels from the left of what remains, 4 of them as a gap. When the row
    // runs out, later controls shrink to nothing instead of overlapping.
    const auto place = [&] (juce::Component& c, int width)
    {
        const int w = std::min (rest, width);
        c.setBounds (x, 8, std::max (0, w - 4), std::max (0, R - 4));
        x += w;
        rest -= w;
    };
    place (startButton, 80);
    place (levelSlider, 90);
    place (levelLabel, 52);
    place (fftCombo, 100);
    place (windowCombo, 90);
    // The hint gets the rest of the row: at a panel width of 600 the controls use 412 of 592
    // pixels and it is 170 wide.
    hintLabel.setBounds (x, 8, std::max (0, rest - 4 - 6), std::max (0, R - 4));

    // Each strip takes at most what the ones above left, so a low panel gives heights of 0, not
    // negative ones.
    const int g1 = std::min (B - R, 4), h = std::min (B - R - g1, 26);
    juce::Label* labels[] { &edtLabel, &t20Label, &t30Label, &c50Label, &c80Label, &d50Label, &tsLabel, &stiLabel };
    // Whole pixels only: an inner width of 588 gives cells of 73 and leaves 4 unused at the right.
    const int cellW = A / 8;
    for (int i = 0; i < 8; ++i)
        labels[i]->setBounds (6 + i * cellW + 2, 8 + R + g1, std::max (0, cellW - 4), std::max (0, h - 4));

    const int G = B - R - g1 - h, g2 = std::min (G, 4);
    // The band strip is served before the chart, which gets what is left. With B = 300, G is 232,
    // the strip takes 74 and the chart 150 after two gaps of 4.
    const int t = std::min (G - g2, 74);
    bandStrip->setBounds (6, B - t + 6, A, t);
    decayChart->setBounds (6, R + g1 + h + g2 + 6, A, std::max (0, G - g2 - t - std::min (G - g2 - t, 4)));
}
