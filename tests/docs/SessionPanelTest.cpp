/*
 * Runs a SessionPanel with its surroundings replaced: the fixture supplies the session, the
 * pictures, the clock and the chooser's answer, and records requests, loaded records, previews and
 * opened files. A test sets answer, calls a button's handler and reads the status text and the
 * files in a temporary folder. Report and CSV clicks are finished when the handler returns, but
 * save and load run as a job, so their results may be read only once the panel is no longer busy.
 * The desktop launcher is shared by the whole program and is replaced again after each test.
 */
#include "docs/SessionPanel.h"

#include "docs/NotesDisplay.h"
#include "docs/ReportFiles.h"
#include "docs/ReportPages.h"
#include "model/SessionFile.h"
#include "ui/DesktopOpen.h"
#include "ui/Theme.h"
#include "ui/WidgetTestSupport.h"

#include "support/FileFailures.h"
#include "support/PdfFiles.h"
#include "support/ReportFixture.h"

#include <atomic>

namespace
{
    juce::String utf8 (const char* text)     { return juce::String::fromUTF8 (text); }

    using Action = SessionPanel::Action;
    using Field = SessionPanel::Field;

    /** A panel whose chooser answers with the file the test sets (File(): cancelled), and
        whose opener records what it would open. */
    class SessionPanelTest : public WidgetTest
    {
    protected:
        // Each provider reads the fixture's member when it is called, so a test can change
        // session, shots or answer between two clicks and the next click sees it.
        void SetUp() override
        {
            WidgetTest::SetUp();
            panel.setSize (1200, 760);
            panel.getSession = [this] { ++provided; return session; };
            panel.getReportShots = [this] { return shots; };
            panel.onSessionLoaded = [this] (const Session::Data& d) { loaded.push_back (d); };
            panel.openPreview = [this] (Session::Data d, Report::Snapshots s) { previewed.emplace_back (std::move (d), s.size()); };
            // Month 0 is January, so default names carry 20240131-0905; the 12 seconds do not show
            // in them.
            panel.clock = [] { return juce::Time (2024, 0, 31, 9, 5, 12, 0, true); };
            // The answer comes back before the click returns, so a test does not have to wait for
            // the chooser, only for a save or load job after it.
            panel.chooseFile = [this] (const ReportFiles::ChooserRequest& r, ReportFiles::ChooserResult result)
            {
                requests.push_back (r);
                result (answer);
            };
            DesktopOpen::setLauncher ([this] (const juce::String& target) { opened.add (target); return true; });
        }

        // The launcher set in SetUp writes into this fixture, so it has to go before the fixture
        // is destroyed.
        void TearDown() override
        {
            DesktopOpen::setLauncher ([] (const juce::String&) { return true; });
            WidgetTest::TearDown();
        }

        // Calls the handler itself, so it runs at once and also when the button is disabled;
        // SaveAndLoadRunBesideTheWindow relies on that to click load during a save.
        void click (Action action)   { panel.button (action).onClick(); }

        /** Runs the message loop until the panel's save or load is done (bounded, generously). */
        static void finish (SessionPanel& p)
        {
            // The message loop is kept running meanwhile, so that anything the job posts to the
            // window arrives. Up to 4000 rounds of 5 ms make about 20 seconds.
            for (int i = 0; i < 4000 && p.isBusy(); ++i)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
            ASSERT_FALSE (p.isBusy());
        }

        /** Clicks save or load and waits for it. */
        void clickAndFinish (Action action)
        {
            click (action);
            finish (panel);
        }

        juce::File file (const juce::String& name) const   { return temp.folder.getChildFile (name); }

        // Members are destroyed in reverse order, so the folder outlives the panel that writes
        // into it.
        TempFolder temp;
        SessionPanel panel;
        Session::Data session = ReportFixture::measuredSession (9);
        Report::Snapshots shots = ReportFixture::snapshots (2, 120, 60);
        juce::File answer;
        int provided = 0;
        std::vector<ReportFiles::ChooserRequest> requests;
        std::vector<Session::Data> loaded;
        std::vector<std::pair<Session::Data, size_t>> previewed;
        juce::StringArray opened;
    };
}

TEST_F (SessionPanelTest, ChoosersStartWithTheDefaultNamesInTheDocumentsFolder)
{
    struct Case { Action action; const char* title; const char* expected; const char* chooserTitle; const char* pattern; };
    // An empty title falls back to "Sorvex measurement" for the session and the table and to
    // "Sorvex report" for the PDF. Otherwise the title is trimmed and loses characters such as the
    // slash and the colon, so "  A/B:C  " gives "ABC".
    const Case cases[] = {
        { Action::save, "", "Sorvex measurement 20240131-0905.sorvex", "측정 세션 저장", "*.sorvex" },
        { Action::save, "  A/B:C  ", "ABC 20240131-0905.sorvex", "측정 세션 저장", "*.sorvex" },
        { Action::pdf, "", "Sorvex report 20240131-0905.pdf", "PDF로 저장", "*.pdf" },
        { Action::pdf, "Job", "Job 20240131-0905.pdf", "PDF로 저장", "*.pdf" },
        { Action::html, "김씨 튜닝", "김씨 튜닝 20240131-0905.html", "HTML 리포트 저장", "*.html" },
        { Action::csv, "Job", "Job 20240131-0905.csv", "CSV 내보내기", "*.csv" },
        { Action::csv, "", "Sorvex measurement 20240131-0905.csv", "CSV 내보내기", "*.csv" },
    };
    // Every chooser here is cancelled, so only the request is tested: no file is written and no
    // save job is left running to block the next click.
    answer = juce::File();
    for (const auto& c : cases)
    {
        panel.editor (Field::title).setText (utf8 (c.title), false);
        requests.clear();
        click (c.action);
        ASSERT_EQ (requests.size(), 1u) << c.expected;
        EXPECT_EQ (requests[0].start.getFileName(), utf8 (c.expected));
        EXPECT_EQ (requests[0].start.getParentDirectory(), ReportFiles::documentsFolder());
        EXPECT_EQ (requests[0].title, utf8 (c.chooserTitle));
        EXPECT_EQ (requests[0].pattern, c.pattern);
        EXPECT_TRUE (requests[0].save);
    }

    requests.clear();
    click (Action::load);
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].start, ReportFiles::documentsFolder());
    EXPECT_FALSE (requests[0].save);
    EXPECT_TRUE (ReportFiles::documentsFolder().isDirectory());

    // Cancelling changed nothing: the help text is still there.
    EXPECT_TRUE (panel.getStatusText().startsWith (utf8 ("측정한 내용은")));
}

TEST_F (SessionPanelTest, WithoutResultsTheActionsOnlyExplain)
{
    session = {};
    const std::pair<Action, const char*> messages[] = {
        { Action::save, "저장할 측정 결과가 없습니다. 먼저 측정을 하세요." },
        { Action::pdf, "PDF로 만들 측정 결과가 없습니다." },
        { Action::html, "리포트로 만들 측정 결과가 없습니다." },
        { Action::csv, "내보낼 표가 없습니다." },
        { Action::preview, "미리 볼 측정 결과가 없습니다. 먼저 측정을 하세요." },
    };
    for (const auto& [action, message] : messages)
    {
        click (action);
        EXPECT_EQ (panel.getStatusText(), utf8 (message));
    }
    // The check for results comes before the chooser: no file was asked for and no preview opened.
    EXPECT_TRUE (requests.empty());
    EXPECT_TRUE (previewed.empty());

    // A room-acoustics result alone is a report but no table.
    session.acoustics.present = true;
    answer = juce::File();
    for (auto action : { Action::save, Action::pdf, Action::html })
        click (action);
    EXPECT_EQ (requests.size(), 3u);
    click (Action::csv);
    // Still 3: the refused CSV click opened no chooser, though the same session passed for the
    // three before it.
    EXPECT_EQ (requests.size(), 3u);
    EXPECT_EQ (panel.getStatusText(), utf8 ("내보낼 표가 없습니다."));
    click (Action::preview);
    EXPECT_EQ (previewed.size(), 1u);
    EXPECT_EQ (panel.getStatusText(), utf8 ("미리보기 창에서 PDF 또는 HTML로 바로 저장할 수 있습니다."));
}

TEST_F (SessionPanelTest, ExtensionsAreForcedButAnotherFileIsNeverOverwrittenUnasked)
{
    struct Case { const char* chosen; const char* written; };
    // A name without an extension gets one added, a foreign one is replaced, and the right one in
    // another case is kept as typed.
    const Case cases[] = { { "plain", "plain.sorvex" }, { "x.txt", "x.sorvex" }, { "X.SORVEX", "X.SORVEX" } };
    for (const auto& c : cases)
    {
        answer = file (c.chosen);
        clickAndFinish (Action::save);
        EXPECT_TRUE (file (c.written).existsAsFile()) << c.written;
        EXPECT_EQ (panel.getStatusText(), utf8 ("세션을 저장했습니다: ") + c.written);
        EXPECT_EQ (panel.getStatusDetail(), utf8 ("위치: ") + file (c.written).getParentDirectory().getFullPathName());
        EXPECT_EQ (panel.getStatusTone(), SessionPanel::Tone::done);
    }
    EXPECT_FALSE (file ("x.txt").exists());

    // "report" typed over an existing report.pdf: the chooser asked about "report" only.
    ASSERT_TRUE (file ("report.pdf").replaceWithText ("an older report"));
    answer = file ("report");
    click (Action::pdf);
    // The real target, report.pdf, differs from the chosen name and exists, so the panel refuses
    // and leaves it untouched rather than overwrite a file the user was not asked about.
    EXPECT_EQ (file ("report.pdf").loadFileAsString(), "an older report");
    EXPECT_EQ (panel.getStatusText(), ReportFiles::overwriteMessage (file ("report.pdf")));
    EXPECT_TRUE (opened.isEmpty());

    // Chosen with its extension, the chooser has asked: it is replaced.
    answer = file ("report.pdf");
    click (Action::pdf);
    EXPECT_NE (file ("report.pdf").loadFileAsString(), "an older report");
}

TEST_F (SessionPanelTest, SavedSessionLoadsBackIntoTheEditorsAndThePanels)
{
    // Title and vehicle lose the white space around them, the tab and the full-width space U+3000
    // included, while the notes keep their leading spaces and blank lines exactly.
    panel.editor (Field::title).setText (utf8 ("  작업 제목  "), false);
    panel.editor (Field::vehicle).setText (utf8 ("\tCar\u3000"), false);
    panel.editor (Field::engineer).setText ("", false);
    panel.editor (Field::notes).setText (utf8 ("  첫 줄\n\n  셋째 줄 "), false);

    const auto record = panel.buildRecord();
    EXPECT_EQ (record.title, utf8 ("작업 제목"));
    EXPECT_EQ (record.vehicle, "Car");
    EXPECT_EQ (record.notes, utf8 ("  첫 줄\n\n  셋째 줄 "));
    EXPECT_EQ (record.app, "2.0.8");
    EXPECT_EQ (record.channels.size(), 9u);

    answer = file ("job.sorvex");
    clickAndFinish (Action::save);
    ASSERT_TRUE (answer.existsAsFile());

    // A second panel shares no editors with the first, so what it shows after loading can only
    // come from the file.
    SessionPanel other;
    std::vector<Session::Data> applied;
    other.onSessionLoaded = [&] (const Session::Data& d) { applied.push_back (d); };
    // Hands back the last applied record, so the summary checked below describes the loaded
    // session with its 9 channels.
    other.getSession = [&] { return applied.empty() ? Session::Data() : applied.back(); };
    other.chooseFile = panel.chooseFile;
    // The file holds an empty engineer and this text must disappear, so loading has to overwrite
    // editors with empty values too.
    other.editor (Field::engineer).setText ("someone", false);
    other.button (Action::load).onClick();
    finish (other);

    ASSERT_EQ (applied.size(), 1u);
    EXPECT_EQ (applied[0].channels.size(), 9u);
    EXPECT_EQ (applied[0].format, 2);
    EXPECT_EQ (other.editor (Field::title).getText(), utf8 ("작업 제목"));
    EXPECT_EQ (other.editor (Field::notes).getText(), utf8 ("  첫 줄\n\n  셋째 줄 "));
    EXPECT_TRUE (other.editor (Field::engineer).getText().isEmpty());
    // The date reads as the reports show it ("2026-12-15 21:36"), not as the file's ISO stamp.
    const auto status = other.getStatusText();
    // The expected day is today's, not that of panel.clock, which is in 2024: the clock sets the
    // file names, not the creation time.
    EXPECT_TRUE (status.startsWith (utf8 ("불러왔습니다: job.sorvex   측정 채널 9개   (측정일 ")
                                    + juce::Time::getCurrentTime().formatted ("%Y-%m-%d "))) << status;
    EXPECT_TRUE (status.endsWith (")")) << status;
    // What follows the last space is like "21:36)", five characters and the bracket, so a time
    // with seconds would fail here.
    EXPECT_EQ (status.fromLastOccurrenceOf (" ", false, false).length(), 6) << "hh:mm)";
    EXPECT_FALSE (status.contains ("T")) << status;
    EXPECT_FALSE (status.contains (applied[0].createdAt)) << status;
    EXPECT_TRUE (other.getSummaryText().contains (utf8 ("· 측정된 채널: 9개")));

    // A format-1 file without a creation time, then a file that is not a session.
    ASSERT_TRUE (file ("old.sorvex").replaceWithText ("{ \"format\": 1, \"title\": \"Old\" }"));
    answer = file ("old.sorvex");
    other.button (Action::load).onClick();
    finish (other);
    // Without a creation time the date part is left out instead of shown empty, and the format-1
    // note about the missing calibration is added.
    EXPECT_EQ (other.getStatusText(), utf8 ("불러왔습니다: old.sorvex   측정 채널 0개"
                                            "   · 1.x 파일: 보정 설정이 없어 이 측정을 '보정 전'으로 둡니다"));

    ASSERT_TRUE (file ("bad.sorvex").replaceWithText ("not json"));
    answer = file ("bad.sorvex");
    other.button (Action::load).onClick();
    finish (other);
    // The two are the job and the old file; the unreadable one was not applied, and the editors
    // keep the old file's title.
    EXPECT_EQ (applied.size(), 2u);
    EXPECT_EQ (other.editor (Field::title).getText(), "Old");
    EXPECT_FALSE (other.getStatusText().startsWith (utf8 ("불러왔습니다")));
    EXPECT_FALSE (other.getStatusText().isEmpty());
}

TEST_F (SessionPanelTest, ReportsAreWrittenAndOnlyTheWrittenFileIsOpened)
{
    answer = file ("r");
    click (Action::pdf);
    // Counted from the same record and pictures the panel writes, so the number in the status can
    // be checked without Poppler.
    const int pages = Report::pageCount (panel.buildRecord(), shots);
    EXPECT_EQ (panel.getStatusText(), utf8 ("PDF를 저장했습니다 (") + juce::String (pages) + utf8 ("페이지): r.pdf"));
    EXPECT_EQ (opened, juce::StringArray { file ("r.pdf").getFullPathName() });
    EXPECT_TRUE (PdfFile::read (file ("r.pdf")).contains ("/Subtype /Image"));
    if (Poppler::available())
    {
        EXPECT_EQ (Poppler::pageCount (file ("r.pdf")), pages);
    }

    answer = file ("r.html");
    click (Action::html);
    EXPECT_EQ (panel.getStatusText(), utf8 ("리포트를 만들었습니다: r.html"));
    EXPECT_TRUE (panel.getStatusDetail().endsWith (utf8 ("   (브라우저에서 열고 인쇄 → PDF로 저장하면 됩니다)")));
    EXPECT_EQ (opened.size(), 2);
    EXPECT_TRUE (file ("r.html").loadFileAsString().contains ("data:image/png;base64,"));

    answer = file ("t.csv");
    click (Action::csv);
    EXPECT_EQ (panel.getStatusText(), utf8 ("CSV를 저장했습니다: t.csv"));
    // Unchanged at 2: a CSV is saved but not opened, unlike the two reports.
    EXPECT_EQ (opened.size(), 2);

    // A writer's failure is shown as it is, and nothing is opened.
    ASSERT_TRUE (file ("blocker").replaceWithText ("x"));
    answer = file ("blocker").getChildFile ("r.pdf");
    click (Action::pdf);
    EXPECT_EQ (panel.getStatusText(), utf8 ("PDF 파일을 저장할 수 없습니다. 경로와 쓰기 권한을 확인하세요."));
    EXPECT_EQ (panel.getStatusTone(), SessionPanel::Tone::problem);
    EXPECT_EQ (opened.size(), 2);

    // What is written is the state at the click, the pictures those after the choice.
    click (Action::preview);
    ASSERT_EQ (previewed.size(), 1u);
    EXPECT_EQ (previewed[0].first.channels.size(), 9u);
    EXPECT_EQ (previewed[0].second, 2u);
}

TEST_F (SessionPanelTest, SummaryListsWhatASaveWouldHold)
{
    // Six names are listed and the rest counted: 9 channels give six names and "외 3". The two
    // channels below are listed in full with no such ending.
    EXPECT_EQ (SessionPanel::summaryText (session),
               utf8 ("저장 대상\n"
                     "· 측정된 채널: 9개  (프론트 좌 트위터, 프론트 좌 미드, 프론트 좌 우퍼, 프론트 우 트위터, 프론트 우 미드, "
                     "프론트 우 우퍼 외 3)\n"
                     "· 왜율 측정: 있음\n"
                     "· 실내 음향: 있음\n"
                     "· 측정 기준: 출력 -20.0 dBFS · 마이크 보정 12.3 dB"));

    // Distortion, acoustics and levels are left at their defaults, which read as 없음, 0.0 dBFS and
    // no microphone calibration.
    Session::Data two;
    two.channels = { ReportFixture::channel ("a", "A", 1.0f), ReportFixture::channel ("b", "B", 1.0f) };
    EXPECT_EQ (SessionPanel::summaryText (two),
               utf8 ("저장 대상\n· 측정된 채널: 2개  (A, B)\n· 왜율 측정: 없음\n· 실내 음향: 없음\n"
                     "· 측정 기준: 출력 0.0 dBFS · 마이크 보정 없음"));
    EXPECT_TRUE (SessionPanel::summaryText ({}).contains (utf8 ("· 측정된 채널: 0개\n")));

    // Built when the panel is shown, from the provider, not the editors.
    EXPECT_TRUE (panel.getSummaryText().isEmpty());
    // setVisible does nothing when the state is already the wanted one, so hiding first makes the
    // next call a real change that the panel reacts to.
    panel.setVisible (false);
    panel.setVisible (true);
    EXPECT_EQ (panel.getSummaryText(), SessionPanel::summaryText (session));
}

// Saving and loading run beside the window: the click returns at once with a progress bar
// and the two file buttons off, the record is applied when the reading is done, and
// another save or load waits for the first.
TEST_F (SessionPanelTest, SaveAndLoadRunBesideTheWindow)
{
    answer = file ("big.sorvex");
    click (Action::save);
    EXPECT_TRUE (panel.isBusy());
    EXPECT_FALSE (panel.button (Action::save).isEnabled());
    EXPECT_FALSE (panel.button (Action::load).isEnabled());
    EXPECT_TRUE (panel.getStatusText().startsWith (utf8 ("세션을 저장하는 중입니다")));
    click (Action::load);                 // waits: no second job, no chooser
    EXPECT_EQ (requests.size(), 1u);
    finish (panel);
    EXPECT_EQ (panel.getStatusText(), utf8 ("세션을 저장했습니다: ") + answer.getFileName());
    EXPECT_TRUE (panel.button (Action::load).isEnabled());
    panel.setSize (1328, 756);
    EXPECT_TRUE (writeGalleryImage (snapshot (panel), "session-saved.png"));

    click (Action::load);
    EXPECT_TRUE (panel.isBusy());
    EXPECT_TRUE (loaded.empty());         // nothing applied before the reading is done
    EXPECT_TRUE (writeGalleryImage (snapshot (panel), "session-loading.png"));
    finish (panel);
    ASSERT_EQ (loaded.size(), 1u);
    EXPECT_EQ (loaded[0].channels.size(), 9u);
    EXPECT_TRUE (panel.getStatusText().startsWith (utf8 ("불러왔습니다: big.sorvex")));
    EXPECT_TRUE (panel.button (Action::save).isEnabled());
}

// Notes of a megabyte without a space load, show and paint at once (JUCE's editor would
// lay the word out for minutes): shortened and read-only on screen, whole in the record
// and in the next save.
TEST_F (SessionPanelTest, LongNotesShowShortenedAndStayWhole)
{
    // 1 << 20 is 1048576 characters without a break; the different last character makes the
    // comparisons below fail if the tail was lost.
    const auto notes = juce::String::repeatedString ("x", 1 << 20) + utf8 ("끝");
    session.notes = notes;
    juce::String error;
    ASSERT_TRUE (Session::save (session, file ("long.sorvex"), error));

    answer = file ("long.sorvex");
    clickAndFinish (Action::load);
    auto& editor = panel.editor (Field::notes);
    EXPECT_TRUE (editor.isReadOnly());
    // A hundredth more than the limit is allowed for the line breaks that splitting a long word
    // adds.
    EXPECT_LT (editor.getText().length(), NotesDisplay::maxShownCharacters + NotesDisplay::maxShownCharacters / 100);
    EXPECT_TRUE (editor.getText().startsWith (juce::String::repeatedString ("x", NotesDisplay::maxWordCharacters) + "\n"));
    EXPECT_TRUE (panel.getStatusText().contains (utf8 ("메모가 길어 앞부분만 보여 줍니다")));
    panel.setSize (1328, 756);
    EXPECT_TRUE (writeGalleryImage (snapshot (panel), "session-long-notes.png"));

    // The record must not take the editor's shortened text, otherwise the next save would cut the
    // user's notes for good.
    EXPECT_EQ (panel.buildRecord().notes, notes);
    answer = file ("again.sorvex");
    clickAndFinish (Action::save);
    Session::Data again;
    ASSERT_TRUE (Session::load (again, file ("again.sorvex"), error));
    EXPECT_EQ (again.notes, notes);

    // Notes the editor can hold are shown as they are, and editable again.
    const auto fitting = juce::String::repeatedString (utf8 ("도어 진동 "), 1000);
    EXPECT_TRUE (NotesDisplay::fitsEditor (fitting));
    EXPECT_FALSE (NotesDisplay::fitsEditor (juce::String::repeatedString ("y", NotesDisplay::maxWordCharacters + 1)));
    session.notes = fitting;
    ASSERT_TRUE (Session::save (session, file ("short.sorvex"), error));
    answer = file ("short.sorvex");
    clickAndFinish (Action::load);
    EXPECT_FALSE (editor.isReadOnly());
    EXPECT_EQ (editor.getText(), fitting);
    EXPECT_EQ (panel.buildRecord().notes, fitting);
}

// Pictures of the panel at the usual content size and at the smallest window,
// <build>/gallery/session-*.png, for a look by eye.
TEST_F (SessionPanelTest, Gallery)
{
    panel.editor (Field::title).setText (utf8 ("김OO님 튜닝 (작업 후)"), false);
    panel.editor (Field::notes).setText (utf8 ("도어 트림 진동 있음.\n서브우퍼 위상 확인 필요."), false);
    // The panel has not been shown in this test, so without this call the summary would be empty
    // in the pictures.
    panel.refreshSummary();
    for (auto [w, h] : { std::pair<int, int> { 1328, 756 }, std::pair<int, int> { 988, 556 } })
    {
        panel.setSize (w, h);
        const auto image = snapshot (panel);
        EXPECT_GT (ink (image, { 20, 20, 200, 30 }, Theme::cardFill), 20);   // the card title is drawn
        EXPECT_TRUE (writeGalleryImage (image, "session-" + juce::String (w) + "x" + juce::String (h) + ".png"));
    }
}

// A session with a damaged value loads with everything else, and the load's message names
// what could not be read.
TEST_F (SessionPanelTest, ADamagedValueIsNamedAndTheRestLoads)
{
    // The first channel's noiseDoubtDb is text, and one distortion id contains a NUL written as a
    // JSON escape, which the raw string passes on unchanged to the parser.
    ASSERT_TRUE (file ("damaged.sorvex").replaceWithText (
        R"({ "format": 2, "title": "kept", "channels": [ { "id": "fl_tw", "noiseDoubtDb": "damaged" }, { "id": "sub" } ],
             "distortion": { "channels": [ "fl_tw", "x\u0000y" ] } })"));
    answer = file ("damaged.sorvex");
    clickAndFinish (Action::load);
    ASSERT_EQ (loaded.size(), 1u);
    // Both channels stay: a damaged field costs its own value, not the measurement that holds it.
    EXPECT_EQ (loaded[0].channels.size(), 2u);
    EXPECT_EQ (loaded[0].distortion.channels, juce::StringArray ("fl_tw"));
    EXPECT_EQ (panel.editor (Field::title).getText(), "kept");
    const auto status = panel.getStatusText();
    EXPECT_TRUE (status.startsWith (utf8 ("불러왔습니다: damaged.sorvex   측정 채널 2개"))) << status;
    EXPECT_TRUE (status.contains (utf8 ("손상: 왜곡 측정의 채널 id 1개를 읽을 수 없어 뺐습니다"))) << status;
    EXPECT_TRUE (status.contains (utf8 ("손상: 소음 허용치를 읽을 수 없는 측정 1개"))) << status;
}

// Closing while a large session is read stops the reading instead of holding the window
// until it ends: nothing is readied for the panels and nothing applied.
TEST_F (SessionPanelTest, ClosingDuringALoadStopsIt)
{
    // 4 channels of 3000000 samples are 12 million floats, 48 MB in memory, so that the reading is
    // still going on when finishJobNow is called.
    Session::Data big;
    for (int i = 0; i < 4; ++i)
    {
        ChannelMeasurement m;
        m.id = "ch" + juce::String (i);
        m.ir.assign (3000000, 0.25f);
        big.channels.push_back (std::move (m));
    }
    juce::String error;
    ASSERT_TRUE (Session::save (big, file ("big.sorvex"), error)) << error;
    big = {};

    // Atomic because the preparation may run on the job's thread while the test reads the count
    // here.
    std::atomic<int> readied { 0 };
    // The outer lambda supplies the work; the inner one is the work itself and counts only when it
    // is run on a record that was read.
    panel.getLoadPreparation = [&readied] { return SessionPanel::RecordWork ([&readied] (Session::Data&) { ++readied; }); };
    answer = file ("big.sorvex");
    click (Action::load);
    ASSERT_TRUE (panel.isBusy());
    panel.finishJobNow();                 // what closing the window does
    EXPECT_FALSE (panel.isBusy());
    EXPECT_EQ (readied.load(), 0);
    EXPECT_TRUE (loaded.empty());

    // The same file loads whole when nobody closes.
    clickAndFinish (Action::load);
    ASSERT_EQ (loaded.size(), 1u);
    EXPECT_EQ (readied.load(), 1);
}
