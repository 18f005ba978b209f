#pragma once

#include "dsp/ChannelTarget.h"
#include "engine/SimulatedCarScenario.h"

// A band's filters entered in the simulated car's own DSP, as a person types them into its
// window (nothing typed in the program).
inline void setDsp (SimulatedCarScenario::Speaker& speaker, const ChannelTarget::Band& b)
{
    speaker.dsp.hpfHz = b.hpHz;
    speaker.dsp.lpfHz = b.lpHz;
    speaker.dsp.hpfSlope = b.hpSlope;
    speaker.dsp.lpfSlope = b.lpSlope;
    speaker.dsp.hpfType = b.hpType;
    speaker.dsp.lpfType = b.lpType;
}
