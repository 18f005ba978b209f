/*
 * Parses typed frequencies and moves crossover settings between the per-channel map and lists of
 * records. Values coming in through apply pass the XoverLimits functions, and collect writes out
 * entries that hold a filter or a band. A corner of 0 or below counts as a filter that is off
 * throughout.
 */
#include "panels/tuning/XoverModel.h"

namespace XoverModel
{
double parseFrequencyText (const juce::String& text)
{
    // Commas and inner spaces go first, and removing "hz" uncovers a trailing k: "2.5 kHz" becomes
    // "2.5k", then 2.5 times 1000.
    auto t = text.trim().toLowerCase().removeCharacters (", ").replace ("hz", "");
    double multiplier = 1.0;
    if (t.endsWithChar ('k'))
    {
        t = t.dropLastCharacters (1);
        multiplier = 1000.0;
    }

    // The leading decimal number: an optional sign, digits, one point, digits.
    auto p = t.getCharPointer();
    juce::String number;
    if (*p == '+' || *p == '-')
        number += *p++;
    bool digits = false, point = false;
    // The first character that does not fit ends the number, so "1.2.3" reads as 1.2.
    for (; ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c >= '0' && c <= '9')
            digits = true;
        else if (c == '.' && ! point)
            point = true;
        else
            break;
        number += c;
    }
    // A lone sign or point has no digit and gives 0.
    return digits ? number.getDoubleValue() * multiplier : 0.0;
}

void apply (Map& settings, const std::vector<XoverChannelSettings>& records, double sampleRate)
{
    if (records.empty())
        return;

    // Entries are reset rather than erased, so a channel the records leave out still has an entry.
    for (auto& entry : settings)
        entry.second = XoverSettings {};

    for (const auto& r : records)
    {
        auto& s = settings[r.channel];
        s.hpfHz = XoverLimits::corner (r.hpfHz, sampleRate);
        s.hpfSlope = XoverLimits::slope (r.hpfSlope);
        s.hpfType = XoverLimits::type (r.hpfType);
        s.lpfHz = XoverLimits::corner (r.lpfHz, sampleRate);
        s.lpfSlope = XoverLimits::slope (r.lpfSlope);
        s.lpfType = XoverLimits::type (r.lpfType);
        for (const auto& band : r.peqs)
            s.peqs.push_back (XoverLimits::band (band, sampleRate));
    }
}

std::vector<XoverChannelSettings> collect (const Map& settings)
{
    std::vector<XoverChannelSettings> out;
    for (const auto& [id, s] : settings)
    {
        if (! (s.hpfHz > 0.0f || s.lpfHz > 0.0f || ! s.peqs.empty()))
            continue;
        XoverChannelSettings r;
        r.channel = id;
        copyFilters (s, r);
        r.peqs = s.peqs;
        out.push_back (std::move (r));
    }
    return out;
}

bool crossoverBand (const Map& settings, const juce::String& id, ChannelTarget::Band& band)
{
    const auto it = settings.find (id);
    if (it == settings.end())
        return false;
    const auto& s = it->second;
    if (s.hpfHz <= 0.0f && s.lpfHz <= 0.0f)
        return false;
    // One active filter is enough, so the other corner may be passed on as 0.
    band.hpHz = s.hpfHz;
    band.lpHz = s.lpfHz;
    band.hpSlope = s.hpfSlope;
    band.lpSlope = s.lpfSlope;
    band.hpType = s.hpfType;
    band.lpType = s.lpfType;
    return true;
}

int countWithCrossover (const Map& settings)
{
    int n = 0;
    // A channel with both filters counts once.
    for (const auto& entry : settings)
        n += entry.second.hpfHz > 0.0f || entry.second.lpfHz > 0.0f ? 1 : 0;
    return n;
}
}
