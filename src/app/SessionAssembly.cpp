#include "app/SessionAssembly.h"
#include "app/MainComponent.h"

#include "guide/auto/AutoFlow.h"
#include "guide/auto/AutoProgress.h"
#include "panels/timealign/SweepPanel.h"
#include "panels/tuning/EQRecommendPanel.h"
#include "panels/tuning/XoverPanel.h"

#include <algorithm>

namespace SessionAssembly
{
    namespace
    {
        template <typename Array>
        void copyGains (const std::vector<float>& from, Array& to)
        {
            std::fill (std::begin (to), std::end (to), 0.0f);
            const auto n = std::min (from.size(), (size_t) std::size (to));
            std::copy_n (from.begin(), n, std::begin (to));
        }
    }

    std::vector<LiveEqEntry> liveEqEntries (const LiveEQPanel::ChannelEqMap& eqs)
    {
        std::vector<LiveEqEntry> list;
        for (const auto& [key, gains] : eqs)
            list.push_back ({ key, std::vector<float> (gains.begin(), gains.end()) });
        return list;
    }

    LiveEQPanel::ChannelEqMap liveEqMap (const std::vector<LiveEqEntry>& entries)
    {
        LiveEQPanel::ChannelEqMap map;
        for (const auto& entry : entries)
            copyGains (entry.gains, map[entry.channel]);
        return map;
    }

    std::vector<Session::Recommendation> recommendations (const std::vector<EqRecommend::HistoryRecord>& history)
    {
        std::vector<Session::Recommendation> list;
        for (const auto& record : history)
            list.push_back ({ record.key, std::vector<float> (std::begin (record.gains), std::end (record.gains)), record.round });
        return list;
    }

    std::vector<EqRecommend::HistoryRecord> historyRecords (const std::vector<Session::Recommendation>& list)
    {
        std::vector<EqRecommend::HistoryRecord> records;
        for (const auto& item : list)
        {
            EqRecommend::HistoryRecord record;
            record.key = item.key;
            copyGains (item.gains, record.gains);
            record.round = item.round;
            records.push_back (record);
        }
        return records;
    }

    bool restoreAutoState (const Session::AutoState& record, int numSteps, int& step,
                           std::vector<AutoFlow::Verdict::State>& states)
    {
        using State = AutoFlow::Verdict::State;
        if (record.step < 0 || numSteps <= 0)
            return false;

        states.assign ((size_t) numSteps, State::notJudged);
        for (const auto& [id, state] : record.states)
        {
            const int index = AutoFlow::indexOf (id);
            if (index >= 0 && index < numSteps)
                states[(size_t) index] = (State) juce::jlimit (0, 3, state);
        }
        step = std::min (record.step, numSteps - 1);
        return true;
    }

    bool sameReferenceLevels (const Session::Data& a, const Session::Data& b)
    {
        return a.outputRefDBFS == b.outputRefDBFS && a.targetSPL == b.targetSPL
            && a.inputTargetDBFS == b.inputTargetDBFS && a.micCalOffset == b.micCalOffset
            && a.micCalibrated == b.micCalibrated;
    }

    bool sameDistortion (const Session::Distortion& a, const Session::Distortion& b)
    {
        return a.present == b.present && a.channelName == b.channelName && a.channels == b.channels && a.levelDbfs == b.levelDbfs && a.freqs == b.freqs
            && a.thdPct == b.thdPct && a.rubBuzzPct == b.rubBuzzPct && a.worstThdPct == b.worstThdPct
            && a.worstThdHz == b.worstThdHz && a.worstRubPct == b.worstRubPct && a.worstRubHz == b.worstRubHz
            && a.noiseFloorPct == b.noiseFloorPct && a.sweepOverNoiseDb == b.sweepOverNoiseDb;
    }

    bool sameAcoustics (const Session::Acoustics& a, const Session::Acoustics& b)
    {
        return a.present == b.present && a.edtMs == b.edtMs && a.t20Ms == b.t20Ms && a.t30Ms == b.t30Ms
            && a.c50Db == b.c50Db && a.c80Db == b.c80Db && a.d50Pct == b.d50Pct && a.tsMs == b.tsMs
            && a.sti == b.sti && a.bandCentres == b.bandCentres && a.bandT20Ms == b.bandT20Ms;
    }

    namespace
    {
        /** The parts a carry compares and keeps, without the measured channels (hundreds of
            megabytes in a large session, copied on the message thread for nothing). */
        Session::Data carriedParts (const Session::Data& d)
        {
            Session::Data parts;
            parts.outputRefDBFS = d.outputRefDBFS;
            parts.targetSPL = d.targetSPL;
            parts.inputTargetDBFS = d.inputTargetDBFS;
            parts.micCalOffset = d.micCalOffset;
            parts.micCalibrated = d.micCalibrated;
            parts.micCalFile = d.micCalFile;
            parts.distortion = d.distortion;
            parts.acoustics = d.acoustics;
            return parts;
        }
    }

    void Carry::remember (const Session::Data& loadedRecord, const Session::Data& assembledAfterLoad)
    {
        loaded = carriedParts (loadedRecord);
        atLoad = carriedParts (assembledAfterLoad);
        active = true;
    }

    void Carry::fill (Session::Data& record) const
    {
        if (! active)
            return;

        // A file without its reference block reads as all zeros: nothing to keep then.
        const bool fileHeldLevels = ! sameReferenceLevels (loaded, Session::Data {}) || loaded.micCalFile.isNotEmpty();

        // The levels are one set: a change to any of them writes the store's whole set.
        if (fileHeldLevels && sameReferenceLevels (record, atLoad))
        {
            record.outputRefDBFS = loaded.outputRefDBFS;
            record.targetSPL = loaded.targetSPL;
            record.inputTargetDBFS = loaded.inputTargetDBFS;
            record.micCalOffset = loaded.micCalOffset;
            record.micCalibrated = loaded.micCalibrated;
        }

        if (fileHeldLevels && record.micCalFile == atLoad.micCalFile)
            record.micCalFile = loaded.micCalFile;

        // A result the file did not hold never hides one the panel has.
        if (loaded.distortion.present && sameDistortion (record.distortion, atLoad.distortion))
            record.distortion = loaded.distortion;

        if (loaded.acoustics.present && sameAcoustics (record.acoustics, atLoad.acoustics))
            record.acoustics = loaded.acoustics;
    }
}

//==============================================================================
Session::Data MainComponent::assembleSessionData (bool withCurves) const
{
    // The measured parts and the AUTO progress are the AUTO snapshot's; the record adds
    // the live EQ and the EQ-recommendation history.
    auto data = measuredSession (withCurves);

    if (auto* liveEq = panelAs<LiveEQPanel> ("liveeq"))
    {
        data.corrections.liveEq = SessionAssembly::liveEqEntries (liveEq->getChannelEqs());
        data.corrections.liveEqOn = liveEq->isEqOn();
    }

    if (auto* recommend = panelAs<EQRecommendPanel> ("eq_recommend"))
        data.corrections.recommend = SessionAssembly::recommendations (recommend->getHistory());

    return data;
}

Session::Data MainComponent::buildSessionData (bool withCurves) const
{
    auto data = assembleSessionData (withCurves);
    sessionCarry.fill (data);
    return data;
}

Session::Data MainComponent::sessionOutline() const
{
    auto outline = measuredSession (false);
    sessionCarry.fill (outline);
    return outline;
}

std::function<void (Session::Data&)> MainComponent::prepareSessionLoad()
{
    auto* sweep = panelAs<SweepPanel> ("sweep");
    if (sweep == nullptr)
        return {};
    auto prepared = std::make_shared<SweepOffThread::Prepared>();
    preparedRestore = prepared;
    return [prepared, settings = sweep->restoreSettings()] (Session::Data& record)
    {
        const auto from = record.baseline.empty() ? SweepOffThread::Baseline::fromResults : SweepOffThread::Baseline::given;
        *prepared = SweepOffThread::prepare (std::move (record.channels), std::move (record.baseline), from, settings);
        record.channels.clear();
        record.baseline.clear();
    };
}

void MainComponent::applySession (const Session::Data& record)
{
    if (auto* sweep = panelAs<SweepPanel> ("sweep"))
    {
        // A load readied the results on its own thread and took them out of the record.
        if (preparedRestore != nullptr && preparedRestore->ready)
            sweep->adoptRestored (std::move (*preparedRestore));
        else
            sweep->adoptRestored (SweepOffThread::prepare (record.channels, record.baseline,
                                                           record.baseline.empty() ? SweepOffThread::Baseline::fromResults
                                                                                   : SweepOffThread::Baseline::given,
                                                           sweep->restoreSettings()));
    }
    preparedRestore.reset();

    if (auto* liveEq = panelAs<LiveEQPanel> ("liveeq"))
        liveEq->setChannelEqs (SessionAssembly::liveEqMap (record.corrections.liveEq), record.corrections.liveEqOn);

    auto* recommend = panelAs<EQRecommendPanel> ("eq_recommend");
    if (recommend != nullptr)
        recommend->setHistory (SessionAssembly::historyRecords (record.corrections.recommend));

    if (auto* xover = panelAs<XoverPanel> ("xover"))
        xover->setSettings (record.corrections.crossover);

    // Hidden, it reads the measurements when it is next shown.
    if (recommend != nullptr && recommend->isVisible())
        recommend->refreshChannels();

    // AUTO mode is left as it is and no panel is shown: the user goes on later.
    if (SessionAssembly::restoreAutoState (record.autoState, (int) AutoFlow::steps().size(), autoStep, autoStates))
    {
        // A session keeps states, not which steps were checked: the steps without a check
        // before its current one count as gone through, the others by their states.
        autoChecked = AutoProgress::checkedBefore (autoStep);
        saveAutoProgress();
        refreshNavigation();
    }

    // The levels, the calibration and the two results stay as the stores and panels
    // hold them; the next save writes the file's own for whatever is still unchanged.
    sessionCarry.remember (record, measuredSession (false));
}
