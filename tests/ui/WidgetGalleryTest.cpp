/*
 * Builds one page of the shared widgets in fixed states and saves it as a picture for a person to
 * judge. The page's constructor does the work: it creates the widgets, feeds them made-up data and
 * sets them out row by row, and the test then takes a snapshot of the page. The test checks that
 * the picture was written, not how it looks. The page owns its widgets, and they find their
 * look-and-feel through it.
 */
#include "WidgetTestSupport.h"

#include "ui/ButtonStyles.h"
#include "ui/HarmanGaugeComponent.h"
#include "ui/IconButton.h"
#include "ui/NumberEntry.h"
#include "ui/PhaseCoherenceStrip.h"
#include "ui/QualityGauge.h"
#include "ui/Segmented.h"
#include "ui/SpectrumDisplay.h"

#include <cmath>

namespace
{
    // A juce::String made straight from a char pointer expects ASCII, so the Hangul literals have
    // to go through fromUTF8.
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    /** A caption over each group of the gallery. */
    struct Caption : juce::Component
    {
        explicit Caption (juce::String t) : text (std::move (t)) {}
        void paint (juce::Graphics& g) override
        {
            g.setColour (juce::Colour (0xff6f8094));
            g.setFont (juce::Font (13.0f, juce::Font::bold));
            g.drawText (text, getLocalBounds(), juce::Justification::centredLeft);
        }
        juce::String text;
    };

    /** Pop-up menu and alert box drawn straight through the look-and-feel. */
    struct MenuSample : juce::Component
    {
        // A real pop-up menu opens in a window of its own and would not appear in a snapshot of
        // the page, so its parts are painted here directly.
        void paint (juce::Graphics& g) override
        {
            auto& lf = getLookAndFeel();
            lf.drawPopupMenuBackground (g, getWidth(), getHeight());
            const char* items[] { "스펙트럼 저장", "이전 측정과 비교", "초기화" };
            // The first row is ticked and the second highlighted. Rows are 26 high and start at 6,
            // so the third ends at 84, inside the height of 90 the page gives.
            for (int i = 0; i < 3; ++i)
                lf.drawPopupMenuItem (g, { 4, 6 + i * 26, getWidth() - 8, 26 }, false, true, i == 1, i == 0, false,
                                      utf8 (items[i]), {}, nullptr, nullptr);
        }
    };

    // Samples level at n evenly spaced frequencies from 0 to just below rate / 2. With n = 4096
    // and 48000 Hz, bin 1024 lies at 1024 * 48000 / 8192 = 6000 Hz. The plain function pointer
    // accepts lambdas without captures only.
    std::vector<float> binCurve (int n, double rate, float (*level) (float))
    {
        std::vector<float> v ((size_t) n);
        for (int k = 0; k < n; ++k)
            v[(size_t) k] = level ((float) (k * rate / (2.0 * n)));
        return v;
    }

    /** Every widget in a few states on one page. */
    struct Gallery : juce::Component
    {
        Gallery()
        {
            setSize (1440, 1180);
            // The top of the current row, shared by the lambdas below. caption moves it down, but
            // place does not, so widgets placed in turn share a row until y is raised by hand.
            int y = 12;
            const auto caption = [&] (const char* text) {
                auto* c = owned.add (new Caption (utf8 (text)));
                addAndMakeVisible (c);
                c->setBounds (16, y, 900, 18);
                y += 22;
            };
            // Takes ownership of c, which must come from new and must not be deleted elsewhere. It
            // hands the pointer back so that a caller can go on setting it up.
            const auto place = [&] (juce::Component* c, int x, int w, int h) {
                owned.add (c);
                addAndMakeVisible (c);
                c->setBounds (x, y, w, h);
                return c;
            };
            // A null style leaves the button's default look. The cast back is valid because place
            // returns the very pointer it was given.
            const auto button = [&] (const char* text, int x, int w, void (*style) (juce::TextButton&), bool on) {
                auto* b = new juce::TextButton (utf8 (text));
                if (style != nullptr)
                    style (*b);
                b->setToggleState (on, juce::dontSendNotification);
                return (juce::TextButton*) place (b, x, w, 30);
            };

            caption ("버튼: 기본, 주요, 위험, 시작/정지(꺼짐/켜짐), 선택(꺼짐/켜짐), 비활성, 모서리 4, 긴 텍스트");
            button ("기본 버튼", 16, 100, nullptr, false);
            button ("측정 시작", 126, 100, stylePrimaryButton, false);
            button ("삭제", 236, 80, styleDangerButton, false);
            button ("시작", 326, 80, styleStartStopButton, false);
            button ("정지", 416, 80, styleStartStopButton, true);
            button ("옵션 A", 506, 80, styleChoiceButton, false);
            button ("옵션 B", 596, 80, styleChoiceButton, true);
            button ("비활성", 686, 80, stylePrimaryButton, false)->setEnabled (false);
            button ("모서리 4", 776, 90, nullptr, false)->getProperties().set ("cornerRadius", 4.0f);
            button ("아주 긴 버튼 텍스트가 줄어듭니다", 876, 120, nullptr, false);
            place (new juce::TextButton (utf8 ("높은 버튼 (40 px)")), 1006, 150, 40);
            // The tallest button in the row is 40 high, which leaves a gap of 10.
            y += 50;

            caption ("스위치, 콤보 상자, 레이블, 텍스트 입력, 슬라이더");
            auto* on = new juce::ToggleButton (utf8 ("자동 저장"));
            on->setToggleState (true, juce::dontSendNotification);
            place (on, 16, 150, 30);
            place (new juce::ToggleButton (utf8 ("피크 홀드")), 176, 150, 30);
            place (new juce::ToggleButton(), 336, 60, 30);
            auto* combo = new juce::ComboBox();
            // Item ids count up from 1, since JUCE keeps 0 for no selection; id 2 below is
            // therefore 48000 Hz.
            combo->addItemList ({ "44100 Hz", "48000 Hz", "96000 Hz" }, 1);
            combo->setSelectedId (2, juce::dontSendNotification);
            place (combo, 406, 140, 30);
            auto* pill = new juce::Label ({}, "1000 Hz");
            pill->setEditable (true);
            place (pill, 556, 90, 30);
            place (new juce::Label ({}, utf8 ("일반 레이블 텍스트")), 656, 140, 30);
            auto* editor = new juce::TextEditor();
            editor->setText (utf8 ("세션 메모"));
            place (editor, 806, 160, 30);
            auto* slider = new juce::Slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
            // The range has to come before the value: a new juce::Slider runs from 0 to 10 and
            // would clip 60 to 10.
            slider->setRange (0.0, 100.0);
            slider->setValue (60.0);
            place (slider, 976, 200, 30);
            auto* rotary = new juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
            // No range is set, so 3.0 stands at 30 percent of the default 0 to 10.
            rotary->setValue (3.0);
            place (rotary, 1186, 60, 60);
            y += 70;

            caption ("선택 버튼 줄, 숫자 입력, 아이콘 버튼");
            auto* three = new Segmented();
            three->setOptions ({ utf8 ("실시간"), utf8 ("평균"), utf8 ("최대") });
            three->setSelected (1, false);
            place (three, 16, three->idealWidth(), 32);
            auto* two = new Segmented();
            two->setOptions ({ "1/3 oct", utf8 ("1/6 옥타브") });
            // 40 pixels more than the ideal width, to show the buttons with room to spare.
            place (two, 216, two->idealWidth() + 40, 32);
            entrySlider.setRange (20.0, 20000.0);
            entrySlider.setValue (250.0);
            auto* entry = new juce::Label ({}, "250.0 Hz");
            NumberEntry::attach (*entry, entrySlider, 1, nullptr);
            place (entry, 416, 100, 30);
            int x = 536;
            const std::pair<const char*, int> icons[] { { "EQ 밴드", IconButton::add }, { "초기화", IconButton::reset },
                                                        { "L/R 연결", IconButton::link }, { "미리듣기", IconButton::play },
                                                        { "정지", IconButton::stop }, { "아이콘 없음", IconButton::none } };
            for (const auto& [text, icon] : icons)
            {
                auto* b = new IconButton (utf8 (text), icon);
                // The stop icon alone is styled and switched on; the comma puts both calls under
                // the one if.
                if (icon == IconButton::stop)
                    styleStartStopButton (*b), b->setToggleState (true, juce::dontSendNotification);
                place (b, x, 130, 34);
                x += 140;
            }
            y += 50;

            caption ("품질 게이지 (값 없음, 0.35, 0.92) 와 점수 게이지 (신호 없음, 35, 70, 92)");
            // setValue is left out on purpose here: this is the gauge without a value.
            auto* empty = new QualityGauge();
            empty->setCaption ("SNR");
            place (empty, 16, 120, 138);
            auto* mid = new QualityGauge();
            mid->setCaption (utf8 ("극성 명확도"));
            mid->setValue (0.35f, "12 dB", juce::Colour (0xffff9f43));
            place (mid, 146, 120, 138);
            auto* high = new QualityGauge();
            high->setCaption ("SNR");
            high->setValue (0.92f, "38 dB", juce::Colour (0xff3ddc97));
            place (high, 276, 120, 138);
            x = 420;
            // A negative score is a mark local to this loop: setScore is then not called, and the
            // gauge stays in its state without a signal.
            for (float score : { -1.0f, 35.0f, 70.0f, 92.4f })
            {
                auto* gauge = new HarmanGaugeComponent();
                if (score >= 0.0f)
                    gauge->setScore (score);
                place (gauge, x, 180, 180);
                x += 190;
            }
            auto* menu = new MenuSample();
            place (menu, 1190, 200, 90);
            y += 190;

            caption ("스펙트럼: 곡선, 목표와 허용 범위, 피크 홀드 / 막대 모드");
            auto* lines = new SpectrumDisplay();
            lines->peakHold = true;
            // The + 1 keeps the logarithm finite at bin 0, where f is 0. Above 8000 Hz the level
            // drops a further 1 dB per 800 Hz, so 10 dB at 16000 Hz.
            lines->setCurve (0, binCurve (4096, 48000.0, [] (float f) {
                return -30.0f + 6.0f * std::sin (std::log (f + 1.0f) * 2.0f) - (f > 8000.0f ? (f - 8000.0f) / 800.0f : 0.0f);
            }), 0xff1592c8, "live", true);
            // Sets curve 0 again, lower by 4 dB plus the sine term, so by 3 to 5 dB at every bin.
            // With peakHold set before the first call, the held peaks have a curve to stand clear
            // of.
            lines->setCurve (0, binCurve (4096, 48000.0, [] (float f) {
                return -34.0f + 5.0f * std::sin (std::log (f + 1.0f) * 2.0f) - (f > 8000.0f ? (f - 8000.0f) / 800.0f : 0.0f);
            }), 0xff1592c8, "live", true);
            lines->setCurvePoints (1, { 50.0f, 200.0f, 1000.0f, 5000.0f, 15000.0f }, { -50.0f, -42.0f, -38.0f, -44.0f, -60.0f },
                                   0xff3ddc97, "snapshot");
            lines->setTarget ({ 20.0f, 100.0f, 1000.0f, 10000.0f, 20000.0f }, { -26.0f, -28.0f, -32.0f, -36.0f, -40.0f });
            lines->targetToleranceDb = 3.6f;
            place (lines, 16, 700, 320);
            auto* bars = new SpectrumDisplay();
            bars->barMode = true;
            bars->setDbRange (-60.0f, 10.0f);
            // The 0.05 keeps the logarithm finite at 0 Hz, where the level is about -7 dB. It
            // falls to about -34 dB near 24000 Hz, so the bars stay inside the range of -60 to 10
            // dB.
            bars->setCurve (0, binCurve (2048, 48000.0, [] (float f) { return -20.0f - 10.0f * std::log10 (f / 1000.0f + 0.05f); }),
                            0xffff9f43, "bars");
            bars->setCurvePoints (1, { 100.0f, 1000.0f, 10000.0f }, { -30.0f, -25.0f, -35.0f }, 0xffecf1f6, "line", false, true);
            place (bars, 724, 700, 320);
            y += 330;

            caption ("위상과 코히어런스 / 위상만");
            // 1024 steps and both ends: bin 0 is 0 Hz and bin 1024 is 24000 Hz, half the rate
            // passed to setData. binCurve, in contrast, stops one bin short of that.
            std::vector<float> phase (1025), coherence (1025);
            for (size_t k = 0; k < phase.size(); ++k)
            {
                const double f = k * 24000.0 / 1024.0;
                // The phase of a 0.21 ms delay with an offset of 40 degrees, wrapped into -180 to
                // 180. At 3000 Hz, -226.8 + 40 = -186.8 becomes 173.2, so the curve shows wrap
                // jumps.
                phase[k] = (float) std::remainder (-360.0 * f * 0.00021 + 40.0, 360.0);
                // Rises from about 0.26 at 0 Hz towards 1, with a dip of 0.2 at every seventh bin.
                // Bin 0 takes the dip too and comes to about 0.06, so the values stay within 0 to
                // 1.
                coherence[k] = (float) (0.55 + 0.45 * std::tanh ((f - 300.0) / 400.0)) - (k % 7 == 0 ? 0.2f : 0.0f);
            }
            auto* both = new PhaseCoherenceStrip();
            both->setData (phase, coherence, 48000.0);
            place (both, 16, 700, 170);
            auto* phaseOnly = new PhaseCoherenceStrip();
            // Coherence is switched off before the data arrives, as the call below passes an empty
            // list for it.
            phaseOnly->setShowCoherence (false);
            phaseOnly->setData (phase, {}, 48000.0);
            place (phaseOnly, 724, 700, 120);
        }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff07101a)); }

        // Holds the value behind the number entry label and is never added to the page. It is a
        // member because a local would be gone once the constructor returns.
        juce::Slider entrySlider;
        // Declared after entrySlider and so destroyed before it: the label attached to the slider
        // goes first.
        juce::OwnedArray<juce::Component> owned;
    };
}

// Renders every shared widget into one picture, <build>/gallery/widgets.png, for a look by eye.
using WidgetGallery = WidgetTest;

TEST_F (WidgetGallery, RendersEveryWidget)
{
    // SetUp has already made the same look-and-feel the default, so fonts resolved while the
    // constructor runs agree with those used for painting.
    Gallery gallery;
    gallery.setLookAndFeel (&lookAndFeel);
    const auto image = snapshot (gallery);

    // Detached while both objects still exist, so that the page does not go on pointing to the
    // fixture's look-and-feel. The picture is already taken and no longer needs it.
    gallery.setLookAndFeel (nullptr);

    ASSERT_TRUE (writeGalleryImage (image, "widgets.png"));
}
