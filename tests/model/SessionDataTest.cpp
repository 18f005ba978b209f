#include "model/SessionData.h"

#include <gtest/gtest.h>

// What a session file leaves out falls back to these, and the guidance reads "not used"
// from them: an AUTO step of -1 and absent result blocks.
TEST (SessionData, DefaultRecordIsEmptyAndUnused)
{
    const Session::Data d;
    EXPECT_EQ (d.autoState.step, -1);
    EXPECT_TRUE (d.autoState.states.empty());
    EXPECT_EQ (d.format, 0);
    EXPECT_FALSE (d.distortion.present);
    EXPECT_FALSE (d.acoustics.present);
    EXPECT_FALSE (d.micCalibrated);
    EXPECT_FALSE (d.corrections.liveEqOn);
    EXPECT_TRUE (d.title.isEmpty() && d.createdAt.isEmpty() && d.app.isEmpty() && d.micCalFile.isEmpty());
    EXPECT_TRUE (d.channels.empty() && d.baseline.empty() && d.corrections.crossover.empty());

    const ChannelMeasurement m;
    EXPECT_EQ (m.colour, 0xffffffffu);
    EXPECT_EQ (m.sampleRate, 48000.0);
    EXPECT_TRUE (m.polarityPositive && m.polarityCertain && ! m.clipped);

    const XoverChannelSettings x;
    EXPECT_EQ (x.hpfSlope, 24);
    EXPECT_EQ (x.lpfSlope, 24);
    EXPECT_EQ (x.hpfType, 0);
    EXPECT_LE (x.hpfHz, 0.0f);
    EXPECT_LE (x.lpfHz, 0.0f);
}
