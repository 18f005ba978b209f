/*
 * Draws the manual's nine figures straight from the rectangle passed in, keeping no state between
 * calls. The functions draw, height and caption each switch on the same kind number, so a new
 * figure has to be added to all three. A figure paints its panel first and then places shapes by
 * fractions and fixed offsets of the area, later calls covering earlier ones. Grid, curves and
 * markers of the charts go through xForFrequency and yForDb with one ChartArea, which is what
 * keeps them aligned.
 */
#include "guide/figures/ManualFigures.h"

#include "ui/Theme.h"

#include <cmath>

namespace
{
    // Korean literals go through here because juce::String does not take a plain char pointer as
    // UTF-8. Pure ASCII texts such as "30 cm" are passed directly.
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    const float pi = juce::MathConstants<float>::pi;

    // The draw functions unpack this by position as [L, T, W, H], so the order of the fields must
    // stay.
    struct Inner
    {
        float L, T, W, H;
    };

    // Takes the margin off all four sides. The size stops at zero: a width of 30 with a margin of
    // 20 gives 0, not -10.
    Inner inner (juce::Rectangle<int> a, int m)
    {
        return { (float) (a.getX() + m), (float) (a.getY() + m), (float) juce::jmax (0, a.getWidth() - 2 * m),
                 (float) juce::jmax (0, a.getHeight() - 2 * m) };
    }

    // Cuts each value towards zero, where rounded below goes to the nearest integer: 10.7 becomes
    // 10 here and 11 there. Swapping the two shifts texts by a pixel.
    juce::Rectangle<int> box (float x, float y, float w, float h)
    {
        return { (int) x, (int) y, (int) w, (int) h };
    }

    juce::Rectangle<int> rounded (float x, float y, float w, float h)
    {
        return { juce::roundToInt (x), juce::roundToInt (y), juce::roundToInt (w), juce::roundToInt (h) };
    }

    // One line only, ending in an ellipsis when it is too wide. The colour and font stay set on g
    // afterwards, so callers set their own again before the next shape.
    void text (juce::Graphics& g, const juce::String& t, juce::Rectangle<int> r, juce::Colour c, float size,
               bool bold, juce::Justification j)
    {
        g.setColour (c);
        g.setFont (juce::Font (size, bold ? juce::Font::bold : juce::Font::plain));
        g.drawText (t, r, j, true);
    }

    /** Fitted text; a text with line breaks is laid out line by line, each wrapped. */
    void fitted (juce::Graphics& g, const juce::String& t, juce::Rectangle<int> r, juce::Justification j, int maxLines)
    {
        // The raised limit keeps a small one, such as the 2 from drawNote, from applying to a text
        // of several lines. The scale of 1.0 rules out squeezing the letters horizontally.
        if (t.containsChar ('\n'))
            g.drawFittedText (t, r, j, juce::jmax (maxLines, 64), 1.0f);
        else
            g.drawFittedText (t, r, j, maxLines);
    }

    // A stroke is centred on its path, so the path moves in by half a pixel: a 1 px line then
    // fills whole pixels inside r. At a thickness of 1.4 it reaches 0.2 px outside.
    void outlineRounded (juce::Graphics& g, juce::Rectangle<float> r, float radius, float thickness)
    {
        g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (0.0f, r.getWidth() - 1.0f),
                                juce::jmax (0.0f, r.getHeight() - 1.0f), radius, thickness);
    }

    // The angle runs clockwise from straight up: 0 gives the point d above p, pi / 2 the point d
    // to its right. The minus is there because y grows downwards.
    juce::Point<float> polar (juce::Point<float> p, float d, float phi)
    {
        return { p.x + d * std::sin (phi), p.y - d * std::cos (phi) };
    }

    // Joins n + 1 points spaced evenly on the logarithmic axis from 20 Hz to 20 kHz; the halfway
    // point is about 632 Hz. The level function also gets the point's index, so a curve that uses
    // it changes shape with n. As a divisor, n must be above zero.
    void strokeCurve (juce::Graphics& g, const ManualFigures::ChartArea& a, int n, juce::Colour colour, float thickness,
                      const std::function<float (float, int)>& level)
    {
        juce::Path path;
        for (int i = 0; i <= n; ++i)
        {
            const float f = 20.0f * std::pow (1000.0f, (float) i / (float) n);
            // yForDb clamps, so a level outside the chart's range runs along its edge instead of
            // leaving it.
            const juce::Point<float> p (ManualFigures::xForFrequency (a, f), ManualFigures::yForDb (a, level (f, i)));
            if (i == 0)
                path.startNewSubPath (p);
            else
                path.lineTo (p);
        }
        g.setColour (colour);
        g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    }

    // The labels are drawn below the chart, from 2 to 16 px under its edge, so a caller has to
    // leave that strip free. Both charts reserve 18 px for it.
    void frequencyGrid (juce::Graphics& g, const ManualFigures::ChartArea& a)
    {
        static const float freqs[] = { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 };
        static const char* const labels[] = { "20", "50", "100", "200", "500", "1k", "2k", "5k", "10k", "20k" };
        g.setFont (juce::Font (10.5f));
        // The two arrays are read with the same index; their lengths and this 10 have to change
        // together.
        for (int i = 0; i < 10; ++i)
        {
            // Cut to a whole pixel so the 1 px line is sharp. The label box is 36 wide and starts
            // 18 to the left, which centres it on the line.
            const int xf = (int) ManualFigures::xForFrequency (a, freqs[i]);
            if (a.height > 0)
            {
                // Set on each pass, because the label below changes the colour.
                g.setColour (Theme::outline.withAlpha ((juce::uint8) 0x66));
                g.fillRect ((float) xf, a.y, 1.0f, a.height);
            }
            g.setColour (Theme::secondaryText);
            g.drawText (labels[i], xf - 18, (int) (a.y + a.height + 2), 36, 14, juce::Justification::centred, true);
        }
        if (a.width > 0)
        {
            g.setColour (Theme::outline.withAlpha ((juce::uint8) 0x66));
            // The 0 dB line. In a chart from 12 to -18 dB it lies 12 / 30, or 0.4, of the way
            // down.
            g.fillRect (a.x, (float) (int) ManualFigures::yForDb (a, 0.0f), a.width, 1.0f);
        }
    }

    // Called after the curves, so that a curve clamped to the edge does not cover the frame.
    void chartFrame (juce::Graphics& g, const ManualFigures::ChartArea& a)
    {
        g.setColour (Theme::outline.withAlpha ((juce::uint8) 0xcc));
        g.drawRect (juce::Rectangle<float> (a.x, a.y, a.width, a.height), 1.0f);
    }
}

//==============================================================================
int ManualFigures::height (int kind, int width)
{
    // Narrow and wide layouts are treated as 520 and 1100. The divisions are whole-number ones:
    // kind 0 at width 700 gives 70 + 150 = 220, and from 800 on it stays at its cap of 230.
    const int w = juce::jlimit (520, 1100, width);
    switch (kind)
    {
        case 0: return juce::jmin (w / 10 + 150, 230);
        case 1: return juce::jmin (w / 10 + 160, 250);
        case 2: return juce::jmin (w / 8 + 200, 300);
        case 3: return 210;
        case 4: case 7: return juce::jmin (w / 10 + 190, 280);
        case 5: case 6: return juce::jmin (w / 10 + 210, 300);
        case 8: return juce::jmin (w / 10 + 200, 290);
        default: return 200;
    }
}

// The figure number is part of the text. Kind 7 has none, so kind 8 is figure 8, while kinds 0 to
// 6 show the kind plus one. An unknown kind gives an empty string.
juce::String ManualFigures::caption (int kind)
{
    switch (kind)
    {
        case 0: return utf8 ("그림 1. 측정 신호가 지나가는 경로 -- 이 고리 중 한 곳이라도 끊기면 측정이 되지 않습니다.");
        case 1: return utf8 ("그림 2. 권장 작업 순서 -- 앞 단계를 건너뛰면 뒤 단계의 값이 전부 다시 틀어집니다.");
        case 2: return utf8 ("그림 3. 측정 마이크 설치 위치와 지켜야 할 조건.");
        case 3: return utf8 ("그림 4. 마이크 입력 레벨 구간과 권장 목표값.");
        case 4: return utf8 ("그림 5. 같은 차량의 보정 전/후 주파수 응답 예시 (주황 점선 = 목표 곡선).");
        case 5: return utf8 ("그림 6. 크로스오버가 겹치는 방식 (예: 2.5 kHz, Linkwitz-Riley 24 dB/oct).");
        case 6: return utf8 ("그림 7. 좌우 거리 차이로 지연값을 계산하는 방법.");
        case 7: return utf8 ("유닛별 확인용 근접 측정: 유닛 정면 30 cm, 축 위.");
        case 8: return utf8 ("그림 8. 한 채널의 좌우 한 쌍이 만드는 소리의 자리 -- 가운데 눈금에서 벗어난 만큼이 레벨차·도달차입니다.");
        default: return {};
    }
}

void ManualFigures::draw (juce::Graphics& g, int kind, juce::Rectangle<int> area)
{
    switch (kind)
    {
        case 0: drawSignalPath (g, area); break;
        case 1: drawWorkOrder (g, area); break;
        case 2: drawSeatMic (g, area); break;
        case 3: drawInputLevel (g, area); break;
        case 4: drawBeforeAfter (g, area); break;
        case 5: drawCrossover (g, area); break;
        case 6: drawDelayFromDistance (g, area); break;
        case 7: drawNearFieldMic (g, area); break;
        case 8: drawChannelCentre (g, area); break;
        // An unknown kind paints nothing, not even a panel, although height still answers 200 for
        // it.
        default: break;
    }
}

//==============================================================================
void ManualFigures::drawPanel (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto r = area.toFloat();
    g.setColour (Theme::plotFill);
    g.fillRoundedRectangle (r, 12.0f);
    g.setColour (Theme::outline.withAlpha ((juce::uint8) 0xb2));
    outlineRounded (g, r, 12.0f, 1.0f);
}

void ManualFigures::drawBox (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& title, juce::Colour accent,
                             const juce::String& subtitle, float fontSize)
{
    // A faint tint of the accent, 0x29 of 255 or about 16 %, lets the panel show through; the
    // outline then uses the accent as given.
    g.setColour (accent.withAlpha ((juce::uint8) 0x29));
    g.fillRoundedRectangle (r, 8.0f);
    g.setColour (accent);
    outlineRounded (g, r, 8.0f, 1.4f);

    auto area = rounded (r.getX() + 6.0f, r.getY() + 4.0f, juce::jmax (0.0f, r.getWidth() - 12.0f), juce::jmax (0.0f, r.getHeight() - 8.0f));
    g.setColour (Theme::valueText);
    g.setFont (juce::Font (fontSize, juce::Font::bold));
    if (subtitle.isNotEmpty())
    {
        // removeFromTop also shrinks area, which leaves the lower half for the subtitle. The title
        // sits at the bottom of its half and the subtitle at the top of its own, so the pair meets
        // in the middle. A box 46 high leaves 38 inside, 19 for each.
        g.drawFittedText (title, area.removeFromTop (area.getHeight() / 2), juce::Justification::centredBottom, 1);
        g.setColour (Theme::bodyText);
        g.setFont (juce::Font (fontSize - 2.0f));
        g.drawFittedText (subtitle, area, juce::Justification::centredTop, 1);
    }
    else
    {
        // With no subtitle the title has the whole box and may wrap to two lines.
        g.drawFittedText (title, area, juce::Justification::centred, 2);
    }
}

void ManualFigures::drawArrow (juce::Graphics& g, juce::Point<float> start, juce::Point<float> tip, juce::Colour colour, float thickness)
{
    g.setColour (colour);
    g.drawLine ({ start, tip }, thickness);
    // The direction of travel, clockwise from up as polar expects: an arrow to the right gives pi
    // / 2. When start and tip coincide the result is 0 and the head points up.
    const float theta = std::atan2 (tip.x - start.x, start.y - tip.y);
    juce::Path head;
    head.startNewSubPath (tip);
    // The back corners lie 8 px from the tip at 0.82 pi from the direction of travel, about 32
    // degrees either side of the shaft. That puts them some 6.8 px behind the tip and 4.3 px to
    // each side.
    head.lineTo (polar (tip, 8.0f, theta + 0.82f * pi));
    head.lineTo (polar (tip, 8.0f, theta - 0.82f * pi));
    head.closeSubPath();
    g.fillPath (head);
}

// The limit of two lines holds only for a text without line breaks; fitted lifts it otherwise.
void ManualFigures::drawNote (juce::Graphics& g, juce::Rectangle<int> b, const juce::String& t, juce::Colour colour,
                              juce::Justification justification, float fontSize)
{
    g.setColour (colour);
    g.setFont (juce::Font (fontSize));
    fitted (g, t, b, justification, 2);
}

//==============================================================================
void ManualFigures::drawSignalPath (juce::Graphics& g, juce::Rectangle<int> area)
{
    drawPanel (g, area);
    const auto [L, T, W, H] = inner (area, 16);

    struct Label { const char* title; const char* subtitle; juce::Colour accent; };
    const Label top[] = { { "PC (Sorvex)", "테스트 신호 생성", Theme::accent },
                          { "오디오 인터페이스", "출력 (RCA/AUX)", Theme::accent },
                          { "헤드유닛 / DSP", "볼륨 · 크로스오버", Theme::targetTrace },
                          { "앰프 → 스피커", "차량 실내로 재생", Theme::targetTrace } };
    // Three gaps of 22 make the 66. An inner width of 668 gives boxes 150.5 wide.
    const float b = (W - 66.0f) / 4.0f;
    for (int i = 0; i < 4; ++i)
        drawBox (g, { L + (float) i * (b + 22.0f), T, b, 46.0f }, utf8 (top[i].title), top[i].accent, utf8 (top[i].subtitle), 13.0f);
    for (int i = 0; i < 3; ++i)
    {
        const float right = L + (float) i * (b + 22.0f) + b;
        // Each arrow stays 3 px clear of both boxes, which leaves 16 of the 22 px gap.
        drawArrow (g, { right + 3.0f, T + 23.0f }, { right + 22.0f - 3.0f, T + 23.0f }, Theme::bodyText, 2.0f);
    }

    // Places the lower row against the bottom edge. The upper row takes 64, and the last 68 of
    // what remains are 22 of space plus a 46 high box. With H = 188 that gives y2 = T + 142, and
    // the boxes end exactly at T + 188. The minima keep the parts from going negative in a low
    // area.
    const float used = juce::jmin (H, 64.0f);
    const float r = H - used, s = juce::jmin (r, 68.0f);
    const float y2 = T + used + r - s + juce::jmin (22.0f, s);

    const Label bottom[] = { { "PC (Sorvex)", "분석 · 그래프 표시", Theme::good },
                             { "인터페이스 입력", "게인 트림 · 팬텀", Theme::good },
                             { "측정 마이크", "청취 위치에 설치", Theme::good } };
    // Three boxes with two gaps of 22, so they are wider than those above and do not line up with
    // them.
    const float b2 = (W - 44.0f) / 3.0f;
    for (int j = 0; j < 3; ++j)
        drawBox (g, { L + (float) j * (b2 + 22.0f), y2, b2, 46.0f }, utf8 (bottom[j].title), Theme::good, utf8 (bottom[j].subtitle), 13.0f);
    // This row runs from right to left: the signal goes from the microphone back to the PC, so
    // each arrow starts at a box's left edge and points to its neighbour on the left.
    for (int j = 2; j >= 1; --j)
    {
        const float left = L + (float) j * (b2 + 22.0f);
        drawArrow (g, { left - 3.0f, y2 + 23.0f }, { left - 22.0f + 3.0f, y2 + 23.0f }, Theme::good, 2.0f);
    }

    // Centre of the last box in the upper row, the loudspeakers. The arrow from here down to the
    // microphone box links the two rows in the caution colour, which sets the path through air
    // apart from the wiring.
    const float box3Centre = L + 3.0f * (b + 22.0f) + b / 2.0f;
    const float bottom2Left = L + 2.0f * (b2 + 22.0f);
    drawArrow (g, { box3Centre, T + 48.0f }, { bottom2Left + b2 / 2.0f, y2 - 2.0f }, Theme::caution, 2.0f);
    drawNote (g, box (bottom2Left, T + 52.0f, (float) (area.getRight() - 16) - bottom2Left, 18.0f), utf8 ("실제 소리 (공기 전달)"),
              Theme::caution, juce::Justification::centredRight, 12.0f);
}

void ManualFigures::drawWorkOrder (juce::Graphics& g, juce::Rectangle<int> area)
{
    drawPanel (g, area);
    const auto [L, T, W, H] = inner (area, 16);
    // Card sizes are whole pixels: 54 is three gaps of 18, and one more gap lies between the rows.
    // An inner width of 668 gives cards of 153; the division can leave up to 3 px unused on the
    // right.
    const int cw = ((int) W - 54) / 4, ch = ((int) H - 18) / 2;

    static const char* const titles[] = { "장치 · 마이크", "기준 레벨", "채널 구성", "크로스오버", "타임 얼라인먼트", "레벨 매칭", "RTA · 점수", "EQ" };
    static const char* const subtitles[] = { "장치 · 샘플레이트", "출력 / 입력 기준", "장착 스피커 선택", "HPF · LPF 설계",
                                             "거리 · 지연 보정", "채널 레벨 정렬", "현재 응답 확인", "최종 EQ 보정" };
    for (int i = 0; i < 8; ++i)
    {
        // Four cards per row: i = 5 is column 1 of the second row and shows the number 6.
        const int c = i % 4, r = i / 4;
        const juce::Rectangle<float> card (L + (float) (c * (cw + 18)), T + (float) (r * (ch + 18)), (float) cw, (float) ch);
        const auto accent = i < 4 ? Theme::accent : Theme::good;
        drawBox (g, card, utf8 (titles[i]), accent, utf8 (subtitles[i]), 13.5f);
        // The badge goes on after the card, over its top left corner, and the number is written in
        // the panel's background colour so that it reads against the filled circle.
        g.setColour (accent);
        g.fillEllipse (card.getX() + 6.0f, card.getY() + 6.0f, 20.0f, 20.0f);
        text (g, juce::String (i + 1), rounded (card.getX() + 6.0f, card.getY() + 6.0f, 20.0f, 20.0f), Theme::panelBackground, 11.5f, true, juce::Justification::centred);
        // The last card of a row has no neighbour to its right; the single arrow after the loop
        // leads on to the next row.
        if (c < 3)
            drawArrow (g, { card.getRight() + 2.0f, card.getCentreY() }, { card.getRight() + 16.0f, card.getCentreY() }, Theme::secondaryText, 1.6f);
    }
    // Runs from the right end of the first row back to the left start of the second, within the 18
    // px gap between them (4 to 14 px below the first row).
    drawArrow (g, { L + W - 6.0f, T + (float) ch + 4.0f }, { L + 6.0f, T + (float) ch + 14.0f }, Theme::secondaryText, 1.6f);
}

void ManualFigures::drawSeatMic (juce::Graphics& g, juce::Rectangle<int> area)
{
    drawPanel (g, area);
    const auto [L, T, W, H] = inner (area, 20);
    // The car takes 70 % of the width and the list of rules the rest. The 28 px below the car hold
    // its side label: 14 of space and 14 of text.
    const float cw = juce::jmax (0.0f, W - 0.3f * W), chh = juce::jmax (0.0f, H - 28.0f);

    g.setColour (Theme::controlFill);
    g.fillRoundedRectangle (L, T, cw, chh, 26.0f);
    g.setColour (Theme::outline);
    outlineRounded (g, { L, T, cw, chh }, 26.0f, 1.4f);
    g.setColour (Theme::outline.withAlpha ((juce::uint8) 0xcc));
    g.drawLine (L + 0.3f * cw, T + 8.0f, L + 0.3f * cw, T + chh - 8.0f, 1.2f);

    // The front of the car points left, so its left side is the lower edge. The positions of seats
    // and loudspeakers below depend on this.
    text (g, utf8 ("← 차량 앞"), box (L + 8.0f, T + 0.5f * chh - 8.0f, 80.0f, 16.0f), Theme::secondaryText, 11.0f, true, juce::Justification::centredLeft);
    text (g, utf8 ("차량 좌측 (운전석 쪽)"), box (L, T + chh + 14.0f, cw, 14.0f), Theme::secondaryText, 11.0f, true, juce::Justification::centred);

    // Takes the seat's top left corner; its size is a fixed share of the car body. The driver's
    // seat, on the left of the car, is therefore the lower one at 0.54 of the height and the
    // passenger's the upper one at 0.16.
    const auto seat = [&] (const char* label, float sx, float sy)
    {
        const juce::Rectangle<float> r (sx, sy, 0.16f * cw, 0.3f * chh);
        g.setColour (Theme::cardFill);
        g.fillRoundedRectangle (r, 8.0f);
        g.setColour (Theme::outline);
        outlineRounded (g, r, 8.0f, 1.0f);
        g.setColour (Theme::bodyText);
        g.setFont (juce::Font (12.0f));
        g.drawFittedText (utf8 (label), rounded (r.getX() + 4.0f, r.getY() + 4.0f, juce::jmax (0.0f, r.getWidth() - 8.0f),
                                                  juce::jmax (0.0f, r.getHeight() - 8.0f)), juce::Justification::centredBottom, 1);
    };
    seat ("운전석", L + 0.4f * cw, T + 0.54f * chh);
    seat ("조수석", L + 0.4f * cw, T + 0.16f * chh);
    seat ("뒷좌석 L", L + 0.66f * cw, T + 0.54f * chh);
    seat ("뒷좌석 R", L + 0.66f * cw, T + 0.16f * chh);

    // Takes the centre of the dot. The label goes under it, in a box 80 wide centred on the same
    // x.
    const auto speaker = [&] (const char* label, float px, float py)
    {
        g.setColour (Theme::targetTrace);
        g.fillEllipse (px - 6.0f, py - 6.0f, 12.0f, 12.0f);
        text (g, utf8 (label), box (px - 40.0f, py + 8.0f, 80.0f, 14.0f), Theme::bodyText, 10.0f, false, juce::Justification::centred);
    };
    speaker ("트위터 L", L + 0.34f * cw, T + chh - 6.0f);
    speaker ("트위터 R", L + 0.34f * cw, T + 6.0f);
    speaker ("", L + 0.46f * cw, T + 2.0f);
    speaker ("", L + 0.46f * cw, T + chh - 2.0f);

    // Half the width and 35 % of the height into the driver's seat, or 0.48 of the car's width and
    // 0.645 of its height. The seat's own factors are repeated here, so moving or resizing that
    // seat means changing this line too.
    const juce::Point<float> c (L + 0.4f * cw + 0.5f * 0.16f * cw, T + 0.54f * chh + 0.35f * 0.3f * chh);
    // The pale halo must come before the solid dot, which would otherwise be tinted.
    g.setColour (Theme::accent.withAlpha ((juce::uint8) 0x40));
    g.fillEllipse (c.x - 20.0f, c.y - 20.0f, 40.0f, 40.0f);
    g.setColour (Theme::accent);
    g.fillEllipse (c.x - 7.0f, c.y - 7.0f, 14.0f, 14.0f);
    text (g, utf8 ("측정 마이크"), box (c.x - 60.0f, c.y - 40.0f, 120.0f, 16.0f), Theme::accent, 12.0f, true, juce::Justification::centred);

    static const char* const rows[] = {
        "· 마이크는 운전자 귀 높이, 머리가 있던 자리에 둡니다.",
        "· 마이크 끝은 천장이 아니라 정면(앞유리)을 향하게 합니다.",
        "· 삼각대나 헤드레스트 고정을 쓰고, 손으로 들지 않습니다.",
        "· 측정 중에는 사람이 차 안에 없어야 반사가 일정합니다.",
        "· 좌/중앙/우 3점 측정은 딥 확인용 -- 끝나면 중앙에 두고 옮기지 않습니다.",
        "· 창문·에어컨·시동은 모두 끄고 측정합니다.",
        "※ 국내 차량(좌핸들) 기준 그림입니다 -- 운전석이 차량 왼쪽." };
    // The list starts 20 px right of the car. With W = 660 the car is 462 wide and the text gets
    // 178.
    const int left = juce::roundToInt (L + cw + 20.0f), width = juce::roundToInt (juce::jmax (0.0f, W - cw - 20.0f));
    g.setColour (Theme::bodyText);
    g.setFont (juce::Font (12.0f));
    // Each rule has a slot of 34 px for up to two lines. The 7 must match the length of rows.
    for (int k = 0; k < 7; ++k)
        g.drawFittedText (utf8 (rows[k]), { left, juce::roundToInt (T) + 4 + 34 * k, width, 34 }, juce::Justification::topLeft, 2);
}

// Maps -60 dBFS to the left end and 0 to the right end, with values outside held at the ends: -18
// gives 42 / 60 = 0.7 of the width.
float ManualFigures::xForDbfs (float left, float width, float dbfs)
{
    return left + width * juce::jlimit (0.0f, 1.0f, (dbfs + 60.0f) / 60.0f);
}

void ManualFigures::drawInputLevel (juce::Graphics& g, juce::Rectangle<int> area)
{
    drawPanel (g, area);
    const auto [L, T, W, H] = inner (area, 20);
    const float bh = juce::jmin (38.0f, H);
    const auto x = [&] (float v) { return xForDbfs (L, W, v); };

    struct Zone { float from, to; juce::Colour colour; const char* label; };
    // Each zone begins where the one before it ends, so the bar has no holes. The recommended
    // range from -30 to -10 covers a third of it.
    const Zone zones[] = { { -60, -30, Theme::bad, "너무 낮음" }, { -30, -10, Theme::good, "권장 범위" },
                           { -10, -3, Theme::caution, "높음" }, { -3, 0, Theme::bad, "클리핑" } };
    for (const auto& z : zones)
    {
        // Both edges go through x, so the zones line up with the tick labels below.
        const juce::Rectangle<float> r (x (z.from), T, x (z.to) - x (z.from), bh);
        g.setColour (z.colour.withAlpha ((juce::uint8) 0x4c));
        g.fillRect (r);
        g.setColour (z.colour);
        g.setFont (juce::Font (11.5f, juce::Font::bold));
        g.drawFittedText (utf8 (z.label), rounded (r.getX(), r.getY(), r.getWidth(), r.getHeight()), juce::Justification::centred, 1);
    }
    g.setColour (Theme::outline);
    // Drawn over the square zone fills, so it has to follow the loop.
    outlineRounded (g, { L, T, W, bh }, 8.0f, 1.0f);

    for (int v = -60; v <= 0; v += 10)
        text (g, juce::String (v), box (x ((float) v) - 20.0f, T + bh + 2.0f, 40.0f, 16.0f), Theme::secondaryText, 11.0f, false, juce::Justification::centred);

    // 0.7 is what xForDbfs gives for -18. The factor, the label and the note all state the same
    // target and have to change together.
    const float xt = L + 0.7f * W;
    g.setColour (Theme::targetTrace);
    g.drawLine (xt, T - 12.0f, xt, T + bh + 2.0f, 2.0f);
    text (g, utf8 ("목표 -18 dBFS"), box (xt - 70.0f, T - 30.0f, 140.0f, 16.0f), Theme::targetTrace, 12.0f, true, juce::Justification::centred);

    // The gap shrinks to what is left under the bar, so the height of the note, r - gap, cannot go
    // below zero.
    const float r = H - bh, gap = juce::jmin (24.0f, r);
    drawNote (g, box (L, T + bh + gap, W, r - gap),
              utf8 ("핑크노이즈를 재생한 상태에서 인터페이스의 입력 게인 노브를 돌려 -18 dBFS 근처에 맞춥니다.\n"
                    "예시) 현재 -27.4 dBFS로 표시되면 게인을 약 9 dB 올립니다. 반대로 -6 dBFS면 12 dB 내립니다.\n"
                    "너무 낮으면 잔향·저음이 노이즈에 묻히고, 너무 높으면 피크에서 잘려 THD·위상 측정이 모두 틀어집니다."),
              Theme::bodyText, juce::Justification::topLeft, 12.5f);
}

//==============================================================================
float ManualFigures::xForFrequency (const ChartArea& a, float f)
{
    // Three decades share the width equally: 200 Hz lies at one third, 2 kHz at two thirds.
    // Limiting f before the logarithm also keeps zero and negative values out of it.
    const float lo = std::log10 (20.0f), hi = std::log10 (20000.0f);
    return a.x + a.width * (std::log10 (juce::jlimit (20.0f, 20000.0f, f)) - lo) / (hi - lo);
}

float ManualFigures::yForDb (const ChartArea& a, float db)
{
    // dbTop is the upper edge: with 12 and -18, a level of -3 dB lies halfway down. The two limits
    // must differ, as their difference is the divisor.
    return a.y + a.height * juce::jlimit (0.0f, 1.0f, (a.dbTop - db) / (a.dbTop - a.dbBottom));
}

// The example target: +4 dB up to 100 Hz, then 4 dB less per decade down to -4 dB at 10 kHz. 1 kHz
// reads 0, and the pieces meet without a step.
float ManualFigures::targetTilt (float f)
{
    if (f < 100.0f)
        return 4.0f;
    if (f > 10000.0f)
        return -4.0f;
    return 4.0f - 4.0f * std::log10 (f / 100.0f);
}

float ManualFigures::afterCorrection (float f, int i)
{
    // The ripple of up to 1.2 dB follows the point's index, not the frequency, so its look on the
    // axis depends on how many points strokeCurve takes.
    return targetTilt (f) + 1.2f * std::sin (0.7f * (float) i);
}

float ManualFigures::beforeCorrection (float f, int i)
{
    // A bell curve on the logarithmic axis: 1 at the centre c and about 0.37 at a distance of s
    // decades.
    const auto bump = [f] (float c, float s) { const float d = (std::log10 (f) - std::log10 (c)) / s; return std::exp (-d * d); };
    // An invented response: peaks at 60 Hz and 3.2 kHz, dips at 220 Hz and 14 kHz, and a faster
    // ripple. Near 60 Hz it comes to about 4 + 7 = 11 dB before the ripple, just under the chart's
    // top of 12.
    return targetTilt (f) + 7.0f * bump (60.0f, 0.22f) - 9.0f * bump (220.0f, 0.16f) + 6.5f * bump (3200.0f, 0.14f)
           - 5.0f * bump (14000.0f, 0.25f) + 1.8f * std::sin (1.9f * (float) i);
}

float ManualFigures::lowPassLr24 (float f, float fc)
{
    // At f = fc this is -20 log10 (2), about -6 dB; an octave above it is -20 log10 (17), about
    // -24.6 dB. As plain factors this and the high-pass add up to 1 at every frequency.
    return -20.0f * std::log10 (1.0f + std::pow (f / fc, 4.0f));
}

float ManualFigures::highPassLr24 (float f, float fc)
{
    // The mirror image of the low-pass: an octave below fc reads what the other reads an octave
    // above. f must be above zero, which holds for the curves, as they start at 20 Hz.
    return -20.0f * std::log10 (1.0f + std::pow (fc / f, 4.0f));
}

namespace
{
    // The rectangle is a copy, so cutting strips off it leaves the caller's untouched.
    void responsePanel (juce::Graphics& g, juce::Rectangle<int> panel, bool after)
    {
        auto strip = panel.removeFromTop (juce::jmin (20, panel.getHeight()));
        text (g, after ? utf8 ("보정 후 (좋은 예)") : utf8 ("보정 전 (나쁜 예)"), strip, after ? Theme::good : Theme::bad,
              13.0f, true, juce::Justification::centredLeft);
        // Room for the frequency labels, which frequencyGrid draws below the chart. It must be cut
        // off before the ChartArea is built from what is left.
        panel.removeFromBottom (juce::jmin (18, panel.getHeight()));
        const ManualFigures::ChartArea a { (float) panel.getX(), (float) panel.getY(), (float) panel.getWidth(),
                                           (float) panel.getHeight(), 12.0f, -18.0f };
        // The order is background, grid, target, response, frame; each may cover the one before
        // it.
        g.setColour (Theme::figureChart);
        g.fillRect (panel);
        frequencyGrid (g, a);
        strokeCurve (g, a, 60, Theme::targetTrace.withAlpha ((juce::uint8) 0xe6), 1.6f,
                     [] (float f, int) { return ManualFigures::targetTilt (f); });
        // The 120 is part of the drawing, since the ripple of both responses depends on the
        // point's index. The smooth target above does with 60.
        strokeCurve (g, a, 120, after ? Theme::good : Theme::bad, 2.0f,
                     [after] (float f, int i) { return after ? ManualFigures::afterCorrection (f, i) : ManualFigures::beforeCorrection (f, i); });
        chartFrame (g, a);
    }
}

void ManualFigures::drawBeforeAfter (juce::Graphics& g, juce::Rectangle<int> area)
{
    drawPanel (g, area);
    // An area 700 wide gives w4 = 664 and two charts of 320, from 24 to 344 and from 356 to 676.
    // The gap is 12 and both side margins are 24. The right chart uses w4 - half, so an odd pixel
    // goes to it.
    const int w4 = juce::jmax (0, area.getWidth() - 36), h4 = juce::jmax (0, area.getHeight() - 36), half = w4 / 2;
    responsePanel (g, { area.getX() + 24, area.getY() + 18, juce::jmax (0, half - 12), h4 }, false);
    responsePanel (g, { area.getX() + 24 + half, area.getY() + 18, juce::jmax (0, w4 - half - 12), h4 }, true);
}

void ManualFigures::drawCrossover (juce::Graphics& g, juce::Rectangle<int> area)
{
    drawPanel (g, area);
    const auto [L, T, W, H] = inner (area, 20);
    const float fc = 2500.0f;
    // The note takes its 52 px first, the label strip 18 after it, and the chart gets what
    // remains: H = 240 leaves 170. In a low area the chart shrinks first and never below zero.
    const float noteH = juce::jmin (52.0f, H);
    const float r = H - noteH;
    const ChartArea a { L, T, W, r - juce::jmin (18.0f, r), 6.0f, -30.0f };

    frequencyGrid (g, a);
    // Far from the crossover both curves fall well under -30 dB and run along the chart's lower
    // edge.
    strokeCurve (g, a, 160, Theme::measuring, 2.2f, [fc] (float f, int) { return lowPassLr24 (f, fc); });
    strokeCurve (g, a, 160, Theme::assistant, 2.2f, [fc] (float f, int) { return highPassLr24 (f, fc); });

    const float xc = xForFrequency (a, fc);
    g.setColour (Theme::targetTrace);
    g.drawLine (xc, T, xc, T + a.height, 1.4f);
    // The dot marks where the curves meet, a third of the way down from 6 to -30 dB. The label
    // beside it is fixed text, so a different fc needs a different label and note.
    g.fillEllipse (xc - 4.0f, yForDb (a, -6.0f) - 4.0f, 8.0f, 8.0f);
    text (g, "2.5 kHz / -6 dB", box (xc - 80.0f, T + 4.0f, 160.0f, 16.0f), Theme::targetTrace, 12.0f, true, juce::Justification::centred);
    chartFrame (g, a);

    drawNote (g, box (L, T + H - noteH, W, noteH),
              utf8 ("파란 곡선 = 미드에 걸린 LPF, 보라 곡선 = 트위터에 걸린 HPF (예: LR 24 dB/oct).\n"
                    "두 곡선이 만나는 지점이 크로스오버 주파수이고, LR 필터는 이 지점이 각각 -6 dB입니다 --\n"
                    "두 유닛이 합쳐졌을 때 정확히 원래 크기로 복원되는 조합입니다."),
              Theme::bodyText, juce::Justification::topLeft, 12.5f);
}

void ManualFigures::drawDelayFromDistance (juce::Graphics& g, juce::Rectangle<int> area)
{
    drawPanel (g, area);
    const auto [L, T, W, H] = inner (area, 20);
    const int noteH = juce::jmin (74, (int) H);
    // What the note leaves, less a gap of up to 10: H = 260 gives 260 - 74 - 10 = 176. The inner
    // minimum keeps the height from going negative.
    const int carH = ((int) H - noteH) - juce::jmin (10, (int) H - noteH);
    const float cw = juce::jmax (0.0f, W - 0.06f * W);
    const float ch = (float) carH;

    g.setColour (Theme::controlFill);
    g.fillRoundedRectangle (L, T, cw, ch, 22.0f);
    g.setColour (Theme::outline);
    outlineRounded (g, { L, T, cw, ch }, 22.0f, 1.2f);

    // Both door loudspeakers share one x. As in the seat figure the car's left is at the bottom,
    // and the ear at 0.66 of the height is therefore closer to the lower, left loudspeaker.
    const float sx = L + 0.3f * cw;
    const juce::Point<float> nearSpeaker (sx, T + ch - 10.0f), farSpeaker (sx, T + 10.0f), ear (L + 0.58f * cw, T + 0.66f * ch);

    // The last two arguments are dy, then dx. They move the label, whose box is 180 wide and
    // centred on the dot before the shift.
    const auto dot = [&] (juce::Point<float> p, juce::Colour c, const char* label, juce::Justification j, float dy, float dx)
    {
        g.setColour (c);
        g.fillEllipse (p.x - 7.0f, p.y - 7.0f, 14.0f, 14.0f);
        const float px = (float) (int) p.x, py = (float) (int) p.y;
        text (g, utf8 (label), box (px + dx - 90.0f, py + dy, 180.0f, 16.0f), c, 11.5f, true, j);
    };
    dot (nearSpeaker, Theme::targetTrace, "좌측 도어 스피커 (가까움)", juce::Justification::centredRight, -22.0f, -12.0f);
    dot (farSpeaker, Theme::targetTrace, "우측 도어 스피커 (멀다)", juce::Justification::centredRight, 6.0f, -12.0f);
    dot (ear, Theme::accent, "운전자 귀 위치", juce::Justification::centred, -30.0f, 0.0f);

    text (g, utf8 ("← 차량 앞"), box (L + 8.0f, T + 0.5f * ch - 8.0f, 80.0f, 16.0f), Theme::secondaryText, 11.0f, true, juce::Justification::centredLeft);

    // Line and distance text share a colour for each path, green or red as the theme gives good
    // and bad.
    g.setColour (Theme::good);
    g.drawLine ({ nearSpeaker, ear }, 1.8f);
    g.setColour (Theme::bad);
    g.drawLine ({ farSpeaker, ear }, 1.8f);

    // The distance texts sit at the middle of each line, above the near one and below the far one,
    // so that they stay off the area between the two. They are the fixed figures of the note's
    // example and are not worked out from the drawing.
    const auto nearMid = (nearSpeaker + ear) / 2.0f, farMid = (farSpeaker + ear) / 2.0f;
    text (g, "0.65 m", { (int) nearMid.x - 40, (int) nearMid.y - 20, 80, 16 }, Theme::good, 12.0f, true, juce::Justification::centred);
    text (g, "1.35 m", { (int) farMid.x - 40, (int) farMid.y + 4, 80, 16 }, Theme::bad, 12.0f, true, juce::Justification::centred);

    drawNote (g, box (L, T + H - (float) noteH, W, (float) noteH),
              utf8 ("거리 차 = 1.35 m - 0.65 m = 0.70 m.  소리는 상온에서 약 343 m/s로 이동하므로,\n"
                    "지연 = 0.70 / 343 = 0.00204 초 = 약 2.04 ms.  가까운 쪽(좌측)에 이 지연을 걸어\n"
                    "두 스피커의 소리가 귀에 동시에 도착하게 만드는 것이 타임 얼라인먼트입니다."),
              Theme::bodyText, juce::Justification::topLeft, 12.5f);
}

void ManualFigures::drawNearFieldMic (juce::Graphics& g, juce::Rectangle<int> area)
{
    drawPanel (g, area);
    const auto [L, T, W, H] = inner (area, 20);
    const float dw = 0.16f * W;

    g.setColour (Theme::controlFill);
    // The door starts 10 px down and is 50 px shorter than the area, which leaves 40 px below it
    // for its label.
    g.fillRoundedRectangle (L, T + 10.0f, dw, H - 50.0f, 6.0f);
    g.setColour (Theme::outline);
    outlineRounded (g, { L, T + 10.0f, dw, juce::jmax (0.0f, H - 50.0f) }, 6.0f, 1.2f);

    // The radius is 34 unless the door is too narrow: under an inner width of about 295 it becomes
    // 72 % of the door.
    const float sr = juce::jmin (34.0f, 0.72f * dw), cy = T + 0.45f * H;
    // The centre lies 0.35 of the radius inside the door's right edge, so the unit stands out of
    // the door by 0.65 of it.
    const juce::Point<float> s (L + dw - 0.35f * sr, cy);
    g.setColour (Theme::measuring.withAlpha ((juce::uint8) 0x33));
    g.fillEllipse (s.x - sr, s.y - sr, 2.0f * sr, 2.0f * sr);
    g.setColour (Theme::measuring);
    g.drawEllipse (s.x - sr, s.y - sr, 2.0f * sr, 2.0f * sr, 1.6f);
    g.drawEllipse (s.x - 0.32f * sr, s.y - 0.32f * sr, 0.64f * sr, 0.64f * sr, 1.2f);

    const float mx = L + 0.62f * W;
    g.setColour (Theme::bodyText);
    g.fillRoundedRectangle (mx - 5.0f, cy - 26.0f, 10.0f, 52.0f, 5.0f);
    g.setColour (Theme::accent);
    // The capsule covers the upper end of the body just drawn, from 8 px above it to 6 px below
    // its top, so it has to come second.
    g.fillEllipse (mx - 7.0f, cy - 34.0f, 14.0f, 14.0f);

    g.setColour (Theme::outline);
    // The stand goes from the lower end of the body to a foot 26 px above the bottom of the inner
    // area.
    g.drawLine (mx, cy + 26.0f, mx, T + H - 26.0f, 1.6f);
    g.drawLine (mx - 22.0f, T + H - 26.0f, mx + 22.0f, T + H - 26.0f, 2.0f);

    const float dashes[] = { 5.0f, 4.0f };
    g.setColour (Theme::accent.withAlpha ((juce::uint8) 0xd9));
    // The axis runs from the unit's rim to 8 px short of the microphone's centre line, at the
    // height they share.
    g.drawDashedLine ({ s.x + sr, cy, mx - 8.0f, cy }, dashes, 2, 1.6f);

    // The free space between rim and microphone; both labels are centred in it, one above the
    // dashed line and one below.
    const float gapLeft = s.x + sr, gapWidth = mx - s.x - sr;
    text (g, "30 cm", box (gapLeft, cy - 26.0f, gapWidth, 16.0f), Theme::valueText, 13.0f, true, juce::Justification::centred);
    text (g, utf8 ("유닛 정면(on-axis)"), box (gapLeft, cy + 8.0f, gapWidth, 14.0f), Theme::secondaryText, 11.0f, false, juce::Justification::centred);

    g.setColour (Theme::bodyText);
    g.setFont (juce::Font (11.5f));
    // The text has line breaks, so fitted raises the 8 to its own minimum of 64 lines.
    fitted (g, utf8 ("· 트위터는 돔 정중앙을 겨냥\n· 스탠드 사용, 손으로 들지 않기\n· 대시보드·시트·노트북에 닿지 않게\n"
                     "  (닿으면 진동이 그대로 실립니다)\n· 이 위치는 유닛 확인 전용입니다.\n  레벨·타임·EQ는 청취 위치에서."),
            box (mx + 30.0f, T, L + W - mx - 30.0f, H), juce::Justification::centredLeft, 8);

    text (g, utf8 ("도어 / 유닛"), box (L, T + 10.0f + (H - 50.0f) + 8.0f, dw + 40.0f, 14.0f), Theme::secondaryText, 11.0f, true, juce::Justification::centredLeft);
}

void ManualFigures::drawChannelCentre (juce::Graphics& g, juce::Rectangle<int> area)
{
    drawPanel (g, area);
    const auto [L, T, W, H] = inner (area, 20);
    // The cabin takes 46 % of the width; the result bar and the note share the right part.
    const float pw = juce::jmax (0.0f, 0.46f * W);
    const float ph = juce::jmax (0.0f, H - 30.0f);

    // The cabin from above: the pair of one channel on the left and right, the microphone
    // between them at the listening position.
    g.setColour (Theme::controlFill);
    g.fillRoundedRectangle (L, T, pw, ph, 18.0f);
    g.setColour (Theme::outline);
    outlineRounded (g, { L, T, pw, ph }, 18.0f, 1.2f);
    text (g, utf8 ("↑ 차량 앞"), box (L, T + 6.0f, pw, 14.0f), Theme::secondaryText, 11.0f, true, juce::Justification::centred);

    // The pair is mirrored about the middle at 0.14 and 0.86, with the microphone on the centre
    // line. The front is at the top here, not at the left as in the seat figure, so left in the
    // car is left in the drawing.
    const juce::Point<float> left (L + 0.14f * pw, T + 0.3f * ph), right (L + 0.86f * pw, T + 0.3f * ph),
                             mic (L + 0.5f * pw, T + 0.78f * ph), image (L + 0.42f * pw, T + 0.3f * ph);
    const auto speaker = [&] (juce::Point<float> p, const char* label)
    {
        g.setColour (Theme::targetTrace);
        g.fillEllipse (p.x - 8.0f, p.y - 8.0f, 16.0f, 16.0f);
        text (g, utf8 (label), box (p.x - 50.0f, p.y + 10.0f, 100.0f, 14.0f), Theme::targetTrace, 11.0f, true, juce::Justification::centred);
    };
    speaker (left, "왼쪽 출력");
    speaker (right, "오른쪽 출력");

    g.setColour (Theme::accent);
    g.fillEllipse (mic.x - 6.0f, mic.y - 6.0f, 12.0f, 12.0f);
    text (g, utf8 ("마이크 (청취 위치)"), box (mic.x - 70.0f, mic.y + 8.0f, 140.0f, 14.0f), Theme::accent, 11.0f, true, juce::Justification::centred);

    const float dashes[] = { 5.0f, 4.0f };
    g.setColour (Theme::secondaryText);
    g.drawDashedLine ({ left, mic }, dashes, 2, 1.2f);
    g.drawDashedLine ({ right, mic }, dashes, 2, 1.2f);

    // Where the pair's sound stands: a little left of the middle here.
    g.setColour (Theme::caution);
    g.drawEllipse (image.x - 10.0f, image.y - 10.0f, 20.0f, 20.0f, 2.0f);
    text (g, utf8 ("소리의 자리"), box (image.x - 50.0f, image.y - 26.0f, 100.0f, 14.0f), Theme::caution, 11.0f, true, juce::Justification::centred);
    g.setColour (Theme::outline);
    // The middle mark runs from 0.18 to 0.42 of the height, centred on the 0.3 at which the pair
    // and the sound's place lie.
    g.drawLine (L + 0.5f * pw, T + 0.18f * ph, L + 0.5f * pw, T + 0.42f * ph, 1.0f);

    // The read-out: the bar with its middle mark and the dot of the measured pair.
    const float bx = L + pw + 0.06f * W, bw = juce::jmax (0.0f, L + W - bx), by = T + 0.22f * ph;
    text (g, utf8 ("결과 막대"), box (bx, by - 24.0f, bw, 16.0f), Theme::valueText, 12.5f, true, juce::Justification::centredLeft);
    g.setColour (Theme::controlFill);
    g.fillRoundedRectangle (bx, by, bw, 12.0f, 6.0f);
    g.setColour (Theme::outline);
    g.drawLine (bx + 0.5f * bw, by - 6.0f, bx + 0.5f * bw, by + 18.0f, 1.6f);
    g.setColour (Theme::caution);
    // The dot is 14 px on a bar of 12 and stands out by 1 px above and below. Its 0.38 lies left
    // of the middle, as the ring in the cabin does; the two must stay on the same side.
    g.fillEllipse (bx + 0.38f * bw - 7.0f, by - 1.0f, 14.0f, 14.0f);
    text (g, utf8 ("왼쪽"), box (bx, by + 18.0f, 60.0f, 14.0f), Theme::secondaryText, 11.0f, false, juce::Justification::centredLeft);
    text (g, utf8 ("가운데"), box (bx + 0.5f * bw - 40.0f, by + 18.0f, 80.0f, 14.0f), Theme::secondaryText, 11.0f, false, juce::Justification::centred);
    text (g, utf8 ("오른쪽"), box (bx + bw - 60.0f, by + 18.0f, 60.0f, 14.0f), Theme::secondaryText, 11.0f, false, juce::Justification::centredRight);

    // Starts 12 px below the scale labels, which end at by + 32. The height stops at zero in an
    // area too low to hold the note.
    drawNote (g, box (bx, by + 44.0f, bw, juce::jmax (0.0f, T + H - by - 44.0f)),
              utf8 ("같은 채널을 왼쪽, 이어서 오른쪽 출력으로 내보내 두 소리의 레벨차와 도달차를 잽니다.\n"
                    "점이 가운데 눈금에 있으면 그 채널은 좌우 한가운데서 납니다.\n"
                    "크게 벗어나면 그 채널의 배선이나 게인을 먼저 확인하세요."),
              Theme::bodyText, juce::Justification::topLeft, 12.0f);
}
