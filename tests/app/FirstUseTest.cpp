#include "ui/WindowStacking.h"
#include "app/MainComponent.h"
#include "app/MainLayout.h"
#include "app/TopBar.h"
#include "docs/ReportBlocks.h"
#include "model/SessionFile.h"
#include "model/MeasuredOutputName.h"
#include "docs/ReportCsv.h"
#include "docs/ReportHtml.h"
#include "docs/SessionPanel.h"
#include "dsp/Biquad.h"
#include "dsp/SameSpeakerCheck.h"
#include "engine/SimulatedCarDevice.h"
#include "engine/VirtualCarDsp.h"
#include "guide/auto/AutoChecks.h"
#include "guide/auto/AutoFlow.h"
#include "guide/auto/AutoGuideContent.h"
#include "model/ChannelCatalogue.h"
#include "model/DataFolder.h"
#include "model/DisplayNumbers.h"
#include "model/DelayPlan.h"
#include "model/DspChange.h"
#include "model/HeardChanges.h"
#include "panels/setup/ChannelsPanel.h"
#include "panels/setup/DevicePanel.h"
#include "panels/setup/FilterStartCorner.h"
#include "panels/setup/LevelMatchPanel.h"
#include "panels/setup/ReferenceLevelPanel.h"
#include "panels/acoustics/DistortionPanel.h"
#include "panels/acoustics/XoverAlignPanel.h"
#include "panels/live/RTAPanel.h"
#include "panels/level/SoundMeterPanel.h"
#include "panels/timealign/SweepPanel.h"
#include "panels/tuning/ChannelTargetPanel.h"
#include "panels/tuning/EQRecommendPanel.h"
#include "panels/tuning/XoverPanel.h"
#include "engine/CabinSimulator.h"
#include "support/AdviceInBand.h"
#include "support/Gallery.h"
#include "support/WindowPress.h"
#include "ui/Clipboard.h"
#include "ui/WidgetTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <set>

namespace
{
    using State = AutoFlow::Verdict::State;

    juce::String korean (const char* text) { return juce::String::fromUTF8 (text); }

    /** The channels of the built-in car, as its virtual DSP names them. */
    const char* const carChannels[] = { "fl_tw", "fl_mw", "ce_wf", "fr_tw", "fr_mw", "rl_wf", "sub_c", "rr_wf" };

    /** What one line of the DSP values card says. */
    struct CardLine { juce::String name, polarity, delay; };

    /** The workbench on a fresh data folder with the program's own simulated car (manual
        clock), driven only through what a person clicks, chooses and types. */
    class FirstUse : public WidgetTest
    {
    protected:
        void SetUp() override
        {
            WidgetTest::SetUp();
            previousFolder = DataFolder::get();
            // A name of its own: tests run side by side, and two picking the same free name shared one folder.
            folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("sorvex-firstuse-" + juce::Uuid().toString(), "", false);
            ASSERT_TRUE (folder.createDirectory());
            DataFolder::setOverride (folder);
            ChannelCatalogue::instance().load();

            main = std::make_unique<MainComponent> (PanelRegistry::create, [this] (AudioEngine& engine)
            {
                engine.deviceManager.addAudioDeviceType (
                    std::make_unique<SimulatedCarDeviceType> (SimulatedCarDevice::Clock::manual, fixedCar));
                engine.deviceManager.setCurrentAudioDeviceType (SimulatedCarDeviceType::typeName, true);
            });
            // The guide's way on: a result that lets the user go on does so by its first
            // button ("다음 단계로"), anything else by its second ("나중에"/"건너뛰기").
            main->openAutoGuide = [this] (const AutoFlow::Step& step, int, int, AutoFlow::Verdict verdict,
                                          std::function<void()> go, std::function<void()> later, std::function<void()>)
            {
                const bool goesOn = verdict.afterStep && ! AutoGuideContent::blocks (step, verdict);
                guides.push_back ({ step.id, std::move (verdict), goesOn ? std::move (go) : std::move (later) });
            };
            main->showAutoFinished = [] {};
            Clipboard::setHandler ([this] (const juce::String& text) { clipboard = text; return true; });

            // The pause between two channels of the sequence is wall-clock time; a short
            // one keeps the suite quick without changing what happens.
            sweep().sequencePauseMs = 20;
        }

        void TearDown() override
        {
            Clipboard::setHandler ({});
            main.reset();
            DataFolder::setOverride (previousFolder);
            ChannelCatalogue::instance().load();
            folder.deleteRecursively();
            WidgetTest::TearDown();
        }

        /** The car the device plays, when not the program's own (a person would give it
            through SORVEX_SIM_SCENARIO). */
        std::optional<SimulatedCarScenario> fixedCar;

        SimulatedCarDevice& device()
        {
            return *dynamic_cast<SimulatedCarDevice*> (main->getEngine().deviceManager.getCurrentAudioDevice());
        }

        SweepPanel& sweep() { return *main->panelAs<SweepPanel> ("sweep"); }

        static void dispatch (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

        /** How much of @p r the window at @p placed hides, 0 to 1. */
        static double hiddenShare (juce::Rectangle<int> placed, juce::Rectangle<int> r)
        {
            const auto hidden = placed.getIntersection (r);
            return (double) hidden.getWidth() * hidden.getHeight() / juce::jmax (1, r.getWidth() * r.getHeight());
        }

        /** The main window's first size and its smallest. */
        static constexpr std::pair<int, int> firstAndSmallestSizes[] = { { 1440, 900 }, { MainLayout::minWindowWidth, MainLayout::minWindowHeight } };

        /** The main component as a window on the screen; the primary display, or null. */
        const juce::Displays::Display* showMainOnScreen()
        {
            main->addToDesktop (0);
            main->setVisible (true);
            return MessagePump::until ([&] { return main->isShowing(); }) ? juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()
                                                                          : nullptr;
        }

        /** Starts the distortion sweep and runs the car until it has finished. */
        void runDistortion (DistortionPanel& distortion)
        {
            click (distortion.startButton);
            for (int i = 0; i < 200000 && distortion.isBusy(); ++i)
            {
                if (distortion.recordingActive.load())
                    device().pump (4);
                else
                    dispatch (2);
            }
        }

        /** A click as the button takes it (posted), waited for until it has been handled. */
        static void click (juce::Button& button)
        {
            button.triggerClick();
            auto handled = std::make_shared<bool> (false);
            juce::MessageManager::callAsync ([handled] { *handled = true; });
            for (int i = 0; i < 20000 && ! *handled; ++i)
                dispatch (1);
            EXPECT_TRUE (*handled);
        }

        /** For a look by eye: the screen as it stands, the car's DSP window over the main
            window (<build>/gallery/dsp-window-over-<name>.png). */
        void pictureOfDspWindow (const juce::String& name)
        {
            auto* window = main->getVirtualDspWindow();
            ASSERT_NE (window, nullptr);
            const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
            juce::Image image (juce::Image::RGB, screen.getWidth(), screen.getHeight(), true);
            juce::Graphics g (image);
            for (juce::Component* c : { (juce::Component*) main.get(), (juce::Component*) window })
                g.drawImageAt (c->createComponentSnapshot (c->getLocalBounds()), c->getScreenX(), c->getScreenY());
            g.setColour (juce::Colours::yellow);
            g.drawRect (window->getScreenBounds(), 3);
            EXPECT_TRUE (saveToGallery (image, "dsp-window-over-" + name + ".png"));
        }

        VirtualCarDspEditor& dspWindow()
        {
            auto* window = main->getVirtualDspWindow();
            EXPECT_NE (window, nullptr);
            EXPECT_TRUE (window->isVisible());
            return window->getEditor();
        }

        /** "가상 차량 DSP" on the device panel, where a person first opens the window. */
        VirtualCarDspEditor& openDspFromDevicePanel()
        {
            if (auto* devicePanel = main->panelAs<DevicePanel> ("device"))
                click (devicePanel->virtualDspButton);
            else
                ADD_FAILURE() << "no device panel";
            return dspWindow();
        }

        VirtualCarDspEditor::Row* rowNamed (const juce::String& name)
        {
            auto& editor = dspWindow();
            for (int i = 0; i < editor.numRows(); ++i)
                if (editor.row (i).name == name)
                    return &editor.row (i);
            ADD_FAILURE() << name;
            return nullptr;
        }

        /** "전 채널 연속 측정"; at every prompt "DSP에서 … 만 소리 나게" the window is opened
            from the panel and that speaker alone is switched on ("이것만"), or, for
            @p silentName, switched off as well, or, when @p soloEveryTime is given, that
            speaker alone every time; then "계속". Returns the prompts seen. */
        juce::StringArray runSequence (const juce::String& silentName = {}, const juce::String& soloEveryTime = {})
        {
            auto& panel = sweep();
            juce::StringArray prompted;
            click (panel.sequenceButton);
            for (int round = 0; round < 400000 && panel.sequenceRunning; ++round)
            {
                if (panel.waitingForContinue)
                {
                    const auto status = panel.statusLabel.getText();
                    const auto name = status.fromFirstOccurrenceOf (korean ("DSP에서 "), false, false)
                                            .upToFirstOccurrenceOf (korean ("만 소리 나게"), false, false);
                    prompted.add (name);
                    click (panel.virtualDspButton);
                    if (auto* row = rowNamed (soloEveryTime.isNotEmpty() ? soloEveryTime : name))
                    {
                        click (row->soloButton);
                        if (name == silentName)
                            click (row->onToggle);
                    }
                    click (panel.sequenceButton);
                }
                else if (panel.recording.load())
                {
                    device().pump (8);
                }
                else
                {
                    dispatch (2);
                }
            }
            EXPECT_FALSE (panel.sequenceRunning);
            EXPECT_TRUE (panel.statusLabel.getText().startsWith (korean ("전 채널 측정 완료"))) << panel.statusLabel.getText();
            return prompted;
        }

        /** The sequence, and again while a channel comes back overloaded ("과부하" on its
            card, "입력 과부하 — 마이크 게인이나 출력 볼륨을 낮추세요"), each time with the
            interface's input gain in the virtual DSP 6 dB lower, as that asks: EQ boosts
            that follow the advice can lift a driver's peak past full scale. */
        void runSequenceUntilClean()
        {
            runSequence();
            for (int tries = 0; tries < 4; ++tries)
            {
                bool clipped = false;
                for (const auto& m : sweep().getResults())
                    clipped = clipped || m.clipped;
                if (! clipped)
                {
                    measureAgainAsAsked();
                    return;
                }
                click (sweep().virtualDspButton);
                auto& gain = dspWindow().inputGainSlider;
                gain.setValue (gain.getValue() - 6.0, juce::sendNotificationSync);
                runSequence();
            }
            ADD_FAILURE() << "still overloaded";
        }

        /** Each channel the car's noise buried ("소음에 묻힘"), and each whose delay the card
            gives with its doubt ("평균 측정 권장"), measured again as that advice asks: that
            speaker alone in the DSP window, a 4 s sweep averaged 4 times, by a click on its
            card; then every speaker on and the sweep's choices as they were. Returns the
            channels measured again. */
        juce::StringArray measureAgainAsAsked (const juce::StringArray& alsoThese = {})
        {
            juce::StringArray buried (alsoThese);
            for (const auto& m : sweep().getResults())
                if (m.noSignal && m.noiseBuried)
                    buried.add (m.id);
            for (const auto& line : readDspCard())
                if (line.delay.contains (korean ("평균 측정 권장")))
                    for (const auto& m : sweep().getResults())
                        if (m.name == line.name)
                            buried.addIfNotAlreadyThere (m.id);
            if (buried.isEmpty())
                return buried;

            auto& panel = sweep();
            const int length = panel.lengthChoice.getSelectedId(), averaging = panel.averagingChoice.getSelectedId();
            panel.lengthChoice.setSelectedId (4, juce::sendNotificationSync);     // 4초
            panel.averagingChoice.setSelectedId (3, juce::sendNotificationSync);  // 평균 4회
            for (const auto& key : buried)
            {
                click (panel.virtualDspButton);
                auto* row = dspWindow().rowFor (key);
                if (row == nullptr)
                {
                    ADD_FAILURE() << key;
                    continue;
                }
                click (row->soloButton);
                panel.cards.onCardClicked (key);
                // Four sweeps with their pauses between, then the analysis.
                for (int round = 0; round < 400000 && (panel.isBusy() || panel.averageCount > 0); ++round)
                {
                    if (panel.recording.load())
                        device().pump (8);
                    else
                        dispatch (2);
                }
                EXPECT_FALSE (panel.isBusy()) << key;
            }
            click (panel.virtualDspButton);
            click (dspWindow().allOnButton);
            panel.lengthChoice.setSelectedId (length, juce::sendNotificationSync);
            panel.averagingChoice.setSelectedId (averaging, juce::sendNotificationSync);
            return buried;
        }

        /** The card's "복사" table, as a person reads it off the card. */
        std::vector<CardLine> readDspCard()
        {
            clipboard.clear();
            click (sweep().dspCard.copyButton);
            auto lines = juce::StringArray::fromLines (clipboard);
            lines.removeEmptyStrings();
            EXPECT_EQ (lines[0], korean ("채널\t극성\t지연"));
            std::vector<CardLine> card;
            for (int i = 1; i < lines.size(); ++i)
            {
                const auto cells = juce::StringArray::fromTokens (lines[i], "\t", "");
                card.push_back ({ cells[0], cells[1], cells[2] });
            }
            return card;
        }

        /** The change a card line asks of the delay in force: 0 for "유지". */
        static double delayChange (const CardLine& line)
        {
            if (line.delay.startsWith (korean ("유지")))   // "유지 (기준)" names the reference
                return 0.0;
            // A speaker the noise buried even measured again as asked has no delay to enter.
            if (line.delay == korean ("소음에 묻힘"))
                return 0.0;
            // A change inside its own doubt (a subwoofer the engine's rumble leaves ±7.7 ms
            // loose) gives nothing to enter: "지연 값 보류 ± 7.7 ms — 평균 측정 권장".
            if (line.delay.startsWith (korean ("지연 값 보류")))
                return 0.0;
            // One that stands clear of its doubt ("+1.12 ms ± 0.1 ms — 평균 측정 권장"), still
            // there after the measurement again it asks for, is entered as it reads.
            EXPECT_TRUE (line.delay.startsWith (korean ("현재 값에 +"))
                         || (line.delay.startsWith ("+") && line.delay.contains (korean ("평균 측정 권장")))) << line.delay;
            return line.delay.fromFirstOccurrenceOf ("+", false, false).getDoubleValue();
        }

        /** The card's changes made in the virtual DSP, row by row, as they read: the polarity
            turned over where it says "반대로", the delay raised by its amount. */
        void enterCard (const std::vector<CardLine>& card)
        {
            for (const auto& line : card)
            {
                auto* row = rowNamed (line.name);
                ASSERT_NE (row, nullptr);
                if (line.polarity == korean ("반대로"))
                    click (row->polarityToggle);
                row->delaySlider.setValue (row->delaySlider.getValue() + delayChange (line), juce::sendNotificationSync);
            }
        }

        /** Each speaker of @p car: its path plus the delay its row in the car's DSP holds, in ms
            (when every one is the same, their sound lines up at the microphone). */
        std::map<juce::String, double> linedUp (const SimulatedCarScenario& car)
        {
            std::map<juce::String, double> lined;
            for (const auto& speaker : car.speakers)
            {
                const auto* row = dspWindow().rowFor (speaker.channel);
                EXPECT_NE (row, nullptr) << speaker.channel;
                if (row != nullptr)
                    lined[speaker.channel] = row->delaySlider.getValue() + speaker.distanceMetres / car.speedOfSound * 1000.0;
            }
            return lined;
        }

        std::map<juce::String, ChannelMeasurement> results()
        {
            std::map<juce::String, ChannelMeasurement> byKey;
            for (const auto& m : sweep().getResults())
                byKey[m.id] = m;
            return byKey;
        }

        /** The session panel's button with the chooser answering @p target; waits for the file. */
        void saveThrough (SessionPanel::Action action, const juce::File& target)
        {
            auto* session = main->panelAs<SessionPanel> ("session");
            ASSERT_NE (session, nullptr);
            session->chooseFile = [target] (const ReportFiles::ChooserRequest&, ReportFiles::ChooserResult done) { done (target); };
            session->button (action).triggerClick();
            for (int i = 0; i < 2000 && ! target.existsAsFile(); ++i)
                dispatch (5);
            EXPECT_TRUE (target.existsAsFile()) << session->getStatusText();
        }

        /** Every driver's crossover as an installer sets this car's, in both places, from
            the time-alignment screen with the virtual DSP open; the subwoofer gets a
            subsonic high-pass. */
        void enterTheCarsCrossovers()
        {
            struct Crossover { const char* key; double hp, lp; };
            const Crossover crossovers[] = { { "fl_tw", 2500.0, 0.0 }, { "fr_tw", 2500.0, 0.0 }, { "fl_mw", 70.0, 2500.0 },
                                             { "fr_mw", 70.0, 2500.0 }, { "ce_wf", 300.0, 5000.0 }, { "rl_wf", 60.0, 1500.0 },
                                             { "rr_wf", 60.0, 1500.0 }, { "sub_c", 25.0, 80.0 } };
            main->showPanel ("xover");
            main->showPanel ("sweep");
            click (sweep().virtualDspButton);
            for (const auto& x : crossovers)
                enterCrossover (x.key, x.hp, x.lp);
        }

        /** One speaker's crossover as a person enters it: in the crossover panel, by its
            channel button and sliders, and in the virtual DSP, by the row's EQ button and the
            filters' fields (the DSP window open). */
        void enterCrossover (const juce::String& key, double hp, double lp)
        {
            auto* xover = main->panelAs<XoverPanel> ("xover");
            ASSERT_NE (xover, nullptr);
            const auto at = std::find (xover->channelIds.begin(), xover->channelIds.end(), key);
            ASSERT_NE (at, xover->channelIds.end()) << key;
            auto* button = xover->channelButton ((int) (at - xover->channelIds.begin()));
            ASSERT_NE (button, nullptr) << key;
            click (*button);
            xover->hpfSlider.setValue (hp, juce::sendNotificationSync);
            xover->lpfSlider.setValue (lp, juce::sendNotificationSync);
            auto* row = dspWindow().rowFor (key);
            ASSERT_NE (row, nullptr) << key;
            click (row->eqButton);
            dspWindow().highPass().hzSlider.setValue (hp, juce::sendNotificationSync);
            dspWindow().lowPass().hzSlider.setValue (lp, juce::sendNotificationSync);
        }

        ChannelTargetPanel& channelTarget() { return *main->panelAs<ChannelTargetPanel> ("channel_target"); }

        /** The channel-target screen with @p key alone selected, by its buttons. */
        ChannelTargetPanel& channelTargetOn (const juce::String& key)
        {
            main->showPanel ("channel_target");
            auto& panel = channelTarget();
            click (panel.clearButton);
            for (auto* button : panel.channelButtons)
                if (button->getId() == key)
                    button->mouseDown (mouseAt (*button, { 4.0f, 4.0f }));
            EXPECT_EQ (panel.selectionKey(), key);
            return panel;
        }

        /** The advised corrections typed into the speaker's EQ bands in the virtual DSP, one
            band each after those already set, at the third-octave Q the advice names. */
        void enterCorrections (const juce::String& rowName, const std::vector<ChannelTarget::Correction>& corrections)
        {
            click (sweep().virtualDspButton);
            auto* row = rowNamed (rowName);
            ASSERT_NE (row, nullptr);
            click (row->eqButton);
            auto& editor = dspWindow();
            int slot = 0;
            for (const auto& c : corrections)
            {
                while (slot < VirtualCarDspEditor::numBands && std::abs (editor.band (slot).gainSlider.getValue()) > 0.001)
                    ++slot;
                ASSERT_LT (slot, VirtualCarDspEditor::numBands);
                auto& band = editor.band (slot);
                band.hzSlider.setValue (c.hz, juce::sendNotificationSync);
                band.qSlider.setValue (c.q, juce::sendNotificationSync);
                band.gainSlider.setValue (c.gainDb, juce::sendNotificationSync);
            }
        }

        /** The advice typed into the EQ of the speaker of @p key, by its row in the virtual
            DSP: a correction at a band already set adds to it; a new one takes a free band,
            as long as the speaker has one (the advice comes largest first, so what no band
            is left for is the least). */
        /** @p levelLine: the card's line naming the gain that keeps the matched level, entered
            with the bands when given. */
        void followAdvice (const juce::String& key, const std::vector<ChannelTarget::Correction>& corrections,
                           const juce::String& levelLine = {})
        {
            click (sweep().virtualDspButton);
            auto* row = dspWindow().rowFor (key);
            ASSERT_NE (row, nullptr) << key;
            if (levelLine.isNotEmpty())
            {
                EXPECT_TRUE (levelLine.contains (korean ("현재 DSP 게인에 "))) << levelLine;
                const double gain = levelLine.fromFirstOccurrenceOf (korean ("현재 DSP 게인에 "), false, false).getDoubleValue();
                row->gainSlider.setValue (row->gainSlider.getValue() + gain, juce::sendNotificationSync);
                std::printf ("channel target %s: %s\n", key.toRawUTF8(), levelLine.toRawUTF8());
            }
            click (row->eqButton);
            auto& editor = dspWindow();
            const auto isSet = [&editor] (int i) { return std::abs (editor.band (i).gainSlider.getValue()) > 0.001; };
            for (const auto& c : corrections)
            {
                int slot = -1;
                for (int i = 0; i < VirtualCarDspEditor::numBands && slot < 0; ++i)
                    if (isSet (i) && std::abs (editor.band (i).hzSlider.getValue() - c.hz) < 1.0)
                        slot = i;
                for (int i = 0; i < VirtualCarDspEditor::numBands && slot < 0; ++i)
                    if (! isSet (i))
                        slot = i;
                if (slot < 0)
                    return;
                auto& band = editor.band (slot);
                const double gain = (isSet (slot) ? band.gainSlider.getValue() : 0.0) + c.gainDb;
                band.hzSlider.setValue (c.hz, juce::sendNotificationSync);
                band.qSlider.setValue (c.q, juce::sendNotificationSync);
                band.gainSlider.setValue (gain, juce::sendNotificationSync);
            }
        }

        /** The crossover-sum screen's pair chosen in its two lists, "자동 정렬", and its advice
            done in the virtual DSP as it reads ("<B> 의 현재 지연에 +x ms", "… 빼기 (그만큼
            지연이 없으면 <A> 에 +x ms)", "극성은 지금과 반대로"), then every speaker swept again.
            Returns the advice. */
        juce::String followCrossoverSum (const juce::String& nameA, const juce::String& nameB)
        {
            main->showPanel ("xoveralign");
            auto* align = main->panelAs<XoverAlignPanel> ("xoveralign");
            if (align == nullptr)
            {
                ADD_FAILURE() << "no crossover-sum screen";
                return {};
            }
            const auto choose = [] (juce::ComboBox& box, const juce::String& text)
            {
                for (int i = 0; i < box.getNumItems(); ++i)
                    if (box.getItemText (i) == text)
                        box.setSelectedId (box.getItemId (i), juce::sendNotificationSync);
                EXPECT_EQ (box.getText(), text);
            };
            choose (align->getChoiceA(), nameA);
            choose (align->getChoiceB(), nameB);
            click (align->getAutoButton());
            const auto advice = align->getResultText();
            EXPECT_TRUE (advice.startsWith (korean ("권장: "))) << advice;
            if (advice.startsWith (korean ("권장: 바꿀 것 없음")))
                return advice;

            auto* a = rowNamed (nameA);
            auto* b = rowNamed (nameB);
            if (a == nullptr || b == nullptr)
                return advice;
            const auto amount = [&advice] (const juce::String& after)
            { return advice.fromFirstOccurrenceOf (after, false, false).getDoubleValue(); };
            if (advice.contains (korean (" 의 현재 지연에 +")))
            {
                b->delaySlider.setValue (b->delaySlider.getValue() + amount (korean (" 의 현재 지연에 +")), juce::sendNotificationSync);
            }
            else if (advice.contains (korean (" 의 현재 지연에서 ")))
            {
                const double ms = amount (korean (" 의 현재 지연에서 "));
                if (b->delaySlider.getValue() >= ms)
                    b->delaySlider.setValue (b->delaySlider.getValue() - ms, juce::sendNotificationSync);
                else
                    a->delaySlider.setValue (a->delaySlider.getValue() + ms, juce::sendNotificationSync);
            }
            if (advice.contains (korean ("극성을 지금과 반대로")) || advice.contains (korean ("극성은 지금과 반대로")))
                click (b->polarityToggle);
            main->showPanel ("sweep");
            runSequenceUntilClean();
            return advice;
        }

        /** "EQ › 자동 추천" for one speaker: chosen in the list, "계산", "복사", and each line
            of the copied table ("Freq(Hz),Gain(dB),Q") typed into the speaker's EQ in the
            virtual DSP: a band already at that frequency and Q takes the sum, any other line
            a free band. Returns the lines entered. */
        int followEqRecommendation (const juce::String& key)
        {
            main->showPanel ("eq_recommend");
            auto* recommend = main->panelAs<EQRecommendPanel> ("eq_recommend");
            if (recommend == nullptr)
            {
                ADD_FAILURE() << "no EQ recommendation screen";
                return 0;
            }
            recommend->refreshChannels();
            auto* row = dspWindow().rowFor (key);
            if (row == nullptr)
            {
                ADD_FAILURE() << key;
                return 0;
            }
            // Chosen in the list by the speaker's name, as the list shows it.
            auto& list = recommend->channelBox;
            for (int i = 0; i < list.getNumItems(); ++i)
                if (list.getItemText (i) == row->name)
                    list.setSelectedId (list.getItemId (i), juce::sendNotificationSync);
            if (list.getText() != row->name)
            {
                ADD_FAILURE() << "no choice for " << row->name;
                return 0;
            }
            click (recommend->computeButton);
            if (! recommend->hasResult)
                return 0;
            clipboard.clear();
            click (recommend->copyButton);
            auto lines = juce::StringArray::fromLines (clipboard);
            lines.removeEmptyStrings();
            EXPECT_EQ (lines[0], "Freq(Hz),Gain(dB),Q") << clipboard;

            click (row->eqButton);
            auto& editor = dspWindow();
            int entered = 0;
            for (int l = 1; l < lines.size(); ++l)
            {
                const auto cells = juce::StringArray::fromTokens (lines[l], ",", "");
                const double hz = cells[0].getDoubleValue(), gain = cells[1].getDoubleValue(), q = cells[2].getDoubleValue();
                const auto isSet = [&editor] (int i) { return std::abs (editor.band (i).gainSlider.getValue()) > 0.001; };
                int slot = -1;
                for (int i = 0; i < VirtualCarDspEditor::numBands && slot < 0; ++i)
                    if (isSet (i) && std::abs (editor.band (i).hzSlider.getValue() - hz) < 0.5
                        && std::abs (editor.band (i).qSlider.getValue() - q) < 0.01)
                        slot = i;
                for (int i = 0; i < VirtualCarDspEditor::numBands && slot < 0; ++i)
                    if (! isSet (i))
                        slot = i;
                EXPECT_GE (slot, 0) << key << ": no band left for " << lines[l];
                if (slot < 0)
                    break;
                auto& band = editor.band (slot);
                const double total = (isSet (slot) ? band.gainSlider.getValue() : 0.0) + gain;
                band.hzSlider.setValue (hz, juce::sendNotificationSync);
                band.qSlider.setValue (q, juce::sendNotificationSync);
                band.gainSlider.setValue (total, juce::sendNotificationSync);
                ++entered;
            }
            // The gain the card names with the bands keeps the level matched before.
            if (const auto level = recommend->levelLine; level.isNotEmpty())
            {
                EXPECT_TRUE (level.contains (korean ("현재 DSP 게인에 "))) << level;
                const double gain = level.fromFirstOccurrenceOf (korean ("현재 DSP 게인에 "), false, false).getDoubleValue();
                row->gainSlider.setValue (row->gainSlider.getValue() + gain, juce::sendNotificationSync);
                std::printf ("EQ recommendation %s: %s\n", key.toRawUTF8(), level.toRawUTF8());
            }
            return entered;
        }

        /** The channel-target score of every speaker, by sweep, as its screen shows it. */
        std::map<juce::String, float> channelTargetScores()
        {
            std::map<juce::String, float> scores;
            for (const auto* key : carChannels)
                scores[key] = channelTargetOn (key).outcome.score.score;
            return scores;
        }

        /** PDF, CSV and HTML saved through the session screen after a tune of delays and
            polarities, measured through it (@p measured): their DSP sheet keeps every delay and
            polarity (the subwoofer may take up to 0.2 ms more, its band leaving its arrival
            that far apart) and never calls the DSP's own EQ empty. With @p noiseMayHold (an
            idling engine's noise) a delay may be withheld and a sign undecided, a speaker
            buried, but no value is given to enter and no sign turned. */
        void expectReportsKeepTheTune (const std::map<juce::String, ChannelMeasurement>& second, bool noiseMayHold = false)
        {
        main->showPanel ("session");
        const auto pdf = folder.getChildFile ("first.pdf"), csv = folder.getChildFile ("first.csv"),
                   html = folder.getChildFile ("first.html");
        saveThrough (SessionPanel::Action::pdf, pdf);
        saveThrough (SessionPanel::Action::csv, csv);
        saveThrough (SessionPanel::Action::html, html);
        EXPECT_TRUE (pdf.loadFileAsString().startsWith ("%PDF"));

        // The PDF's DSP sheet is painted from these blocks of the record it was written from.
        const auto record = main->panelAs<SessionPanel> ("session")->buildRecord();
        int sheetRows = 0;
        const auto sheet = Report::buildDspSheet (record, true);
        ASSERT_GE (sheet.size(), 2u);
        EXPECT_EQ (sheet[1].cells[0], Report::dspSheetIntro());
        for (const auto& block : sheet)
        {
            if (block.cells.size() != 5)
                continue;
            for (const auto& [key, m] : second)
                if (block.cells[0] == m.name)
                {
                    ++sheetRows;
                    const auto& delay = block.cells[1];
                    const bool held = noiseMayHold && (delay == DelayPlan::withheldText() || (m.noiseBuried && delay == korean ("소음에 묻힘")));
                    EXPECT_TRUE (held || delay.startsWith (korean ("유지"))
                                 || (key == "sub_c" && delay.startsWith (korean ("현재 값에 +")) && delay.fromFirstOccurrenceOf ("+", false, false).getFloatValue() <= 0.2f))
                        << block.cells.joinIntoString ("|");
                    if (! (noiseMayHold && (block.cells[3] == korean ("확인 필요") || (m.noiseBuried && block.cells[3] == "—"))))
                    {
                        EXPECT_EQ (block.cells[3], korean ("유지")) << block.cells.joinIntoString ("|");
                    }
                    EXPECT_NE (block.cells[4], korean ("없음")) << "the DSP's own EQ is not known to be empty";
                }
        }
        EXPECT_EQ (sheetRows, 8);

        // The HTML page carries the same sheet.
        const auto page = html.loadFileAsString();
        EXPECT_TRUE (page.contains (korean ("<h2>DSP 입력 시트</h2>")));
        EXPECT_TRUE (page.contains (Report::escapeHtml (Report::dspSheetIntro())));
        EXPECT_FALSE (page.contains (korean ("그대로 옮겨")));

        auto csvLines = juce::StringArray::fromLines (csv.loadFileAsString());
        int csvRows = 0;
        for (const auto& line : csvLines)
            for (const auto& [key, m] : second)
                if (line.startsWith ("\"" + m.name + "\""))
                {
                    ++csvRows;
                    const auto cells = juce::StringArray::fromTokens (line, ",", "\"");
                    if (noiseMayHold && m.noiseBuried)
                    {
                        EXPECT_EQ (cells[4], korean ("소음에 묻힘")) << line;
                        continue;
                    }
                    if (key == "sub_c")
                    {
                        EXPECT_LE (cells[2].getFloatValue(), 0.2f) << line;
                    }
                    else if (! (noiseMayHold && cells[2].isEmpty() && cells[6].contains (DelayPlan::withheldText())))
                    {
                        EXPECT_EQ (cells[2], "0.00") << line;
                    }
                    if (! (noiseMayHold && cells[4] == korean ("판정불가") && cells[5] == korean ("확인 필요")))
                    {
                        EXPECT_EQ (cells[4], korean ("정상")) << line;
                        EXPECT_EQ (cells[5], korean ("유지")) << line;
                    }
                }
        EXPECT_EQ (csvRows, 8);
        }

        LevelMatchPanel& levelMatch() { return *main->panelAs<LevelMatchPanel> ("levelmatch"); }

        /** Every row of the level-match screen measured as a person does it: the
            microphone started and left a moment on the quiet car; the virtual DSP opened
            from the screen's own button; per row its speaker alone on ("이것만"), "재생",
            the noise left on until the row reads "안정됨", "저장"; at the end the noise
            stopped and every speaker on again ("전체 켜기"). Returns the stored levels.
            @p buried: the car's noise is expected to bury every speaker, so that each row
            reads "소음에 묻힘" (no level) and its save stores nothing. */
        std::map<juce::String, float> measureLevels (bool buried = false)
        {
            const auto play = [this] (double seconds)
            {
                device().pump ((int) std::ceil (seconds * device().getCurrentSampleRate() / device().getCurrentBufferSizeSamples()));
            };
            std::map<juce::String, float> stored;
            auto& panel = levelMatch();
            if (! panel.isMicRunning())
            {
                click (panel.micButton);
                for (int tick = 0; tick < 8; ++tick)
                {
                    play (0.1);
                    panel.timerCallback();
                }
                EXPECT_TRUE (panel.isBackgroundKnown());
                // Every row plays into the car's DSP: the line says to leave that speaker alone on.
                const auto hint = panel.referenceLabel.getText();
                EXPECT_TRUE (hint.startsWith (korean ("기준: ")) || hint.contains (korean ("'이것만'"))
                             || (buried && hint.contains (korean ("시동을 끄거나"))))
                    << hint;
            }
            EXPECT_TRUE (panel.virtualDspButton.isVisible());
            click (panel.virtualDspButton);
            auto& editor = dspWindow();
            for (int i = 0; i < (int) panel.getRows().size(); ++i)
            {
                const auto& row = panel.getRows()[(size_t) i];
                auto* speaker = editor.rowFor (row.id);
                if (speaker == nullptr)
                {
                    ADD_FAILURE() << row.id;
                    continue;
                }
                click (speaker->soloButton);
                if (panel.getPlayingIndex() != i)
                    click (*row.playButton);
                if (buried)
                {
                    // Said as soon as the average reads: no level shown, none stored, and the
                    // line says what would let it be read.
                    for (int tick = 0; tick < 30 && panel.averagingShown (i) != korean ("소음에 묻힘"); ++tick)
                    {
                        play (0.1);
                        panel.timerCallback();
                    }
                    EXPECT_EQ (panel.averagingShown (i), korean ("소음에 묻힘")) << row.id << " heard " << row.heardDb;
                    EXPECT_EQ (row.currentDb, -120.0f) << row.id;
                    EXPECT_TRUE (panel.referenceLabel.getText().contains (korean ("시동을 끄거나"))) << panel.referenceLabel.getText();
                    click (*row.saveButton);
                    EXPECT_FALSE (row.saved) << row.id;
                    EXPECT_EQ (panel.differenceShown (i), korean ("소음에 묻힘")) << row.id;
                    continue;
                }
                for (int tick = 0; tick < 200 && panel.averagingShown (i) != korean ("안정됨"); ++tick)
                {
                    play (0.1);
                    panel.timerCallback();
                }
                EXPECT_EQ (panel.averagingShown (i), korean ("안정됨")) << row.id;
                EXPECT_GE (row.averagedSeconds, LevelMatchPanel::settledSeconds) << row.id;
                const float shown = row.currentDb;
                click (*row.saveButton);
                EXPECT_TRUE (row.saved) << row.id;
                EXPECT_EQ (row.savedDb, shown) << "what the row showed is what it stored";
                stored[row.id] = row.savedDb;
            }
            if (panel.getPlayingIndex() >= 0)
                click (*panel.getRows()[(size_t) panel.getPlayingIndex()].playButton);
            EXPECT_EQ (panel.getPlayingIndex(), -1);
            click (editor.allOnButton);
            return stored;
        }

        /** AUTO's "확인하고 다음" on the current step, and the verdict its guide shows. */
        AutoFlow::Verdict checkStep (const juce::String& id)
        {
            guides.clear();
            click (main->getAutoBar()->nextButton);
            for (const auto& guide : guides)
                if (guide.stepId == id && guide.verdict.state != State::notJudged)
                    return guide.verdict;
            ADD_FAILURE() << "no verdict for " << id;
            return {};
        }

        /** "핑크노이즈 재생" on the selected channel until the live average has settled. */
        void playPinkNoise (ChannelTargetPanel& panel)
        {
            click (panel.playButton);
            const auto key = panel.selectionKey();
            const auto settled = [&panel, &key]
            {
                const auto it = panel.liveAverages.find (key);
                return panel.outcome.liveSource && panel.outcome.score.valid && it != panel.liveAverages.end()
                    && it->second.frames >= ChannelTargetScoring::averagingFrames;
            };
            for (int i = 0; i < 200000 && ! settled(); ++i)
            {
                device().pump (2);
                dispatch (1);
            }
            EXPECT_TRUE (panel.outcome.liveSource && panel.outcome.score.valid);
            click (panel.playButton);
        }

        /** Where an earlier advice at the same band pointed the other way. */
        static juce::String undone (const std::vector<ChannelTarget::Correction>& earlier,
                                    const std::vector<ChannelTarget::Correction>& later)
        {
            juce::String found;
            for (const auto& a : earlier)
                for (const auto& b : later)
                    if (a.hz == b.hz && a.gainDb * b.gainDb < 0.0f)
                        found << a.hz << " Hz " << a.gainDb << " then " << b.gainDb << "; ";
            return found;
        }

        static float spreadOf (const std::map<juce::String, float>& levels)
        {
            const auto [lo, hi] = std::minmax_element (levels.begin(), levels.end(),
                                                       [] (const auto& a, const auto& b) { return a.second < b.second; });
            return hi->second - lo->second;
        }

        juce::File folder, previousFolder;
        std::unique_ptr<MainComponent> main;
        juce::String clipboard;
        struct Guide { juce::String stepId; AutoFlow::Verdict verdict; std::function<void()> onward; };
        std::vector<Guide> guides;
    };

    /** The car's noise a first use runs in: near silence (the noise step needs some noise
        to read), a quiet parked car's (the car's own) or with the engine idling, as a person
        chooses it in the car's DSP window. */
    enum class CarNoise { quiet, parked, engineIdling };

    class FirstUseInNoise : public FirstUse,
                            public ::testing::WithParamInterface<CarNoise>
    {
    protected:
        void SetUp() override
        {
            if (GetParam() == CarNoise::quiet)
            {
                fixedCar = SimulatedCarScenario::builtInCar();
                fixedCar->noiseDbfs = -78.0;
            }
            FirstUse::SetUp();
        }

        SimulatedCarScenario::Background background() const
        {
            return GetParam() == CarNoise::engineIdling ? SimulatedCarScenario::Background::engineIdling
                                                         : SimulatedCarScenario::Background::parked;
        }

        /** The window's "차 안 소음" set to the test's noise; the window open. The engine's
            noise is as loud as a sweep at the microphone: the interface's input gain goes
            down 15 dB with it, as the overload warning would ask. */
        void chooseTheCarsNoise()
        {
            auto& box = dspWindow().backgroundBox;
            EXPECT_EQ (box.getSelectedId(), 1);   // a fresh car is parked
            if (GetParam() == CarNoise::engineIdling)
            {
                box.setSelectedId (2, juce::sendNotificationSync);
                dspWindow().inputGainSlider.setValue (-15.0, juce::sendNotificationSync);
            }
            EXPECT_EQ (device().getBackground(), background());
        }
    };

    std::string carNoiseName (const ::testing::TestParamInfo<CarNoise>& param)
    {
        return param.param == CarNoise::quiet ? "quiet" : param.param == CarNoise::parked ? "parked" : "engineIdling";
    }
}

INSTANTIATE_TEST_SUITE_P (CarNoise, FirstUseInNoise,
                          ::testing::Values (CarNoise::quiet, CarNoise::parked, CarNoise::engineIdling),
                          carNoiseName);

// A new user's first job: the car's channels are on, the sequence asks for one speaker at a
// time and the virtual DSP does it, the card's delays and polarities go into the DSP, and
// the second sequence finds every arrival together, every polarity right and the two sides
// level, which the saved reports show.
TEST_P (FirstUseInNoise, SequenceThroughTheVirtualDspAlignsTheCar)
{

    // First start: the switched-on channels are the car's own, two outputs are active.
    auto* channels = main->panelAs<ChannelsPanel> ("channels");
    ASSERT_NE (channels, nullptr);
    const std::set<juce::String> expected (std::begin (carChannels), std::end (carChannels));
    EXPECT_EQ (channels->getEnabledChannels(), expected);
    EXPECT_EQ (device().getActiveOutputChannels().countNumberOfSetBits(), 2);

    // The device panel opens the virtual DSP while the simulated car is the device.
    auto* devicePanel = main->panelAs<DevicePanel> ("device");
    ASSERT_NE (devicePanel, nullptr);
    ASSERT_TRUE (devicePanel->virtualDspButton.isVisible());
    click (devicePanel->virtualDspButton);
    EXPECT_EQ (dspWindow().numRows(), 8);
    chooseTheCarsNoise();

    main->showPanel ("sweep");
    sweep().lengthChoice.setSelectedId (1, juce::sendNotificationSync);   // 0.5 s sweeps
    ASSERT_TRUE (sweep().virtualDspButton.isVisible());

    const auto prompted = runSequence();
    EXPECT_EQ (prompted.size(), 8);

    // The window's rows run in the order of the prompts, and the prompts, which left one
    // speaker on at a time, leave every speaker on again as before, and say so.
    juce::StringArray rowOrder;
    for (int i = 0; i < dspWindow().numRows(); ++i)
        rowOrder.add (dspWindow().row (i).name);
    EXPECT_EQ (rowOrder, prompted);
    for (int i = 0; i < dspWindow().numRows(); ++i)
    {
        EXPECT_TRUE (dspWindow().row (i).onToggle.getToggleState()) << dspWindow().row (i).name;
        EXPECT_TRUE (device().getOutputDsp (dspWindow().row (i).speaker).on) << dspWindow().row (i).name;
    }
    EXPECT_TRUE (sweep().statusLabel.getText().contains (korean ("측정 전 상태로 되돌렸습니다"))) << sweep().statusLabel.getText();
    // For a look by eye: <build>/gallery/virtual-car-dsp.png.
    EXPECT_TRUE (saveToGallery (snapshot (dspWindow()), "virtual-car-dsp.png"));

    // A speaker the engine's noise buried reads so (never a silent output's cables), and is
    // measured again as its card asks: it alone, a 4 s sweep averaged 4 times.
    for (const auto& m : sweep().getResults())
        EXPECT_TRUE (! m.noSignal || m.noiseBuried) << m.id;
    for (const auto& key : measureAgainAsAsked())
        std::printf ("%s buried in the noise, measured again\n", key.toRawUTF8());

    // The card: the reversed tweeter and a delay for every channel but the farthest, each a
    // change to the DSP as it was (empty on a fresh car).
    const auto first = readDspCard();
    ASSERT_EQ (first.size(), 8u);
    int reversed = 0, kept = 0;
    for (const auto& line : first)
    {
        SCOPED_TRACE (line.name);
        reversed += line.polarity == korean ("반대로") ? 1 : 0;
        EXPECT_TRUE (line.polarity == korean ("유지") || line.name == "FR Tweeter") << line.polarity;
        kept += delayChange (line) == 0.0 ? 1 : 0;
    }
    EXPECT_EQ (reversed, 1);
    EXPECT_GE (kept, 1);
    EXPECT_LE (kept, 2);

    // Into the virtual DSP, as the card reads.
    enterCard (first);

    runSequence();
    measureAgainAsAsked();
    const auto second = results();
    ASSERT_EQ (second.size(), 8u);
    float lo = 1.0e9f, hi = -1.0e9f;
    for (const auto& [key, m] : second)
    {
        SCOPED_TRACE (key);
        EXPECT_TRUE (m.polarityPositive && m.polarityCertain);
        EXPECT_FALSE (m.clipped);
        if (key != "sub_c")
        {
            lo = std::min (lo, m.delayMs);
            hi = std::max (hi, m.delayMs);
        }
    }
    EXPECT_LE (hi - lo, 0.05f);
    {
        // Under the engine the subwoofer stands only some 34 dB clear even at 4 s and 4
        // averages, where its arrival scatters about 0.35 ms from draw to draw: under 40 dB it
        // is held to what it is shown with (its line when plain, else its doubt).
        const auto& sub = second.at ("sub_c");
        const double line = DspChange::arrivalDoubtLimitMs (4, sub.sampleRate);
        const double allowed = ! (sub.snrDb < 40.0f) ? 0.2
                               : DspChange::arrivalDoubtful (sub.arrivalUncertaintyMs, line) ? (double) sub.arrivalUncertaintyMs
                                                                                               : line;
        EXPECT_NEAR (sub.delayMs, 0.5f * (lo + hi), allowed) << "SNR " << sub.snrDb << " dB, doubt " << sub.arrivalUncertaintyMs;
    }

    // What the DSP now holds: the delays entered (milliseconds on the nearer speakers) and
    // the tweeter's inversion. Measured through them, nothing on screen or in any report may
    // read as a setting that, typed in, would undo them.
    double largestEntered = 0.0;
    for (int i = 0; i < dspWindow().numRows(); ++i)
        largestEntered = std::max (largestEntered, dspWindow().row (i).delaySlider.getValue());
    EXPECT_GT (largestEntered, 1.0);
    ASSERT_NE (rowNamed ("FR Tweeter"), nullptr);
    EXPECT_TRUE (rowNamed ("FR Tweeter")->polarityToggle.getToggleState());

    // The card keeps every polarity and every delay, the subwoofer's aside (its band leaves
    // its arrival up to 0.2 ms apart): it may ask for a small change on top, never a value.
    for (const auto& line : readDspCard())
    {
        EXPECT_EQ (line.polarity, korean ("유지")) << line.name;
        if (line.name.startsWith ("Sub"))
            EXPECT_LE (delayChange (line), 0.2) << line.delay;
        else
            EXPECT_TRUE (line.delay.startsWith (korean ("유지"))) << line.name << ": " << line.delay;
    }

    // The AUTO verdict reads the same: kept, or a change, never a delay "입력".
    {
        AutoFlow::Step step;
        step.checkKind = AutoFlow::CheckKind::timeAlignment;
        const auto verdict = AutoFlow::evaluate (step, main->buildAutoContext());
        ASSERT_GE (verdict.lines.size(), 8) << verdict.headline;
        for (const auto& line : verdict.lines)
        {
            EXPECT_FALSE (line.contains (korean ("입력"))) << line;
            EXPECT_TRUE (line.contains (korean ("유지")) || (line.startsWith (channelDisplayName ("sub_c", {})) && line.contains (korean ("현재 값에 +"))))
                << line;
        }
    }

    expectReportsKeepTheTune (second);

    // The two sides level. In the engine's noise a half-second level scatters up to 0.7 dB about
    // its silent-car level (the noise taken off leaves no bias: four draws of each speaker average
    // within 0.1 dB of it), and a pair's truths lie 0.5-0.8 dB apart, so two half-second levels
    // parted by 1.05 and 1.47 dB. A person comparing levels to a decibel in that noise measures
    // the pairs again averaged (4 s, 4 averages: each within 0.1 dB of its truth).
    auto levels = second;
    if (GetParam() == CarNoise::engineIdling)
    {
        measureAgainAsAsked ({ "fl_mw", "fr_mw", "rl_wf", "rr_wf", "fl_tw", "fr_tw" });
        levels = results();
    }
    for (const auto& [left, right] : { std::pair ("fl_mw", "fr_mw"), std::pair ("rl_wf", "rr_wf"), std::pair ("fl_tw", "fr_tw") })
    {
        const auto l = AutoFlow::midBandLevel (levels.at (left)), r = AutoFlow::midBandLevel (levels.at (right));
        ASSERT_TRUE (l.has_value() && r.has_value()) << left;
        std::printf ("%s %.2f dB, %s %.2f dB\n", left, *l, right, *r);
        EXPECT_LE (std::abs (*l - *r), 1.0f) << left << " " << *l << " " << right << " " << *r;
    }
}

// AUTO on the built-in car, through its bar's "next" and each guide's way on: the sequence
// runs at the polarity step with the virtual DSP doing each prompt, and the verdicts name
// the car's known faults: the reversed front right tweeter and the subwoofer arriving last.
// The window holds what a car's DSP holds: each speaker's high- and low-pass with the
// crossover panel's choices, the interface's input gain, the head unit and the car's noise; what is entered
// reaches the car and the saved file, the inputs read as the device panel names the outputs,
// and the window sits wholly on the screen, above the main window.
TEST_F (FirstUse, VirtualDspWindowHoldsCrossoverInputGainAndHeadUnit)
{
    auto* devicePanel = main->panelAs<DevicePanel> ("device");
    ASSERT_NE (devicePanel, nullptr);
    click (devicePanel->virtualDspButton);
    auto& editor = dspWindow();

    auto* tweeter = rowNamed ("FL Tweeter");
    ASSERT_NE (tweeter, nullptr);
    EXPECT_EQ (tweeter->inputBox.getText(), korean ("출력 1 (L)"));
    EXPECT_EQ (rowNamed ("Sub Center")->inputBox.getText(), korean ("출력 1+2"));

    // A click on a speaker's name picks its row for the filters and EQ and leaves it on.
    auto* sub = rowNamed ("Sub Center");
    const auto subIndex = [&]
    {
        for (int i = 0; i < editor.numRows(); ++i)
            if (&editor.row (i) == sub)
                return i;
        return -1;
    }();
    sub->nameLabel.mouseUp (mouseAt (sub->nameLabel, { 10.0f, 10.0f }));
    EXPECT_EQ (editor.selectedRow(), subIndex);
    EXPECT_TRUE (sub->onToggle.getToggleState());
    EXPECT_TRUE (device().getOutputDsp (sub->speaker).on);

    click (tweeter->eqButton);
    auto& hp = editor.highPass();
    hp.hzSlider.setValue (hp.hzSlider.getValueFromText ("2k"), juce::sendNotificationSync);
    hp.slopeBox.setSelectedId (4, juce::sendNotificationSync);   // 24 dB/oct
    hp.typeBox.setSelectedId (2, juce::sendNotificationSync);    // Butterworth
    editor.lowPass().hzSlider.setValue (18000.0, juce::sendNotificationSync);
    editor.inputGainSlider.setValue (-4.2, juce::sendNotificationSync);

    const auto dsp = device().getOutputDsp (tweeter->speaker);
    EXPECT_DOUBLE_EQ (dsp.hpfHz, 2000.0);
    EXPECT_EQ (dsp.hpfSlope, 24);
    EXPECT_EQ (dsp.hpfType, 1);
    EXPECT_DOUBLE_EQ (dsp.lpfHz, 18000.0);
    EXPECT_DOUBLE_EQ (device().getInputGainDb(), -4.2);
    EXPECT_TRUE (tweeter->eqButton.getButtonText().contains ("HP")) << tweeter->eqButton.getButtonText();

    // Saved as entered: what the window writes, the car reads at its next opening.
    const auto saved = VirtualCarDsp::withSavedSettings (device().getScenario());
    EXPECT_DOUBLE_EQ (saved.speakers[(size_t) tweeter->speaker].dsp.hpfHz, 2000.0);
    EXPECT_DOUBLE_EQ (saved.inputGainDb, -4.2);

    // The head unit's pink noise plays through the DSP while the program plays nothing.
    editor.headUnitSourceBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_TRUE (device().getCabin().headUnitPlaying());
    editor.headUnitSourceBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_FALSE (device().getCabin().headUnitPlaying());

    // The car's noise: parked on a fresh car, the engine started in the window reaches the
    // car and the saved file, and "초기화" parks it again.
    EXPECT_EQ (editor.backgroundBox.getText(), korean ("주차 (엔진 끔)"));
    editor.backgroundBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (editor.backgroundBox.getText(), korean ("엔진 공회전"));
    EXPECT_EQ (device().getBackground(), SimulatedCarScenario::Background::engineIdling);
    EXPECT_EQ (VirtualCarDsp::withSavedSettings (device().getScenario()).background, SimulatedCarScenario::Background::engineIdling);
    click (editor.resetButton);
    EXPECT_EQ (device().getBackground(), SimulatedCarScenario::Background::parked);
    EXPECT_EQ (editor.backgroundBox.getSelectedId(), 1);

    // Wholly on the screen, clear of its bottom edge by a title bar.
    auto* window = main->getVirtualDspWindow();
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window->getScreenBounds());
    if (display != nullptr)
    {
        EXPECT_TRUE (display->userArea.contains (window->getScreenBounds())) << window->getScreenBounds().toString();
        EXPECT_LE (window->getScreenBounds().getBottom(), display->userArea.getBottom() - 40);
    }
    // Closed and opened again, it comes back where the person left it.
    window->setTopLeftPosition (window->getX() + 120, window->getY() - 70);
    const auto left = window->getBounds();
    window->closeButtonPressed();
    EXPECT_FALSE (window->isVisible());
    click (devicePanel->virtualDspButton);
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (window->getBounds(), left);
}

// The car's DSP window is a window of its own: minimised alone (a window manager minimises a
// transient with its owner, and the main window went with it), and a click that only brings
// it forward changes no value. A click meant for the main window's "확인하고 다음" under it
// once stepped RR's EQ 4 to -0.01 dB. Once it is in front, "−" is a deliberate edit.
TEST_F (FirstUse, VirtualDspWindowTakesNoValueFromTheClickThatBringsItForward)
{
    main->setTopLeftPosition (240, 130);
    main->addToDesktop (0);
    main->setVisible (true);
    ASSERT_TRUE (MessagePump::until ([&] { return main->isShowing(); }));
    auto& editor = openDspFromDevicePanel();
    auto* window = main->getVirtualDspWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (WindowStacking::ownerOf (*window), 0ul);
    EXPECT_NE (window->getDesktopWindowStyleFlags() & juce::ComponentPeer::windowHasMinimiseButton, 0);

    click (rowNamed ("RR Woofer") != nullptr ? rowNamed ("RR Woofer")->eqButton : editor.row (0).eqButton);
    auto& gain = editor.band (3).gainSlider;
    juce::Button* minus = nullptr;
    for (auto* child : gain.getChildren())
        if (auto* b = dynamic_cast<juce::Button*> (child); b != nullptr && b->getButtonText() == "-")
            minus = b;
    ASSERT_NE (minus, nullptr);
    const double before = gain.getValue();

    auto* peer = window->getPeer();
    ASSERT_NE (peer, nullptr);
    const auto press = [&] (juce::Component& target)
    {
        const auto at = (target.getScreenBounds().getCentre() - window->getScreenPosition()).toFloat();
        for (const auto modifiers : { juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys() })
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, modifiers, juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
    };

    // Another window in front and active: the first click on "−" and on the gain's text only
    // bring the car's window forward.
    // (Another window of ours takes the focus, as the main window's does when clicked.)
    juce::DocumentWindow other ("other", juce::Colours::black, 0);
    other.setBounds (0, 0, 200, 100);
    other.setVisible (true);
    other.toFront (true);
    ASSERT_TRUE (MessagePump::until ([&] { return ! window->isActiveWindow(); }));
    press (*minus);
    EXPECT_EQ (gain.getValue(), before);
    ASSERT_TRUE (MessagePump::until ([&] { return window->isActiveWindow(); }));
    press (*minus);
    EXPECT_NEAR (gain.getValue(), before - 0.01, 1.0e-9);
}

static juce::Button* stepButton (juce::Slider& slider, const char* text)
{
    for (auto* child : slider.getChildren())
        if (auto* b = dynamic_cast<juce::Button*> (child); b != nullptr && b->getButtonText() == text)
            return b;
    return nullptr;
}

// Right after a click in the main window, the first click on the car's window changes
// nothing, whatever the window manager says of which window is active (it still called the
// car's window active, and a gain's "+" went 0 -> 0.1 dB at once): not a "+", not a
// switch, not "이것만". The click after it, on the window in front, is a deliberate edit.
TEST_F (FirstUse, VirtualDspWindowTakesNoValueFromTheFirstClickAfterOneInTheMainWindow)
{
    ASSERT_NE (showMainOnScreen(), nullptr);
    auto& editor = openDspFromDevicePanel();
    auto* window = main->getVirtualDspWindow();
    ASSERT_NE (window, nullptr);
    // Put where the rows are in sight, whatever the screen left for it.
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    // At the screen's right, clear of the main window's left edge clicked below.
    window->setBounds (display->userArea.getRight() - window->ownSize().x - 20, display->userArea.getY() + 20,
                       window->ownSize().x, window->ownSize().y);
    auto* row = editor.rowFor ("fr_tw");
    ASSERT_NE (row, nullptr);
    auto* plus = stepButton (row->gainSlider, "+");
    ASSERT_NE (plus, nullptr);
    const auto before = device().getOutputDsp (row->speaker);
    std::map<juce::String, bool> onBefore;
    for (const auto* key : carChannels)
        onBefore[key] = device().getOutputDsp (editor.rowFor (key)->speaker).on;
    // Between the stage rail and the content: the main window's own background.
    const auto mainBlank = main->localPointToGlobal (juce::Point<int> (111, main->getHeight() / 2));
    ASSERT_FALSE (window->getScreenBounds().contains (mainBlank));
    ASSERT_TRUE (MessagePump::until ([&] { return main->getPeer()->contains (mainBlank - main->getScreenPosition(), true)
                                                  && window->getPeer()->contains (plus->getScreenBounds().getCentre() - window->getScreenPosition(), true); }));

    for (auto* target : std::initializer_list<juce::Component*> { plus, &row->polarityToggle, &row->soloButton })
    {
        pressOn (*main, mainBlank);
        EXPECT_FALSE (window->isInFront());
        pressOn (*window, target->getScreenBounds().getCentre());
        dispatch (5);
        const auto now = device().getOutputDsp (row->speaker);
        EXPECT_EQ (now.gainDb, before.gainDb);
        EXPECT_EQ (now.inverted, before.inverted);
        for (const auto* key : carChannels)
            EXPECT_EQ (device().getOutputDsp (editor.rowFor (key)->speaker).on, onBefore[key]) << key;
        EXPECT_TRUE (window->isInFront());
    }
    pressOn (*window, plus->getScreenBounds().getCentre());
    EXPECT_NEAR (device().getOutputDsp (row->speaker).gainDb, before.gainDb + 0.1, 1.0e-9);
}

// An EQ row keeps its slot: a band typed into EQ 5 with EQ 3 and 4 empty is the car's fifth
// band and shows in EQ 5 when the row is chosen again (it moved to EQ 3), and the next band
// typed into EQ 3 leaves it as it is (it overwrote a 6.3 kHz band).
TEST_F (FirstUse, VirtualDspEqRowsKeepTheirSlots)
{
    auto& editor = openDspFromDevicePanel();
    const auto type = [] (juce::Slider& slider, const char* text)
    {
        juce::Label* box = nullptr;
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                box = label;
        ASSERT_NE (box, nullptr);
        box->showEditor();
        auto* typing = box->getCurrentTextEditor();
        ASSERT_NE (typing, nullptr);
        typing->setText (juce::String::fromUTF8 (text), true);
        box->hideEditor (false);
    };
    auto* tweeter = editor.rowFor ("fr_tw");
    auto* other = editor.rowFor ("fl_tw");
    ASSERT_TRUE (tweeter != nullptr && other != nullptr);
    click (tweeter->eqButton);
    type (editor.band (0).hzSlider, "2k");
    type (editor.band (0).gainSlider, "1.5");
    type (editor.band (1).hzSlider, "4k");
    type (editor.band (1).gainSlider, "-2");
    type (editor.band (4).hzSlider, "6.3k");
    type (editor.band (4).gainSlider, "-3");

    click (other->eqButton);
    click (tweeter->eqButton);
    const struct { int slot; double hz, gainDb; } shown[] { { 0, 2000.0, 1.5 }, { 1, 4000.0, -2.0 }, { 2, -1.0, 0.0 },
                                                           { 3, -1.0, 0.0 }, { 4, 6300.0, -3.0 } };
    for (const auto& c : shown)
    {
        EXPECT_DOUBLE_EQ (editor.band (c.slot).gainSlider.getValue(), c.gainDb) << "EQ " << c.slot + 1;
        if (c.hz > 0.0)
        {
            EXPECT_DOUBLE_EQ (editor.band (c.slot).hzSlider.getValue(), c.hz) << "EQ " << c.slot + 1;
        }
    }

    type (editor.band (2).hzSlider, "250");
    type (editor.band (2).gainSlider, "2");
    click (other->eqButton);
    click (tweeter->eqButton);
    const auto eq = device().getOutputDsp (tweeter->speaker).eq;
    ASSERT_EQ (eq.size(), 5u);
    EXPECT_FLOAT_EQ (eq[2].hz, 250.0f);
    EXPECT_FLOAT_EQ (eq[2].gainDb, 2.0f);
    EXPECT_FLOAT_EQ (eq[3].gainDb, 0.0f);
    EXPECT_FLOAT_EQ (eq[4].hz, 6300.0f);
    EXPECT_FLOAT_EQ (eq[4].gainDb, -3.0f);
    EXPECT_DOUBLE_EQ (editor.band (4).hzSlider.getValue(), 6300.0);
    EXPECT_DOUBLE_EQ (editor.band (4).gainSlider.getValue(), -3.0);
    EXPECT_TRUE (tweeter->eqButton.getButtonText().contains ("EQ 4")) << tweeter->eqButton.getButtonText();
}

// On every screen that opens the car's DSP window, at the main window's first size and its
// smallest, the window leaves in sight what a person presses and reads there: when first
// opened (on the level screen it covered "마이크 시작", the hint and the row names; on the
// distortion screen the controls row and the chart), after the person moved it over them
// (it no longer moved off anything: the channel target's chips and "선택 해제", each level
// row's "재생 / 저장 / 기준" in AUTO, the crossover's channel list), and back from a minimise
// where the window manager left it almost wholly off the screen.
TEST_F (FirstUse, VirtualDspWindowLeavesEachScreenInSightAtEveryTurn)
{
    const auto* display = showMainOnScreen();
    ASSERT_NE (display, nullptr);
    const auto area = display->userArea;

    struct Needs
    {
        std::vector<const juce::Component*> controls;
        juce::RectangleList<int> areas;   // read in place, not one control
        juce::Button* opener = nullptr;
    };
    const auto needsOf = [this] (const juce::String& key)
    {
        Needs n;
        if (auto* levels = main->panelAs<LevelMatchPanel> (key))
        {
            n.controls = { &levels->micButton, &levels->clearButton, &levels->outputBox, &levels->referenceLabel };
            for (const auto& row : levels->getRows())
                n.controls.insert (n.controls.end(), { row.playButton.get(), row.saveButton.get(), row.referenceButton.get() });
            n.areas.add (levels->localAreaToGlobal (levels->rowsBounds()));   // the row names
            n.opener = &levels->virtualDspButton;
        }
        else if (auto* distortion = main->panelAs<DistortionPanel> (key))
        {
            n.controls = { &distortion->startButton, &distortion->lengthBox, &distortion->levelBox, &distortion->outputBox,
                           distortion->chart.get() };
            n.opener = &distortion->virtualDspButton;
        }
        else if (auto* target = main->panelAs<ChannelTargetPanel> (key))
        {
            n.controls = { &target->introLabel, &target->clearButton, &target->playButton, &target->applyButton, target->display.get() };
            for (const auto* chip : target->channelButtons)
                n.controls.push_back (chip);
            n.opener = &target->virtualDspButton;
        }
        else if (auto* xover = main->panelAs<XoverPanel> (key))
        {
            for (int i = 0; i < xover->channelButtons.size(); ++i)
                if (xover->channelButton (i)->isShowing())
                    n.controls.push_back (xover->channelButton (i));
            n.controls.insert (n.controls.end(), { &xover->hpfSlider, &xover->lpfSlider });
            n.opener = &xover->virtualDspButton;
        }
        else if (auto* sweepPanel = main->panelAs<SweepPanel> (key))
        {
            n.controls = { &sweepPanel->sequenceButton, &sweepPanel->statusLabel };
            n.opener = &sweepPanel->virtualDspButton;
        }
        else if (auto* reference = main->panelAs<ReferenceLevelPanel> (key))
        {
            n.controls = { &reference->outputRefSlider, &reference->playButton };
            n.opener = &reference->virtualDspButton;
        }
        else if (auto* rta = main->panelAs<RTAPanel> (key))
        {
            n.controls = { &rta->startButton };
            n.opener = &rta->virtualDspButton;
        }
        return n;
    };

    for (const auto& [w, h] : firstAndSmallestSizes)
    {
        main->setBounds (area.withSizeKeepingCentre (w, h));
        // Still open from the last screen at the other size, it moves off that screen's needs
        // at this one (it stayed where the other size had put it).
        if (auto* open = main->getVirtualDspWindow(); open != nullptr && open->isVisible())
        {
            for (const auto* c : needsOf (main->getCurrentKey()).controls)
            {
                EXPECT_FALSE (c->isShowing() && open->getScreenBounds().intersects (c->getScreenBounds()))
                    << w << " x " << h << ": window " << open->getScreenBounds().toString() << " over " << c->getScreenBounds().toString();
            }
        }
        for (const juce::String screen : { "levelmatch", "distortion", "channel_target", "xover", "sweep", "reflevel", "rta", "auto levelmatch" })
        {
            if (screen.startsWith ("auto "))
                main->startAutoMode (AutoFlow::indexOf (screen.fromFirstOccurrenceOf (" ", false, false)));
            else
            {
                main->exitAutoMode();
                main->showPanel (screen);
            }
            const auto key = main->getCurrentKey();
            auto needs = needsOf (key);
            ASSERT_NE (needs.opener, nullptr) << screen;
            if (main->autoMode)
                needs.controls.push_back (&main->getAutoBar()->nextButton);
            ASSERT_FALSE (needs.controls.empty()) << screen;

            auto* window = main->getVirtualDspWindow();
            if (window != nullptr)
                window->closeButtonPressed();
            ASSERT_TRUE (needs.opener->isShowing()) << screen;
            click (*needs.opener);
            window = main->getVirtualDspWindow();
            ASSERT_TRUE (window != nullptr && window->isVisible()) << screen;

            const auto check = [&] (const char* when)
            {
                const auto placed = window->getScreenBounds();
                const auto where = juce::String (w) + " x " + juce::String (h) + " " + screen + " " + when + ": window " + placed.toString();
                EXPECT_TRUE (area.contains (placed)) << where;
                for (const auto* c : needs.controls)
                    ASSERT_TRUE (c->isShowing()) << where;
                // The channel target at 1440 x 900 leaves no place beside the rail and the menu
                // bars (never covered) for the strip of a speaker's delay, gain and EQ: there it
                // leaves every chip and button whole (a chip hidden cannot be pressed) and hides
                // at most the edge of the chart, a sixth of it.
                const bool roomForAll = ! (key == "channel_target" && w == 1440);
                for (const auto* c : needs.controls)
                    if (roomForAll || dynamic_cast<const juce::Button*> (c) != nullptr)
                        EXPECT_FALSE (placed.intersects (c->getScreenBounds())) << where << " over " << c->getScreenBounds().toString();
                    else
                        EXPECT_LT (hiddenShare (placed, c->getScreenBounds()), 1.0 / 6.0) << where << " over " << c->getScreenBounds().toString();
                for (const auto& r : needs.areas)
                    EXPECT_FALSE (placed.intersects (r)) << where << " over " << r.toString();
                // Made smaller than its editor's layout (its own, or the strip of the columns
                // the screen needs), it shows the way to what is out of sight.
                auto* view = dynamic_cast<juce::Viewport*> (window->getContentComponent());
                ASSERT_NE (view, nullptr);
                const auto layout = window->getEditor().layoutSize();
                EXPECT_EQ (view->getHorizontalScrollBar().isVisible(), view->getViewWidth() < layout.x) << where;
                EXPECT_EQ (view->getVerticalScrollBar().isVisible(), view->getViewHeight() < layout.y) << where;
            };
            check ("first open");
            pictureOfDspWindow (screen.replace (" ", "-") + "-" + juce::String (w));

            // Dragged by the person over the first thing the screen needs.
            const auto moveOver = [&] (const juce::Component& c)
            {
                window->setBounds (window->getBounds().withCentre (c.getScreenBounds().getCentre()).constrainedWithin (area));
                ASSERT_TRUE (window->getScreenBounds().intersects (c.getScreenBounds())) << screen;
            };
            moveOver (*needs.controls.front());
            // The screen changes under it and back, and the screen's button is pressed again.
            main->showPanel ("device");
            if (main->autoMode)
                main->startAutoMode (AutoFlow::indexOf (screen.fromFirstOccurrenceOf (" ", false, false)));
            else
                main->showPanel (screen);
            // The screen may have built its controls again (the channel target's chips).
            needs = needsOf (key);
            if (main->autoMode)
                needs.controls.push_back (&main->getAutoBar()->nextButton);
            check ("after a move and a screen change");
            moveOver (*needs.controls.back());
            click (*needs.opener);
            check ("after a move, opened again");

            // The window manager gives it back from a minimise near the screen's bottom corner.
            window->setTopLeftPosition (area.getX() + 1400, area.getY() + 1038);
            static_cast<juce::Component*> (window)->minimisationStateChanged (false);
            check ("after a minimise");
        }
    }
    main->exitAutoMode();
}

// The subsonic high-pass the channel target advises, under the subwoofer's 80 Hz low-pass,
// turns the largest swing of the sub's arrival over by itself: the sub, wired as it should
// be, still reads its true polarity and the polarity step stays green.
TEST_F (FirstUse, ASubsonicHighPassLeavesTheSubsPolarityTrue)
{
    auto* devicePanel = main->panelAs<DevicePanel> ("device");
    ASSERT_NE (devicePanel, nullptr);
    click (devicePanel->virtualDspButton);
    enterCrossover ("sub_c", 25.0, 80.0);
    main->showPanel ("sweep");
    sweep().lengthChoice.setSelectedId (1, juce::sendNotificationSync);
    runSequence();

    const auto car = SimulatedCarScenario::builtInCar();
    const auto measured = results();
    for (const auto& speaker : car.speakers)
        if (speaker.channel == "sub_c")
        {
            ASSERT_TRUE (measured.count ("sub_c"));
            const auto& sub = measured.at ("sub_c");
            EXPECT_TRUE (sub.polarityCertain);
            EXPECT_EQ (sub.polarityPositive, ! speaker.inverted);
        }
    const auto verdict = AutoFlow::evaluate (AutoFlow::steps()[(size_t) AutoFlow::indexOf ("polarity")], main->buildAutoContext());
    EXPECT_FALSE (verdict.lines.joinIntoString ("\n").contains (channelDisplayName ("sub_c", {})))
        << verdict.lines.joinIntoString ("\n");
}

// Left open from the time-alignment screen, the window is placed again when the level-match
// screen's button asks for it, clear of the rows' buttons; once the person has moved it, it
// stays where they put it.
TEST_F (FirstUse, VirtualDspWindowStillOpenMovesForTheNextScreen)
{
    // On the screen, as a person sees it: what to keep clear lies where the window shows it.
    main->setTopLeftPosition (240, 130);
    main->addToDesktop (0);
    main->setVisible (true);
    ASSERT_TRUE (MessagePump::until ([&] { return main->isShowing(); }));
    main->showPanel ("sweep");
    click (sweep().virtualDspButton);
    auto* window = main->getVirtualDspWindow();
    ASSERT_NE (window, nullptr);
    ASSERT_TRUE (window->isVisible());

    main->showPanel ("levelmatch");
    auto& panel = levelMatch();
    ASSERT_TRUE (panel.virtualDspButton.isVisible());
    click (panel.virtualDspButton);
    ASSERT_TRUE (window->isVisible());
    ASSERT_FALSE (panel.getRows().empty());
    for (const auto& row : panel.getRows())
        for (const auto* button : { row.playButton.get(), row.saveButton.get(), row.referenceButton.get() })
        {
            EXPECT_TRUE (button->isShowing()) << row.id;
            EXPECT_FALSE (window->getScreenBounds().intersects (button->getScreenBounds()))
                << row.id << " " << window->getScreenBounds().toString();
        }

    // The channel target's own button: the score and the corrections stay in sight while
    // one speaker plays alone.
    main->showPanel ("channel_target");
    auto* target = main->panelAs<ChannelTargetPanel> ("channel_target");
    ASSERT_NE (target, nullptr);
    ASSERT_TRUE (target->virtualDspButton.isVisible());
    click (target->virtualDspButton);
    // A 1000 x 800 window cannot miss all of them on a 1920 x 1080 screen: it hides at most
    // an edge of the score and corrections (before, it sat over both).
    const auto reading = target->localAreaToGlobal (target->readingArea());
    const auto hidden = window->getScreenBounds().getIntersection (reading);
    EXPECT_LT ((double) hidden.getWidth() * hidden.getHeight(), 0.15 * reading.getWidth() * reading.getHeight())
        << window->getScreenBounds().toString() << " over " << reading.toString();

    // Dragged by the person to the screen's bottom right corner, off the main window's bars.
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window->getScreenBounds());
    ASSERT_NE (display, nullptr);
    window->setTopLeftPosition (display->userArea.getRight() - window->getWidth(), display->userArea.getBottom() - window->getHeight());
    const auto left = window->getBounds();
    main->showPanel ("sweep");
    // What the time-alignment screen declares, with the rail and the menu bars.
    juce::RectangleList<int> needed;
    for (const auto& r : sweep().keepInSight().now)
        needed.add (sweep().localAreaToGlobal (r));
    for (const juce::Component* bar : { (juce::Component*) &main->getStageRail(), (juce::Component*) &main->getTopBar(),
                                        (juce::Component*) &main->getFlowBar() })
        needed.add (bar->getScreenBounds());
    click (sweep().virtualDspButton);
    // Where they put it, while that leaves all of that in sight; made smaller for the channel
    // target, it grows back as far as fits there. Over any of it, it moves off.
    if (! needed.intersectsRectangle (left))
    {
        EXPECT_EQ (window->getPosition(), left.getPosition());
        EXPECT_GE (window->getWidth(), left.getWidth());
        EXPECT_GE (window->getHeight(), left.getHeight());
    }
    EXPECT_FALSE (needed.intersectsRectangle (window->getBounds())) << window->getBounds().toString() << " left at " << left.toString();

    // Dragged almost off the screen it cannot be used there: the next opening places it again.
    window->setTopLeftPosition (display->userArea.getRight() - 150, window->getY());
    click (sweep().virtualDspButton);
    EXPECT_TRUE (display->userArea.contains (window->getBounds())) << window->getBounds().toString();
}

// The car's DSP window, opened on one screen, moves off what the next screen needs (the
// sequence's "계속", the crossover's channel list); the crossover and RTA screens open it
// themselves; and while an AUTO guide is open it still takes a click.
TEST_F (FirstUse, VirtualDspWindowServesEveryScreenAndWorksBesideAGuide)
{
    main->setTopLeftPosition (240, 130);
    main->addToDesktop (0);
    main->setVisible (true);
    ASSERT_TRUE (MessagePump::until ([&] { return main->isShowing(); }));
    openDspFromDevicePanel();
    auto* window = main->getVirtualDspWindow();
    ASSERT_NE (window, nullptr);

    const auto covers = [window] (const juce::Component& c)
    {
        return c.isShowing() && window->getScreenBounds().intersects (c.getScreenBounds());
    };
    const auto picture = [this] (const juce::String& name) { pictureOfDspWindow (name); };
    main->showPanel ("sweep");
    EXPECT_FALSE (covers (sweep().sequenceButton)) << window->getScreenBounds().toString();
    picture ("sweep");
    main->showPanel ("xover");
    picture ("xover");
    auto* xover = main->panelAs<XoverPanel> ("xover");
    ASSERT_NE (xover, nullptr);
    for (int i = 0; i < xover->channelButtons.size(); ++i)
        EXPECT_FALSE (covers (*xover->channelButton (i)))
            << xover->channelButton (i)->getScreenBounds().toString() << " under " << window->getScreenBounds().toString();

    // The crossover and RTA screens have the button too, only on the simulated car.
    auto* rta = main->panelAs<RTAPanel> ("rta");
    ASSERT_NE (rta, nullptr);
    for (auto [key, button] : { std::pair<const char*, juce::Button*> { "xover", &xover->virtualDspButton },
                                std::pair<const char*, juce::Button*> { "rta", &rta->virtualDspButton } })
    {
        main->showPanel (key);
        window->closeButtonPressed();
        ASSERT_TRUE (button->isShowing()) << key;
        click (*button);
        EXPECT_TRUE (window->isVisible()) << key;
    }

    // A guide open over the main window: "전체 켜기" in the car's window still works.
    auto& editor = dspWindow();
    click (editor.rowFor ("fl_tw")->soloButton);
    ASSERT_FALSE (device().getOutputDsp (editor.rowFor ("fl_mw")->speaker).on);
    const auto step = (size_t) AutoFlow::indexOf ("levelmatch");
    AutoGuideContent::show (AutoFlow::steps()[step], (int) step, (int) AutoFlow::steps().size(), {}, {}, {}, {});
    ASSERT_TRUE (MessagePump::until ([] { return juce::Component::getNumCurrentlyModalComponents() > 0; }));
    EXPECT_FALSE (editor.allOnButton.isCurrentlyBlockedByAnotherModalComponent());
    // Moved by the person to the screen's right, where the guide (centred on the screen, and
    // without a window manager kept above every other window) leaves its top row in sight.
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window->getScreenBounds()))
        window->setTopLeftPosition (display->userArea.getRight() - window->getWidth(), window->getY());
    auto* peer = window->getPeer();
    ASSERT_NE (peer, nullptr);
    const auto at = (editor.allOnButton.getScreenBounds().getCentre() - window->getScreenPosition()).toFloat();
    ASSERT_TRUE (MessagePump::until ([&] { return peer->contains (at.toInt(), true); }));
    // The guide took the front: the first click brings the car's window forward, the second
    // switches every speaker on.
    for (const bool acts : { false, true })
    {
        for (const auto modifiers : { juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys() })
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, modifiers, juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
        dispatch (20);
        EXPECT_EQ (device().getOutputDsp (editor.rowFor ("fl_mw")->speaker).on, acts);
    }
    for (const auto* key : carChannels)
        EXPECT_TRUE (device().getOutputDsp (editor.rowFor (key)->speaker).on) << key;
    while (auto* modal = juce::Component::getCurrentlyModalComponent())
    {
        modal->exitModalState (0);
        dispatch (5);
    }
}

// Left open from the time-alignment screen, the car's DSP window moves off the EQ
// recommendation's controls when that screen is shown: bands are typed into the window
// between choosing a channel and "EQ 계산" (it once hid them both).
TEST_F (FirstUse, VirtualDspWindowLeftOpenMovesOffTheEqRecommendationsControls)
{
    const auto* display = showMainOnScreen();
    ASSERT_NE (display, nullptr);
    for (const auto& [w, h] : firstAndSmallestSizes)
    {
        main->setBounds (display->userArea.withSizeKeepingCentre (w, h));
        main->showPanel ("sweep");
        if (auto* open = main->getVirtualDspWindow())
            open->closeButtonPressed();
        click (sweep().virtualDspButton);
        auto* window = main->getVirtualDspWindow();
        ASSERT_TRUE (window != nullptr && window->isVisible());
        main->showPanel ("eq_recommend");
        auto* recommend = main->panelAs<EQRecommendPanel> ("eq_recommend");
        ASSERT_NE (recommend, nullptr);
        const auto placed = window->getScreenBounds();
        for (const juce::Component* c : std::initializer_list<const juce::Component*> {
                 &recommend->channelBox, &recommend->targetBox, &recommend->bandsBox, &recommend->computeButton,
                 &recommend->applyButton, &recommend->cutSlider, &recommend->boostSlider, &recommend->minCorrSlider })
        {
            ASSERT_TRUE (c->isShowing());
            EXPECT_FALSE (placed.intersects (c->getScreenBounds())) << w << " x " << h << ": window " << placed.toString()
                                                                   << " over " << c->getScreenBounds().toString();
        }
    }
}

// Opened from each AUTO step's screen, at the main window's first size and at its smallest,
// the car's DSP window leaves in sight what that step asks the person to press or read:
// the reference level's output level and "기준 신호 재생", the crossover's channels, high- and
// low-pass and "확인하고 다음",
// every level row whole (name, level, "안정됨") with the hint above, the channel target's hint,
// channel chips, controls, chart, score, corrections and the header's tabs, the sequence's
// "계속" and the line under it. It once sat over each of them (over the channel chips a click
// meant for them turned a speaker off); where its own size cannot miss them it is made smaller.
TEST_F (FirstUse, VirtualDspWindowLeavesEachStepsControlsInSight)
{
    const auto* display = showMainOnScreen();
    ASSERT_NE (display, nullptr);

    for (const auto& [w, h] : firstAndSmallestSizes)
    {
        // Centred on the screen, as the program opens it.
        main->setBounds (display->userArea.withSizeKeepingCentre (w, h));
        for (const auto* step : { "reflevel", "xover", "levelmatch", "chtarget", "timealign" })
        {
            main->startAutoMode (AutoFlow::indexOf (step));
            std::vector<const juce::Component*> needed;
            juce::Button* opener = nullptr;
            juce::RectangleList<int> areas;   // read in place, not one control
            if (auto* reference = main->panelAs<ReferenceLevelPanel> (main->getCurrentKey()))
            {
                needed = { &reference->outputRefSlider, &reference->playButton };
                opener = &reference->virtualDspButton;
            }
            else if (auto* xover = main->panelAs<XoverPanel> (main->getCurrentKey()))
            {
                for (int i = 0; i < xover->channelButtons.size(); ++i)
                    if (xover->channelButton (i)->isShowing())   // the car's channels only
                        needed.push_back (xover->channelButton (i));
                needed.insert (needed.end(), { &xover->hpfSlider, &xover->lpfSlider, &xover->hpfSlopeBox, &xover->lpfTypeBox });
                opener = &xover->virtualDspButton;
            }
            else if (auto* levels = main->panelAs<LevelMatchPanel> (main->getCurrentKey()))
            {
                // The hint, and each row's name, level and "안정됨" beside its buttons.
                needed.push_back (&levels->referenceLabel);
                for (const auto& row : levels->getRows())
                    needed.insert (needed.end(), { row.playButton.get(), row.saveButton.get(), row.referenceButton.get() });
                areas.add (levels->localAreaToGlobal (levels->rowsBounds()));
                opener = &levels->virtualDspButton;
            }
            else if (auto* target = main->panelAs<ChannelTargetPanel> (main->getCurrentKey()))
            {
                // "채널을 눌러 고르세요": the hint, the channel chips, then the noise and the
                // row of controls; the chart, score and corrections; the header's tabs.
                needed = { &target->introLabel, target->display.get(), target->gauge.get(), &target->playButton,
                           &target->clearButton, &target->outputCombo, &target->tendencyCombo, &target->levelSlider,
                           &target->applyButton, &target->statusLabel };
                ASSERT_FALSE (target->channelButtons.isEmpty());
                for (const auto* chip : target->channelButtons)
                    needed.push_back (chip);
                areas.add (target->localAreaToGlobal (target->readingArea()));
                auto& header = main->getTopBar();
                for (const auto& entry : header.layoutEntries())
                    if (entry.kind == TopBar::Entry::Kind::group || entry.kind == TopBar::Entry::Kind::item)
                        areas.add (header.localAreaToGlobal (entry.bounds));
                opener = &target->virtualDspButton;
            }
            else if (auto* sweepPanel = main->panelAs<SweepPanel> (main->getCurrentKey()))
            {
                needed = { &sweepPanel->sequenceButton, &sweepPanel->statusLabel };
                opener = &sweepPanel->virtualDspButton;
            }
            ASSERT_NE (opener, nullptr) << step << " shows " << main->getCurrentKey();
            needed.push_back (&main->getAutoBar()->nextButton);

            if (auto* open = main->getVirtualDspWindow())
                open->closeButtonPressed();
            ASSERT_TRUE (opener->isShowing()) << step;
            click (*opener);
            auto* window = main->getVirtualDspWindow();
            ASSERT_NE (window, nullptr);
            ASSERT_TRUE (window->isVisible());
            const auto placed = window->getScreenBounds();
            const auto where = juce::String (w) + " x " + juce::String (h) + " " + step + ": window " + placed.toString();
            pictureOfDspWindow (juce::String (step) + "-" + juce::String (w));
            EXPECT_TRUE (display->userArea.contains (placed)) << where;
            for (const auto* c : needed)
                ASSERT_TRUE (c->isShowing()) << where;
            // The channel target at 1440 x 900 leaves no place beside the rail and the menu bars
            // (never covered) for the strip of a speaker's delay, gain and EQ: there it leaves
            // the hint, every chip and button and the header's tabs whole, and hides at most the
            // edge of what is read (the chart, the score, the corrections, the lines under
            // them), a sixth of any of it.
            const bool roomForAll = ! (juce::String (step) == "chtarget" && w == 1440);
            for (const auto* c : needed)
                if (roomForAll || dynamic_cast<const juce::Button*> (c) != nullptr || c == &main->getAutoBar()->nextButton)
                    EXPECT_FALSE (placed.intersects (c->getScreenBounds())) << where << " over " << c->getScreenBounds().toString();
                else
                    EXPECT_LT (hiddenShare (placed, c->getScreenBounds()), 1.0 / 6.0) << where << " over " << c->getScreenBounds().toString();
            for (const auto& area : areas)
                if (roomForAll)
                    EXPECT_FALSE (placed.intersects (area)) << where << " over " << area.toString();
                else
                    EXPECT_LT (hiddenShare (placed, area), 1.0 / 6.0) << where << " over " << area.toString();
        }
    }

    // Made smaller for the reference level's controls, then moved by the person where the
    // next screen leaves room: it stays there and takes back its own size (it once kept
    // 1000 x 312, its crossover and EQ out of sight). Over the reference level's own controls
    // it would not stay, so the person goes straight on to the device screen.
    main->setBounds (display->userArea.withSizeKeepingCentre (1440, 900));
    main->startAutoMode (AutoFlow::indexOf ("reflevel"));
    auto* reference = main->panelAs<ReferenceLevelPanel> (main->getCurrentKey());
    ASSERT_NE (reference, nullptr);
    auto* window = main->getVirtualDspWindow();
    ASSERT_NE (window, nullptr);
    window->closeButtonPressed();
    click (reference->virtualDspButton);
    const auto own = window->ownSize();
    ASSERT_LT (window->getHeight(), own.y) << window->getBounds().toString();
    // Below the main window's menu bars, which the window never covers.
    const juce::Point<int> put (display->userArea.getX() + 460, main->getScreenY() + MainLayout::topBarHeight + MainLayout::flowBarHeight + 10);
    window->setTopLeftPosition (put);
    main->showPanel ("device");
    main->exitAutoMode();
    auto* devicePanel = main->panelAs<DevicePanel> ("device");
    ASSERT_NE (devicePanel, nullptr);
    for (const bool closedBetween : { false, true })
    {
        if (closedBetween)
            window->closeButtonPressed();
        click (devicePanel->virtualDspButton);
        EXPECT_EQ (window->getBounds(), juce::Rectangle<int> (put.x, put.y, own.x, own.y)) << closedBetween;
    }
}

// A single speaker swept for distortion on every output ("출력: 전체") is that speaker in the
// CSV and the PDF, which said "출력: 전체"; the session keeps it, and a session from before it
// (no speakers stored) still reads, named by its output as before.
TEST_F (FirstUse, DistortionOfOneSpeakerIsNamedByThatSpeaker)
{
    main->showPanel ("distortion");
    auto* distortion = main->panelAs<DistortionPanel> ("distortion");
    ASSERT_NE (distortion, nullptr);
    click (distortion->virtualDspButton);
    click (dspWindow().rowFor ("fl_tw")->soloButton);
    distortion->lengthBox.setSelectedId (1, juce::sendNotificationSync);
    runDistortion (*distortion);
    ASSERT_FALSE (distortion->isBusy());

    Session::Data data;
    data.distortion = distortion->sessionBlock();
    ASSERT_TRUE (data.distortion.present);
    EXPECT_EQ (data.distortion.channelName, korean ("출력: 전체"));
    const auto tweeter = ChannelCatalogue::instance().find ("fl_tw")->name;
    EXPECT_EQ (distortionChannelName (data.distortion.channelName, data.distortion.channels), tweeter);
    const auto csv = Report::csvText (data);
    EXPECT_TRUE (csv.contains ("," + Report::csvTextCell (tweeter) + ",")) << csv;
    EXPECT_FALSE (csv.contains (korean ("출력: 전체"))) << csv;

    const auto file = folder.getChildFile ("unit.sorvex");
    juce::String error;
    ASSERT_TRUE (Session::save (data, file, error)) << error;
    Session::Data read;
    ASSERT_TRUE (Session::load (read, file, error)) << error;
    EXPECT_EQ (read.distortion.channels, juce::StringArray ("fl_tw"));

    // Written without the speakers, as before: it opens, named by its output.
    data.distortion.channels.clear();
    ASSERT_TRUE (Session::save (data, file, error)) << error;
    ASSERT_TRUE (file.loadFileAsString().contains ("\"channelName\""));
    ASSERT_TRUE (Session::load (read, file, error)) << error;
    EXPECT_TRUE (read.distortion.present);
    EXPECT_TRUE (read.distortion.channels.isEmpty());
    EXPECT_EQ (distortionChannelName (read.distortion.channelName, read.distortion.channels), korean ("출력: 전체"));
}

// The crossover sum on the car: after the card's delays, the pair shown first shares a
// crossover, the chart holds the drivers and their sum below its top, and the aligned pair
// gets no advice (a tweak of a delay fills a dip a little, and would undo the alignment).
TEST_F (FirstUse, CrossoverSumOfTheAlignedCarAdvisesNothing)
{
    enterTheCarsCrossovers();
    sweep().lengthChoice.setSelectedId (1, juce::sendNotificationSync);
    runSequence();
    enterCard (readDspCard());
    runSequence();

    main->showPanel ("xoveralign");
    auto* align = main->panelAs<XoverAlignPanel> ("xoveralign");
    ASSERT_NE (align, nullptr);
    EXPECT_EQ (align->getChoiceA().getText(), "FL Midwoofer");
    EXPECT_EQ (align->getChoiceB().getText(), "FL Tweeter");
    const auto& chart = align->getChart();
    ASSERT_EQ (chart.getCurves().size(), 4u);
    for (const auto& curve : chart.getCurves())
        for (size_t i = 0; i < curve.freqs.size(); ++i)
        {
            if (curve.freqs[i] >= 100.0f)
            {
                EXPECT_LT (curve.levelsDb[i], chart.getLevelTop()) << curve.name << " at " << curve.freqs[i];
            }
        }

    click (align->getAutoButton());
    EXPECT_TRUE (align->getResultText().startsWith (korean ("권장: 바꿀 것 없음"))) << align->getResultText();
    EXPECT_TRUE (align->resultFits()) << align->getResultText();
    EXPECT_FALSE (align->isBInverted());
    EXPECT_FALSE (align->getPolarityButton().getToggleState());
    EXPECT_EQ (align->getDelaySlider().getValue(), 0.0);

    // The tweeter put 0.3 ms late in the DSP, where its sum with the midwoofer cancels near the
    // crossover: measured again, the sum says so and takes it back by what the car was given,
    // and followed, the pair is as it was.
    const auto sumAtCrossover = [&]
    {
        const auto& curves = align->getChart().getCurves();
        float low = 1.0e9f;
        for (size_t i = 0; i < curves[0].freqs.size(); ++i)
            if (curves[0].freqs[i] >= 2000.0f && curves[0].freqs[i] <= 3150.0f)
                low = std::min (low, curves[0].levelsDb[i]);
        return low;
    };
    const float aligned = sumAtCrossover();
    auto* tweeter = rowNamed ("FL Tweeter");
    ASSERT_NE (tweeter, nullptr);
    const double tweeterDelay = tweeter->delaySlider.getValue();
    tweeter->delaySlider.setValue (tweeterDelay + 0.3, juce::sendNotificationSync);
    main->showPanel ("sweep");
    runSequenceUntilClean();
    main->showPanel ("xoveralign");
    EXPECT_LT (sumAtCrossover(), aligned - 6.0f) << "the late tweeter's sum";
    const auto advice = followCrossoverSum ("FL Midwoofer", "FL Tweeter");
    EXPECT_TRUE (advice.startsWith (korean ("권장: FL Tweeter 의 현재 지연에서 0.3"))) << advice;
    // The window's rows are made again as it follows the screens: read the one there now.
    tweeter = rowNamed ("FL Tweeter");
    ASSERT_NE (tweeter, nullptr);
    EXPECT_NEAR (tweeter->delaySlider.getValue(), tweeterDelay, 0.025);
    main->showPanel ("xoveralign");
    click (align->getAutoButton());
    EXPECT_TRUE (align->getResultText().startsWith (korean ("권장: 바꿀 것 없음"))) << align->getResultText();
    EXPECT_NEAR (sumAtCrossover(), aligned, 1.0f);
}

// Advice names third-octave centres as "31.5 Hz" or "12.5 kHz": typed so into the window's
// EQ band and high-pass, each reads back and acts on the car as exactly that frequency (a
// 1 Hz step once turned 31.5 Hz into 32 Hz, which no screen advises).
TEST_F (FirstUse, VirtualDspTakesEveryAdvisedFrequencyAsShown)
{
    auto& editor = openDspFromDevicePanel();
    auto* tweeter = rowNamed ("FL Tweeter");
    ASSERT_NE (tweeter, nullptr);
    click (tweeter->eqButton);

    const auto type = [] (juce::Slider& slider, const juce::String& text)
    {
        for (auto* child : slider.getChildren())
            if (auto* box = dynamic_cast<juce::Label*> (child))
            {
                box->showEditor();
                if (auto* typing = box->getCurrentTextEditor())
                    typing->setText (text, false);
                box->hideEditor (false);
                return;
            }
        ADD_FAILURE() << "no text box";
    };
    const auto shown = [] (juce::Slider& slider) { return slider.getTextFromValue (slider.getValue()); };

    auto& band = editor.band (0);
    type (band.gainSlider, "-2");
    for (const float centre : isoThirdOctaveCentres())
    {
        const auto advised = DisplayNumbers::hz (centre);
        type (band.hzSlider, advised);
        type (editor.highPass().hzSlider, advised);
        EXPECT_EQ (XoverModel::parseFrequencyText (shown (band.hzSlider)), (double) centre) << advised << " shows " << shown (band.hzSlider);
        EXPECT_EQ (XoverModel::parseFrequencyText (shown (editor.highPass().hzSlider)), (double) centre) << advised;

        const auto dsp = device().getOutputDsp (tweeter->speaker);
        ASSERT_EQ (dsp.eq.size(), 1u) << advised;
        EXPECT_EQ (dsp.eq[0].hz, centre) << advised;
        EXPECT_EQ (dsp.hpfHz, (double) centre) << advised;
    }
    // As advice writes it below 100 Hz, with its one decimal.
    type (band.hzSlider, "31.5 Hz");
    EXPECT_EQ (shown (band.hzSlider), "31.5 Hz");
    type (band.hzSlider, "40 Hz");
    EXPECT_EQ (shown (band.hzSlider), "40 Hz");
}

TEST_F (FirstUse, AutoRunReachesVerifyWithTheCarsFaults)
{
    main->startAutoMode (0);
    auto* bar = main->getAutoBar();
    ASSERT_NE (bar, nullptr);

    const auto& steps = AutoFlow::steps();
    std::map<juce::String, AutoFlow::Verdict> verdicts;
    for (int guard = 0; guard < 60 && steps[(size_t) main->autoStep].id != "verify"; ++guard)
    {
        const auto id = steps[(size_t) main->autoStep].id;
        if (id == "polarity")
        {
            EXPECT_EQ (main->getCurrentKey(), "sweep");
            sweep().lengthChoice.setSelectedId (1, juce::sendNotificationSync);
            runSequence();
        }
        // "확인하고 다음": a judged step opens its guide, whose "나중에" moves on.
        guides.clear();
        click (bar->nextButton);
        const auto shown = guides;
        for (const auto& guide : shown)
            if (guide.stepId == id)
            {
                verdicts[id] = guide.verdict;
                if (guide.verdict.state != State::notJudged)
                    guide.onward();
                break;
            }
    }
    ASSERT_EQ (steps[(size_t) main->autoStep].id, "verify");

    EXPECT_EQ (verdicts["device"].state, State::good);
    EXPECT_EQ (verdicts["channels"].state, State::good) << verdicts["channels"].headline;

    const auto& polarity = verdicts["polarity"];
    EXPECT_EQ (polarity.state, State::bad);
    EXPECT_TRUE (polarity.headline.startsWith (korean ("역상 1개, 판정 불가 0개"))) << polarity.headline;
    ASSERT_EQ (polarity.lines.size(), 1);
    EXPECT_TRUE (polarity.lines[0].startsWith (channelDisplayName ("fr_tw", {}))) << polarity.lines[0];

    const auto& timing = verdicts["timealign"];
    EXPECT_EQ (timing.state, State::warning) << timing.headline;
    ASSERT_FALSE (timing.lines.isEmpty());
    EXPECT_TRUE (timing.lines[0].contains (channelDisplayName ("sub_c", {}))) << timing.lines[0];
}

// One speaker left silent: its channel reads no signal, the others keep their arrivals and
// polarities, and nothing is counted from the silent one. The subwoofer is the farthest
// speaker, so it would otherwise be the reference every other delay is counted from.
TEST_F (FirstUse, SilentSpeakerReadsNoSignalAndSetsNothing)
{
    main->showPanel ("sweep");
    sweep().lengthChoice.setSelectedId (1, juce::sendNotificationSync);
    const juce::String silent ("Sub Center");
    EXPECT_EQ (runSequence (silent).size(), 8);

    const auto measured = results();
    ASSERT_EQ (measured.size(), 8u);
    EXPECT_TRUE (measured.at ("sub_c").noSignal);
    float latest = 0.0f;
    for (const auto& [key, m] : measured)
        if (key != "sub_c")
        {
            SCOPED_TRACE (key);
            EXPECT_TRUE (m.hasValues());
            EXPECT_TRUE (m.polarityCertain);
            EXPECT_EQ (m.polarityPositive, key != "fr_tw");  // the car's reversed tweeter
            latest = std::max (latest, m.delayMs);
        }

    // The card counts every delay from the latest of the speakers that played.
    const auto card = readDspCard();
    ASSERT_EQ (card.size(), 8u);
    int zero = 0;
    for (const auto& line : card)
    {
        SCOPED_TRACE (line.name);
        if (line.name == silent)
        {
            EXPECT_EQ (line.delay, korean ("신호 없음"));
            EXPECT_EQ (line.polarity, korean ("—"));
            continue;
        }
        const auto it = std::find_if (measured.begin(), measured.end(), [&] (const auto& e) { return e.second.name == line.name; });
        ASSERT_NE (it, measured.end());
        const double change = latest - it->second.delayMs;
        EXPECT_NEAR (delayChange (line), DspChange::keepsDelay (change) ? 0.0 : change, 0.006) << line.delay;
        zero += line.delay.startsWith (korean ("유지")) ? 1 : 0;
    }
    EXPECT_GE (zero, 1);

    // The saved sheet and table give the silent channel no number at all.
    main->showPanel ("session");
    const auto csv = folder.getChildFile ("silent.csv");
    saveThrough (SessionPanel::Action::csv, csv);
    int csvRows = 0;
    for (const auto& line : juce::StringArray::fromLines (csv.loadFileAsString()))
        if (line.startsWith ("\"" + silent + "\""))
        {
            ++csvRows;
            const auto cells = juce::StringArray::fromTokens (line, ",", "\"");
            EXPECT_TRUE (cells[1].isEmpty() && cells[2].isEmpty()) << line;
            EXPECT_EQ (cells[4], korean ("신호 없음")) << line;
        }
    EXPECT_EQ (csvRows, 1);

    const auto record = main->panelAs<SessionPanel> ("session")->buildRecord();
    int sheetRows = 0;
    for (const auto& block : Report::buildDspSheet (record, true))
        if (block.cells.size() == 5 && block.cells[0] == silent)
        {
            ++sheetRows;
            EXPECT_EQ (block.cells[1], korean ("신호 없음")) << block.cells.joinIntoString ("|");
            EXPECT_EQ (block.cells[2], korean ("—"));
        }
    EXPECT_EQ (sheetRows, 1);
}

// A program killed while the sequence has one speaker on ("이것만") left that state in the
// car's file: the next start played one speaker for every channel and a new sequence took it
// as the state to restore. The file keeps the switches from before the sequence (other
// values typed meanwhile are saved as usual), so the next start opens the car as it was.
TEST_F (FirstUse, ASequenceKilledAtItsSoloLeavesTheCarsSwitchesAsBefore)
{
    main->showPanel ("sweep");
    auto& panel = sweep();
    click (panel.sequenceButton);
    ASSERT_TRUE (panel.waitingForContinue);
    const auto name = panel.statusLabel.getText().fromFirstOccurrenceOf (korean ("DSP에서 "), false, false)
                                                 .upToFirstOccurrenceOf (korean ("만 소리 나게"), false, false);
    click (panel.virtualDspButton);
    // The window rebuilds its rows when the device says it changed (a message that may come
    // between two clicks): each click finds its row anew, as a person's eye would.
    auto* solo = rowNamed (name);
    ASSERT_NE (solo, nullptr);
    const auto soloKey = solo->key;
    click (solo->soloButton);
    ASSERT_NE (solo = rowNamed (name), nullptr);
    solo->delaySlider.setValue (1.25, juce::sendNotificationSync);

    // The car plays the one speaker the prompt asks for ...
    int playing = 0;
    for (int i = 0; i < dspWindow().numRows(); ++i)
        playing += device().getOutputDsp (dspWindow().row (i).speaker).on ? 1 : 0;
    EXPECT_EQ (playing, 1);

    // ... and the file, as a kill now would leave it, holds every speaker on, with the delay.
    juce::String problem;
    const auto saved = VirtualCarDsp::load (problem, false);
    EXPECT_TRUE (problem.isEmpty()) << problem;
    ASSERT_EQ (saved.speakers.size(), 8u);
    for (const auto& [key, dsp] : saved.speakers)
        EXPECT_TRUE (dsp.on) << key;
    EXPECT_DOUBLE_EQ (saved.speakers.at (soloKey).delayMs, 1.25);
    const auto next = VirtualCarDsp::withSavedSettings (SimulatedCarScenario::builtInCar());
    for (const auto& speaker : next.speakers)
        EXPECT_TRUE (speaker.dsp.on) << speaker.channel;

    // Stopped, the car is back as it was and its file unchanged.
    click (panel.stopButton);
    for (int i = 0; i < dspWindow().numRows(); ++i)
        EXPECT_TRUE (device().getOutputDsp (dspWindow().row (i).speaker).on) << dspWindow().row (i).name;
    EXPECT_TRUE (VirtualCarDsp::heldSpeakersOn().empty());
    for (const auto& [key, dsp] : VirtualCarDsp::load (problem, false).speakers)
        EXPECT_TRUE (dsp.on) << key;

    // A speaker switched off outside a sequence is the car's state, and saved as such.
    ASSERT_NE (solo = rowNamed (name), nullptr);
    click (solo->onToggle);
    EXPECT_FALSE (VirtualCarDsp::load (problem, false).speakers.at (soloKey).on);
}

// Every prompt of the sequence answered with the same speaker (the centre, which both outputs
// feed): every channel recorded that one speaker, at one arrival. The screen said every
// channel was aligned; now it says what happened and what to check, and shows no values.
TEST_F (FirstUse, OneSpeakerInEveryChannelIsNamedNotAligned)
{
    main->showPanel ("sweep");
    sweep().lengthChoice.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (runSequence ({}, "Ctr Woofer").size(), 8);

    const auto status = sweep().statusLabel.getText();
    EXPECT_TRUE (status.contains (korean ("같은 스피커"))) << status;
    EXPECT_TRUE (status.contains (korean ("이것만"))) << status;
    EXPECT_FALSE (sweep().dspCard.revealed);
    EXPECT_EQ (sweep().dspTextLabel.getText(), SameSpeakerCheck::warningText());
    EXPECT_FALSE (sweep().dspTextLabel.getText().contains (korean ("맞았습니다")));

    // Each speaker on its own channel again: the usual advice.
    runSequence();
    EXPECT_FALSE (sweep().statusLabel.getText().contains (korean ("같은 스피커"))) << sweep().statusLabel.getText();
    EXPECT_TRUE (sweep().dspCard.revealed);
}

// "+" on a filter that is off set 1 Hz: a tweeter's low-pass there silenced it without a word.
// For every speaker of the car, "+" on its switched-off low-pass starts it at the window's
// top (20 kHz) and on its high-pass at the corner that passes that speaker's band; from
// there "−" and "+" step by one as before.
TEST_F (FirstUse, AFilterSwitchedOnFromPlusPassesTheSpeakersBand)
{
    click (main->panelAs<DevicePanel> ("device")->virtualDspButton);
    auto& editor = dspWindow();
    const double rate = device().getCurrentSampleRate();
    for (int i = 0; i < editor.numRows(); ++i)
    {
        auto& row = editor.row (i);
        SCOPED_TRACE (row.name);
        click (row.eqButton);
        ASSERT_EQ (editor.selectedRow(), i);
        for (auto* filter : { &editor.highPass(), &editor.lowPass() })
        {
            ASSERT_EQ (filter->hzSlider.getValue(), 0.0);
            auto* plus = stepButton (filter->hzSlider, "+");
            ASSERT_NE (plus, nullptr);
            click (*plus);
        }
        const auto driver = device().getScenario().speakers[(size_t) row.speaker].driverType;
        auto dsp = device().getOutputDsp (row.speaker);
        EXPECT_EQ (dsp.lpfHz, 20000.0);
        EXPECT_EQ (dsp.hpfHz, FilterStartCorner::corner (true, driver, rate, 20000.0));
        EXPECT_LE (dsp.hpfHz, 20.0);

        click (*stepButton (editor.highPass().hzSlider, "-"));
        click (*stepButton (editor.lowPass().hzSlider, "-"));
        const auto stepped = device().getOutputDsp (row.speaker);
        EXPECT_EQ (stepped.hpfHz, dsp.hpfHz - 1.0);
        EXPECT_EQ (stepped.lpfHz, 19999.0);
        click (*stepButton (editor.highPass().hzSlider, "+"));
        EXPECT_EQ (device().getOutputDsp (row.speaker).hpfHz, dsp.hpfHz);
    }
}

// A driver tuned by hand on the channel-target screen: its advice typed into the virtual
// DSP's EQ raises the score, measured again by sweep and by live pink noise, and no later
// advice turns an earlier one back. The live measurement reads the tweeter's own band.
TEST_F (FirstUse, ChannelTargetAdviceEnteredInTheVirtualDspRaisesTheScore)
{
    main->showPanel ("sweep");
    sweep().lengthChoice.setSelectedId (1, juce::sendNotificationSync);
    runSequence();

    auto& panel = channelTargetOn ("fl_tw");
    const auto before = panel.outcome.score;
    ASSERT_TRUE (before.valid);
    ASSERT_FALSE (before.corrections.empty());
    enterCorrections ("FL Tweeter", before.corrections);

    runSequenceUntilClean();
    const auto again = channelTargetOn ("fl_tw").outcome.score;
    ASSERT_TRUE (again.valid);
    EXPECT_GT (again.score, before.score);
    EXPECT_EQ (undone (before.corrections, again.corrections), juce::String());

    // Live, with the tweeter alone on: the band is the driver's, the score is shown and
    // stays as high, and the unit count does not flicker while the average runs.
    click (sweep().virtualDspButton);
    click (rowNamed ("FL Tweeter")->soloButton);
    auto& live = channelTargetOn ("fl_tw");
    const int units = live.outcome.unitCount;
    playPinkNoise (live);
    const auto truth = CabinSimulator::driverBand (0).highPass;
    EXPECT_NEAR (std::log2 (live.outcome.band.hpHz / truth), 0.0, 1.0 / 3.0) << live.infoLabel.getText();
    EXPECT_EQ (live.outcome.band.lpHz, 0.0f) << live.infoLabel.getText();
    EXPECT_GT (live.outcome.score.score, before.score) << live.infoLabel.getText();
    EXPECT_EQ (live.outcome.unitCount, units);
    EXPECT_EQ (undone (before.corrections, live.outcome.score.corrections), juce::String());

    // Pink noise and the sweep read the same driver alike and advise alike, up to the 20 kHz
    // band, where the sweep once read the half of the band past its end as silence.
    EXPECT_NEAR (live.outcome.score.score, again.score, 3.0f);
    std::map<float, std::pair<float, float>> advice;
    for (const auto& c : again.corrections)
        advice[c.hz].first = c.gainDb;
    for (const auto& c : live.outcome.score.corrections)
        advice[c.hz].second = c.gainDb;
    for (const auto& [hz, gains] : advice)
        EXPECT_NEAR (gains.first, gains.second, 1.0f) << hz << " Hz, sweep then pink noise";
    const auto byNoise = live.outcome.score;

    // AUTO's step judges what the screen shows now, the live reading, and says so; once the
    // channel is swept again, the sweep.
    const auto autoLine = [this]
    {
        AutoFlow::Step step;
        step.checkKind = AutoFlow::CheckKind::channelTarget;
        for (const auto& line : AutoFlow::evaluate (step, main->buildAutoContext()).lines)
            if (line.startsWith (channelDisplayName ("fl_tw", {}) + " : "))
                return line;
        return juce::String();
    };
    const auto liveLine = autoLine();
    EXPECT_TRUE (liveLine.contains (juce::String (juce::roundToInt (byNoise.score)) + korean ("점 (핑크노이즈)"))) << liveLine;
    if (! byNoise.corrections.empty())
    {
        EXPECT_TRUE (liveLine.contains (AutoFlow::Checks::correctionHint (byNoise.corrections.front()))) << liveLine;
    }
    followAdvice ("fl_tw", byNoise.corrections);

    // Swept again after the noise stopped, the screen shows the new sweep, not the old noise.
    click (sweep().virtualDspButton);
    click (dspWindow().allOnButton);
    runSequenceUntilClean();
    auto& swept = channelTargetOn ("fl_tw");
    EXPECT_FALSE (swept.outcome.liveSource) << swept.infoLabel.getText();
    EXPECT_TRUE (swept.infoLabel.getText().startsWith (korean ("스윕 측정값"))) << swept.infoLabel.getText();

    const auto sweptLine = autoLine();
    EXPECT_TRUE (sweptLine.contains (juce::String (juce::roundToInt (swept.outcome.score.score)) + korean ("점 (스윕)"))) << sweptLine;

    // The live advice, entered, raises the score again and is not undone; where the live
    // card advised nothing, the score holds.
    if (byNoise.corrections.empty())
    {
        EXPECT_NEAR (swept.outcome.score.score, again.score, 0.5f);
    }
    else
    {
        EXPECT_GT (swept.outcome.score.score, again.score);
    }
    EXPECT_EQ (undone (byNoise.corrections, swept.outcome.score.corrections), juce::String());
}

// Whatever the channel-target screen and AUTO's channel-target step advise for any driver
// of the car lies inside that driver's band, within the +3 dB boost rule and inside what
// the virtual DSP's EQ takes.
TEST_F (FirstUse, NothingAdvisedIsImpossible)
{
    main->showPanel ("sweep");
    sweep().lengthChoice.setSelectedId (1, juce::sendNotificationSync);
    runSequence();

    const auto car = SimulatedCarScenario::builtInCar();
    for (const auto& speaker : car.speakers)
    {
        SCOPED_TRACE (speaker.channel);
        const auto& score = channelTargetOn (speaker.channel).outcome.score;
        ASSERT_TRUE (score.valid);
        expectAdviceInsideDriverBand (score, speaker.driverType);
    }

    // The AUTO step's first advice per channel, as its verdict reads, is the screen's first:
    // both judge against the one target curve.
    AutoFlow::Step step;
    step.checkKind = AutoFlow::CheckKind::channelTarget;
    const auto verdict = AutoFlow::evaluate (step, main->buildAutoContext());
    for (const auto& speaker : car.speakers)
    {
        const auto& score = channelTargetOn (speaker.channel).outcome.score;
        const auto name = channelDisplayName (speaker.channel, {});
        for (const auto& line : verdict.lines)
            if (line.startsWith (name + " : "))
            {
                EXPECT_TRUE (line.contains (juce::String (juce::roundToInt (score.score)) + korean ("점"))) << line << " / " << score.score;
                // A high-pass the driver needs comes first (what it takes out no EQ could fill).
                if (score.driverHighPassHz > 0.0f)
                {
                    EXPECT_TRUE (line.contains (korean ("하이패스를 ") + DisplayNumbers::hz (score.driverHighPassHz))) << line;
                }
                else if (! score.corrections.empty())
                {
                    EXPECT_TRUE (line.contains (DisplayNumbers::hz (score.corrections.front().hz) + " ")) << line;
                }
            }
    }
    for (const auto& line : verdict.lines)
    {
        if (! line.contains (korean ("→ 먼저 ")))
            continue;
        const auto advice = line.fromFirstOccurrenceOf (korean ("→ 먼저 "), false, false);
        if (advice.contains (korean ("모자랍니다")))
            continue;
        const auto gain = advice.fromFirstOccurrenceOf (" ", false, false).fromFirstOccurrenceOf (" ", false, false).getFloatValue();
        EXPECT_LE (gain, ChannelTarget::maxBoostDb) << line;
        EXPECT_GE (gain, -15.0f) << line;
    }
}

// The advice of the steps that the virtual DSP can take, followed there: polarity and
// delays from the card, then every driver's channel-target corrections typed into its EQ
// bands, measured again by the sequence. Each of those steps ends green, every driver
// scores 85 or more, and no advice along the way asks for what the DSP cannot hold.
TEST_F (FirstUse, AdviceFollowedInTheVirtualDspTurnsTheStepsGreen)
{
    main->showPanel ("sweep");
    sweep().lengthChoice.setSelectedId (1, juce::sendNotificationSync);
    runSequence();

    enterCard (readDspCard());

    const auto car = SimulatedCarScenario::builtInCar();
    const auto checkPossible = [&car] (const juce::String& key, const ChannelTarget::Score& score)
    {
        SCOPED_TRACE (key);
        for (const auto& speaker : car.speakers)
            if (speaker.channel == key)
                expectAdviceInsideDriverBand (score, speaker.driverType);
    };

    std::map<juce::String, float> first;
    for (int round = 0; round < 2; ++round)
    {
        for (const auto* key : carChannels)
        {
            const auto score = channelTargetOn (key).outcome.score;
            ASSERT_TRUE (score.valid) << key;
            checkPossible (key, score);
            if (round == 0)
            {
                first[key] = score.score;
                // The chart shows the scored band, target and measurement, inside its range,
                // for the tweeters and the subwoofer too, far from 0 dB at 1 kHz as they are.
                const auto& chart = *channelTarget().display;
                ASSERT_FALSE (chart.targetHz.empty()) << key;
                for (size_t i = 0; i < chart.targetHz.size(); ++i)
                    if (chart.targetHz[i] >= score.loHz && chart.targetHz[i] <= score.hiHz)
                    {
                        EXPECT_TRUE (chart.targetDb[i] > chart.minDb && chart.targetDb[i] < chart.maxDb - 3.0f)
                            << key << " " << chart.targetHz[i] << " Hz at " << chart.targetDb[i] << " dB";
                    }
            }
            // For a look by eye: <build>/gallery/channel-target-fl-tweeter-<round>.png.
            if (juce::String (key) == "fl_tw")
                saveToGallery (snapshot (channelTarget()), "channel-target-fl-tweeter-" + juce::String (round) + ".png");
            if (score.score < 90.0f)
                followAdvice (key, score.corrections);
        }
        runSequenceUntilClean();
    }

    const auto context = main->buildAutoContext();
    for (const auto kind : { AutoFlow::CheckKind::polarity, AutoFlow::CheckKind::timeAlignment, AutoFlow::CheckKind::channelTarget })
    {
        AutoFlow::Step step;
        step.checkKind = kind;
        const auto verdict = AutoFlow::evaluate (step, context);
        EXPECT_EQ (verdict.state, State::good) << (int) kind << ": " << verdict.headline << "\n" << verdict.lines.joinIntoString ("\n");
    }
    for (const auto* key : carChannels)
    {
        const auto score = channelTargetOn (key).outcome.score;
        if (juce::String (key) == "fl_tw")
            saveToGallery (snapshot (channelTarget()), "channel-target-fl-tweeter-2.png");
        checkPossible (key, score);
        EXPECT_GE (score.score, 85.0f) << key << " (first " << first[key] << ")";
    }
}

// Crossovers typed into the crossover panel and the same into the virtual DSP: the
// crossover step turns green, and the channel target, now judging each driver within the
// crossover's band, still finds every driver on the target once its advice is followed.
// The subwoofer gets a subsonic high-pass, as installers set one: with a low-pass alone it
// is judged from 20 Hz, where its own roll-off (22 Hz) leaves it 8 dB short, which is named
// as a shortfall and rightly not advised as a boost.
TEST_F (FirstUse, CrossoversEnteredInBothPlacesKeepTheChannelTargetReachable)
{
    enterTheCarsCrossovers();
    {
        AutoFlow::Step step;
        step.checkKind = AutoFlow::CheckKind::crossovers;
        const auto verdict = AutoFlow::evaluate (step, main->buildAutoContext());
        EXPECT_EQ (verdict.state, State::good) << verdict.headline;
    }

    sweep().lengthChoice.setSelectedId (1, juce::sendNotificationSync);
    runSequence();
    const auto car = SimulatedCarScenario::builtInCar();
    const auto driverOf = [&car] (const juce::String& key)
    {
        for (const auto& speaker : car.speakers)
            if (speaker.channel == key)
                return speaker.driverType;
        return 5;
    };

    // The card's delays, entered, line up the drivers themselves: each speaker's path plus
    // what the DSP adds comes out the same, whatever its filters hold back (the subwoofer's
    // 80 Hz low-pass alone about 5 ms, the midwoofers' 2.5 kHz low-pass a sixth of a
    // millisecond, a driver's own roll-offs): the arrival is read once the measured
    // response's own minimum phase is taken out.
    enterCard (readDspCard());
    const auto lined = linedUp (car);
    ASSERT_EQ (lined.count ("fl_mw"), 1u);
    for (const auto& [key, ms] : lined)
        EXPECT_NEAR (ms, lined.at ("fl_mw"), key == juce::String ("sub_c") ? 0.5 : 0.1) << key;
    for (int round = 0; round < 2; ++round)
    {
        for (const auto* key : carChannels)
        {
            const auto score = channelTargetOn (key).outcome.score;
            SCOPED_TRACE (key);
            expectAdviceInsideDriverBand (score, driverOf (key));
            if (score.score < 90.0f)
                followAdvice (key, score.corrections);
        }
        runSequenceUntilClean();
    }
    for (const auto* key : carChannels)
    {
        const auto score = channelTargetOn (key).outcome.score;
        EXPECT_GE (score.score, 85.0f) << key;
    }
    AutoFlow::Step step;
    step.checkKind = AutoFlow::CheckKind::channelTarget;
    const auto verdict = AutoFlow::evaluate (step, main->buildAutoContext());
    EXPECT_EQ (verdict.state, State::good) << verdict.headline << "\n" << verdict.lines.joinIntoString ("\n");
}

// A crossover set below where the driver itself stops leaves the channel short at the
// bottom of the band it is scored in, which no EQ should fill: the centre's midrange rolls off
// at 250 Hz behind an 80 Hz high-pass. The screen and AUTO's step name the high-pass to enter
// (at the midrange's own corner); entered in both places and measured again, the shortfalls
// are gone and the score rises. The subwoofer, left without a high-pass, rolls off by itself
// at 22 Hz: the sweep reads its bottom true, so that corner is read as the open side of its
// band, and nothing below it is asked for, neither a boost nor a filter. (It was asked for a
// subsonic filter while the sweep read its 20 Hz band 1.5 dB low and no corner there.)
TEST_F (FirstUse, ACrossoverSetPastTheDriverIsNamedWithTheCornerToEnter)
{
    struct Case { const char* key; double lp; int driverType; double rises; };
    const Case cases[] = { { "ce_wf", 0.0, 1, 10.0 } };
    main->showPanel ("xover");
    main->showPanel ("sweep");
    click (sweep().virtualDspButton);
    enterCrossover ("ce_wf", 80.0, 0.0);
    enterCrossover ("sub_c", 0.0, 80.0);
    sweep().lengthChoice.setSelectedId (1, juce::sendNotificationSync);
    runSequenceUntilClean();

    AutoFlow::Step step;
    step.checkKind = AutoFlow::CheckKind::channelTarget;
    const auto verdict = AutoFlow::evaluate (step, main->buildAutoContext());
    std::map<juce::String, ChannelTarget::Score> before;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        auto& panel = channelTargetOn (c.key);
        const auto score = panel.outcome.score;
        ASSERT_TRUE (score.valid);
        ASSERT_GT (score.driverHighPassHz, 0.0f) << panel.infoLabel.getText();
        // Within a third of an octave of the driver's own corner, or just above it.
        const double truth = CabinSimulator::driverBand (c.driverType).highPass;
        EXPECT_LT (std::abs (std::log2 (score.driverHighPassHz / truth)), c.driverType == 4 ? 0.5 : 1.0 / 3.0) << score.driverHighPassHz;
        const auto advice = korean ("하이패스를 ") + DisplayNumbers::hz (score.driverHighPassHz) + korean ("에 두세요");
        bool named = false;
        for (const auto& line : verdict.lines)
            named = named || (line.startsWith (channelDisplayName (c.key, {}) + " : ") && line.contains (advice));
        EXPECT_TRUE (named) << verdict.lines.joinIntoString ("\n");
        before[c.key] = score;
    }
    {
        const auto& sub = channelTargetOn ("sub_c").outcome;
        ASSERT_TRUE (sub.score.valid);
        EXPECT_LT (std::abs (std::log2 (sub.band.hpHz / CabinSimulator::driverBand (4).highPass)), 1.0 / 3.0) << sub.band.hpHz;
        EXPECT_EQ (sub.score.driverHighPassHz, 0.0f);
        expectAdviceInsideDriverBand (sub.score, 4);
        for (const auto& line : verdict.lines)
        {
            if (line.startsWith (channelDisplayName ("sub_c", {}) + " : "))
            {
                EXPECT_FALSE (line.contains (korean ("하이패스를 "))) << line;
            }
        }
    }

    click (sweep().virtualDspButton);
    for (const auto& c : cases)
        enterCrossover (c.key, before[c.key].driverHighPassHz, c.lp);
    runSequenceUntilClean();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        const auto after = channelTargetOn (c.key).outcome.score;
        ASSERT_TRUE (after.valid);
        EXPECT_EQ (after.driverHighPassHz, 0.0f);
        for (const auto& s : after.shortfalls)
            EXPECT_GT (s.hz, before[c.key].driverHighPassHz) << s.hz;
        EXPECT_GT (after.score, before[c.key].score + c.rises) << before[c.key].score << " -> " << after.score;
    }
}

// AUTO's level step on the default car, done as a person does it: the virtual DSP opened
// from the level screen, each speaker alone played until its row has settled and stored,
// the verdict's gains added to the DSP's gains, everything measured again. The step ends
// green, whatever the noise happened to be: a stored level is an average over seconds, not
// a half-second reading of a subwoofer that wanders by a dB.
TEST_F (FirstUse, LevelStepEndsGreenWhenItsAdviceIsFollowed)
{
    main->startAutoMode (AutoFlow::indexOf ("levelmatch"));
    ASSERT_EQ (main->getCurrentKey(), "levelmatch");
    ASSERT_EQ (levelMatch().getRows().size(), (size_t) SimulatedCarScenario::numOutputs);

    const auto before = measureLevels();
    ASSERT_EQ (before.size(), (size_t) SimulatedCarScenario::numOutputs);
    const auto advice = checkStep ("levelmatch");
    EXPECT_EQ (advice.state, State::warning) << advice.headline;

    // The subwoofer, quiet in broadband pink noise, is set apart: the mains come down to
    // the quietest main, named once as the reference.
    auto mains = before;
    mains.erase ("sub_c");
    const auto quietest = *std::min_element (mains.begin(), mains.end(),
                                             [] (const auto& a, const auto& b) { return a.second < b.second; });
    EXPECT_LT (before.at ("sub_c"), quietest.second) << "the car's subwoofer should read quietest in broadband pink";
    EXPECT_TRUE (advice.lines[0].startsWith (korean ("기준: ") + channelDisplayName (quietest.first, {}) + " ("))
        << advice.lines.joinIntoString ("\n");
    EXPECT_TRUE (advice.headline.contains (korean ("(기준: ") + channelDisplayName (quietest.first, {}) + ")")) << advice.headline;

    // "<name> : 현재 DSP 게인에 -3.2 dB   (화면 …)", "<name> : 그대로" or the reference's
    // "기준 — 그대로"; the subwoofer's "메인과 따로": one line per channel.
    int entered = 0, references = 0;
    for (const auto& line : advice.lines)
        for (const auto& [key, db] : before)
            if (line.startsWith (channelDisplayName (key, {}) + " : "))
            {
                ++entered;
                if (key == "sub_c")
                {
                    EXPECT_TRUE (line.contains (korean ("메인과 따로"))) << line;
                    continue;
                }
                references += line.contains (korean ("기준 — 그대로")) ? 1 : 0;
                const bool keep = line.contains (korean ("그대로"));
                const double gain = keep ? 0.0 : line.fromFirstOccurrenceOf (korean ("DSP 게인에 "), false, false).getDoubleValue();
                EXPECT_EQ (keep, std::abs (db - quietest.second) < 0.3f) << line;
                EXPECT_NEAR (gain, quietest.second - db, 0.051) << line;

                // Added to the gain the DSP holds, as the line says, within what it takes.
                auto* row = dspWindow().rowFor (key);
                ASSERT_NE (row, nullptr) << key;
                const double typed = row->gainSlider.getValue() + gain;
                EXPECT_GE (typed, row->gainSlider.getMinimum()) << key;
                EXPECT_LE (typed, row->gainSlider.getMaximum()) << key;
                row->gainSlider.setValue (typed, juce::sendNotificationSync);
                EXPECT_NEAR (device().getOutputDsp (row->speaker).gainDb, typed, 0.001) << key;
            }
    EXPECT_EQ (entered, (int) before.size()) << advice.lines.joinIntoString ("\n");
    EXPECT_EQ (references, 1) << advice.lines.joinIntoString ("\n");

    auto after = measureLevels();
    const auto verdict = checkStep ("levelmatch");
    EXPECT_EQ (verdict.state, State::good) << verdict.headline << "\n" << verdict.lines.joinIntoString ("\n");
    // Matched, the result still names one reference and says "그대로" of the others.
    int shownAsReference = 0;
    for (const auto& line : verdict.lines)
        shownAsReference += line.contains (korean ("기준 — 그대로")) ? 1 : 0;
    EXPECT_EQ (shownAsReference, 1) << verdict.lines.joinIntoString ("\n");
    after.erase ("sub_c");
    EXPECT_LE (spreadOf (after), AutoFlow::Checks::matchedLevelDb);
    EXPECT_LT (spreadOf (after), spreadOf (mains));
    std::printf ("level match, mains' spread: %.1f dB -> %.1f dB\n", spreadOf (mains), spreadOf (after));
}

// The reference-level screen's advice on the input gain, typed into the virtual DSP's input
// gain (the interface's preamp), brings the input to the target within the screen's own
// tolerance, from above and from below, and the screen then says it is reached.
TEST_F (FirstUse, InputGainAdviceReachesTheTarget)
{
    auto& gainSlider = openDspFromDevicePanel().inputGainSlider;
    // The same noise every run: two 0.5 s readings of the car's pink noise stray apart by up to
    // 1.6 dB, past the screen's 1.5 dB, for about one start in fifty (8 of 360 seeds).
    main->getEngine().setNoiseSeed (1);

    main->showPanel ("reflevel");
    auto* panel = main->panelAs<ReferenceLevelPanel> ("reflevel");
    ASSERT_NE (panel, nullptr);
    click (panel->monitorButton);
    click (panel->playButton);
    ASSERT_TRUE (panel->isReferencePlaying());
    const auto read = [&]
    {
        device().pump ((int) std::ceil (device().getCurrentSampleRate() / device().getCurrentBufferSizeSamples()));
        panel->timerCallback();
        return panel->inputHintLabel.getText();
    };
    read();
    // Pink noise at the default reference peaks within a few dB of full scale, and now and
    // then over it: the screen then says to lower the input gain and restart the monitor,
    // which is done as it says. A person leaves headroom first, so that a later peak does
    // not clip while the advice is followed.
    const auto lowerGainAndRestartMonitor = [&]
    {
        gainSlider.setValue (gainSlider.getValue() - 6.0, juce::sendNotificationSync);
        click (panel->monitorButton);
        click (panel->monitorButton);
        if (! panel->isReferencePlaying())
            click (panel->playButton);
        read();
    };
    lowerGainAndRestartMonitor();
    for (int tries = 0; tries < 3 && panel->isClipped(); ++tries)
        lowerGainAndRestartMonitor();
    ASSERT_FALSE (panel->isClipped());
    const float start = panel->inputLevelDb();
    ASSERT_GT (start, -70.0f);

    // Down first: at the default reference the car's input peaks within a few dB of full scale.
    for (const float away : { -9.0f, 6.0f })
    {
        panel->inputTargetSlider.setValue (std::round (2.0f * (panel->inputLevelDb() + away)) / 2.0f, juce::sendNotificationSync);
        const float target = (float) panel->inputTargetSlider.getValue();
        const auto advice = read();
        const auto raise = korean (" dB 올리세요."), lower = korean (" dB 낮추세요.");
        ASSERT_TRUE (advice.startsWith (korean ("목표 입력 레벨이 되도록 입력 게인을 "))) << advice;
        ASSERT_TRUE (advice.endsWith (away > 0.0f ? raise : lower)) << advice;
        const double change = advice.fromFirstOccurrenceOf (korean ("입력 게인을 "), false, false).getDoubleValue();
        EXPECT_NEAR (change, std::abs (target - panel->inputLevelDb()), 0.051);

        gainSlider.setValue (gainSlider.getValue() + (away > 0.0f ? change : -change), juce::sendNotificationSync);
        EXPECT_EQ (read(), korean ("입력 레벨이 목표에 맞습니다.")) << "target " << target << ", level " << panel->inputLevelDb();
        EXPECT_LE (std::abs (panel->inputLevelDb() - target), 1.5f);
        EXPECT_FALSE (panel->isClipped());
    }
    click (panel->playButton);
}

// AUTO from its first step to its end on the built-in car, doing at each step what its
// verdict or screen says wherever the virtual DSP window can take it: the crossovers into the
// crossover panel and the DSP, the card's polarity and delays, the level step's gains, the
// channel target's EQ bands, the crossover sum's changes and the EQ recommendation's bands.
// Every step whose advice went in ends green and stays green through every later step's
// advice; no channel-target score falls once it is set; after the tune the verdicts, the DSP
// sheet and the CSV ask for nothing that would undo it; the closing box lists exactly the
// steps that are not green: the readiness list, and the two steps that need a calibrator or
// a sound level meter at the microphone, which the simulated car does not have.
TEST_P (FirstUseInNoise, AutoFollowedStepByStepLeavesOnlyWhatTheCarCannotTake)
{

    openDspFromDevicePanel();
    chooseTheCarsNoise();

    main->startAutoMode (0);
    auto* bar = main->getAutoBar();
    ASSERT_NE (bar, nullptr);
    const auto& steps = AutoFlow::steps();
    const auto current = [&] { return steps[(size_t) main->autoStep].id; };
    const auto moveOn = [&]
    {
        ASSERT_FALSE (guides.empty());
        const auto onward = guides.back().onward;
        onward();
    };
    const auto blocksFor = [this] (double seconds)
    {
        return (int) std::ceil (seconds * device().getCurrentSampleRate() / device().getCurrentBufferSizeSamples());
    };
    const auto car = SimulatedCarScenario::builtInCar();
    std::map<juce::String, AutoFlow::Verdict> verdicts;
    std::vector<juce::String> green;                // steps judged green, in order
    std::map<juce::String, float> targetScores;     // once the channel target is done

    // Each green step judged again on what the workbench holds now, and each channel-target
    // score read again: none may have been undone by what @p after advised.
    const auto nothingUndone = [&] (const juce::String& after)
    {
        SCOPED_TRACE ("after " + after);
        const auto context = main->buildAutoContext();
        for (const auto& id : green)
        {
            const auto again = AutoFlow::evaluate (steps[(size_t) AutoFlow::indexOf (id)], context);
            EXPECT_EQ (again.state, State::good) << id << ": " << again.headline << "\n" << again.lines.joinIntoString ("\n");
        }
        if (targetScores.empty())
            return;
        juce::String line;
        const auto measured = results();
        for (const auto& [key, score] : channelTargetScores())
        {
            // A sweep the idling engine buried gives no response: nothing is scored, nothing undone.
            if (const auto m = measured.find (key); GetParam() == CarNoise::engineIdling && m != measured.end() && m->second.noiseBuried)
            {
                line << " " << key << korean (" 소음에 묻힘");
                continue;
            }
            line << " " << key << " " << juce::roundToInt (score);
            // A score measured again with nothing changed scatters by about a point at the
            // parked car's noise, by up to 1.2 in the idling engine's (rear woofers 96.9-98.1
            // over eight draws at 4 s and 4 averages).
            const float scatter = GetParam() == CarNoise::engineIdling ? 1.5f : 1.0f;
            EXPECT_GE (score, targetScores[key] - scatter) << key << " (was " << targetScores[key] << ")";
            targetScores[key] = std::max (targetScores[key], score);
        }
        std::printf ("channel target after %s:%s\n", after.toRawUTF8(), line.toRawUTF8());
    };

    for (int guard = 0; guard < 40 && main->autoMode; ++guard)
    {
        const auto id = current();
        SCOPED_TRACE (id);
        const auto kind = steps[(size_t) main->autoStep].checkKind;
        if (kind == AutoFlow::CheckKind::none)
        {
            if (id == "xoversum")
            {
                // Each tweeter with its midwoofer, and the subwoofer with the front left
                // midwoofer, as the step asks; advice done is measured again and then asks
                // for nothing more.
                EXPECT_EQ (main->getCurrentKey(), "xoveralign");
                for (const auto& [a, b] : { std::pair ("FL Midwoofer", "FL Tweeter"), std::pair ("FR Midwoofer", "FR Tweeter"),
                                            std::pair ("FL Midwoofer", "Sub Center") })
                {
                    const auto advice = followCrossoverSum (a, b);
                    std::printf ("crossover sum %s + %s: %s\n", a, b, advice.toRawUTF8());
                    if (! advice.startsWith (korean ("권장: 바꿀 것 없음")))
                    {
                        const auto again = followCrossoverSum (a, b);
                        EXPECT_TRUE (again.startsWith (korean ("권장: 바꿀 것 없음"))) << again;
                    }
                }
                nothingUndone (id);
            }
            else if (id == "eq")
            {
                // Every speaker's recommendation entered, then every speaker swept again.
                EXPECT_EQ (main->getCurrentKey(), "eq_recommend");
                for (const auto* key : carChannels)
                    std::printf ("EQ recommendation %s: %d bands\n", key, followEqRecommendation (key));
                main->showPanel ("sweep");
                runSequenceUntilClean();
                nothingUndone (id);
                main->showPanel ("eq_recommend");
            }
            // "다음" moves on.
            click (bar->nextButton);
            continue;
        }

        if (id == "noise")
        {
            // The sound meter, started as its verdict asks, a second on the quiet car.
            auto* meter = main->panelAs<SoundMeterPanel> ("soundmeter");
            ASSERT_NE (meter, nullptr);
            EXPECT_EQ (main->getCurrentKey(), "soundmeter");
            if (! meter->running)
                click (meter->startButton);
            device().pump (blocksFor (1.0));
            dispatch (5);
        }
        else if (id == "xover")
        {
            struct Crossover { const char* key; double hp, lp; };
            const Crossover crossovers[] = { { "fl_tw", 2500.0, 0.0 }, { "fr_tw", 2500.0, 0.0 }, { "fl_mw", 70.0, 2500.0 },
                                             { "fr_mw", 70.0, 2500.0 }, { "ce_wf", 300.0, 5000.0 }, { "rl_wf", 60.0, 1500.0 },
                                             { "rr_wf", 60.0, 1500.0 }, { "sub_c", 25.0, 80.0 } };
            EXPECT_NE (checkStep (id).state, State::good);
            for (const auto& x : crossovers)
                enterCrossover (x.key, x.hp, x.lp);
        }
        else if (id == "polarity")
        {
            // A speaker the engine's noise buried is named so by the step, with what to do,
            // which is done: it alone, measured again with a longer sweep and averages.
            const auto followTheNoiseAdvice = [&]
            {
                const auto lines = checkStep (id).lines.joinIntoString ("\n");
                for (const auto& m : sweep().getResults())
                    if (m.noSignal)
                    {
                        EXPECT_TRUE (m.noiseBuried) << m.id;
                        EXPECT_TRUE (lines.contains (channelDisplayName (m.id, {}) + korean (" : 소음에 묻힘"))) << lines;
                        EXPECT_TRUE (lines.contains (korean ("평균을 4회로"))) << lines;
                    }
                // A polarity left undecided is measured again as its line asks: a longer sweep,
                // averaged.
                juce::StringArray undecided;
                for (const auto& m : sweep().getResults())
                    if (m.hasValues() && ! m.polarityCertain)
                    {
                        EXPECT_TRUE (lines.contains (channelDisplayName (m.id, {}) + korean (" : 판정 불가"))) << lines;
                        EXPECT_TRUE (lines.contains (korean ("스윕을 4초로·평균을 4회로 늘려 다시 측정"))) << lines;
                        undecided.add (m.id);
                    }
                for (const auto& key : measureAgainAsAsked (undecided))
                    std::printf ("polarity step: %s buried in the noise, its polarity undecided or its delay in doubt, measured again\n",
                                 key.toRawUTF8());
            };
            EXPECT_EQ (main->getCurrentKey(), "sweep");
            sweep().lengthChoice.setSelectedId (1, juce::sendNotificationSync);
            runSequence();
            followTheNoiseAdvice();
            const auto first = checkStep (id);
            EXPECT_EQ (first.state, State::bad) << first.headline;
            enterCard (readDspCard());
            runSequence();
            followTheNoiseAdvice();
        }
        else if (id == "timealign")
        {
            // A residual left after the first round is what the step itself asks for: add
            // only what is left and measure once more.
            for (int round = 0; round < 2 && checkStep (id).state != State::good; ++round)
            {
                enterCard (readDspCard());
                runSequence();
                measureAgainAsAsked();
            }
        }
        else if (id == "unitcheck")
        {
            // Each speaker alone, swept for distortion; each verdict read in turn, naming the
            // speaker just swept. Where the car's noise leaves a reading near the measurement's
            // limit, the step asks for more output: the next level up, swept again.
            EXPECT_EQ (main->getCurrentKey(), "distortion");
            auto* distortion = main->panelAs<DistortionPanel> ("distortion");
            ASSERT_NE (distortion, nullptr);
            ASSERT_TRUE (distortion->virtualDspButton.isVisible());
            const int usualLevel = distortion->levelBox.getSelectedId();
            std::map<juce::String, juce::String> levelOf;
            for (const auto& speaker : car.speakers)
            {
                click (distortion->virtualDspButton);
                click (dspWindow().rowFor (speaker.channel)->soloButton);
                distortion->levelBox.setSelectedId (usualLevel, juce::sendNotificationSync);
                runDistortion (*distortion);
                ASSERT_FALSE (distortion->isBusy());
                auto verdict = checkStep (id);
                const auto name = channelDisplayName (speaker.channel, {});
                if (GetParam() == CarNoise::engineIdling)
                {
                    // The engine's firing tones read as harmonics of every speaker: the step
                    // says it cannot judge in that noise, sends no speaker to its trim or its
                    // crossover, and shows no figure a person could take for a finding.
                    const auto all = verdict.headline + "\n" + verdict.lines.joinIntoString ("\n");
                    EXPECT_EQ (verdict.state, State::warning) << speaker.channel << ": " << all;
                    EXPECT_TRUE (verdict.headline.contains (korean ("차 안 소음이 너무 커서 왜율을 판단할 수 없습니다"))) << all;
                    EXPECT_TRUE (all.contains (korean ("시동을 끄거나"))) << all;
                    for (const auto* advice : { "트림", "크로스오버", "% @" })
                        EXPECT_FALSE (all.contains (korean (advice))) << speaker.channel << ": " << all;
                    levelOf[speaker.channel] = distortion->levelBox.getText();
                    continue;
                }
                if (verdict.state != State::good)
                {
                    EXPECT_TRUE (verdict.headline.startsWith (name + " · ") || verdict.lines[0] == korean ("측정 채널: ") + name + " · "
                                                                                                        + distortion->levelBox.getText())
                        << speaker.channel << ": " << verdict.headline;
                }
                if (verdict.lines.contains (korean ("출력을 올리거나 마이크를 유닛에 더 가까이 두고 다시 측정하세요."))
                    && distortion->levelBox.getSelectedId() < distortion->levelBox.getNumItems())
                {
                    std::printf ("unit check %s: %s -- swept again one level up\n", speaker.channel.toRawUTF8(),
                                 verdict.headline.toRawUTF8());
                    distortion->levelBox.setSelectedId (distortion->levelBox.getSelectedId() + 1, juce::sendNotificationSync);
                    runDistortion (*distortion);
                    ASSERT_FALSE (distortion->isBusy());
                    verdict = checkStep (id);
                }
                levelOf[speaker.channel] = distortion->levelBox.getText();
                EXPECT_EQ (verdict.state, State::good) << speaker.channel << ": " << verdict.headline << "\n"
                                                       << verdict.lines.joinIntoString ("\n");
            }
            distortion->levelBox.setSelectedId (usualLevel, juce::sendNotificationSync);
            click (dspWindow().allOnButton);

            // The verdict judges every speaker swept, each named with its level, not the last.
            const auto all = checkStep (id);
            // In the engine's noise the one line of what to do follows the speakers'.
            ASSERT_EQ (all.lines.size(), (int) car.speakers.size() + (GetParam() == CarNoise::engineIdling ? 1 : 0))
                << all.lines.joinIntoString ("\n");
            for (const auto& speaker : car.speakers)
                EXPECT_TRUE (all.lines.joinIntoString ("\n").contains (channelDisplayName (speaker.channel, {}) + " · "
                                                                          + levelOf[speaker.channel] + " : "))
                    << speaker.channel << "\n" << all.lines.joinIntoString ("\n");
            EXPECT_FALSE (all.lines.joinIntoString ("\n").contains (korean ("모든 출력")));
        }
        else if (id == "levelmatch")
        {
            EXPECT_EQ (main->getCurrentKey(), "levelmatch");
            if (GetParam() == CarNoise::engineIdling)
            {
                // The idling engine is some 30 dB over every speaker the screen's quiet noise
                // plays, in every octave: no row reads the engine as a level, none is stored, and
                // the step says it cannot judge, with what to do, and advises no gain.
                measureLevels (true);
                const auto advice = checkStep (id);
                const auto all = advice.headline + "\n" + advice.lines.joinIntoString ("\n");
                EXPECT_EQ (advice.state, State::warning) << all;
                EXPECT_TRUE (advice.headline.contains (korean ("차 안 소음이 너무 커서 채널 레벨을 판단할 수 없습니다"))) << all;
                EXPECT_TRUE (all.contains (korean ("시동을 끄거나"))) << all;
                EXPECT_FALSE (all.contains (korean ("게인에"))) << all;
                for (const auto* key : carChannels)
                    EXPECT_TRUE (all.contains (channelDisplayName (key, {}) + korean (" : 소음에 묻힘 (배경 "))) << key << "\n" << all;
            }
            else
            {
                measureLevels();
                const auto advice = checkStep (id);
                for (const auto& line : advice.lines)
                    for (const auto* key : carChannels)
                        if (line.startsWith (channelDisplayName (key, {}) + " : ") && line.contains (korean ("DSP 게인에 ")))
                        {
                            auto* row = dspWindow().rowFor (key);
                            ASSERT_NE (row, nullptr) << key;
                            const double gain = line.fromFirstOccurrenceOf (korean ("DSP 게인에 "), false, false).getDoubleValue();
                            row->gainSlider.setValue (row->gainSlider.getValue() + gain, juce::sendNotificationSync);
                        }
                measureLevels();
            }
        }
        else if (id == "chtarget")
        {
            // The gains typed at the level step changed what the last sweeps heard: the step
            // asks for those channels to be measured again before it advises on them.
            if (checkStep (id).lines.joinIntoString ("\n").contains (korean ("다시 재세요")))
            {
                main->showPanel ("sweep");
                runSequenceUntilClean();
            }
            for (int round = 0; round < 2; ++round)
            {
                for (const auto* key : carChannels)
                {
                    const auto outcome = channelTargetOn (key).outcome;
                    const auto& score = outcome.score;
                    // The idling engine's firing tones can bury a half-second sweep of the
                    // subwoofer (about 25 dB SNR): a buried recording is no response, and
                    // nothing is scored or advised from it.
                    const auto results = sweep().getResults();
                    if (GetParam() == CarNoise::engineIdling && juce::String (key) == "sub_c"
                        && std::any_of (results.begin(), results.end(),
                                        [] (const auto& m) { return m.id == "sub_c" && ! m.hasValues(); }))
                    {
                        EXPECT_EQ (outcome.stage, ChannelTargetScoring::Stage::noSource);
                        EXPECT_FALSE (score.valid);
                        EXPECT_EQ (outcome.sweepFault, ChannelTargetScoring::SweepFault::buried);
                        EXPECT_TRUE (channelTargetOn (key).statusLabel.getText().contains (korean ("차 안 소음에 묻혔습니다")))
                            << channelTargetOn (key).statusLabel.getText();
                        continue;
                    }
                    ASSERT_TRUE (score.valid) << key;
                    for (const auto& speaker : car.speakers)
                        if (speaker.channel == key)
                            expectAdviceInsideDriverBand (score, speaker.driverType);
                    if (score.score < 90.0f)
                        followAdvice (key, score.corrections, ChannelTargetScoring::levelLine (outcome));
                }
                main->showPanel ("sweep");
                runSequenceUntilClean();
            }
            main->showPanel ("channel_target");
            if (GetParam() == CarNoise::engineIdling)
            {
                // The subwoofer, whose band holds the engine's firing tones, stays buried or
                // milliseconds loose even at 4 s and 4 averages: the time alignment gives it no
                // value, delays no main to it, and says what would read it.
                const auto timing = AutoFlow::evaluate (steps[(size_t) AutoFlow::indexOf ("timealign")], main->buildAutoContext());
                const auto all = timing.headline + "\n" + timing.lines.joinIntoString ("\n");
                const auto sub = channelDisplayName ("sub_c", {});
                EXPECT_NE (timing.state, State::good) << all;
                EXPECT_FALSE (all.contains (korean ("기준(가장 늦게 도착): ") + sub)) << all;
                EXPECT_FALSE (all.contains (sub + korean (" : DSP 지연"))) << all;
                EXPECT_TRUE (all.contains (korean ("시동")) && all.contains (korean ("평균"))) << all;
                // The delays entered at the polarity step hold: a main known to the sample keeps
                // its delay, a loose one is withheld; the reference's own doubt (a rear woofer
                // ±0.2 ms) tells no aligned main to add a few hundredths.
                EXPECT_FALSE (all.contains (korean ("DSP 지연 현재 값에"))) << all;
                std::printf ("time alignment in the engine's noise:\n  %s\n", all.replace ("\n", "\n  ").toRawUTF8());
            }
        }

        const auto verdict = checkStep (id);
        verdicts[id] = verdict;
        nothingUndone (id);
        if (verdict.state == State::good)
            green.push_back (id);
        if (id == "chtarget")
        {
            targetScores = channelTargetScores();
            for (const auto& [key, score] : targetScores)
            {
                // In the idling engine's noise the tweeters score 82-83 on half-second sweeps:
                // their true 16 and 12.5 kHz excess (+4.4 and +2.3 dB, advised in the parked car)
                // mostly stands within the noise's allowance, and the card holds those bands for
                // it, saying so. Under 85 only where the noise holds something.
                if (GetParam() == CarNoise::engineIdling && score < 85.0f)
                {
                    EXPECT_FALSE (channelTargetOn (key).outcome.score.heldForNoise.empty()) << key << " " << score;
                    continue;
                }
                EXPECT_GE (score, 85.0f) << key;
            }
        }
        moveOn();
    }
    EXPECT_FALSE (main->autoMode);
    nothingUndone ("the end");

    // The levels again, as the channel target's guide asks once EQ went in: still matched.
    main->showPanel ("levelmatch");
    const bool engine = GetParam() == CarNoise::engineIdling;
    auto mainsAgain = measureLevels (engine);
    mainsAgain.erase ("sub_c");
    if (! mainsAgain.empty())
        std::printf ("mains' level spread after the EQ and its gains: %.2f dB\n", spreadOf (mainsAgain));
    nothingUndone ("the levels measured again");

    // After the tune the verdicts ask for no value to enter, and the reports keep it.
    const auto context = main->buildAutoContext();
    for (const auto* id : { "polarity", "levelmatch", "chtarget", "timealign", "leftright" })
    {
        const auto verdict = AutoFlow::evaluate (steps[(size_t) AutoFlow::indexOf (id)], context);
        std::printf ("%s: %s\n  %s\n", id, verdict.headline.toRawUTF8(), verdict.lines.joinIntoString ("\n  ").toRawUTF8());
        for (const auto& line : verdict.lines)
            EXPECT_FALSE (line.contains (korean ("입력")) || line.contains (korean ("먼저"))) << id << ": " << line;
    }
    expectReportsKeepTheTune (results(), engine);

    // In the engine's noise the unit check and the level match cannot judge, and say so: two
    // more steps left open. The polarity and the time alignment may be left open too, but only
    // by the noise: a speaker buried or undecided, an arrival withheld, never a sign to turn or
    // a delay to enter.
    std::set<juce::String> openForNoise;
    for (const auto* id : { "polarity", "timealign" })
    {
        const auto verdict = AutoFlow::evaluate (steps[(size_t) AutoFlow::indexOf (id)], context);
        if (! engine || verdict.state == State::good)
            continue;
        openForNoise.insert (id);
        const auto all = verdict.headline + "\n" + verdict.lines.joinIntoString ("\n");
        EXPECT_TRUE (all.contains (korean ("판정 불가")) || all.contains (korean ("소음에 묻힘")) || all.contains (korean ("평균 측정 권장")))
            << id << ": " << all;
        EXPECT_FALSE (all.contains (korean ("반대로")) || all.contains (korean ("DSP 지연 현재 값에"))) << id << ": " << all;
        if (juce::String (id) == "polarity")
        {
            EXPECT_TRUE (verdict.headline.startsWith (korean ("역상 0개"))) << all;
        }
    }
    for (const auto* id : { "device", "channels", "xover", "polarity", "unitcheck", "levelmatch", "chtarget", "timealign", "leftright" })
    {
        if (! engine || (juce::String (id) != "unitcheck" && juce::String (id) != "levelmatch" && openForNoise.count (id) == 0))
        {
            EXPECT_EQ (verdicts[id].state, State::good) << id << ": " << verdicts[id].headline << "\n"
                                                        << verdicts[id].lines.joinIntoString ("\n");
        }
    }

    // The closing box: of the judged steps only the readiness list, the calibration and the
    // background in dB SPL are left (no microphone calibration); the steps without a check
    // are named apart.
    std::vector<juce::String> open;
    for (const auto& step : AutoFlow::openSteps (main->buildAutoContext()))
        open.push_back (steps[(size_t) step.index].id);
    auto expectedOpen = std::vector<juce::String> { "prep", "reflevel", "noise", "mic_near", "mic_seat", "chcenter",
                                                    "xoversum", "eq", "listen", "verify" };
    if (engine)
    {
        if (openForNoise.count ("polarity") > 0)
            expectedOpen.insert (std::find (expectedOpen.begin(), expectedOpen.end(), "mic_seat"), "polarity");
        expectedOpen.insert (std::find (expectedOpen.begin(), expectedOpen.end(), "mic_seat"), "unitcheck");
        expectedOpen.insert (std::find (expectedOpen.begin(), expectedOpen.end(), "chcenter"), "levelmatch");
        if (openForNoise.count ("timealign") > 0)
            expectedOpen.insert (std::find (expectedOpen.begin(), expectedOpen.end(), "chcenter"), "timealign");
    }
    EXPECT_EQ (open, expectedOpen) << main->autoFinishedText;
    const int judgedOpen = 3 + (engine ? 2 + (int) openForNoise.size() : 0);
    EXPECT_TRUE (main->autoFinishedText.contains (korean ("아래 ") + juce::String (judgedOpen) + korean ("개 단계가"))) << main->autoFinishedText;
    EXPECT_TRUE (main->autoFinishedText.contains (korean ("자동 판정이 없는 7개 단계"))) << main->autoFinishedText;
    EXPECT_TRUE (verdicts["reflevel"].headline.contains (korean ("마이크 보정이 없습니다"))) << verdicts["reflevel"].headline;
    EXPECT_TRUE (verdicts["noise"].headline.contains (korean ("마이크 보정이 없어"))) << verdicts["noise"].headline;
}

// The manual path with a band-pass only in the car's DSP: the centre channel (listed as a
// woofer, a midrange in the car) behind 300 Hz / 5 kHz, soloed and measured from its card at
// the parked car's noise, reads its path and "정상". Its filters ring the impulse's other lobe
// nearly as high as the peak; before, that left the sign undecided even on a clean recording.
TEST_F (FirstUse, ACentreBehindABandPassInTheCarsDspReadsItsPolarity)
{
    main->showPanel ("sweep");
    auto& panel = sweep();
    click (panel.virtualDspButton);
    auto& editor = dspWindow();
    auto* centre = rowNamed ("Ctr Woofer");
    ASSERT_NE (centre, nullptr);
    click (centre->eqButton);
    editor.highPass().hzSlider.setValue (300.0, juce::sendNotificationSync);
    editor.lowPass().hzSlider.setValue (5000.0, juce::sendNotificationSync);
    click (centre->soloButton);
    ASSERT_DOUBLE_EQ (device().getOutputDsp (centre->speaker).hpfHz, 300.0);
    ASSERT_DOUBLE_EQ (device().getOutputDsp (centre->speaker).lpfHz, 5000.0);

    panel.cards.onCardClicked ("ce_wf");
    for (int round = 0; round < 400000 && panel.isBusy(); ++round)
    {
        if (panel.recording.load())
            device().pump (8);
        else
            dispatch (2);
    }
    ASSERT_FALSE (panel.isBusy());

    const auto measured = results();
    ASSERT_EQ (measured.count ("ce_wf"), 1u);
    const auto& m = measured.at ("ce_wf");
    const auto& car = device().getScenario();
    const auto& speaker = car.speakers[(size_t) centre->speaker];
    EXPECT_TRUE (m.polarityCertain);
    EXPECT_TRUE (m.polarityPositive);
    EXPECT_NEAR (m.delayMs, speaker.distanceMetres / car.speedOfSound * 1000.0, 0.05);
}

// "이것만" and "전체 켜기" switch speakers and change no value of theirs, whichever row's
// filters the window shows: no reading goes out of date.
TEST_F (FirstUse, SwitchingSpeakersInTheDspWindowOutdatesNoReading)
{
    main->showPanel ("sweep");
    click (sweep().virtualDspButton);
    auto& editor = dspWindow();
    std::map<juce::String, juce::int64> before;
    for (const auto* key : carChannels)
        before[key] = HeardChanges::instance().lastHeard (key);

    click (editor.rowFor ("fl_tw")->eqButton);
    click (editor.rowFor ("fl_tw")->soloButton);
    click (editor.rowFor ("sub_c")->eqButton);
    click (editor.rowFor ("sub_c")->soloButton);
    click (editor.allOnButton);
    for (const auto* key : carChannels)
        EXPECT_EQ (HeardChanges::instance().lastHeard (key), before[key]) << key;
}

// Once the sequence has run, the time-alignment screen's DSP values card is what a person
// types into the car's window from: the window opened there leaves it in sight, at the main
// window's first and smallest sizes (before, it sat over the card the status line points to).
TEST_F (FirstUse, VirtualDspWindowLeavesTheDspValuesCardInSight)
{
    const auto* display = showMainOnScreen();
    ASSERT_NE (display, nullptr);
    main->showPanel ("sweep");
    sweep().lengthChoice.setSelectedId (1, juce::sendNotificationSync);
    const auto expectCardInSight = [&] (const juce::String& when)
    {
        auto* window = main->getVirtualDspWindow();
        ASSERT_TRUE (window != nullptr && window->isVisible()) << when;
        ASSERT_TRUE (sweep().dspCard.isShowing()) << when;
        EXPECT_FALSE (window->getScreenBounds().intersects (sweep().dspCard.getScreenBounds()))
            << when << ": window " << window->getScreenBounds().toString() << " over "
            << sweep().dspCard.getScreenBounds().toString();
        EXPECT_TRUE (display->userArea.contains (window->getScreenBounds())) << when;
    };

    // Open for the sequence's "이것만" before the card shows: it moves off the card as it does.
    click (sweep().virtualDspButton);
    runSequence();
    expectCardInSight ("open through the sequence");

    for (const auto& [w, h] : firstAndSmallestSizes)
    {
        main->setBounds (display->userArea.withSizeKeepingCentre (w, h));
        if (auto* open = main->getVirtualDspWindow())
            open->closeButtonPressed();
        click (sweep().virtualDspButton);
        expectCardInSight (juce::String (w) + " x " + juce::String (h));
    }
}

namespace
{
    /** The built-in car with its subwoofer behind Linkwitz-Riley 24 dB/oct 25/80 Hz in its DSP
        (nothing typed) and the car's noise at SORVEX_NOISE dBFS (-32: the subwoofer some 38 dB
        on the table). */
    class SubwooferInANoisyCar : public FirstUse
    {
    protected:
        virtual double noiseDbfs() const
        {
            return juce::SystemStats::getEnvironmentVariable ("SORVEX_NOISE", "-32").getDoubleValue();
        }

        void SetUp() override
        {
            fixedCar = SimulatedCarScenario::builtInCar();
            fixedCar->noiseDbfs = noiseDbfs();
            auto& dsp = fixedCar->speakers[4].dsp;
            dsp.hpfHz = 25.0;
            dsp.lpfHz = 80.0;
            FirstUse::SetUp();
        }
    };
}

// For a look at the subwoofer's readings through the screen's own sequence, 1 s sweeps averaged
// SORVEX_AVERAGES (4) times, SORVEX_RUNS (4) sequences: its arrival against its path.
TEST_F (SubwooferInANoisyCar, DISABLED_SequenceReadings)
{
    main->showPanel ("sweep");
    auto& panel = sweep();
    panel.lengthChoice.setSelectedId (2, juce::sendNotificationSync);
    const int averages = juce::SystemStats::getEnvironmentVariable ("SORVEX_AVERAGES", "4").getIntValue();
    panel.averagingChoice.setSelectedId (averages == 4 ? 3 : averages == 2 ? 2 : 1, juce::sendNotificationSync);
    const double pathMs = fixedCar->speakers[4].distanceMetres / fixedCar->speedOfSound * 1000.0;
    const int runs = juce::SystemStats::getEnvironmentVariable ("SORVEX_RUNS", "4").getIntValue();
    for (int run = 0; run < runs; ++run)
    {
        runSequence();
        for (const auto& m : panel.getResults())
            if (m.id == "sub_c")
                std::printf ("sequence %d: SNR %.1f dB, arrival %.3f ms, error %+.3f ms, doubt %.3f ms\n", run, m.snrDb, m.delayMs,
                             m.delayMs - pathMs, m.arrivalUncertaintyMs);
    }
}

namespace
{
    /** The same car a little quieter: the subwoofer some 46 dB on the table. */
    class TypedSubwooferInANoisyCar : public SubwooferInANoisyCar
    {
    protected:
        double noiseDbfs() const override { return -40.0; }
    };
}

// The subwoofer's crossover typed on the crossover screen as it stands in the car's DSP, in a
// car noisy enough to end its band on the low-pass's knee: through the screen's own sequence
// (1 s sweeps) its arrival is shown plain within 0.45 ms of its path over four sequences, and
// the card's delays, entered in the car's DSP, line every speaker up with it. (Before, read
// behind whichever edge fitted its knee best: three of the four withheld its delay, with 0.76
// to 1.05 ms, two read 0.55 and 0.78 ms late.)
TEST_F (TypedSubwooferInANoisyCar, ATypedLowPassHoldsItsArrivalThroughTheSequence)
{
    main->showPanel ("xover");
    main->showPanel ("sweep");
    click (sweep().virtualDspButton);
    auto* xover = main->panelAs<XoverPanel> ("xover");
    ASSERT_NE (xover, nullptr);
    const auto at = std::find (xover->channelIds.begin(), xover->channelIds.end(), juce::String ("sub_c"));
    ASSERT_NE (at, xover->channelIds.end());
    auto* button = xover->channelButton ((int) (at - xover->channelIds.begin()));
    ASSERT_NE (button, nullptr);
    click (*button);
    xover->hpfSlider.setValue (25.0, juce::sendNotificationSync);
    xover->lpfSlider.setValue (80.0, juce::sendNotificationSync);

    auto& panel = sweep();
    panel.lengthChoice.setSelectedId (2, juce::sendNotificationSync);
    const double pathMs = fixedCar->speakers[4].distanceMetres / fixedCar->speedOfSound * 1000.0;
    for (int run = 0; run < 4; ++run)
    {
        SCOPED_TRACE ("sequence " + juce::String (run + 1));
        runSequence();
        for (const auto& m : panel.getResults())
            if (m.id == "sub_c")
            {
                EXPECT_FALSE (DspChange::arrivalDoubtful (m.arrivalUncertaintyMs, DspChange::arrivalDoubtLimitMs ("sub_c", m.sampleRate)));
                EXPECT_NEAR (m.delayMs, pathMs, 0.45);
            }
    }

    // The card's delays, entered in the car's DSP, line the speakers' sound up at the
    // microphone (each one's path plus the delay it was given), the subwoofer with the rest.
    enterCard (readDspCard());
    const auto lined = linedUp (*fixedCar);
    ASSERT_EQ (lined.count ("fl_mw"), 1u);
    for (const auto& [key, ms] : lined)
        EXPECT_NEAR (ms, lined.at ("fl_mw"), key == juce::String ("sub_c") ? 0.45 : 0.1) << key;
}
