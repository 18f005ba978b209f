#pragma once

#include "guide/auto/AutoFlow.h"
#include "model/SessionData.h"
#include "panels/live/LiveEQPanel.h"
#include "dsp/EqRecommend.h"

#include <vector>

/** The conversions between the panels' own forms and the session record, and what a
    loaded session file keeps for the next save. Pure functions of their arguments; the
    main component calls them with its panels (buildSessionData, applySession). */
namespace SessionAssembly
{
    /** One entry per channel in key order, the 31 gains as a list. */
    std::vector<LiveEqEntry> liveEqEntries (const LiveEQPanel::ChannelEqMap& eqs);

    /** Gains of any length cut or zero-padded to 31; a later entry with a key already
        seen replaces the earlier one. */
    LiveEQPanel::ChannelEqMap liveEqMap (const std::vector<LiveEqEntry>& entries);

    std::vector<Session::Recommendation> recommendations (const std::vector<EqRecommend::HistoryRecord>& history);

    /** Same cutting and padding of the gains as liveEqMap, in list order. */
    std::vector<EqRecommend::HistoryRecord> historyRecords (const std::vector<Session::Recommendation>& list);

    /** The AUTO progress of a loaded record for @p numSteps steps: every step not judged,
        then each known id's state clamped to 0…3 (unknown ids skipped), the step cut to
        the last one. False, and nothing changed, when the record holds no progress. */
    bool restoreAutoState (const Session::AutoState& record, int numSteps,
                           int& step, std::vector<AutoFlow::Verdict::State>& states);

    /** What the stores and panels do not take over from a loaded file: the reference
        levels, the calibration file name, the distortion and room-acoustics results.
        Remembered at load with the record the workbench assembled right after applying
        it; a later save writes the file's value for each part the user has not changed
        since, so loading and saving again loses none of them. A new measurement or a
        changed level or calibration replaces the file's value as usual. */
    class Carry
    {
    public:
        void remember (const Session::Data& loaded, const Session::Data& assembledAfterLoad);
        void forget() { active = false; }
        bool isActive() const noexcept { return active; }

        /** Replaces in a freshly assembled record every part still as it was at load. */
        void fill (Session::Data& record) const;

    private:
        bool active = false;
        Session::Data loaded, atLoad;
    };

    bool sameReferenceLevels (const Session::Data& a, const Session::Data& b);
    bool sameDistortion (const Session::Distortion& a, const Session::Distortion& b);
    bool sameAcoustics (const Session::Acoustics& a, const Session::Acoustics& b);
}
