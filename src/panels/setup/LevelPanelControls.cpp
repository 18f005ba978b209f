/*
 * Converts between output indices, combo box ids and displayed levels, and dresses the play
 * buttons; the functions keep no state of their own.
 */
#include "panels/setup/LevelPanelControls.h"

#include "panels/setup/ReferenceLevelTexts.h"
#include "ui/ButtonStyles.h"
#include "ui/Theme.h"

namespace LevelPanelControls
{
void setUpOutputBox (juce::ComboBox& box)
{
    box.setTooltip (juce::String::fromUTF8 ("테스트 신호를 인터페이스의 어느 출력으로 내보낼지 고릅니다.\n"
                                            "All = 모든 출력으로 동시에. 1~8 = 그 출력 하나로만.\n"
                                            "채널을 하나씩 재려면 그 스피커가 연결된 출력 번호를 고르세요."));
    // Ids start at 1 because JUCE keeps 0 for no selection.
    box.addItem (juce::String::fromUTF8 ("출력: 전체"), 1);
    for (int n = 1; n <= 8; ++n)
        box.addItem (juce::String::fromUTF8 ("출력: ") + juce::String (n), n + 1);
    box.setSelectedId (1, juce::dontSendNotification);
}

int outputForItem (int itemId) noexcept
{
    // Id 2 gives index 0 and id 9 gives index 7; id 0 falls to -1 along with id 1.
    return itemId > 1 ? itemId - 2 : -1;
}

int itemForOutput (int output) noexcept
{
    return output < 0 ? 1 : output + 2;
}

void showPlayButton (juce::TextButton& button, bool playing, const juce::String& text)
{
    button.setButtonText (text);
    if (playing)
    {
        // The stop button keeps its state until the handler sets it.
        button.setClickingTogglesState (false);
        // Both states get the same colours, so the red does not depend on the toggle state.
        button.setColour (juce::TextButton::buttonColourId, Theme::bad);
        button.setColour (juce::TextButton::buttonOnColourId, Theme::bad);
        button.setColour (juce::TextButton::textColourOffId, Theme::white);
        button.setColour (juce::TextButton::textColourOnId, Theme::white);
    }
    else
    {
        styleChoiceButton (button);
    }
    button.repaint();
}

juce::String levelText (float levelDb)
{
    return levelDb <= -119.0f ? juce::String ("--") : ReferenceLevelTexts::oneDecimal (levelDb) + " dBFS";
}

float barFraction (float levelDb) noexcept
{
    // -60 gives 0, -30 gives 0.5 and 0 gives 1; the clamp holds -120 at 0 instead of -1.
    return juce::jlimit (0.0f, 1.0f, (levelDb + 60.0f) / 60.0f);
}
}
