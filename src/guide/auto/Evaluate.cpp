/*
 * Routes a step to the check for its kind, which fills one verdict from the measured context; that
 * verdict is returned by value.
 */
#include "guide/auto/AutoChecks.h"

namespace AutoFlow
{
    // Only checkKind is read from the step: the checks never see the step itself, so whatever they
    // need must be in the context.
    Verdict evaluate (const Step& step, const Context& context)
    {
        // Fresh for each call, because checks such as polarity append to its lines without
        // clearing them first.
        Verdict v;

        switch (step.checkKind)
        {
            case CheckKind::device:         Checks::device (context, v); break;
            case CheckKind::noise:          Checks::noise (context, v); break;
            case CheckKind::micCalibration: Checks::micCalibration (context, v); break;
            case CheckKind::channels:       Checks::channels (context, v); break;
            case CheckKind::crossovers:     Checks::crossovers (context, v); break;
            case CheckKind::polarity:       Checks::polarity (context, v); break;
            case CheckKind::timeAlignment:  Checks::timeAlignment (context, v); break;
            case CheckKind::levelMatch:     Checks::levelMatch (context, v); break;
            case CheckKind::leftRight:      Checks::leftRight (context, v); break;
            case CheckKind::channelTarget:  Checks::channelTarget (context, v); break;
            case CheckKind::distortion:     Checks::distortion (context, v); break;
            case CheckKind::preflight:      Checks::preflight (context, v); break;
            // A new kind without its own case also lands here and returns the verdict as
            // constructed.
            case CheckKind::none:
            default:                        break; // unknown kinds are not judged
        }

        return v;
    }
}
