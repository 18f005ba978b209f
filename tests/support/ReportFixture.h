/*
 * Builds its data in memory from fixed values, with no clock, file or random source, so repeated
 * calls with the same arguments give equal records. The session builder makes its channels through
 * one small helper and ties the live EQ entries to them by id, while the snapshot builder draws
 * one picture for each caption. The two share no state and can be called in any order.
 */
#pragma once

#include "docs/ReportSnapshots.h"
#include "model/SessionData.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>

/** A fully measured session as the reports print it: the 19 default channels with Korean
    names, distortion and room-acoustics results, notes, live EQ, and panel pictures. */
namespace ReportFixture
{
    /* Derives the SNR from the delay, so channels with different delays also differ in SNR: 1.37
       ms gives 49.37 dB. The curves are not set and keep their defaults. */
    inline ChannelMeasurement channel (const juce::String& id, const juce::String& name, float delayMs,
                                       bool positive = true, bool certain = true)
    {
        ChannelMeasurement m;
        m.id = id;
        m.name = name;
        m.delayMs = delayMs;
        m.snrDb = 48.0f + delayMs;
        m.polarityPositive = positive;
        m.polarityCertain = certain;
        return m;
    }

    inline Session::Data measuredSession (int channelCount = 19)
    {
        /* The literals are UTF-8 bytes and have to pass through fromUTF8 before use. The table's
           19 entries must match the modulo in the channel loop. */
        static const char* const names[] = {
            "프론트 좌 트위터", "프론트 좌 미드", "프론트 좌 우퍼", "프론트 우 트위터", "프론트 우 미드",
            "프론트 우 우퍼", "센터 트위터", "센터 미드", "리어 좌 트위터", "리어 좌 미드", "리어 좌 우퍼",
            "리어 우 트위터", "리어 우 미드", "리어 우 우퍼", "서브우퍼 1", "서브우퍼 2", "사이드 좌", "사이드 우",
            "천장 스피커",
        };

        Session::Data d;
        d.title = juce::String::fromUTF8 ("김OO님 튜닝 (작업 후)");
        d.vehicle = juce::String::fromUTF8 ("그랜저 IG / 2021");
        d.engineer = juce::String::fromUTF8 ("박측정");
        d.createdAt = "2026-02-04T05:06:07.089+09:00";
        d.app = "2.0.8";
        d.outputRefDBFS = -20.0f;
        d.targetSPL = 85.0f;
        d.inputTargetDBFS = -12.0f;
        d.micCalibrated = true;
        d.micCalOffset = 12.34f;

        /* The periods differ so that the traits mix: delays run from 1.0 to 3.22 ms, channels 3,
           8, 13 and 18 are negative, 4 and 13 are uncertain. Past 19 channels the names repeat but
           the ids stay unique. */
        for (int i = 0; i < channelCount; ++i)
            d.channels.push_back (channel ("ch" + juce::String (i), juce::String::fromUTF8 (names[i % 19]),
                                           1.0f + 0.37f * (float) (i % 7), i % 5 != 3, i % 9 != 4));

        for (int i = 0; i < juce::jmin (channelCount, 6); ++i)
        {
            LiveEqEntry e { "ch" + juce::String (i), std::vector<float> (31, 0.0f) };
            /* Sets every third band from the channel's index on and leaves the others at zero.
               Even bands are raised and odd ones cut: for channel 0, band 0 gets +0.5 and band 3
               gets -1.25. */
            for (int b = i; b < 31; b += 3)
                e.gains[(size_t) b] = (b % 2 == 0 ? 1.0f : -1.0f) * (0.5f + 0.25f * (float) (b % 5));
            d.corrections.liveEq.push_back (e);
        }

        auto& s = d.distortion;
        s.present = true;
        s.channelName = juce::String::fromUTF8 ("출력: 전체");
        s.freqs = { 100.0f, 1000.0f, 5000.0f };
        s.thdPct = { 0.8f, 0.2f, 0.4f };
        s.rubBuzzPct = { 0.1f, 0.05f, 0.2f };
        /* The worst values are typed in, not computed, so they must follow the curves above: 0.8
           is the first THD point, 0.2 the last rub and buzz point. */
        s.worstThdPct = 0.8f;
        s.worstThdHz = 100.0f;
        s.worstRubPct = 0.2f;
        s.worstRubHz = 5000.0f;
        s.noiseFloorPct = 0.012f;

        auto& a = d.acoustics;
        a.present = true;
        a.edtMs = 120.0f;
        a.t20Ms = 140.0f;
        a.t30Ms = 150.0f;
        a.c50Db = 9.5f;
        a.c80Db = 14.2f;
        a.sti = 0.72f;
        a.bandCentres = { 125.0f, 250.0f, 500.0f, 1000.0f, 2000.0f, 4000.0f };
        a.bandT20Ms = { 210.0f, 180.0f, 150.0f, 0.0f, 110.0f, 100.0f };

        d.notes = juce::String::fromUTF8 ("도어 트림 진동 있음.\n서브우퍼 위상 확인 필요.");
        return d;
    }

    /** A chart-like picture: gradient, a curve and a Korean label. */
    inline juce::Image picture (int w, int h, juce::Colour tint = juce::Colour (0xff1592c8))
    {
        juce::Image image (juce::Image::RGB, w, h, true);
        juce::Graphics g (image);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0d1925), 0.0f, 0.0f, tint, (float) w, (float) h, false));
        g.fillAll();
        g.setColour (juce::Colours::white);
        juce::Path curve;
        curve.startNewSubPath (0.0f, (float) h * 0.5f);
        /* Continues from the point at x = 0, where the sine is zero, and stays between 0.3 and 0.7
           of the height. */
        for (int x = 4; x < w; x += 4)
            curve.lineTo ((float) x, (float) h * (0.5f + 0.2f * std::sin ((float) x * 0.03f)));
        g.strokePath (curve, juce::PathStrokeType (2.0f));
        g.setFont (juce::Font ("NanumGothic", 22.0f, juce::Font::bold));
        g.drawText (juce::String::fromUTF8 ("주파수 응답"), 12, 8, w - 24, 30, juce::Justification::centredLeft);
        return image;
    }

    /* Captions count from 1, the four tints repeat from the fifth picture on, and a count of zero
       gives an empty list. */
    inline Report::Snapshots snapshots (int count, int w = 1230, int h = 700)
    {
        Report::Snapshots shots;
        const juce::Colour tints[] = { juce::Colour (0xff1592c8), juce::Colour (0xff3ddc97), juce::Colour (0xffff9f43),
                                       juce::Colour (0xff8c6bff) };
        for (int i = 0; i < count; ++i)
            shots.emplace_back (juce::String::fromUTF8 ("패널 화면 ") + juce::String (i + 1), picture (w, h, tints[i % 4]));
        return shots;
    }
}
