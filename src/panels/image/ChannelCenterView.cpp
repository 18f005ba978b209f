/*
 * Lays out and paints the page in fixed pixel positions inside the scrolling holder. resized
 * places the child controls, while drawContent, called through holder.draw, paints the cards,
 * headings and plot around them. The two share coordinates but no layout object, so moving
 * something in one usually means moving its counterpart in the other. Painting only reads the
 * results and status texts that the measurement leaves behind, and drawRowBar renders each of the
 * four rows from them.
 */
#include "panels/image/ChannelCenterPanel.h"

#include "panels/image/ImageTexts.h"
#include "ui/CardBackground.h"
#include "ui/Theme.h"

// The channel-centre page: one tall scrolling holder with the output choice, the four rows
// with their position bars and the subwoofer blend with its plot.

namespace
{
    using ImageTexts::korean;

    // The top of each row, 68 px apart. The button, name and bar of a row are all offset from it,
    // which keeps them together when a row moves.
    constexpr int rowY[] = { 332, 400, 468, 536 };

    void drawCard (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title, juce::Rectangle<float> titleArea)
    {
        drawCardBackground (g, area, 16.0f);
        g.setColour (Theme::valueText);
        g.setFont (juce::Font (20.0f, juce::Font::bold));
        g.drawText (title, titleArea, juce::Justification::centredLeft);
    }
}

void ChannelCenterPanel::paint (juce::Graphics& g)
{
    g.fillAll (Theme::panelBackground);
}

void ChannelCenterPanel::resized()
{
    viewport.setBounds (getLocalBounds());
    // The scroll bar's width is taken off so that it does not cover the content; there is no
    // horizontal scrolling.
    const int w = std::max (0, getWidth() - viewport.getScrollBarThickness());
    // The page is at least contentHeight tall: the lower card ends at 212 + 816 = 1028, and 16 px
    // of margin make 1044.
    holder.setSize (w, std::max (getHeight(), contentHeight));

    // The width of one output column. At w = 900 it is 412: the left list spans 30 to 442 and the
    // right one 458 to 870. Very narrow windows make it negative, hence the clamps to 0.
    const int g = (w - 32) / 2 - 22;
    description.setBounds (16, 16, w - 32, 34);
    leftList.setBounds (30, 134, std::max (0, g), 48);
    rightList.setBounds ((w - 32) / 2 + 24, 134, std::max (0, g), 48);
    for (int r = 0; r < 4; ++r)
        rowButtons[(size_t) r].setBounds (32, rowY[r] + 30, 188, 32);
    subList.setBounds (232, 724, std::max (0, w - 264), 48);   // two rows of toggles before the status line
    blendButton.setBounds (32, 750, 188, 32);
}

void ChannelCenterPanel::drawContent (juce::Graphics& g)
{
    const int w = holder.getWidth();
    // Must match the column width in resized, or the headings no longer line up with their toggle
    // lists.
    const int gw = (w - 32) / 2 - 22;
    // Leaves 232 px on the left for name and button and 132 px on the right for the reading beside
    // the bar.
    const float barWidth = (float) std::max (0, w - 364);

    drawCard (g, { 16.0f, 66.0f, (float) (w - 32), 130.0f }, korean ("좌우 출력"), { 30.0f, 80.0f, (float) (w - 60), 22.0f });
    g.setColour (Theme::bodyText);
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    g.drawText (korean ("왼쪽 출력"), 30, 112, std::max (0, gw), 18, juce::Justification::centredLeft);
    g.drawText (korean ("오른쪽 출력"), (w - 32) / 2 + 24, 112, std::max (0, gw), 18, juce::Justification::centredLeft);

    drawCard (g, { 16.0f, 212.0f, (float) (w - 32), 816.0f }, korean ("채널별 좌우 센터"), { 32.0f, 228.0f, (float) (w - 64), 24.0f });
    g.setColour (Theme::secondaryText);
    g.setFont (juce::Font (13.0f));
    g.drawFittedText (korean ("재생을 누르면 위 좌우 출력으로 정합 신호를 왼쪽, 이어서 오른쪽 순서로 내보내 정위를 잽니다. 실제로 어느 드라이버가 답하는지는 차량 크로스오버가 정합니다."),
                      32, 260, w - 64, 34, juce::Justification::topLeft, 2);

    g.setFont (juce::Font (12.0f));
    // Same left edge and width as the bars, so the three words sit over positions -1, 0 and 1.
    const juce::Rectangle<float> heads (232.0f, 310.0f, barWidth, 22.0f);
    g.drawText (korean ("왼쪽"), heads, juce::Justification::centredLeft);
    g.drawText (korean ("중앙"), heads, juce::Justification::centred);
    g.drawText (korean ("오른쪽"), heads, juce::Justification::centredRight);

    for (int r = 0; r < 4; ++r)
    {
        g.setColour (Theme::valueText);
        g.setFont (juce::Font (17.0f, juce::Font::bold));
        g.drawText (ChannelCenter::rowName (r), 32, rowY[r] + 4, 188, 22, juce::Justification::centredLeft);
        // The bar's middle lies at rowY + 34, between the name above and the button below.
        drawRowBar (g, { 232.0f, (float) (rowY[r] + 27), barWidth, 14.0f }, rowResults[(size_t) r], rowStatus[(size_t) r]);
    }

    // At 64 px or less the rule would have no width, so it is left out.
    if (w > 64)
    {
        g.setColour (Theme::outline.withAlpha (0.5f));
        g.fillRect (32, 616, w - 64, 1);
    }

    g.setColour (Theme::valueText);
    g.setFont (juce::Font (20.0f, juce::Font::bold));
    g.drawText (korean ("서브우퍼 블렌드 (앞/뒤)"), 32, 628, w - 64, 22, juce::Justification::centredLeft);
    g.setColour (Theme::secondaryText);
    g.setFont (juce::Font (13.0f));
    g.drawFittedText (korean ("먼저 미드우퍼 또는 우퍼를 위에서 측정해 두세요 -- 이 행은 그 결과의 좌우 위치를 그대로 가져다 쓰고, 서브우퍼를 더했을 때 음압이 얼마나 오르는지로 앞/뒤를 봅니다."),
                      32, 658, w - 64, 34, juce::Justification::topLeft, 2);
    g.setColour (Theme::valueText);
    g.setFont (juce::Font (17.0f, juce::Font::bold));
    g.drawText (korean ("우퍼 + 서브우퍼 또는"), 32, 704, 188, 20, juce::Justification::centredLeft);
    g.drawText (korean ("미드우퍼 + 서브우퍼"), 32, 724, 188, 20, juce::Justification::centredLeft);
    g.setColour (Theme::secondaryText);
    g.setFont (juce::Font (12.0f));
    g.drawText (korean ("서브우퍼 출력"), 232, 704, 200, 16, juce::Justification::centredLeft);

    if (blendStatus.isNotEmpty())
    {
        g.setFont (juce::Font (13.0f));
        g.drawText (blendStatus, 232, 794, std::max (0, w - 264), 18, juce::Justification::centredLeft);
    }

    // The plot shares its left edge with the bars but is 100 px wider, as its dB labels are drawn
    // inside it.
    const float S = (float) std::max (0, w - 264);
    g.setColour (Theme::controlFill);
    g.fillRoundedRectangle (232.0f, 822.0f, S, 190.0f, 12.0f);
    g.setFont (juce::Font (12.0f));
    for (int i = 0; i <= 4; ++i)
    {
        // Five lines from 1012 up to 822 stand for 0 to 6 dB in steps of 1.5, so 3 dB lies at 917.
        // The height of the dot below uses the same 190 px for 6 dB.
        const int y = 1012 - juce::roundToInt (47.5 * i);
        // The cast selects the overload that takes 0 to 255, while a float means a fraction as in
        // the rule above. The middle line is opaque and the others fainter.
        g.setColour (Theme::outline.withAlpha ((juce::uint8) (i == 2 ? 0xff : 0x59)));
        g.fillRect (232.0f, (float) y, S, 1.0f);
        g.setColour (Theme::secondaryText.withAlpha ((juce::uint8) (i == 2 ? 0xff : 0xb2)));
        g.drawText (juce::String (i * 1.5, 1) + "dB", w - 80, y - 8, 44, 16, juce::Justification::centredRight);
    }
    for (int j = 0; j <= 4; ++j)
    {
        g.setColour (Theme::outline.withAlpha ((juce::uint8) (j == 2 ? 0xff : 0x59)));
        g.fillRect (232.0f + (float) juce::roundToInt (S * j / 4.0f), 822.0f, 1.0f, 190.0f);
    }
    g.setColour (Theme::secondaryText);
    // A larger rise is drawn higher, so the front label belongs to the 6 dB edge and the rear
    // label to 0 dB.
    g.drawText (korean ("앞"), 242, 828, 40, 18, juce::Justification::centredLeft);
    g.drawText (korean ("뒤"), 242, 988, 40, 18, juce::Justification::centredLeft);

    if (blendResult.valid)
    {
        // The sideways position is looked up at each repaint, not stored with the blend, so
        // measuring row 2 or 3 again can move the dot. If neither is valid any longer, it sits in
        // the centre.
        const int source = subSourceRow();
        const float p = source < 0 ? 0.0f : ChannelCenter::pairPosition (rowResults[(size_t) source]);
        // The stored difference is without minus with the subwoofer, so -4.5 dB reads as a rise of
        // 4.5 dB.
        const float rise = -blendResult.levelDiffDb;
        // A rise of 4.5 dB gives 0.75 and y = 1012 - 142.5 = 869.5. Only the dot is clamped: a
        // rise of 8 dB sits on the top edge but is still labelled +8.0dB.
        const float a = juce::jlimit (0.0f, 1.0f, rise / 6.0f);
        const float x = 232.0f + (p * 0.5f + 0.5f) * S, y = 1012.0f - 190.0f * a;
        g.setColour (Theme::accent);
        g.fillEllipse (x - 9.0f, y - 9.0f, 18.0f, 18.0f);
        g.setColour (Theme::valueText);
        g.setFont (juce::Font (13.0f, juce::Font::bold));
        // The label goes above the dot unless less than 28 px remain to the top of the plot, where
        // it would stick out; then it goes below.
        const float labelY = y - 822.0f < 28.0f ? y + 12.0f : y - 28.0f;
        g.drawText (ImageTexts::percentText (p) + ", " + (rise >= 0.0f ? "+" : "") + juce::String (rise, 1) + "dB",
                    juce::Rectangle<float> (x - 70.0f, labelY, 140.0f, 16.0f), juce::Justification::centred);
    }
}

void ChannelCenterPanel::drawRowBar (juce::Graphics& g, juce::Rectangle<float> bar, const PairResult& result,
                                     const juce::String& status)
{
    const float x = bar.getX(), y = bar.getY(), bw = bar.getWidth(), h = bar.getHeight();
    g.setColour (Theme::controlFill);
    g.fillRoundedRectangle (bar, 4.0f);
    for (int i = 0; i <= 4; ++i)
    {
        // The centre mark reaches 5 px past the bar on both sides and the quarter marks 2 px, so
        // the middle is easy to find.
        const float reach = i == 2 ? 5.0f : 2.0f;
        g.setColour (Theme::outline.withAlpha ((juce::uint8) (i == 2 ? 0xff : 0x73)));
        g.fillRect (x + (float) juce::roundToInt (bw * i / 4.0f), y - reach, 1.0f, h + 2.0f * reach);
    }

    const juce::Rectangle<float> textArea (x + bw + 10.0f, y - 8.0f, 80.0f, h + 16.0f);
    g.setFont (juce::Font (13.0f));
    // A message takes precedence over the result, so a row that is being measured or has failed
    // shows no marker even if an older valid result is still stored.
    if (status.isNotEmpty())
    {
        // Up to 160 px, but never past the card's inner edge.
        const float room = juce::jlimit (0.0f, 160.0f, (float) holder.getWidth() - 24.0f - textArea.getX());
        g.setColour (Theme::secondaryText);
        g.drawFittedText (status, textArea.withWidth (room).toNearestInt(), juce::Justification::centredLeft, 2);
    }
    else if (result.valid)
    {
        const float p = ChannelCenter::pairPosition (result);
        const juce::Colour colour (ChannelCenter::positionColour (p));
        g.setColour (colour);
        // Maps -1 to 1 onto the bar's width and centres the 5 px marker there: p = 0.2 on a 500 px
        // bar is 300 px in, so drawing starts at 297.5.
        g.fillRect (x + (p * 0.5f + 0.5f) * bw - 2.5f, y - 7.0f, 5.0f, h + 14.0f);
        g.setFont (juce::Font (13.0f, juce::Font::bold));
        g.drawText (ImageTexts::percentText (p), textArea, juce::Justification::centredLeft);
    }
    else
    {
        g.setColour (Theme::secondaryText);
        g.drawText ("-", textArea, juce::Justification::centredLeft);
    }
}
