/*
 * Joins three sources by channel id: the measurements in the session, the channel catalogue and
 * the crossover bands of the context. Lookups hand out pointers into those containers instead of
 * copies, so a result from the session holds only while the context lives and its channel list is
 * not changed.
 */
#include "guide/assist/Assist.h"

namespace Assist
{
    juce::String displayName (const ChannelMeasurement& m)
    {
        return channelDisplayName (m.id, m.name);
    }

    // A delay of exactly 0 ms does not count by itself; such a channel needs an impulse response
    // or a magnitude curve to pass.
    bool isMeasured (const ChannelMeasurement& m)
    {
        return m.delayMs > 0.0f || ! m.ir.empty() || ! m.magDb.empty();
    }

    int countMeasured (const AutoFlow::Context& context)
    {
        int count = 0;
        for (const auto& m : context.session.channels)
            if (isMeasured (m))
                ++count;
        return count;
    }

    const ChannelMeasurement* findMeasurement (const AutoFlow::Context& context, const juce::String& id)
    {
        for (const auto& m : context.session.channels)
            if (m.id == id)
                return &m;
        return nullptr;
    }

    const ChannelDef* catalogueEntry (const juce::String& id)
    {
        return ChannelCatalogue::instance().find (id);
    }

    int driverTypeOf (const juce::String& id)
    {
        const auto* def = catalogueEntry (id);
        return def != nullptr ? def->driverType : 5;
    }

    bool isSub (const juce::String& id)
    {
        if (const auto* def = catalogueEntry (id))
            return def->driverType == 4;
        // Reached only for ids the catalogue does not hold; for a known id the driver type
        // decides, whatever its name says.
        return id.containsIgnoreCase ("sub");
    }

    std::vector<StereoPair> stereoPairs (const AutoFlow::Context& context)
    {
        std::vector<StereoPair> pairs;
        for (const auto& left : context.session.channels)
        {
            const auto* def = catalogueEntry (left.id);
            // Starting from side 0 alone lists each pair once, left first. A left channel whose
            // partner has no entry in the session is dropped.
            if (def == nullptr || def->side != 0 || def->pairId.isEmpty())
                continue;
            if (const auto* right = findMeasurement (context, def->pairId))
                pairs.emplace_back (&left, right);
        }
        return pairs;
    }

    ChannelTarget::Band bandFor (const AutoFlow::Context& context, const juce::String& id)
    {
        const auto entry = context.bands.find (id);
        return entry != context.bands.end() ? entry->second : ChannelTarget::defaultBand (id);
    }

    std::pair<double, double> usableRange (const ChannelTarget::Band& band)
    {
        // Moves about half an octave inward from each crossover edge, as the roll-off there would
        // distort a level reading: 80 Hz and 3000 Hz give 112 Hz to about 2143 Hz.
        return { band.hpHz > 0.0f ? (double) band.hpHz * 1.4 : 40.0,
                 band.lpHz > 0.0f ? (double) band.lpHz / 1.4 : 12000.0 };
    }
}
