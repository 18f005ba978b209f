#pragma once

#include "model/SessionData.h"

#include <cmath>
#include <limits>

/** Session records that reach every corner of the file's layout: text that needs each
    escape, Korean and characters outside the basic plane; numbers in each of the forms
    (whole, fifteen decimals, exponents, zero, negative zero, not finite); curves whose
    base64 ends with each padding; every optional block present, and a record with none. */
namespace RichSession
{
    inline juce::String utf8 (const char* text)    { return juce::String::fromUTF8 (text); }

    inline std::vector<float> curve (size_t size, float scale)
    {
        std::vector<float> values (size);
        for (size_t i = 0; i < size; ++i)
            values[i] = scale * std::sin (0.37f * (float) i) * std::exp (-0.001f * (float) i);
        return values;
    }

    inline ChannelMeasurement channel (const char* id, int variant)
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();

        ChannelMeasurement m;
        m.id = id;
        m.name = utf8 ("앞 왼쪽 \"트위터\" \\ 😀");
        m.colour = variant == 0 ? 0xff1592c8u : variant == 1 ? 0u : 0x00001234u;
        m.sampleRate = variant == 0 ? 48000.0 : variant == 1 ? 44100.0 : 96000.5;
        m.delayMs = variant == 0 ? 1.2345f : variant == 1 ? 3.0e-7f : -0.0f;
        m.snrDb = variant == 0 ? 62.125f : variant == 1 ? nan : 1.0e6f;
        m.levelDb = variant == 0 ? -12.5f : variant == 1 ? 0.0f : nan;
        m.polarityPositive = variant != 1;
        m.polarityCertain = variant != 2;
        m.clipped = variant == 2;
        m.ir = curve (1000 + (size_t) variant, 0.8f);
        m.ir[3] = 1.0e-42f;   // denormal
        m.ir[4] = -0.0f;
        m.ir[5] = nan;
        m.ir[6] = inf;
        m.ir[7] = -inf;
        m.magDb = curve (257 + (size_t) variant, 20.0f);
        m.phaseDeg = variant == 1 ? std::vector<float>() : curve (2 + (size_t) variant, 180.0f);
        return m;
    }

    inline Session::Data full()
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();

        Session::Data d;
        d.app = "2.0.8";
        d.title = utf8 ("쏘나타 <튜닝> & \"최종\" / a\\b \xf0\x9f\x8e\xb5");
        d.vehicle = juce::String();
        d.engineer = utf8 ("김민수\t(팀장)");
        d.notes = utf8 ("첫 줄\r\n둘째 줄\t탭\b\f") + juce::String::charToString (1) + juce::String::charToString (0x1f)
                + juce::String::charToString (0x7f) + utf8 (" 끝\u3000\n");
        for (int i = 0; i < 50; ++i)
            d.notes << utf8 ("도어 트림 진동, 서브우퍼 위상 확인 필요. ") << i << "\n";
        d.createdAt = "stale";
        d.format = 1;
        d.outputRefDBFS = -20.0f;
        d.targetSPL = 85.3f;
        d.inputTargetDBFS = 1.0e-20f;
        d.micCalOffset = 0.1f;
        d.micCalibrated = true;
        d.micCalFile = utf8 ("마이크 보정.cal");

        d.channels = { channel ("fl_tw", 0), channel ("sub", 1), channel ("c", 2) };
        d.baseline = { channel ("fl_tw", 1), channel ("rear", 0) };

        std::vector<float> gains (31);
        for (size_t b = 0; b < gains.size(); ++b)
            gains[b] = -12.0f + 0.8f * (float) b;
        d.corrections.liveEq = { { "fl_tw", gains }, { "", { -0.0f, nan, inf, 3.0e38f, 1.0e-40f } }, { "sub", {} } };
        d.corrections.liveEqOn = true;
        d.corrections.recommend = { { "front", gains, 3 }, { utf8 ("평균"), {}, -2 } };
        d.corrections.crossover = { { "fl_tw", 2500.5f, 48, 2, 0.0f, 24, 0, { { 3150.0f, -4.5f, 2.2f }, { 20.0f, 0.1f, 0.3f } } },
                                    { "sub", 0.0f, 6, 1, 80.0f, 12, 1, {} },
                                    { "", 100.0f, 24, 0, 0.0f, 24, 0, {} } };
        d.autoState.step = 4;
        d.autoState.states = { { "device", 0 }, { "mic_near", 2 }, { "", 1 }, { utf8 ("단계"), 3 }, { "device", 1 } };
        d.distortion = { true, utf8 ("출력: 전체"), { 100.0f, 1000.5f, 999999.0f, 1.0e6f }, { 0.5f, 2.5f, 1.0e-5f, 1.1e-5f },
                         { 0.01f }, 2.5f, 1000.5f, 0.01f, 100.0f, 0.003f };
        d.acoustics = { true, 80.0f, 120.5f, 130.25f, 4.5f, -1.5f, 61.0f, 25.5f, 0.62f, { 125.0f, 1000.0f }, { 130.0f, nan } };
        return d;
    }

    /** full() with what a sweep adds to each channel (the arrival's doubt, the noise
        allowance per third-octave band, the peak's lag) and the ids of the speakers the
        distortion sweep played. */
    inline Session::Data withSweepExtras()
    {
        auto d = full();
        int variant = 0;
        for (auto* list : { &d.channels, &d.baseline })
            for (auto& m : *list)
            {
                ++variant;
                m.arrivalUncertaintyMs = variant % 3 == 0 ? 0.0f : 0.0125f * (float) variant;
                m.peakLagMs = variant % 2 == 0 ? 0.1875f : 0.0f;
                if (variant % 3 != 0)
                    m.noiseDoubtDb = curve (ChannelMeasurement::noiseBands, 6.0f);
                for (auto& v : m.noiseDoubtDb)
                    v = std::abs (v) + (float) variant;
            }
        d.distortion.channels = { "fl_tw", utf8 ("우퍼 \"좌\""), "sub" };
        return d;
    }

    /** Nothing optional: no AUTO object, no distortion, no acoustics, empty lists. */
    inline Session::Data plain()
    {
        Session::Data d;
        d.app = "2.0.8";
        d.autoState.states = { { "device", 2 } };   // lost with the AUTO object
        return d;
    }

    /** The file with its creation time replaced, for comparing files written at other times. */
    inline juce::MemoryBlock withFixedTime (const juce::MemoryBlock& file)
    {
        const juce::String key ("\"createdAt\": \"");
        const auto text = juce::String::fromUTF8 (static_cast<const char*> (file.getData()), (int) file.getSize());
        const int start = text.indexOf (key) + key.length();
        const auto fixed = text.replaceSection (start, text.indexOfChar (start, '"') - start, "2026-01-02T03:04:05.678+09:00");
        return { fixed.toRawUTF8(), fixed.getNumBytesAsUTF8() };
    }
}
