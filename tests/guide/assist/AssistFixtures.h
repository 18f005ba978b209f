#pragma once

#include "guide/assist/Assist.h"

#include "dsp/FilterDesign.h"
#include "model/ChannelCatalogue.h"
#include "support/DefaultCatalogue.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace AssistTest
{
    inline juce::String ko (const char* text) { return juce::String::fromUTF8 (text); }

    /** The findings of one id, in the order run returns them. */
    inline std::vector<Assist::Item> findings (const AutoFlow::Context& c, const char* id)
    {
        std::vector<Assist::Item> picked;
        for (auto& item : Assist::run (c))
            if (item.id == id)
                picked.push_back (std::move (item));
        return picked;
    }

    inline juce::StringArray ids (const std::vector<Assist::Item>& items)
    {
        juce::StringArray out;
        for (const auto& item : items)
            out.add (item.id);
        return out;
    }

    inline juce::StringArray evidenceTexts (const Assist::Item& item)
    {
        juce::StringArray out;
        for (const auto& e : item.evidence)
            out.add (e.text);
        return out;
    }

    /** A channel with an arrival, a certain positive polarity and a good SNR, no curves. */
    inline ChannelMeasurement timed (const juce::String& id, float delayMs, float snrDb = 30.0f)
    {
        ChannelMeasurement m;
        m.id = id;
        m.delayMs = delayMs;
        m.snrDb = snrDb;
        return m;
    }

    /** One peaking section of our own filter design. */
    struct Peak
    {
        double hz, gainDb, q;
    };

    /** A measured magnitude on the linear bin grid (bins + 1 values, 0 … fs/2): levelDb
        plus the responses of the given peaking sections. */
    inline ChannelMeasurement curve (const juce::String& id, std::initializer_list<Peak> peaks, double levelDb = 0.0,
                                     double fs = 48000.0, int bins = 8192)
    {
        std::vector<DoubleBiquad> sections;
        for (const auto& p : peaks)
        {
            DoubleBiquad s;
            FilterDesign::peaking (s, p.hz, p.gainDb, p.q, fs);
            sections.push_back (s);
        }

        ChannelMeasurement m;
        m.id = id;
        m.sampleRate = fs;
        m.magDb.resize ((size_t) bins + 1);
        for (int k = 0; k <= bins; ++k)
        {
            const double hz = std::max (k, 1) * (fs / 2.0) / bins;
            double db = levelDb;
            for (const auto& s : sections)
                db += FilterDesign::magnitudeDb (s, hz, fs);
            m.magDb[(size_t) k] = (float) db;
        }
        return m;
    }

    /** A flat target at 0 dB from 20 Hz to 20 kHz. */
    inline void flatTarget (AutoFlow::Context& c)
    {
        c.targetFreqs = { 20.0f, 20000.0f };
        c.targetDb = { 0.0f, 0.0f };
    }
}
