#include "docs/ReportCsv.h"

#include "docs/ReportFormat.h"
#include "model/AtomicFile.h"

namespace
{
    juce::String korean (const char* text)   { return juce::String::fromUTF8 (text); }

    float valueAt (const std::vector<float>& list, size_t i)   { return i < list.size() ? list[i] : 0.0f; }
}

namespace Report
{
    juce::String csvTextCell (const juce::String& text)
    {
        const auto first = text[0];
        const bool formula = first == '=' || first == '+' || first == '-' || first == '@';
        return "\"" + juce::String (formula ? "'" : "") + text.replace ("\"", "\"\"") + "\"";
    }

    juce::String csvText (const Session::Data& data)
    {
        juce::MemoryOutputStream text;
        text << juce::String::charToString (0xfeff)
             << korean ("채널,도달시간(ms),추가지연(ms),SNR(dB),극성") << "\n";

        const double latest = latestArrivalMs (data.channels);
        for (const auto& c : data.channels)
        {
            const char* polarity = ! c.polarityCertain ? "판정불가" : c.polarityPositive ? "정상" : "역상";
            if (! c.hasValues())
            {
                // Empty cells: a spreadsheet must not read noise as an arrival, nor the
                // noise's own SNR as the channel's.
                text << csvTextCell (c.name) << ",,," << (c.noSignal ? juce::String() : fixed (c.snrDb, 1)) << ","
                     << withoutValuesText (c) << "\n";
                continue;
            }
            text << csvTextCell (c.name) << "," << fixed (c.delayMs, 2) << ","
                 << fixed (juce::jmax (0.0, latest - (double) c.delayMs), 2) << ","
                 << fixed (c.snrDb, 1) << "," << korean (polarity) << "\n";
        }

        const auto& d = data.distortion;
        if (d.present && ! d.freqs.empty())
        {
            text << "\n" << korean ("주파수(Hz),THD(%),RubBuzz(%)") << "\n";
            for (size_t i = 0; i < d.freqs.size(); ++i)
                text << integerPart (d.freqs[i]) << "," << fixed (valueAt (d.thdPct, i), 3) << ","
                     << fixed (valueAt (d.rubBuzzPct, i), 3) << "\n";
        }
        return text.toUTF8();
    }

    bool writeCsv (const Session::Data& data, const juce::File& target, juce::String& error)
    {
        juce::String failure;
        auto why = AtomicFile::Failure::none;
        if (AtomicFile::writeText (target, AtomicFile::withCrLf (csvText (data)), false, failure, &why))
            return true;

        error = AtomicFile::explains (why) ? failure : korean ("CSV를 저장할 수 없습니다. 경로와 쓰기 권한을 확인하세요.");
        return false;
    }
}
