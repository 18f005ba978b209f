/*
 * Pairs JUCE's English texts with Korean ones and makes them the mapping that TRANS looks up; a
 * text with no pair comes back unchanged.
 */
#include "app/KoreanTranslations.h"

juce::String KoreanTranslations::table()
{
    // The "table" delimiter is needed: entries such as "(no audio input channels found)" contain
    // )" and would end a plain raw string early.
    return juce::String::fromUTF8 (R"table(language: Korean
countries: kr
"Audio device type:" = "오디오 드라이버:"
"Device:" = "장치:"
"Output:" = "출력:"
"Input:" = "입력:"
"Sample rate:" = "샘플레이트:"
"Audio buffer size:" = "버퍼 크기:"
"Active output channels:" = "사용할 출력 채널:"
"Active input channels:" = "사용할 입력 채널:"
"Active MIDI inputs:" = "MIDI 입력:"
"MIDI Output:" = "MIDI 출력:"
"No MIDI inputs available" = "MIDI 입력 없음"
"(no audio input channels found)" = "(입력 채널이 없습니다)"
"(no audio output channels found)" = "(출력 채널이 없습니다)"
"Control Panel" = "제어판"
"Opens the device's own control panel" = "장치 제조사의 설정 창을 엽니다"
"Reset Device" = "장치 다시 열기"
"Resets the audio interface - sometimes needed after changing a device's properties in its custom control panel" = "오디오 인터페이스를 다시 엽니다. 제어판에서 설정을 바꾼 뒤 필요할 수 있습니다"
"Test" = "테스트음"
"Plays a test tone" = "확인용 테스트음을 재생합니다"
"Show advanced settings..." = "고급 설정 보기..."
"Error when trying to open audio device!" = "오디오 장치를 열 수 없습니다!"
"Bluetooth MIDI" = "블루투스 MIDI"
"Scan for bluetooth MIDI devices" = "블루투스 MIDI 장치 찾기"
"none" = "없음"
"OK" = "확인"
"Cancel" = "취소"
"Yes" = "예"
"No" = "아니오")table");
}

void KoreanTranslations::install()
{
    // JUCE takes ownership of the object and deletes the previous mapping; false keeps key
    // matching case-sensitive, so "OK" matches but "ok" does not.
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (table(), false));
}
