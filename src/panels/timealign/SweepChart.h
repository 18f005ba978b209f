#pragma once

#include "panels/timealign/SweepChartView.h"
#include "ui/ChartTrace.h"
#include "ui/ChartZoom.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

/** One chart of the time-alignment panel: impulse (ms against amplitude), magnitude or
    phase (logarithmic Hz against dB or degrees). Holds one curve per channel key, drawn in
    key order over a fixed grid; the user zooms with the wheel and the zoom buttons, pans by
    dragging and goes home with a double-click. Long curves are drawn decimated to the
    pixel grid, so 19 channels of 131k bins paint within a frame. */
class SweepChart final : public juce::Component,
                         public juce::SettableTooltipClient
{
public:
    using Mode = SweepChartView::Mode;

    SweepChart();

    void setMode (Mode newMode);
    Mode getMode() const noexcept { return mode; }

    /** The home view of the current mode; no repaint of its own. */
    void resetView();

    /** Takes the curve over (pass it moved: 19 curves of 131k bins are 20 MB to copy). */
    void setTrace (const juce::String& key, ChartTrace trace);
    struct CurveIndex;
    /** Takes the curve over with the index indexOf built for it (away from the message thread). */
    void setTrace (const juce::String& key, ChartTrace trace, CurveIndex index);
    void setTraceVisible (const juce::String& key, bool visible);
    /** Clears the curves and their arrival marks. */
    void clearTraces();

    /** Impulse mode: marks where the channel @p key's sound arrives along its path (ms on
        the chart's axis), in its curve's colour while the curve shows; the curve itself lies
        where its impulse was measured, its peak held back by the filters. */
    void setArrivalMark (const juce::String& key, float ms);

    /** Impulse mode: recentres on the arrivals fromMs..toMs unless they are all in view. */
    void ensureTimeVisible (float fromMs, float toMs);

    void zoomX (float factor);
    void zoomY (float factor);

    SweepChartView::Plot plotArea() const noexcept { return SweepChartView::plotArea (getWidth(), getHeight()); }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    Mode mode = SweepChartView::impulse;
    std::map<juce::String, ChartTrace> traces;
    /** What the chart works out once per curve: the order of its x values and its block
        extremes; and the points drawn at the last view and plot size, kept until either
        changes so a repaint that moved nothing decimates nothing. */
    struct CurveIndex
    {
        SweepChartView::Order order = SweepChartView::Order::unknown;
        SweepChartView::BlockExtremes blocks;
        std::vector<SweepChartView::DrawPoint> points;
        SweepChartView::Mode pointsMode = SweepChartView::impulse;
        SweepChartView::View pointsView;
        SweepChartView::Plot pointsPlot;
        bool pointsValid = false;
    };
    std::map<juce::String, CurveIndex> indexes;
    std::map<juce::String, float> arrivalMarks;
    /** The order and block extremes of @p trace: a function of the curve alone. */
    static CurveIndex indexOf (const ChartTrace& trace);
    SweepChartView::View view = SweepChartView::homeView (SweepChartView::impulse);
    ChartZoom zoom;

private:
    void paintGrid (juce::Graphics&, const SweepChartView::Plot&) const;
    void paintCurve (juce::Graphics&, const SweepChartView::Plot&, const ChartTrace&, CurveIndex&) const;
    void paintArrivalMarks (juce::Graphics&, const SweepChartView::Plot&) const;
    void setView (SweepChartView::View v);

    bool dragging = false;
    juce::Point<float> dragStart;
    SweepChartView::View dragStartView;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SweepChart)
};
