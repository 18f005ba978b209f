/*
 * Plots harmonic distortion in percent against frequency on two logarithmic axes, with zoom, pan,
 * a legend and a message when there is nothing to judge. The four range limits are the shared
 * state: wheel, drag and zoom calls compute new ones and pass them through setHzRange() and
 * setPctRange(), and paint() places grid and curves with xFor() and yFor(). On a logarithmic axis
 * a shift is a multiplication and a zoom is a power, which is why the gestures work with ratios.
 * Profile and verdict text are set separately, and a text dims the curves of whatever profile is
 * present.
 */
#include "panels/acoustics/DistortionChart.h"

#include "ui/Theme.h"

#include <cmath>

DistortionChart::DistortionChart()
{
    zoom.attachTo (*this, ChartZoom::both);
    zoom.onZoomX = [this] (float z) { zoomHz (z); };
    zoom.onZoomY = [this] (float z) { zoomPct (z); };
    // The legend keeps the technical terms; the tooltip says them in Korean.
    setTooltip (juce::String::fromUTF8 ("THD: 전고조파 왜율   ·   H2–H5: 2–5차 고조파   ·   "
                                        "Rub&Buzz: 고차 고조파 (트림 떨림·그릴 접촉·보이스코일 마찰)"));
}

// Leaves the notJudged text alone, so the caller has to set or empty it for the new profile.
void DistortionChart::setProfile (const HarmonicProfile& p)
{
    profile = p;
    repaint();
}

// The zoomed ranges stay as they are; a double-click resets those.
void DistortionChart::clear()
{
    profile = {};
    notJudged = {};
    repaint();
}

void DistortionChart::setNotJudged (const juce::String& why)
{
    notJudged = why;
    repaint();
}

// Keeps 46 px free on both sides, 14 above and 34 below for the frequency labels: a 400 by 300
// chart has a plot of 308 by 252.
juce::Rectangle<float> DistortionChart::plotArea() const
{
    return { 46.0f, 14.0f, (float) std::max (0, getWidth() - 92), (float) std::max (0, std::max (0, getHeight() - 28) - 20) };
}

// Equal ratios take equal widths: between 20 and 5000 Hz the middle of the plot is about 316 Hz.
// Input below 1 Hz is raised to 1 to keep the logarithm defined.
float DistortionChart::xFor (float hz) const
{
    const auto p = plotArea();
    return p.getX() + (std::log10 (std::max (hz, 1.0f)) - std::log10 (minHz)) / (std::log10 (maxHz) - std::log10 (minHz)) * p.getWidth();
}

float DistortionChart::yFor (float pct) const
{
    const auto p = plotArea();
    // Zero is lifted to 0.00001, still under the lowest minPct that setPctRange() allows, so it
    // falls below the plot.
    return p.getY() + p.getHeight()
         - (std::log10 (std::max (pct, 0.00001f)) - std::log10 (minPct)) / (std::log10 (maxPct) - std::log10 (minPct)) * p.getHeight();
}

void DistortionChart::setHzRange (float lo, float hi)
{
    minHz = juce::jlimit (5.0f, 19000.0f, lo);
    maxHz = std::max (minHz * 1.05f, std::min (hi, 24000.0f));
}

void DistortionChart::setPctRange (float lo, float hi)
{
    // The same scheme as for frequency: 50 times 1.2 is 60, well under the ceiling of 200.
    minPct = juce::jlimit (0.0001f, 50.0f, lo);
    maxPct = std::max (minPct * 1.2f, std::min (hi, 200.0f));
}

void DistortionChart::zoomHz (float z)
{
    // The geometric mean is the middle of a logarithmic axis. From 20 to 5000 Hz, c is 316.2 and z
    // = 0.5 gives about 79.5 to 1257 Hz.
    const float c = std::sqrt (minHz * maxHz);
    setHzRange (c / std::pow (c / minHz, z), c * std::pow (maxHz / c, z));
    repaint();
}

void DistortionChart::zoomPct (float z)
{
    const float c = std::sqrt (minPct * maxPct);
    setPctRange (c / std::pow (c / minPct, z), c * std::pow (maxPct / c, z));
    repaint();
}

void DistortionChart::mouseDown (const juce::MouseEvent& e)
{
    dragMinHz = minHz; dragMaxHz = maxHz; dragMinPct = minPct; dragMaxPct = maxPct;
    dragStart = e.position;
}

void DistortionChart::mouseDrag (const juce::MouseEvent& e)
{
    const auto p = plotArea();
    if (p.getWidth() < 2.0f || p.getHeight() < 2.0f)
        return;
    const float dx = e.position.x - dragStart.x, dy = e.position.y - dragStart.y;
    // A drag multiplies both edges by the same factor. Moving right by a quarter of the width over
    // 20 to 5000 Hz gives u = 0.2515, so the range becomes about 5.03 to 1257 Hz.
    const float u = std::pow (10.0f, -std::log10 (dragMaxHz / dragMinHz) * dx / p.getWidth());
    setHzRange (dragMinHz * u, dragMaxHz * u);
    // The sign is the reverse of the horizontal one because screen y grows downwards; the curves
    // follow the pointer either way.
    const float v = std::pow (10.0f, std::log10 (dragMaxPct / dragMinPct) * dy / p.getHeight());
    setPctRange (dragMinPct * v, dragMaxPct * v);
    repaint();
}

void DistortionChart::mouseDoubleClick (const juce::MouseEvent&)
{
    // These repeat the initial values in the header and have to match them.
    minHz = 20.0f; maxHz = 5000.0f; minPct = 0.01f; maxPct = 100.0f;
    repaint();
}

void DistortionChart::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto p = plotArea();
    if (! p.contains (e.position))
        return;
    // The factors are reciprocals, so one step in and one out at the same spot restore the range
    // unless a limit was hit.
    const float z = wheel.deltaY > 0.0f ? 0.8f : 1.25f;
    if (e.mods.isCtrlDown())
    {
        // This inverts yFor() to get the percentage under the pointer, which then stays in place
        // while the edges move around it.
        const float a = minPct * std::pow (maxPct / minPct, (p.getBottom() - e.position.y) / std::max (p.getHeight(), 1.0f));
        setPctRange (a / std::pow (a / minPct, z), a * std::pow (maxPct / a, z));
    }
    else
    {
        const float a = minHz * std::pow (maxHz / minHz, (e.position.x - p.getX()) / std::max (p.getWidth(), 1.0f));
        setHzRange (a / std::pow (a / minHz, z), a * std::pow (maxHz / a, z));
    }
    repaint();
}

void DistortionChart::resized()
{
    zoom.layout (plotArea().toNearestInt());
}

juce::String DistortionChart::frequencyLabel (float hz)
{
    // The casts drop fractions, which costs nothing for the grid: paint() passes 1, 2, 3 or 5
    // times a power of ten.
    return hz < 1000.0f ? juce::String ((int) hz) : juce::String ((int) (hz / 1000.0f)) + "k";
}

juce::String DistortionChart::percentLabel (float p)
{
    // The small tolerances absorb float error in the powers of ten, so a value meant as 1 or 0.1
    // does not slip into the format with more decimals.
    if (p >= 1.0f - 0.0001f)
        return juce::String ((int) std::lround (p)) + "%";
    return juce::String (p, p >= 0.1f - 1.0e-6f ? 1 : (p >= 0.01f - 1.0e-7f ? 2 : 3)) + "%";
}

void DistortionChart::paint (juce::Graphics& g)
{
    const auto plot = plotArea();
    g.fillAll (Theme::plotFill);
    g.setFont (9.5f);

    static constexpr float multipliers[] { 1.0f, 2.0f, 3.0f, 5.0f };
    // Decades 0 to 4 reach from 1 to 50000 Hz and so cover the whole range setHzRange() permits.
    for (int decade = 0; decade <= 4; ++decade)
        for (const float m : multipliers)
        {
            const float f = m * std::pow (10.0f, (float) decade);
            if (f < minHz || f > maxHz)
                continue;
            const int x = (int) xFor (f);
            g.setColour (Theme::outline.withAlpha ((juce::uint8) 0x59));
            g.fillRect ((float) x, plot.getY(), 1.0f, plot.getHeight());
            g.setColour (Theme::secondaryText);
            g.drawText (frequencyLabel (f), x - 18, (int) plot.getBottom() + 3, 36, 14, juce::Justification::centred, true);
        }

    for (int decade = -4; decade <= 2; ++decade)
        for (const float m : multipliers)
        {
            const float p = m * std::pow (10.0f, (float) decade);
            if (p < minPct || p > maxPct)
                continue;
            const int y = (int) yFor (p);
            // The 1 % line is drawn stronger than the others as a reference.
            g.setColour (Theme::outline.withAlpha ((juce::uint8) (std::abs (p - 1.0f) < 0.0001f ? 0xb2 : 0x4c)));
            g.fillRect (plot.getX(), (float) y, plot.getWidth(), 1.0f);
            g.setColour (Theme::secondaryText);
            g.drawText (percentLabel (p), 0, y - 7, (int) plot.getX() - 5, 14, juce::Justification::centredRight, true);
        }

    if (profile.valid)
    {
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (plot.toNearestInt());

        const auto& f = profile.freqHz;
        // Each curve is judged against the analysis' own floor for that reading: where the
        // floor could move it, it is drawn faintly (a strong H3 does not lift an H2 on its floor).
        const auto curve = [&] (const std::vector<float>& v, int harmonic, const std::vector<float>& floor, juce::Colour colour, float width)
        {
            // Values and frequencies share one index, so a curve of another length is left out.
            if (v.size() != f.size())
                return;
            const auto dimmed = [&] (size_t i)
            {
                // A verdict text dims everything. Otherwise a harmonic is judged by the profile,
                // and the curves passed with harmonic 0 by their own floor; without a floor of
                // matching length those stay bright.
                if (notJudged.isNotEmpty())
                    return true;
                if (harmonic > 0)
                    return ! profile.harmonicStands (harmonic, i);
                return floor.size() == f.size() && ! SweepDsp::readingStands (floor[i], v[i]);
            };
            juce::Path bright, dim;
            int previous = -1;
            for (size_t i = 0; i < v.size(); ++i)
            {
                // Zero has no place on a logarithmic axis. The point is skipped and its neighbours
                // are joined across the gap.
                if (v[i] <= 0.0f)
                    continue;
                const juce::Point<float> here (xFor (f[i]), yFor (v[i]));
                if (previous >= 0)
                {
                    const juce::Point<float> from (xFor (f[(size_t) previous]), yFor (v[(size_t) previous]));
                    // A segment is bright only when both of its ends are.
                    auto& path = dimmed (i) || dimmed ((size_t) previous) ? dim : bright;
                    // After segments went to the other path this one's end lies elsewhere, so it
                    // has to restart at the segment's first point.
                    if (path.isEmpty() || path.getCurrentPosition() != from)
                        path.startNewSubPath (from);
                    path.lineTo (here);
                }
                previous = (int) i;
            }
            const juce::PathStrokeType stroke (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
            // A sweep the noise drowned is drawn fainter still: its curves are the noise's.
            g.setColour (colour.withMultipliedAlpha (notJudged.isNotEmpty() ? 0.15f : 0.35f));
            g.strokePath (dim, stroke);
            g.setColour (colour);
            g.strokePath (bright, stroke);
        };

        // Drawn from least to most important, so THD ends up on top. The harmonics need no floor
        // because their number selects the other test.
        curve (profile.h5Pct, 5, {}, Theme::harmonic5Trace.withAlpha ((juce::uint8) 0x8c), 1.2f);
        curve (profile.h4Pct, 4, {}, Theme::harmonic4Trace.withAlpha ((juce::uint8) 0x8c), 1.2f);
        curve (profile.h3Pct, 3, {}, Theme::harmonic3Trace, 1.6f);
        curve (profile.h2Pct, 2, {}, Theme::harmonic2Trace, 1.6f);
        curve (profile.highOrderPct, 0, profile.floorHighOrderPct, Theme::rubBuzzTrace, 2.0f);
        curve (profile.thdPct, 0, profile.floorThdPct, Theme::thdTrace, 2.6f);

        if (profile.noisePct > 0.0f)
        {
            g.setColour (Theme::secondaryText.withAlpha ((juce::uint8) 0x80));
            const float y = yFor (profile.noisePct);
            for (float x = plot.getX(); x < plot.getRight(); x += 8.0f)
                g.fillRect (x, y, 4.0f, 1.0f);
        }
    }

    if (profile.valid)
    {
        g.setFont (juce::Font (10.5f, juce::Font::bold));
        float x = plot.getX() + 50.0f;
        const std::pair<const char*, juce::Colour> legend[] { { "THD", Theme::thdTrace },         { "H2", Theme::harmonic2Trace },
                                                              { "H3", Theme::harmonic3Trace },    { "H4", Theme::harmonic4Trace },
                                                              { "H5", Theme::harmonic5Trace },    { "Rub&Buzz", Theme::rubBuzzTrace } };
        for (const auto& entry : legend)
        {
            g.setColour (entry.second);
            g.fillRect (x, plot.getY() + 6.0f, 14.0f, 3.0f);
            g.drawText (entry.first, juce::Rectangle<float> (x + 18.0f, plot.getY(), 70.0f, 14.0f), juce::Justification::centredLeft, false);
            // The advance grows with the text: 59 px for "THD", 104 for "Rub&Buzz".
            x += 9.0f * (float) juce::String (entry.first).length() + 32.0f;
        }
        if (notJudged.isNotEmpty())
        {
            g.setColour (Theme::caution);
            g.setFont (juce::Font (14.0f, juce::Font::bold));
            g.drawText (notJudged, plot.reduced (12.0f), juce::Justification::centred, true);
        }
    }
    else
    {
        g.setColour (Theme::secondaryText);
        g.setFont (13.0f);
        g.drawText (juce::String::fromUTF8 ("'스윕 시작'을 눌러 측정하세요 — 스윕 한 번으로 전 대역 왜율이 나옵니다."),
                    getLocalBounds(), juce::Justification::centred, true);
    }

    g.setColour (Theme::outline.withAlpha ((juce::uint8) 0x99));
    g.drawRect (plot, 1.0f);
}
