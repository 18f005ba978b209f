#include "app/StatusBar.h"

#include "ui/Theme.h"

#include "engine/AudioEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr int tickMs = 33;
    constexpr double quietFrameMs = 3.0 * tickMs - 4.0;   // every third tick, with room for jitter

    // Where each part stands in a look (see drawnLook): fill, read-out, device line, history.
    constexpr size_t fillAt = 0, readoutAt = 1, deviceAt = 3, historyAt = 5;
}

StatusBar::StatusBar (AudioEngine& e) : engine (&e), levelHistory ((size_t) historySize, -90.0f)
{
    // It paints every pixel: the window's background behind it need not be drawn again on
    // each of the meter's thirty updates a second.
    setOpaque (true);
    startTimer (tickMs);
}

StatusBar::~StatusBar()
{
    stopTimer();
}

float StatusBar::peakToDb (float peak)
{
    return peak > 1.0e-6f ? 20.0f * std::log10 (peak) : -90.0f;
}

juce::String StatusBar::shortDeviceName (const juce::String& name)
{
    return name.upToFirstOccurrenceOf ("(", false, false).trim();
}

juce::String StatusBar::describeDevice (double sampleRate, int bufferSize, const juce::String& outputName,
                                        const juce::String& inputName)
{
    return juce::String ((int) sampleRate / 1000) + juce::String::fromUTF8 (" kHz · ") + juce::String (bufferSize)
           + juce::String::fromUTF8 (" 샘플   출력 ") + shortDeviceName (outputName) + juce::String::fromUTF8 (" · 입력 ")
           + shortDeviceName (inputName);
}

juce::String StatusBar::noDeviceText()
{
    return juce::String::fromUTF8 ("오디오 장치 없음");
}

juce::String StatusBar::lostDeviceText (const juce::String& deviceName)
{
    return juce::String::fromUTF8 ("오디오 장치 연결 끊김: ") + shortDeviceName (deviceName)
           + juce::String::fromUTF8 (" — 다시 연결하면 자동으로 다시 엽니다");
}

juce::String StatusBar::readoutText (float heldDb)
{
    if (heldDb <= -89.0f)
        return "-- dBFS";
    return juce::String (juce::roundToInt (heldDb)) + " dBFS";
}

juce::Rectangle<int> StatusBar::interiorArea() const
{
    // Inside the one-pixel outline, and between the corners' 12 px arcs with a pixel to
    // spare for their smoothing.
    const int w = juce::jmax (0, getWidth() - 24);
    return { 25, 5, juce::jmax (0, w - 26), juce::jmax (0, panelHeight (getHeight()) - 2) };
}

int StatusBar::panelHeight (int barHeight)
{
    return juce::jmax (0, juce::jmax (0, barHeight - 8) - 4);
}

int StatusBar::meterFillWidth (float heldDb)
{
    return juce::roundToInt (190.0f * juce::jlimit (0.0f, 1.0f, (heldDb + 60.0f) / 60.0f));
}

int StatusBar::historyHalfHeight (float levelDb, int panelHeight)
{
    // Whole pixels: the band spans 70 dB in some 19, so a pixel is near 4 dB, and the
    // sub-pixel shimmer of a quiet microphone's noise would be all a repaint showed.
    return juce::roundToInt (0.36f * (float) panelHeight * juce::jlimit (0.0f, 1.0f, (levelDb + 70.0f) / 70.0f));
}

juce::String StatusBar::versionText()
{
    return juce::String ("Sorvex ") + SORVEX_VERSION_STRING;
}

void StatusBar::parentHierarchyChanged()
{
    updateClock();
}

void StatusBar::updateClock()
{
    const bool onScreen = getPeer() != nullptr;
    if (onScreen == pacedByDisplay)
        return;

    pacedByDisplay = onScreen;
    if (pacedByDisplay)
    {
        stopTimer();
        lastTickMs = juce::Time::getMillisecondCounterHiRes();
        owedMs = 0.0;
        vblank = juce::VBlankAttachment (this, [this] { displayRefreshed(); });
    }
    else
    {
        vblank = juce::VBlankAttachment();
        startTimer (tickMs);
    }
}

void StatusBar::displayRefreshed()
{
    // Every 33 ms on average, whatever the display's rate: at 100 Hz the ticks fall 30 or
    // 40 ms apart. After a stall (a long paint elsewhere) one tick follows, not a burst.
    const double now = juce::Time::getMillisecondCounterHiRes();
    owedMs += now - lastTickMs;
    lastTickMs = now;
    if (owedMs < (double) tickMs)
        return;
    owedMs = owedMs >= 2.0 * tickMs ? 0.0 : owedMs - tickMs;
    timerCallback();
}

void StatusBar::timerCallback()
{
    // Blocks may come in bursts, several ticks apart (a device with long buffers, the
    // simulated car at rest): between them the last burst's level stands, instead of the
    // meter falling to the floor on the ticks that found no new samples. A device that stops
    // delivering falls as before once a burst is overdue.
    const double nowMs = juce::Time::getMillisecondCounterHiRes();
    const auto blocks = engine->callbackCount.load (std::memory_order_relaxed);
    float level;
    if (blocks == countAtLastTick && nowMs - lastBlocksMs < burstGapMs)
    {
        level = lastBurstDb;
    }
    else
    {
        level = peakToDb (engine->inputPeak.exchange (0.0f));
        if (blocks != countAtLastTick)
        {
            countAtLastTick = blocks;
            lastBlocksMs = nowMs;
            lastBurstDb = level;
        }
    }
    levelHistory.erase (levelHistory.begin());
    levelHistory.push_back (level);
    heldLevelDb = juce::jmax (level, heldLevelDb - 1.2f);

    auto& dm = engine->deviceManager;
    if (auto* device = dm.getCurrentAudioDevice())
    {
        // The line is built again only when what it describes changed, not thirty times a second.
        auto setup = dm.getAudioDeviceSetup();
        setup.sampleRate = device->getCurrentSampleRate();
        setup.bufferSize = device->getCurrentBufferSizeSamples();
        if (deviceLine.isEmpty() || setup != describedSetup)
        {
            deviceLine = describeDevice (setup.sampleRate, setup.bufferSize, setup.outputDeviceName, setup.inputDeviceName);
            describedSetup = setup;
        }
    }
    else
    {
        const auto& lost = engine->deviceWatch.getLostDeviceName();
        deviceLine = lost.isEmpty() ? noDeviceText() : lostDeviceText (lost);
        describedSetup = {};
    }
    deviceLost = dm.getCurrentAudioDevice() == nullptr && engine->deviceWatch.getLostDeviceName().isNotEmpty();

    auto look = drawnLook();
    if (look != paintedLook)
    {
        // Only the parts that look different are drawn again: on a steady input the history
        // band scrolls while the fill, the read-out and the device line stay as they are.
        const bool first = paintedLook.size() != look.size();
        const auto differs = [&] (size_t from, size_t to)
        {
            return first || ! std::equal (look.begin() + (std::ptrdiff_t) from, look.begin() + (std::ptrdiff_t) to,
                                          paintedLook.begin() + (std::ptrdiff_t) from);
        };

        // A microphone at its noise floor moves nothing but a pixel-high band and the last
        // digit of the read-out: that much is drawn ten times a second (a rate at which the
        // digit can be read), a third of what an idle window spent on the bar. Anything
        // taller, and the device line, is drawn on the tick it happens.
        const auto atNoiseFloor = [] (const std::vector<int>& l)
        {
            return l.size() > historyAt && l[fillAt] == 0
                   && *std::max_element (l.begin() + (std::ptrdiff_t) historyAt, l.end()) <= 1;
        };
        const double now = juce::Time::getMillisecondCounterHiRes();
        if (! first && ! differs (deviceAt, historyAt) && atNoiseFloor (look) && atNoiseFloor (paintedLook)
            && now - lastDrawnMs < quietFrameMs)
            return;
        lastDrawnMs = now;
        // Each part lies inside the panel, clear of its outline and corners, so a tick's
        // repaint fills plain colour under it (see paint) instead of the whole rounded panel.
        const int h = getHeight();
        const auto inside = interiorArea();
        if (differs (fillAt, readoutAt))
            repaint (fillArea (h).getIntersection (inside));
        if (differs (readoutAt, deviceAt))
            repaint (readoutArea (h).getIntersection (inside));
        if (differs (deviceAt, historyAt))
            repaint (deviceArea().getIntersection (inside));
        if (differs (historyAt, look.size()))
            repaint (historyArea (h).getIntersection (inside));
        paintedLook = std::move (look);
    }
}

std::vector<int> StatusBar::drawnLook() const
{
    // The meter's fill and the history band in the whole pixels paint draws them in, the
    // read-out and the device line by their hashes and colours.
    std::vector<int> look;
    look.reserve (historyAt + levelHistory.size());
    look.push_back (meterFillWidth (heldLevelDb));
    look.push_back (readoutText (heldLevelDb).hashCode());
    look.push_back (heldLevelDb > -1.0f ? 1 : 0);
    look.push_back (deviceLine.hashCode());
    look.push_back (deviceLost ? 1 : 0);
    const int hi = panelHeight (getHeight());
    for (float level : levelHistory)
        look.push_back (historyHalfHeight (level, hi));
    return look;
}

void StatusBar::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    const int w = juce::jmax (0, W - 24);
    const int h = panelHeight (H);
    if (interiorArea().contains (g.getClipBounds()))
    {
        // A tick's repaint: only the panel's plain inside shows here.
        g.fillAll (Theme::cardFill);
    }
    else
    {
        g.fillAll (Theme::panelBackground);
        g.setColour (Theme::cardFill);
        g.fillRoundedRectangle (12.0f, 4.0f, (float) w, (float) h, 12.0f);
        g.setColour (Theme::outline);
        g.drawRoundedRectangle (12.5f, 4.5f, (float) juce::jmax (0, w - 1), (float) juce::jmax (0, h - 1), 12.0f, 1.0f);
    }

    const int hi = h;
    const int cy = (int) ((float) h * 0.5f + 4.0f);
    const juce::Font font (14.0f, juce::Font::plain);
    g.setFont (font);

    // A tick repaints one part at a time: what lies outside it is not laid out at all.
    const auto needs = [&g] (juce::Rectangle<int> area) { return g.clipRegionIntersects (area); };

    const juce::Rectangle<int> label (32, 4, 72, hi);
    if (needs (label))
    {
        g.setColour (Theme::bodyText);
        g.drawText (juce::String::fromUTF8 ("입력 레벨"), label, juce::Justification::centredLeft, true);
    }

    const juce::Rectangle<float> track (110.0f, (float) cy - 5.0f, 190.0f, 10.0f);
    if (needs (track.getSmallestIntegerContainer()))
    {
        g.setColour (Theme::track);
        g.fillRoundedRectangle (track, 5.0f);

        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (110, cy - 5, meterFillWidth (heldLevelDb), 10);
        juce::ColourGradient gradient (Theme::good, 110.0f, 0.0f, Theme::bad, 300.0f, 0.0f, false);
        gradient.addColour (0.55, Theme::navigation);
        g.setGradientFill (gradient);
        g.fillRoundedRectangle (track, 5.0f);
    }

    const juce::Rectangle<int> readout (314, 4, 80, hi);
    if (needs (readout))
    {
        g.setColour (heldLevelDb > -1.0f ? Theme::bad : Theme::valueText.withAlpha ((juce::uint8) 0xd9));
        g.drawText (readoutText (heldLevelDb), readout, juce::Justification::centredLeft, true);
    }

    const int n = (int) levelHistory.size();
    if (n > 0 && needs ({ 406, 4, 300, hi }))
    {
        const float step = 300.0f / (float) n;
        const auto v = [&] (int i) { return (float) historyHalfHeight (levelHistory[(size_t) i], hi); };
        juce::Path band;
        band.preallocateSpace (3 * 2 * n + 8);
        for (int i = 0; i < n; ++i)
        {
            const juce::Point<float> p (406.0f + step * (float) i, (float) cy - v (i));
            if (i == 0)
                band.startNewSubPath (p);
            else
                band.lineTo (p);
        }
        for (int i = n - 1; i >= 0; --i)
            band.lineTo (406.0f + step * (float) i, (float) cy + v (i));
        band.closeSubPath();
        g.setColour (Theme::navigation.withAlpha ((juce::uint8) 0xbf));
        g.fillPath (band);
    }

    const juce::Rectangle<int> device (730, 4, (w + 12) - 870, hi);
    if (needs (device))
    {
        g.setColour (deviceLost ? Theme::caution : Theme::bodyText);
        g.drawText (deviceLine, device, juce::Justification::centredLeft, true);
    }
    const juce::Rectangle<int> version ((w + 12) - 140, 4, 120, hi);
    if (needs (version))
    {
        g.setColour (Theme::bodyText);
        g.drawText (versionText(), version, juce::Justification::centredRight, true);
    }
}
