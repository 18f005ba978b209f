/*
 * Shows one channel's before and after curves on a chart, beside a table of all channels that fit.
 * The data is pulled in through callbacks, which connect points at the shell: refresh fetches
 * takes and target, rebuilds the rows and refills the combo box, then showRow draws the selected
 * row. Combo ids are the row index plus one, and showRow, refresh and paint all rely on that.
 * Until refresh runs again, the panel keeps showing the rows it last built.
 */
#include "panels/acoustics/ComparePanel.h"

#include "ui/CardBackground.h"
#include "ui/Theme.h"

namespace
{
    juce::String k (const char* utf8) { return juce::String::fromUTF8 (utf8); }
}

ComparePanel::ComparePanel()
{
    chart = std::make_unique<SpectrumDisplay>();
    chart->setDbRange (-30.0f, 12.0f);
    chart->showLegend = true;
    addAndMakeVisible (*chart);

    channelCombo.setTextWhenNothingSelected (k ("비교할 측정이 없습니다"));
    channelCombo.setTextWhenNoChoicesAvailable (k ("비교할 측정이 없습니다"));
    // The id is 0 when nothing is selected, which becomes -1 here, and showRow then only clears
    // the curves.
    channelCombo.onChange = [this] { showRow (channelCombo.getSelectedId() - 1); };
    addAndMakeVisible (channelCombo);

    rebaseButton.setButtonText (k ("지금 측정을 '보정 전'으로"));
    rebaseButton.setTooltip (k ("마이크 위치를 바꿨거나 처음부터 다시 비교하려면, 현재 측정을 새 기준(보정 전)으로 삼습니다."));
    rebaseButton.onClick = [this]
    {
        // The rebase has to come before the refresh, which then fetches the new baseline.
        if (onRebase)
            onRebase();
        refresh();
    };
    addAndMakeVisible (rebaseButton);

    statusLabel.setColour (juce::Label::textColourId, Theme::bodyText);
    statusLabel.setFont (juce::Font (13.0f));
    addAndMakeVisible (statusLabel);
}

void ComparePanel::refresh()
{
    targetFreqs.clear();
    targetDb.clear();
    // A getTarget that returns false may have written to the vectors already, so they are emptied
    // again and the rows are built without a target.
    if (getTarget && ! getTarget (targetFreqs, targetDb))
    {
        targetFreqs.clear();
        targetDb.clear();
    }

    const auto before = getBefore ? getBefore() : std::vector<Take>();
    const auto after = getAfter ? getAfter() : std::vector<Take>();
    rows = CompareAnalysis::buildRows (before, after, targetFreqs, targetDb);

    // Read before clear, which drops the selection. What survives a refresh is the position in the
    // list, not the channel's id.
    int selected = channelCombo.getSelectedId();
    channelCombo.clear (juce::dontSendNotification);
    // A row without a name gets no entry but still uses up its number, so the ids of the others go
    // on matching their index.
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].name.isNotEmpty())
            channelCombo.addItem (rows[i].name, (int) i + 1);
    if (! rows.empty())
    {
        if (selected < 1 || selected > (int) rows.size())
            selected = 1;
        // Set silently, because onChange would call showRow, and the call below does that once for
        // every case.
        channelCombo.setSelectedId (selected, juce::dontSendNotification);
    }
    showRow (channelCombo.getSelectedId() - 1);

    statusLabel.setText (CompareAnalysis::statusText (rows), juce::dontSendNotification);
    repaint();
}

void ComparePanel::showRow (int index)
{
    // Both curves go first, so a row with only one side doesn't keep the other curve of the
    // channel shown before.
    chart->clearCurve (0);
    chart->clearCurve (1);
    if (index < 0 || index >= (int) rows.size())
        return;

    const auto& row = rows[(size_t) index];
    if (row.hasBefore)
        chart->setCurvePoints (0, row.freqs, row.before, 0xff6f8094, k ("보정 전").toStdString(), false, false);
    if (row.hasAfter)
        chart->setCurvePoints (1, row.freqs, row.after, 0xff4fd1ff, k ("보정 후").toStdString(), false, false);
    if (! targetFreqs.empty())
        chart->setTarget (targetFreqs, targetDb);
    repaint();
}

void ComparePanel::visibilityChanged()
{
    // Measurements may have changed while the panel was hidden, so the rows are rebuilt each time
    // it is shown.
    if (isVisible())
        refresh();
}

void ComparePanel::resized()
{
    const int A = juce::jmax (getWidth() - 16, 0), B = juce::jmax (getHeight() - 16, 0);
    const int R = juce::jmin (B, 44);
    int x = 8, rest = A;
    // Hands out width from left to right and never more than is left, so a narrow panel squeezes
    // the status text first. At 400 px, rest starts at 384: the combo box gets 240, the gap 8, the
    // button 136 and the status text nothing.
    const auto take = [&] (int want) { const int w = juce::jmin (rest, want); rest -= w; return w; };

    const int comboWidth = take (240);
    channelCombo.setBounds (x, 8, comboWidth, R);
    x += comboWidth + take (8);
    const int buttonWidth = take (230);
    rebaseButton.setBounds (x, 8, buttonWidth, R);
    x += buttonWidth + take (12);
    statusLabel.setBounds (x, 8, rest, R);

    const int g = juce::jmin (B - R, 8);
    // Keeps a third of the width, or at least 300 px, for the table that paint draws on the right.
    // At 1216 px, A is 1200, the table gets 400 and the chart 788.
    int chartWidth = A - juce::jmax (A / 3, 300) - 12;
    if (chartWidth < 1)
        chartWidth = 0;
    chart->setBounds (8, 8 + R + g, chartWidth, B - R - g);
}

void ComparePanel::paint (juce::Graphics& g)
{
    g.fillAll (Theme::panelBackground);

    const auto c = chart->getBounds();
    // The card has no component of its own: it fills the space right of the chart, so the 12 px
    // gap and 8 px margin must match those in resized.
    const auto card = juce::Rectangle<int>::leftTopRightBottom (c.getRight() + 12, c.getY(), getWidth() - 8, c.getBottom()).toFloat();
    if (card.getWidth() <= 0.0f)
        return;
    drawCardBackground (g, card, 16.0f);

    const float x0 = card.getX() + 16.0f, wc = juce::jmax (card.getWidth() - 32.0f, 0.0f);
    float y = card.getY() + 16.0f;
    float left = juce::jmax (card.getHeight() - 32.0f, 0.0f);
    // Returns the height granted and moves y down by it, never past the card's inner edge.
    const auto advance = [&] (float want) { const float h = juce::jmin (left, want); left -= h; y += h; return h; };

    g.setColour (Theme::valueText);
    g.setFont (juce::Font (17.0f, juce::Font::bold));
    // titleY is initialised before advance moves y, so it holds the top of the line. Swapping the
    // two would draw the title one line too low.
    const float titleY = y, titleH = advance (24.0f);
    g.drawText (k ("채널별 변화"), juce::Rectangle<float> (x0, titleY, wc, titleH), juce::Justification::centredLeft, true);
    advance (4.0f);
    g.setColour (Theme::secondaryText);
    g.setFont (juce::Font (12.0f, juce::Font::bold));
    const float subY = y, subH = advance (18.0f);
    g.drawText (k ("목표 대비 오차 (dB RMS) · 도달 시간 (ms)"), juce::Rectangle<float> (x0, subY, wc, subH), juce::Justification::centredLeft, true);
    advance (8.0f);

    const int selected = channelCombo.getSelectedId() - 1;
    // Rows are 44 px high and there is no scrolling: with 150 px left, three are drawn and the
    // rest are left out.
    for (size_t i = 0; i < rows.size() && left > 43.0f; ++i)
    {
        const auto& row = rows[i];
        const float top = y;
        if ((int) i == selected)
        {
            g.setColour (Theme::controlFill);
            g.fillRoundedRectangle (x0 - 4.0f, top, wc + 8.0f, 44.0f, 8.0f);
        }
        g.setColour (juce::Colour (row.colour));
        g.fillEllipse (x0 + (juce::jmin (wc, 10.0f) - 8.0f) / 2.0f, top + 7.0f, 8.0f, 8.0f);

        g.setColour (Theme::valueText);
        g.setFont (juce::Font (15.0f, juce::Font::bold));
        g.drawText (row.name, juce::Rectangle<float> (x0 + 16.0f, top, wc - 16.0f, 22.0f), juce::Justification::centredLeft, true);

        g.setFont (juce::Font (13.0f, juce::Font::bold));
        const auto error = CompareAnalysis::errorLine (row), delay = CompareAnalysis::delayLine (row);
        g.setColour (juce::Colour (error.colour));
        g.drawText (error.text, juce::Rectangle<float> (x0 + 16.0f, top + 22.0f, wc / 2.0f - 16.0f, 22.0f), juce::Justification::centredLeft, true);
        g.setColour (juce::Colour (delay.colour));
        g.drawText (delay.text, juce::Rectangle<float> (x0 + wc / 2.0f, top + 22.0f, wc / 2.0f, 22.0f), juce::Justification::centredLeft, true);

        // The row's height is taken off by hand, as the loop condition has already checked the
        // space. y and left must change together.
        y += 44.0f;
        left -= 44.0f;
    }
}

//==============================================================================
void ComparePanel::connect (ScreenServices& shell)
{
    // The callbacks hold the shell by reference, so it must outlive their use. Connecting fetches
    // nothing by itself; the data arrives with the next refresh.
    getBefore = [&shell] { return CompareAnalysis::takesFrom (shell.baselineChannels()); };
    getAfter = [&shell] { return CompareAnalysis::takesFrom (shell.measuredChannels()); };
    getTarget = [&shell] (std::vector<float>& freqs, std::vector<float>& db)
    {
        shell.targetCurve (freqs, db);
        // An empty curve counts as no target.
        return ! freqs.empty();
    };
    onRebase = [&shell] { shell.rebaseMeasurements(); };
}
