#include "panels/timealign/SweepViewRecords.h"

#include <gtest/gtest.h>

namespace
{
    juce::String korean (const char* text) { return juce::String::fromUTF8 (text); }

    SweepChannelDetail detail (float delayMs, bool positive = true, float certainty = 0.9f, bool clipped = false,
                               bool visible = true, float snr = 40.0f)
    {
        SweepChannelDetail d;
        d.delayMs = delayMs;
        d.polarityPositive = positive;
        d.polarityCertainty = certainty;
        d.clipped = clipped;
        d.visible = visible;
        d.snrDb = snr;
        d.ir = { 0.1f, -0.2f, 1.0f, 0.3f };
        d.peakTimeMs = (float) (2 * 1000.0 / d.sampleRate);   // it peaked at its third sample
        return d;
    }
}

// From results to what the cards, markers, lanes and DSP rows show: states, texts, the delay
// to the reference (the latest arrival), and nothing for a channel that is switched off. An
// overloaded or noise-only recording has no arrival: the later 4 ms of the overload and the
// noise's 12 ms set nothing for the others, and they show no delay of their own. A speaker
// the car's noise buried is told how loud the noise was, not to check its cables.
TEST (SweepViewRecords, StatesAndTextsFromTheResults)
{
    auto silent = detail (12.0f, true, 0.0f);
    silent.noSignal = true;
    silent.noiseDbfs = -61.0f;
    auto buried = silent;
    buried.noiseBuried = true;
    buried.noiseDbfs = -17.4f;
    const std::map<juce::String, SweepChannelDetail> details {
        { "silent", silent },
        { "buried", buried },
        { "fl_tw", detail (1.0f) },
        { "inv", detail (2.0f, false) },
        { "unsure", detail (3.0f, false, 0.25f) },
        { "clip", detail (4.0f, true, 0.9f, true) },
        { "hidden", detail (2.5f, true, 0.9f, false, false, 42.5f) },
        { "off", detail (0.5f) },
    };
    SweepViewRecords::Input in;
    in.channels = { { "fl_tw", "FL Tweeter" }, { "inv", "Inverted" }, { "unsure", "Unsure" }, { "clip", "Clipped" },
                    { "hidden", "Hidden" }, { "wait", "Waiting" }, { "silent", "Silent" }, { "buried", "Buried" },
                    { "off", "Off" } };
    for (const auto& c : in.channels)
        if (c.key != "off")
            in.enabled.insert (c.key);
    in.details = &details;
    in.outputAssignments["inv"] = 2;
    in.offsetMs = 0.5f;
    const auto r = SweepViewRecords::build (in);

    ASSERT_EQ (r.cards.size(), 8u);
    struct Want { int cardState; const char* value; const char* detail; int markerStatus; const char* markerValue; };
    const Want want[] = {
        { 2, "+2.00 ms", "SNR 40 dB", 2, "+2.00" },
        { 3, "+1.00 ms", "SNR 40 dB", 3, "+1.00" },
        { 4, "유지", "SNR 40 dB", 4, "유지" },
        { 5, "재측정", "SNR 40 dB", 4, "" },
        { 2, "+0.50 ms", "SNR 42 dB", 2, "+0.50" },
        { 0, "- ms", "누르면 측정", 0, "" },
        { 6, "재측정", "출력·케이블·뮤트 확인", 4, "" },
        { 7, "재측정", "소음 -17 dBFS", 4, "" },
    };
    for (size_t i = 0; i < 8; ++i)
    {
        SCOPED_TRACE (r.cards[i].key);
        EXPECT_EQ (r.cards[i].state, want[i].cardState);
        EXPECT_EQ (r.cards[i].valueText, korean (want[i].value));
        EXPECT_EQ (r.cards[i].detailText, korean (want[i].detail));
        EXPECT_EQ (r.speakers[i].status, want[i].markerStatus);
        EXPECT_EQ (r.speakers[i].valueText, korean (want[i].markerValue));
    }
    EXPECT_TRUE (r.cards[4].dimmed);
    EXPECT_EQ (r.cards[1].outputText, korean ("출력 3"));
    EXPECT_EQ (r.speakers[0].label, "TW L");  // from the catalogue
    EXPECT_EQ (r.speakers[1].label, "Inverted");
    EXPECT_EQ (r.speakers[1].driverType, 5);

    EXPECT_TRUE (r.lanes[4].hidden);
    EXPECT_FALSE (r.lanes[5].measured);
    EXPECT_EQ (r.lanes[5].sampleRate, 48000.0);
    EXPECT_NEAR (r.lanes[0].peak.ms(), 0.5, 1.0e-6);   // no filters' hold: the peak is the arrival
    ASSERT_TRUE (r.lanes[0].arrival.has_value());
    EXPECT_NEAR (r.lanes[0].arrival->ms(), 0.5, 1.0e-6);
    EXPECT_EQ (r.lanes[0].peakIndex, 2);

    EXPECT_FALSE (r.lanes[6].measured);
    EXPECT_FALSE (r.lanes[7].measured);
    EXPECT_EQ (ChannelCards::stateText (7), korean ("소음에 묻힘"));
    EXPECT_NE (ChannelCards::stateColour (7), ChannelCards::stateColour (6));

    ASSERT_EQ (r.rows.size(), 7u);
    EXPECT_EQ (r.rows[6].delayText, korean ("소음에 묻힘"));
    EXPECT_EQ (r.rows[6].polarityText, korean ("—"));
    EXPECT_TRUE (r.rows[6].remeasure);
    EXPECT_EQ (r.rows[5].delayText, korean ("신호 없음"));
    EXPECT_EQ (r.rows[5].polarityText, korean ("—"));
    // No arrival, no polarity: the dash is not drawn red, the delay's "신호 없음" is.
    EXPECT_FALSE (r.rows[5].attention);
    EXPECT_TRUE (r.rows[5].remeasure);
    // Changes to the DSP as measured: kept, turned over, not decided; the delay on top.
    EXPECT_EQ (r.rows[0].polarityText, korean ("유지"));
    EXPECT_EQ (r.rows[1].polarityText, korean ("반대로"));
    EXPECT_EQ (r.rows[2].polarityText, korean ("확인 필요"));
    EXPECT_EQ (r.rows[0].delayText, korean ("현재 값에 +2.00 ms"));
    EXPECT_EQ (r.rows[2].delayText, korean ("유지 (기준)")) << "the reference is named, as in AUTO and the reports";
    EXPECT_EQ (r.rows[3].delayText, korean ("재측정 필요"));
    EXPECT_EQ (r.rows[0].attention, false);
    // An overloaded row asks for a new measurement in red; it has no polarity to draw red.
    EXPECT_EQ (r.rows[3].polarityText, korean ("—"));
    EXPECT_FALSE (r.rows[3].attention);
    EXPECT_TRUE (r.rows[3].remeasure);
    EXPECT_FALSE (r.rows[0].remeasure);
    EXPECT_EQ (SweepViewRecords::snrText (43.5f), "SNR 44 dB");
}

// A distance on the card only with a loopback calibration at the current rate and an
// arrival between 0 and 20 ms.
TEST (SweepViewRecords, DistanceNeedsALoopbackCalibration)
{
    struct Case { float delay; bool calibrated; double calibrationRate; const char* text; };
    for (const auto& c : { Case { 10.0f, true, 48000.0, "≈3.43 m" }, Case { 20.0f, true, 48000.0, "" },
                           Case { 0.0f, true, 48000.0, "" }, Case { 10.0f, false, 48000.0, "" },
                           Case { 10.0f, true, 44100.0, "" } })
    {
        const std::map<juce::String, SweepChannelDetail> details { { "a", detail (c.delay) } };
        SweepViewRecords::Input in;
        in.channels = { { "a", "A" } };
        in.enabled = { "a" };
        in.details = &details;
        in.loopbackCalibrated = c.calibrated;
        in.loopbackSampleRate = c.calibrationRate;
        EXPECT_EQ (SweepViewRecords::build (in).cards[0].distanceText, korean (c.text)) << c.delay;
    }
}
