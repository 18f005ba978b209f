#pragma once

#include <functional>

/** Plans shared transforms before they are needed. Planning a long sweep's transform costs
    far more than running it (about 0.7 s of CPU at 2^22, mostly FFTW's twiddle tables, which
    no stored wisdom spares), so a measurement asks for its size when its sweep starts and
    the plan is made on a background thread while the sweep plays; the deconvolution after
    it then only runs the transforms. Every call returns at once; a size already planned or
    asked for is not planned again. */
namespace FftPreparation
{
    /** Plans cachedFft (order) on the background thread. Orders outside 1 … 30 are ignored. */
    void prepareInBackground (int order);

    /** Runs other preparation on the same thread, after the sizes asked for before it. */
    void runInBackground (std::function<void()> job);

    /** Whether sizes asked for in advance are planned (the default). A process that will
        measure nothing, such as one that only draws pictures of the screens, turns it off:
        a transform is then planned when it is first used, as it would be anyway. */
    void setAdvancePlanning (bool enabled);

    /** Waits until every size asked for so far is planned; false when @p timeoutMs passed first. */
    bool waitUntilPrepared (int timeoutMs);
}
