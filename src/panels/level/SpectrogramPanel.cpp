/*
 * Draws a scrolling heat picture of the input spectrum and switches a test noise on and off. While
 * running, a timer fetches a spectrum, addColumn shifts the image one pixel left and colours a new
 * right-hand column, and paint stretches the image into the area below the controls. The image and
 * ceilingDb belong together: colours are fixed when a column is written, so a later change of
 * ceiling does not recolour older ones. Drawing and noise are started separately, but stopActivity
 * ends both.
 */
#include "panels/level/SpectrogramPanel.h"

#include "engine/AudioEngine.h"
#include "ui/ButtonStyles.h"
#include "ui/LayoutBands.h"
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace
{
    // The literals are Korean, and juce::String's plain char constructor expects ASCII, so they
    // are converted explicitly.
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    // Shared by resized and imageArea, which must reserve the same bands or the picture would
    // overlap the controls.
    constexpr int margin = 16, buttonRow = 46, gap = 8, noteRow = 18, labelColumn = 40;
}

SpectrogramPanel::SpectrogramPanel (AudioEngine& e) : engine (e)
{
    startButton.setButtonText (utf8 ("시작"));
    stopButton.setButtonText (utf8 ("정지"));
    clearButton.setButtonText (utf8 ("지우기"));
    pinkButton.setButtonText (utf8 ("핑크노이즈 재생"));
    stylePrimaryButton (startButton);
    styleDangerButton (stopButton);
    for (auto* b : { &startButton, &stopButton, &clearButton, &pinkButton })
        addAndMakeVisible (*b);

    statusLabel.setColour (juce::Label::textColourId, Theme::bodyText);
    statusLabel.setFont (juce::Font (15.0f));
    noteLabel.setColour (juce::Label::textColourId, Theme::secondaryText);
    noteLabel.setFont (juce::Font (13.0f));
    noteLabel.setText (utf8 ("색은 최근 가장 큰 소리를 기준으로 자동 조정됩니다 -- 절대 음압이 아니라 상대적인 세기입니다."),
                       juce::dontSendNotification);
    addAndMakeVisible (statusLabel);
    addAndMakeVisible (noteLabel);

    startButton.onClick = [this] { start(); };
    stopButton.onClick = [this] { stopActivity(); };
    clearButton.onClick = [this] { clearImage(); repaint(); };
    pinkButton.onClick = [this] { togglePinkNoise(); };

    clearImage();
    enterStopped();
    // The picture starts empty: say what fills it.
    statusLabel.setText (utf8 ("'시작'을 누르면 마이크 소리를 그립니다"), juce::dontSendNotification);
}

SpectrogramPanel::~SpectrogramPanel()
{
    // Without this, noise started here would be left switched on in the engine after the panel is
    // gone. The engine must therefore outlive the panel.
    stopActivity();
}

// Ends drawing but leaves the noise and the image alone. The constructor also uses it to set the
// initial button states.
void SpectrogramPanel::enterStopped()
{
    running = false;
    stopTimer();
    startButton.setEnabled (true);
    stopButton.setEnabled (false);
    statusLabel.setText (utf8 ("정지됨"), juce::dontSendNotification);
}

// Keeps the existing image and ceiling, so a restart carries on beside the old columns with no
// mark for the pause. At 50 ms a column, the 480 columns span 24 seconds.
void SpectrogramPanel::start()
{
    running = true;
    startButton.setEnabled (false);
    stopButton.setEnabled (true);
    statusLabel.setText (utf8 ("실행 중"), juce::dontSendNotification);
    startTimer (50);
}

void SpectrogramPanel::stopActivity()
{
    enterStopped();
    // The flag has to be tested, since a bare toggle would start the noise when it is off.
    if (pinkNoiseOn)
        togglePinkNoise();
}

void SpectrogramPanel::togglePinkNoise()
{
    if (! pinkNoiseOn)
    {
        engine.startOutput (1);
        pinkNoiseOn = true;
        pinkButton.setButtonText (utf8 ("핑크노이즈 정지"));
        pinkButton.setColour (juce::TextButton::buttonColourId, Theme::bad);
    }
    else
    {
        engine.stopOutput();
        pinkNoiseOn = false;
        pinkButton.setButtonText (utf8 ("핑크노이즈 재생"));
        pinkButton.setColour (juce::TextButton::buttonColourId, Theme::controlFill);
    }
}

void SpectrogramPanel::clearImage()
{
    image.clear (image.getBounds(), Theme::spectrogramEmpty);
    // The ceiling is reset too; otherwise a loud sound from before the clear would keep darkening
    // new columns. Callers request the repaint themselves.
    ceilingDb = emptyCeilingDb;
}

juce::Colour SpectrogramPanel::heatColour (float t) noexcept
{
    // Written as a negation so that NaN also lands on the lowest colour.
    if (! (t >= 0.0f))
        return Theme::heatStops[0];
    const float b = std::min (t, 1.0f) * 4.0f;
    // Capping k at 3 keeps k + 1 within the five stops: t = 1 gives b = 4, k = 3 and a fraction of
    // 1, exactly the last stop. For t = 0.6, b is 2.4, which lies 0.4 of the way from stop 2 to
    // stop 3.
    const int k = std::clamp ((int) b, 0, 3);
    return Theme::heatStops[k].interpolatedWith (Theme::heatStops[k + 1], b - (float) k);
}

double SpectrogramPanel::rowFrequency (int row) noexcept
{
    return 20.0 * std::pow (1000.0, 1.0 - row / (double) (imageHeight - 1));
}

void SpectrogramPanel::addColumn (const std::vector<float>& spectrum, double binWidthHz)
{
    if (spectrum.empty() || ! (binWidthHz > 0.0))
        return;

    const float loudest = std::max (*std::max_element (spectrum.begin(), spectrum.end()), -120.0f);
    // From -60 dB, a -20 dB peak lifts the ceiling to -20 at once and puts the floor at -90, so a
    // -55 dB bin gets t = 0.5. A quieter next step lowers the ceiling to -20.05.
    ceilingDb = std::max (ceilingDb - sinkPerStepDb, loudest);
    const float floorDb = ceilingDb - rangeDb;
    const int count = (int) spectrum.size();

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    for (int row = 0; row < imageHeight; ++row)
    {
        // Takes the nearest bin without averaging. Near the top, rows are hundreds of Hz apart, so
        // a narrow peak may fall between them and still raise the ceiling. The clamp covers rows
        // above the last bin.
        const int bin = std::clamp ((int) std::lround (rowFrequency (row) / binWidthHz), 0, count - 1);
        const float t = (spectrum[(size_t) bin] - floorDb) / rangeDb;
        auto* line = pixels.getLinePointer (row);
        // Source and destination overlap, which memmove permits and memcpy does not. The oldest
        // pixel drops off the left.
        std::memmove (line, line + pixels.pixelStride, (size_t) ((imageWidth - 1) * pixels.pixelStride));
        pixels.setPixelColour (imageWidth - 1, row, heatColour (t));
    }
}

void SpectrogramPanel::timerCallback()
{
    std::vector<float> spectrum;
    // With no analyser or no spectrum the picture holds still: a column is not added and the
    // ceiling does not sink.
    if (engine.inputAnalyser != nullptr && engine.inputAnalyser->getSpectrum (spectrum) && ! spectrum.empty())
    {
        double fs = 48000.0;
        if (auto* device = engine.deviceManager.getCurrentAudioDevice())
            fs = device->getCurrentSampleRate();
        addColumn (spectrum, fs / engine.inputAnalyser->size);
    }
    // The area is widened leftwards to the margin so that the frequency labels are redrawn with
    // the image.
    repaint (imageArea (getLocalBounds()).withLeft (margin));
}

juce::Rectangle<int> SpectrogramPanel::imageArea (juce::Rectangle<int> bounds)
{
    auto area = bounds.reduced (margin);
    LayoutBands::top (area, buttonRow + gap + noteRow + gap);
    LayoutBands::left (area, labelColumn);
    return area;
}

void SpectrogramPanel::paint (juce::Graphics& g)
{
    g.fillAll (Theme::panelBackground);

    const auto area = imageArea (getLocalBounds());
    g.drawImage (image, area.toFloat());

    g.setFont (juce::Font (12.0f));
    for (int hz : { 20, 100, 1000, 10000, 20000 })
    {
        // Uses the same logarithmic scale as rowFrequency, so the lines match the image rows: 1
        // kHz lies log(50)/log(1000), about 57 %, of the way up. A change to either scale needs
        // the same change in the other.
        const int y = (int) (area.getBottom() - area.getHeight() * std::log (hz / 20.0) / std::log (1000.0));
        g.setColour (Theme::secondaryText);
        g.drawText (hz >= 1000 ? juce::String (hz / 1000) + "k" : juce::String (hz),
                    juce::Rectangle<int> (margin, y - 7, 34, 14), juce::Justification::centredRight);
        g.setColour (Theme::white.withAlpha ((juce::uint8) 0x0f));
        g.fillRect (area.getX(), y, area.getWidth(), 1);
    }
}

void SpectrogramPanel::resized()
{
    auto area = getLocalBounds().reduced (margin);
    auto row = LayoutBands::top (area, buttonRow);
    startButton.setBounds (LayoutBands::left (row, 90));
    LayoutBands::left (row, gap);
    stopButton.setBounds (LayoutBands::left (row, 90));
    LayoutBands::left (row, gap);
    clearButton.setBounds (LayoutBands::left (row, 90));
    LayoutBands::left (row, 16);
    pinkButton.setBounds (LayoutBands::left (row, 150));
    LayoutBands::left (row, 16);
    statusLabel.setBounds (row);
    LayoutBands::top (area, gap);
    noteLabel.setBounds (LayoutBands::top (area, noteRow));
}
