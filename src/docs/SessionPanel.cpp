/*
 * Turns the measurements the program holds into files and reads sessions back. Each file action
 * takes a record through the provider callbacks, checks that it holds something to write, asks for
 * a target and then writes. CSV, HTML and PDF are written at once on the message thread, while a
 * session save or load becomes a FileJob: startJob launches its thread, a timer polls it through
 * checkJob, and a loaded record goes on to applyLoaded. One job at most exists at a time, and its
 * record belongs to the worker until finished is set. setStatus and resized work as a pair,
 * because the tone of a message and the visible progress bar decide the layout.
 */
#include "docs/SessionPanel.h"

#include "docs/NotesDisplay.h"
#include "docs/PdfVector.h"
#include "docs/ReportCsv.h"
#include "docs/ReportFormat.h"
#include "docs/ReportHtml.h"
#include "docs/ReportPages.h"
#include "docs/ReportPreview.h"
#include "model/SessionFile.h"
#include "model/SessionFolder.h"
#include "model/TextChars.h"
#include "ui/ButtonStyles.h"
#include "ui/Theme.h"

#include <thread>

/** One save or load on its own thread. The thread writes the outcome, then sets finished;
    the panel's timer reads it only after that. */
struct SessionPanel::FileJob
{
    bool saving = false;
    juce::File file;
    // Not atomic: between the start of the thread and finished turning true only the worker may
    // touch it. The same holds for error, ok and channelCount.
    Session::Data record;        // saving: what is written; loading: what was read
    RecordWork work;             // saving: adds the curves; loading: readies the record
    int channelCount = 0;        // loading: the channels read, before work took them
    // Written by the worker and read by the timer while the job runs, hence atomic. It may also
    // hold busyProgress, which lies outside 0 to 1.
    std::atomic<float> progress { 0.0f };
    std::atomic<bool> finished { false };
    // Passed to Session::load only; a save gets no such flag.
    std::atomic<bool> stop { false };   // loading: the panel goes, so the record is not wanted
    bool ok = false;
    juce::String error;
    std::thread thread;

    // The join is also needed because destroying a std::thread that is still joinable ends the
    // program. After checkJob has joined, the test is false and nothing is waited for.
    ~FileJob()
    {
        // A save is never abandoned half-way: the panel waits for it.
        if (thread.joinable())
            thread.join();
    }
};

namespace
{
    // The literals here hold UTF-8 bytes, which juce::String's plain const char* constructor does
    // not accept beyond ASCII, so Korean text has to pass through here.
    juce::String korean (const char* text)   { return juce::String::fromUTF8 (text); }

    // The titles and messages are raw UTF-8 and go through korean() before they are shown. The
    // extension is stored without its dot; startFileAction puts "*." before it for the chooser's
    // pattern.
    struct ActionInfo
    {
        const char* chooserTitle;
        const char* extension;
        const char* noResults;
    };

    // showPreview reads only noResults, and doLoad only the title; the actions that go through
    // startFileAction use all three.
    ActionInfo info (SessionPanel::Action action)
    {
        switch (action)
        {
            case SessionPanel::Action::save:    return { "측정 세션 저장", "sorvex", "저장할 측정 결과가 없습니다. 먼저 측정을 하세요." };
            case SessionPanel::Action::pdf:     return { "PDF로 저장", "pdf", "PDF로 만들 측정 결과가 없습니다." };
            case SessionPanel::Action::html:    return { "HTML 리포트 저장", "html", "리포트로 만들 측정 결과가 없습니다." };
            case SessionPanel::Action::csv:     return { "CSV 내보내기", "csv", "내보낼 표가 없습니다." };
            case SessionPanel::Action::load:    return { "측정 세션 불러오기", "sorvex", "" };
            case SessionPanel::Action::preview:
            default:                            return { "", "", "미리 볼 측정 결과가 없습니다. 먼저 측정을 하세요." };
        }
    }

    // Room acoustics alone are enough for a session, a preview or a report, but not for a CSV: a
    // record with no channels and no distortion but with acoustics passes for pdf and is refused
    // for csv.
    bool hasResults (const Session::Data& d, SessionPanel::Action action)
    {
        if (action == SessionPanel::Action::csv)
            return ! d.channels.empty() || d.distortion.present;
        return ! d.channels.empty() || d.distortion.present || d.acoustics.present;
    }

    void styleQuietButton (juce::TextButton& b)
    {
        b.setColour (juce::TextButton::buttonColourId, Theme::controlFill);
        b.setColour (juce::TextButton::textColourOffId, Theme::valueText);
    }

    /** Cuts @p size to what is left of @p area and takes it from its top. */
    juce::Rectangle<int> takeTop (juce::Rectangle<int>& area, int size)
    {
        // With 12 pixels left, a request for 18 gives a slice of 12 and leaves an empty area, so
        // later slices have no height instead of running out of the card.
        return area.removeFromTop (juce::jmin (size, area.getHeight()));
    }

    juce::Rectangle<int> takeLeft (juce::Rectangle<int>& area, int size)
    {
        return area.removeFromLeft (juce::jmin (size, area.getWidth()));
    }
}

SessionPanel::SessionPanel()
{
    // Both arrays follow the order of the Field enum, since editor() turns a Field straight into
    // an index. A new field needs an entry here, in the enum and in the array sizes.
    const char* labelTexts[] = { "작업 제목", "차량", "측정자", "메모  (리포트에 그대로 실립니다)" };
    const char* emptyTexts[] = { "예: 김OO님 튜닝 (작업 후)", "예: 중형 세단 / 2021", "", "" };
    for (int i = 0; i < 4; ++i)
    {
        auto& label = fieldLabels[i];
        label.setText (korean (labelTexts[i]), juce::dontSendNotification);
        label.setFont (juce::Font (11.5f, juce::Font::bold));
        label.setColour (juce::Label::textColourId, Theme::bodyText);
        addAndMakeVisible (label);

        auto& e = editors[i];
        e.setFont (juce::Font (13.0f));
        e.setColour (juce::TextEditor::backgroundColourId, Theme::controlFill);
        e.setColour (juce::TextEditor::textColourId, Theme::valueText);
        e.setColour (juce::TextEditor::outlineColourId, Theme::outline);
        if (*emptyTexts[i] != 0)
            e.setTextToShowWhenEmpty (korean (emptyTexts[i]), Theme::secondaryText);
        addAndMakeVisible (e);
    }
    auto& notes = editor (Field::notes);
    notes.setMultiLine (true, true);
    notes.setReturnKeyStartsNewLine (true);

    // Same order as the Action enum, because button() indexes by it. A swapped text would sit on a
    // button that does something else.
    const char* buttonTexts[] = { "리포트 미리보기", "PDF로 저장...", "세션 저장...", "세션 불러오기...",
                                  "HTML 리포트 만들기...", "CSV 내보내기..." };
    for (int i = 0; i < 6; ++i)
    {
        buttons[i].setButtonText (korean (buttonTexts[i]));
        styleQuietButton (buttons[i]);
        addAndMakeVisible (buttons[i]);
    }
    // Comes after the loop, so the primary style is applied on top of the quiet one that every
    // button has just been given.
    stylePrimaryButton (button (Action::preview));
    button (Action::preview).onClick = [this] { showPreview(); };
    button (Action::pdf).onClick = [this] { doPdf(); };
    button (Action::save).onClick = [this] { doSave(); };
    button (Action::load).onClick = [this] { doLoad(); };
    button (Action::html).onClick = [this] { doReport(); };
    button (Action::csv).onClick = [this] { doCsv(); };

    summaryLabel.setFont (juce::Font (12.5f));
    summaryLabel.setColour (juce::Label::textColourId, Theme::bodyText);
    summaryLabel.setJustificationType (juce::Justification::topLeft);
    addAndMakeVisible (summaryLabel);

    statusLabel.setJustificationType (juce::Justification::topLeft);
    statusDetail.setFont (juce::Font (11.5f));
    statusDetail.setColour (juce::Label::textColourId, Theme::secondaryText);
    statusDetail.setJustificationType (juce::Justification::topLeft);
    addAndMakeVisible (statusDetail);
    progressBar.setColour (juce::ProgressBar::backgroundColourId, Theme::controlFill);
    progressBar.setColour (juce::ProgressBar::foregroundColourId, Theme::accent);
    // Added as a hidden child: startJob shows it and checkJob hides it again.
    addChildComponent (progressBar);
    // Must be set before the timer is first started, because timerCallback calls tick without
    // testing it.
    jobTimer.tick = [this] { checkJob(); };

    // The panel has no size yet, so this sets the text and tone without a layout; the first
    // resized() uses them.
    setStatus (korean ("측정한 내용은 앱을 닫으면 사라집니다. 여기서 저장해 두면 다음에 그대로 불러오거나, "
                       "고객에게 줄 리포트로 만들 수 있습니다."));
    addAndMakeVisible (statusLabel);
}

SessionPanel::~SessionPanel()
{
    // The chooser goes before the job, so that a late choice cannot start another job after
    // finishJobNow has waited for the last one.
    chooser.reset();
    finishJobNow();
}

bool SessionPanel::isSaving() const noexcept
{
    return job != nullptr && job->saving;
}

double SessionPanel::getJobProgress() const noexcept
{
    return job != nullptr ? (double) job->progress.load() : 1.0;
}

// Blocks the calling thread until the worker has ended. No status is shown and onSessionLoaded is
// not called; with no job, it merely stops the timer.
void SessionPanel::finishJobNow()
{
    jobTimer.stopTimer();
    // A load nobody will apply is stopped rather than waited for: closing during a large
    // one would otherwise hold the window for seconds. A save is always finished.
    if (job != nullptr && ! job->saving)
        job->stop = true;
    // Runs ~FileJob, which joins. The stop flag has to be set before this, or a load would be read
    // to its end first.
    job.reset();
}

//==============================================================================
Session::Data SessionPanel::buildRecord() const
{
    // Without a provider a default record is used, so the typed fields can still be filled in and
    // hasResults makes the decision.
    return withTypedFields (getSession ? getSession() : Session::Data());
}

Session::Data SessionPanel::withTypedFields (Session::Data record) const
{
    // Korean input methods type the ideographic space too: trim by Unicode, not the C locale.
    record.title = TextChars::trim (editors[(int) Field::title].getText());
    record.vehicle = TextChars::trim (editors[(int) Field::vehicle].getText());
    record.engineer = TextChars::trim (editors[(int) Field::engineer].getText());
    // While heldNotes is set the editor shows only a shortened text, and saving that would cut the
    // notes. Unlike the other three fields, notes are not trimmed.
    record.notes = heldNotes ? *heldNotes : editors[(int) Field::notes].getText();
    record.app = SORVEX_VERSION_STRING;
    return record;
}

// Reads only the channels' number and names, never their curves, so the light record from
// getOutline is enough.
juce::String SessionPanel::summaryText (const Session::Data& d)
{
    const int n = (int) d.channels.size();
    auto channels = korean ("· 측정된 채널: ") + juce::String (n) + korean ("개");
    if (n > 0)
    {
        juce::StringArray names;
        // At most six names are listed. With 8 channels the line gives the count 8, six names and
        // then a remainder of 8 - 6 = 2.
        for (int i = 0; i < juce::jmin (n, 6); ++i)
            names.add (d.channels[(size_t) i].name);
        channels << "  (" << names.joinIntoString (", ");
        if (n > 6)
            channels << korean (" 외 ") << juce::String (n - 6);
        channels << ")";
    }

    return juce::StringArray {
        korean ("저장 대상"),
        channels,
        korean ("· 왜율 측정: ") + korean (d.distortion.present ? "있음" : "없음"),
        korean ("· 실내 음향: ") + korean (d.acoustics.present ? "있음" : "없음"),
        korean ("· 측정 기준: 출력 ") + Report::fixed (d.outputRefDBFS, 1) + korean (" dBFS · 마이크 보정 ")
            + (d.micCalibrated ? Report::fixed (d.micCalOffset, 1) + " dB" : korean ("없음")),
    }.joinIntoString ("\n");
}

void SessionPanel::refreshSummary()
{
    // Tries getOutline first, then the full getSession, then a default record. The typed fields
    // are left out because the summary does not show them.
    const auto record = getOutline ? getOutline() : getSession ? getSession() : Session::Data();
    summaryLabel.setText (summaryText (record), juce::dontSendNotification);
}

void SessionPanel::visibilityChanged()
{
    // This is called on hiding as well, when there is no reason to ask the provider for a record.
    if (isVisible())
        refreshSummary();
}

void SessionPanel::setStatus (const juce::String& text, Tone tone, const juce::String& detail)
{
    statusTone = tone;
    statusLabel.setFont (tone == Tone::hint ? juce::Font (11.5f) : juce::Font (15.0f, juce::Font::bold));
    statusLabel.setColour (juce::Label::textColourId,
                           tone == Tone::done ? Theme::good : tone == Tone::problem ? Theme::bad : Theme::secondaryText);
    statusLabel.setText (text, juce::dontSendNotification);
    statusDetail.setText (detail, juce::dontSendNotification);
    // The tone decides how resized() shares the space between headline and detail, so a new status
    // needs a new layout. An empty panel is skipped.
    if (! getLocalBounds().isEmpty())
        resized();
}

Report::Snapshots SessionPanel::reportShots() const
{
    return getReportShots ? getReportShots() : Report::Snapshots();
}

//==============================================================================
void SessionPanel::showPreview()
{
    // The pictures are asked for only after the record has passed the check. Both are then moved,
    // not copied, into the preview.
    auto record = buildRecord();
    if (! hasResults (record, Action::preview))
    {
        setStatus (korean (info (Action::preview).noResults));
        return;
    }

    auto shots = reportShots();
    if (openPreview)
        openPreview (std::move (record), std::move (shots));
    else
        ReportPreview::show (std::move (record), std::move (shots));
    setStatus (korean ("미리보기 창에서 PDF 또는 HTML로 바로 저장할 수 있습니다."));
}

void SessionPanel::doSave()      { startFileAction (Action::save); }
void SessionPanel::doReport()    { startFileAction (Action::html); }
void SessionPanel::doPdf()       { startFileAction (Action::pdf); }
void SessionPanel::doCsv()       { startFileAction (Action::csv); }

void SessionPanel::startFileAction (Action action)
{
    // Only a save is held back by a running job; reports and CSV can be made meanwhile, since they
    // do not use the job.
    if (action == Action::save && isBusy())
        return;

    // Built once and handed on by pointer: a large session is never copied again here. A
    // save takes its curves on its own thread when the provider offers that.
    RecordWork addCurves;
    // Shared because the chooser's callback has to be copyable: copying the lambda then copies a
    // pointer, not the session.
    std::shared_ptr<Session::Data> record;
    if (action == Action::save && getSaveRecord)
    {
        // The record comes without curves, yet it must already list its channels, because
        // hasResults below counts them before addCurves has run.
        auto saveRecord = getSaveRecord();
        record = std::make_shared<Session::Data> (withTypedFields (std::move (saveRecord.record)));
        addCurves = std::move (saveRecord.addCurves);
    }
    else
    {
        record = std::make_shared<Session::Data> (buildRecord());
    }
    const auto about = info (action);
    if (! hasResults (*record, action))
    {
        setStatus (korean (about.noResults));
        return;
    }

    const auto folder = ReportFiles::documentsFolder();
    ReportFiles::ChooserRequest request;
    request.title = korean (about.chooserTitle);
    request.pattern = juce::String ("*.") + about.extension;
    // Picks the default file name: html and pdf are named as reports, a session and a CSV as
    // measurements.
    const bool report = action == Action::html || action == Action::pdf;
    request.start = ReportFiles::defaultFile (folder, record->title, report ? "Sorvex report" : "Sorvex measurement",
                                              about.extension, clock());

    // The chooser may answer after the panel has gone; the pointer is then null and the choice is
    // dropped.
    juce::Component::SafePointer<SessionPanel> safe (this);
    ReportFiles::launchChooser (chooser, chooseFile, request, [safe, action, record, addCurves] (const juce::File& chosen)
    {
        if (safe != nullptr)
            safe->finishFileAction (action, chosen, record, addCurves);
    });
}

// Second half of a file action, run once the chooser answers. It writes the record taken at the
// click, not a newer one.
void SessionPanel::finishFileAction (Action action, const juce::File& chosen, const std::shared_ptr<Session::Data>& held,
                                     const RecordWork& addCurves)
{
    const auto& record = *held;
    // An empty File counts as no choice, and the earlier status stays.
    if (chosen == juce::File())
        return;

    // From here on only target counts, as adding the extension can lead to a different file than
    // the one chosen. If that calls for a question, nothing is written: the message is shown and
    // the user has to start again.
    const auto target = ReportFiles::withExtension (chosen, info (action).extension);
    if (ReportFiles::needsOverwriteQuestion (chosen, target))
    {
        setStatus (ReportFiles::overwriteMessage (target), Tone::problem);
        return;
    }

    juce::String error;
    switch (action)
    {
        case Action::save:
        {
            // Asked again because time has passed since the check at the click, and a job may have
            // started while the chooser was open.
            if (isBusy())
                break;
            auto saving = std::make_unique<FileJob>();
            saving->saving = true;
            saving->file = target;
            // Empties the shared record that the reference above still names, so record must not
            // be read after this in the save case.
            saving->record = std::move (*held);
            saving->work = addCurves;
            startJob (std::move (saving));
            break;
        }

        // Written on the message thread, so the outcome is known here and shown directly, without
        // a job.
        case Action::csv:
            if (Report::writeCsv (record, target, error))
                setStatus (ReportFiles::savedMessage (korean ("CSV를 저장했습니다"), target), Tone::done,
                           ReportFiles::folderLine (target));
            else
                setStatus (error, Tone::problem);
            break;

        case Action::html:
        {
            // The pictures are taken now, after the choice, whereas the record dates from the
            // click.
            const auto shots = reportShots();
            if (! Report::writeHtml (record, target, shots, error))
            {
                setStatus (error, Tone::problem);
                break;
            }
            setStatus (ReportFiles::savedMessage (korean ("리포트를 만들었습니다"), target), Tone::done,
                       ReportFiles::folderLine (target) + korean ("   (브라우저에서 열고 인쇄 → PDF로 저장하면 됩니다)"));
            ReportFiles::openWritten (target);
            break;
        }

        case Action::pdf:
        {
            // The same pictures must serve both pageCount and paintPage, or the number of pages
            // might not match what is painted. The lambda refers to these locals, so it is valid
            // only within this case.
            const auto shots = reportShots();
            const int pages = Report::pageCount (record, shots);
            if (! PdfVector::write (pages, 595.0f, 842.0f,
                                    [&] (juce::Graphics& g, int page) { Report::paintPage (g, record, shots, page, 72); },
                                    target, error))
            {
                setStatus (error, Tone::problem);
                break;
            }
            setStatus (ReportFiles::savedMessage (korean ("PDF를 저장했습니다 (") + juce::String (pages) + korean ("페이지)"), target),
                       Tone::done, ReportFiles::folderLine (target));
            ReportFiles::openWritten (target);
            break;
        }

        // Neither comes this way: doLoad leads to finishLoad, and showPreview opens its window
        // without a file.
        case Action::load:
        case Action::preview:
        default:
            break;
    }
}

void SessionPanel::doLoad()
{
    if (isBusy())
        return;

    ReportFiles::ChooserRequest request;
    request.title = korean (info (Action::load).chooserTitle);
    request.start = ReportFiles::documentsFolder();
    request.pattern = "*.sorvex";
    request.save = false;

    juce::Component::SafePointer<SessionPanel> safe (this);
    ReportFiles::launchChooser (chooser, chooseFile, request, [safe] (const juce::File& chosen)
    {
        if (safe != nullptr)
            safe->finishLoad (chosen);
    });
}

void SessionPanel::finishLoad (const juce::File& chosen)
{
    // Covers a dismissed chooser and a job begun while it was open; a second job must not replace
    // a running one.
    if (chosen == juce::File() || isBusy())
        return;

    auto loading = std::make_unique<FileJob>();
    loading->file = chosen;
    // Called here, on the message thread, to obtain the work; the work itself runs later on the
    // worker. It may stay empty, and the worker tests for that.
    if (getLoadPreparation)
        loading->work = getLoadPreparation();
    startJob (std::move (loading));
}

// Expects that no job is running: the assignment would destroy the old one and wait for its
// thread. Both callers check isBusy first.
void SessionPanel::startJob (std::unique_ptr<FileJob> newJob)
{
    job = std::move (newJob);
    // The thread gets this pointer and not the panel. It stays valid because job owns the object,
    // and both ways of ending a job join the thread before the object is freed.
    auto* j = job.get();
    // A killed save may have left its temporary beside the session: gone once the folder is used.
    SessionFolder::remember (j->file);
    j->thread = std::thread ([j]
    {
        SessionFolder::tidy (j->file);
        // Gathering the curves (before a save) and readying them (after a load) take
        // seconds for a large session and report no fraction: the bar shows it is busy
        // rather than a 0 % or 100 % that does not move.
        if (j->saving && j->work)
        {
            // A value outside 0 to 1 makes juce::ProgressBar show activity instead of a fraction.
            j->progress = busyProgress;
            j->work (j->record);
        }
        j->ok = j->saving ? Session::save (j->record, j->file, j->error, &j->progress)
                          : Session::load (j->record, j->file, j->error, &j->progress, &j->stop);
        // Counted before the work below, which may move the channels out and leave none to count.
        j->channelCount = (int) j->record.channels.size();
        // Skipped when the reading failed or the panel no longer wants the record, so closing does
        // not wait for the preparation too.
        if (! j->saving && j->ok && j->work && ! j->stop.load())
        {
            j->progress = busyProgress;
            j->work (j->record);
        }
        // Freed here, not on the message thread: a large session is hundreds of megabytes.
        if (j->saving)
            j->record = {};
        // Has to be the last write. Once the timer sees true, it reads ok, error, record and
        // channelCount without a lock.
        j->finished = true;
    });

    // The bar holds a reference to this variable, so a value left from the last job would show
    // until the first tick.
    jobProgress = 0.0;
    // Made visible before the layout below, because resized() gives the bar room only when it is
    // visible.
    progressBar.setVisible (true);
    button (Action::save).setEnabled (false);
    button (Action::load).setEnabled (false);
    setStatus (korean (j->saving ? "세션을 저장하는 중입니다… 그동안 다른 작업을 해도 됩니다."
                                 : "세션을 불러오는 중입니다… 그동안 다른 작업을 해도 됩니다."));
    resized();
    // Polls every 50 ms, about 20 times a second, so an outcome appears shortly after the worker
    // ends.
    jobTimer.startTimer (50);
}

// Runs on the message thread, so it may touch components, which the worker does not.
void SessionPanel::checkJob()
{
    if (job == nullptr)
    {
        jobTimer.stopTimer();
        return;
    }

    jobProgress = (double) job->progress.load();
    if (! job->finished.load())
        return;

    jobTimer.stopTimer();
    // Taken out of the member first, so isBusy() is already false when the status is set and
    // onSessionLoaded runs. The job is freed when this method returns.
    const auto done = std::move (job);
    // Hardly waits, since setting finished was the thread's last step.
    done->thread.join();

    progressBar.setVisible (false);
    button (Action::save).setEnabled (true);
    button (Action::load).setEnabled (true);
    resized();

    // A failed load stops here: the fields, the held notes and the panels keep what they had.
    if (! done->ok)
        setStatus (done->error, Tone::problem);
    else if (done->saving)
        setStatus (ReportFiles::savedMessage (korean ("세션을 저장했습니다"), done->file), Tone::done,
                   ReportFiles::folderLine (done->file));
    else
        applyLoaded (done->record, done->file, done->channelCount);
}

void SessionPanel::showNotes (const juce::String& notes)
{
    auto& e = editor (Field::notes);
    if (NotesDisplay::fitsEditor (notes))
    {
        // Must be cleared for notes that fit, or withTypedFields would go on saving the notes of
        // an earlier file instead of the editor's text.
        heldNotes.reset();
        e.setReadOnly (false);
        e.setText (notes, false);
        return;
    }

    heldNotes = notes;
    e.setText (NotesDisplay::shortened (notes), false);
    // Read-only because withTypedFields ignores the editor while notes are held, so anything typed
    // would be lost.
    e.setReadOnly (true);
}

// The count comes separately because the load's preparation may have emptied record.channels by
// now.
void SessionPanel::applyLoaded (const Session::Data& record, const juce::File& file, int channelCount)
{
    editor (Field::title).setText (record.title, false);
    editor (Field::vehicle).setText (record.vehicle, false);
    editor (Field::engineer).setText (record.engineer, false);
    showNotes (record.notes);

    // Comes before refreshSummary, which asks the providers again and would otherwise describe the
    // session held before the load.
    if (onSessionLoaded)
        onSessionLoaded (record);
    refreshSummary();

    // The date as the reports show it, not the file's ISO stamp; an old file without one says nothing.
    auto message = korean ("불러왔습니다: ") + file.getFileName() + korean ("   측정 채널 ")
                 + juce::String (channelCount) + korean ("개");
    if (record.createdAt.isNotEmpty())
        message << korean ("   (측정일 ") << Report::reportDate (record.createdAt) << ")";
    if (record.format <= 1)
        message << korean ("   · 1.x 파일: 보정 설정이 없어 이 측정을 '보정 전'으로 둡니다");
    if (heldNotes)
        message << korean ("   · 메모가 길어 앞부분만 보여 줍니다 (저장하면 메모 전체가 그대로 남습니다)");
    // The rest of a damaged file was kept: what was not is named, never dropped without a word.
    for (const auto& line : record.damaged)
        message << korean ("   · 손상: ") << line;
    setStatus (message, Tone::done);
}

//==============================================================================
juce::Rectangle<int> SessionPanel::cardBounds (bool right) const
{
    // For a width of 812 the inner area is 800, each half 400 and each card 392, with 8 pixels
    // between them. An odd width gives its extra pixel to the right card.
    auto inner = getLocalBounds().reduced (6);
    const auto left = inner.removeFromLeft (inner.getWidth() / 2);
    return (right ? inner : left).reduced (4);
}

void SessionPanel::paint (juce::Graphics& g)
{
    g.fillAll (Theme::panelBackground);

    const char* titles[] = { "작업 정보", "저장 · 리포트" };
    for (int i = 0; i < 2; ++i)
    {
        const auto card = cardBounds (i == 1).toFloat();
        g.setColour (Theme::cardFill);
        g.fillRoundedRectangle (card, 16.0f);
        g.setColour (Theme::outline.withMultipliedAlpha (0.6f));
        // Pulled in by half a pixel, so the one-pixel outline lies inside the card instead of
        // straddling its edge.
        g.drawRoundedRectangle (card.reduced (0.5f), 16.0f, 1.0f);

        g.setColour (Theme::valueText);
        g.setFont (juce::Font (13.0f, juce::Font::bold));
        g.drawText (korean (titles[i]), juce::Rectangle<float> (card.getX() + 14.0f, card.getY() + 10.0f,
                                                                 card.getWidth() - 28.0f, 18.0f),
                    juce::Justification::centredLeft, true);
    }
}

void SessionPanel::resized()
{
    // The content starts 14 + 26 = 40 pixels below the card's top, clear of the title that paint()
    // draws from 10 to 28.
    auto content = [] (juce::Rectangle<int> card)
    {
        auto area = card.reduced (14);
        area.removeFromTop (juce::jmin (26, area.getHeight()));
        return area;
    };

    auto left = content (cardBounds (false));
    // Each single-line field uses 18 + 30 + 10 = 58 pixels. The notes editor takes what is left,
    // so it is the one that grows and shrinks with the window.
    for (int i = 0; i < 3; ++i)
    {
        fieldLabels[i].setBounds (takeTop (left, 18));
        editors[i].setBounds (takeTop (left, 30));
        takeTop (left, 10);
    }
    fieldLabels[3].setBounds (takeTop (left, 18));
    editors[3].setBounds (left);

    auto right = content (cardBounds (true));
    // Buttons are found by action, so this order may differ from the enum's. The first two rows
    // are both 170 + 150 + 8 = 328 pixels wide, which is also the progress bar's limit.
    const std::pair<Action, int> rows[3][2] = { { { Action::preview, 170 }, { Action::pdf, 150 } },
                                                { { Action::save, 150 }, { Action::load, 170 } },
                                                { { Action::html, 210 }, { Action::csv, 170 } } };
    for (int r = 0; r < 3; ++r)
    {
        if (r > 0)
            takeTop (right, 10);
        auto row = takeTop (right, 36);
        button (rows[r][0].first).setBounds (takeLeft (row, rows[r][0].second));
        takeLeft (row, 8);
        button (rows[r][1].first).setBounds (takeLeft (row, rows[r][1].second));
    }
    takeTop (right, 16);
    summaryLabel.setBounds (takeTop (right, 110));
    takeTop (right, 8);
    // The bar takes 26 pixels with its gap, so whoever shows or hides it has to call resized()
    // afterwards.
    if (progressBar.isVisible())
    {
        progressBar.setBounds (takeTop (right, 20).withWidth (juce::jmin (right.getWidth(), 328)));
        takeTop (right, 6);
    }
    // A hint gets all the remaining space as running text. A result gets a headline of up to 44
    // pixels and the detail the rest: with 60 left, 44 and 16; with 30 left, the detail has no
    // height.
    const int headline = statusTone == Tone::hint ? 0 : juce::jmin (right.getHeight(), 44);
    if (headline > 0)
    {
        statusLabel.setBounds (takeTop (right, headline));
        statusDetail.setBounds (right);
    }
    else
    {
        statusLabel.setBounds (right);
        statusDetail.setBounds (right.withHeight (0));
    }
}

//==============================================================================
void SessionPanel::connect (ScreenServices& shell)
{
    // The callbacks hold the shell by reference, so it must still exist whenever one of them is
    // called.
    getSession = [&shell] { return shell.sessionRecord (true); };
    getOutline = [&shell] { return shell.sessionOutline(); };
    onSessionLoaded = [&shell] (const Session::Data& record) { shell.applySession (record); };
    getSaveRecord = [&shell]
    {
        // The record and the work that fills it are both requested at the click, on the message
        // thread; only the returned work runs on the save's thread.
        SaveRecord save;
        save.record = shell.sessionRecord (false);
        save.addCurves = shell.sessionCurves();
        return save;
    };
    getLoadPreparation = [&shell] { return shell.sessionLoadPreparation(); };
    getReportShots = [&shell] { return shell.reportShots(); };
}
