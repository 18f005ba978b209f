/*
 * Installs the Korean texts for the whole process, checks the table and sample lookups through
 * TRANS, then removes them so that later tests see JUCE's own wording.
 */
#include "app/KoreanTranslations.h"

#include <gtest/gtest.h>

TEST (KoreanTranslations, JuceDialogTextsTranslateExactly)
{
    KoreanTranslations::install();
    auto* mappings = juce::LocalisedStrings::getCurrentMappings();
    ASSERT_NE (mappings, nullptr);
    EXPECT_EQ (mappings->getLanguageName(), "Korean");
    // Adding or removing a translation means changing this count too.
    EXPECT_EQ (mappings->getMappings().size(), 54);

    EXPECT_EQ (TRANS ("Cancel"), juce::String::fromUTF8 ("취소"));
    EXPECT_EQ (TRANS ("(no audio input channels found)"), juce::String::fromUTF8 ("(입력 채널이 없습니다)"));
    EXPECT_EQ (TRANS ("Opens the device's own control panel"), juce::String::fromUTF8 ("장치 제조사의 설정 창을 엽니다"));
    EXPECT_EQ (TRANS ("cancel"), "cancel");   // keys are case-sensitive

    juce::LocalisedStrings::setCurrentMappings (nullptr);
}
