#pragma once

#include "screen/ConnectedScreen.h"
#include "screen/PanelActivity.h"
#include "docs/ReportFiles.h"
#include "docs/ReportSnapshots.h"
#include "model/SessionData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/** The one place where the measurements held in memory become files: the job description
    (title, vehicle, engineer, notes), a summary of what a save would hold, saving and
    opening a session, the report preview, and the PDF, HTML and CSV reports. The panel
    keeps no measurement of its own: it asks getSession for a fresh record whenever it
    needs one and hands a loaded record to onSessionLoaded. A session is written and read
    on a thread of its own, with a progress bar, so the window stays usable; the record is
    taken at the click and applied when the reading is done. Every outcome goes into its
    status label; it opens no message box. */
class SessionPanel final : public juce::Component,
                           public PanelActivity,
                           public ConnectedScreen
{
public:
    /** Installs its callbacks over the shell's services. */
    void connect (ScreenServices& shell) override;

    SessionPanel();
    ~SessionPanel() override;

    /** The record assembled from the program's stores and panels; may be empty. */
    std::function<Session::Data()> getSession;

    /** The record for the summary: channel names without their curves, so a large session
        is not copied for a few lines of text; may be empty (getSession is asked then). */
    std::function<Session::Data()> getOutline;

    /** Applies a record read from a file to the panels; may be empty. */
    std::function<void (const Session::Data&)> onSessionLoaded;

    /** Work done on a save's or a load's own thread with its record: a large session is
        hundreds of megabytes, which the message thread must neither copy nor prepare. */
    using RecordWork = std::function<void (Session::Data&)>;

    /** A save's record without the measured curves, and the work that adds them. */
    struct SaveRecord
    {
        Session::Data record;
        RecordWork addCurves;
    };

    /** Asked at a save's click instead of getSession when set. */
    std::function<SaveRecord()> getSaveRecord;

    /** Asked on the message thread when a load starts: the work that readies the record read
        for the panels before onSessionLoaded gets it (it may move the curves out); may be empty. */
    std::function<RecordWork()> getLoadPreparation;

    /** Waits for a running save (a save is never abandoned half-way), stops a running load
        and drops a finished one unapplied: the owner calls it before the panels a job reads
        go. */
    void finishJobNow();

    /** Titled panel pictures for the reports; may be empty. */
    std::function<Report::Snapshots()> getReportShots;

    /** The record save, preview and the reports use: the provider's (or a default one)
        with the four typed fields and the program version. */
    Session::Data buildRecord() const;

    /** Rebuilds the summary from the provider's record. */
    void refreshSummary();

    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    enum class Field { title, vehicle, engineer, notes };
    enum class Action { preview, pdf, save, load, html, csv };

    juce::TextEditor& editor (Field field) noexcept               { return editors[(int) field]; }
    juce::TextButton& button (Action action) noexcept             { return buttons[(int) action]; }
    juce::String getSummaryText() const                           { return summaryLabel.getText(); }
    juce::String getStatusText() const                            { return statusLabel.getText(); }
    juce::String getStatusDetail() const                          { return statusDetail.getText(); }

    /** How the status line looks: a hint, a finished write (the file named large in the
        good colour) or a problem (in the bad colour), so a result is not missed. */
    enum class Tone { hint, done, problem };
    Tone getStatusTone() const noexcept                           { return statusTone; }

    /** True while a session file is being written or read. */
    bool isBusy() const noexcept                                  { return job != nullptr; }

    /** True while a session file is being written, until the panel has shown the outcome. */
    bool isSaving() const noexcept;

    /** How far the running job has come, 0 … 1 (1 with none); busyProgress while it gathers
        or readies the curves, which has no fraction to report. */
    double getJobProgress() const noexcept;
    static constexpr float busyProgress = -1.0f;

    /** The text of a summary for @p data. */
    static juce::String summaryText (const Session::Data& data);

    /** Replaces the desktop's file chooser (tests). */
    ReportFiles::Chooser chooseFile;

    /** Replaces opening the report preview window (tests). */
    std::function<void (Session::Data, Report::Snapshots)> openPreview;

    /** The clock of the default file names (tests fix it). */
    std::function<juce::Time()> clock = [] { return juce::Time::getCurrentTime(); };

private:
    struct FileJob;

    juce::Label fieldLabels[4];
    juce::TextEditor editors[4];
    juce::TextButton buttons[6];
    juce::Label summaryLabel, statusLabel, statusDetail;
    Tone statusTone = Tone::hint;
    std::unique_ptr<juce::FileChooser> chooser;

    double jobProgress = 0.0;
    juce::ProgressBar progressBar { jobProgress };
    std::unique_ptr<FileJob> job;

    struct JobTimer final : juce::Timer
    {
        std::function<void()> tick;
        void timerCallback() override   { tick(); }
    } jobTimer;

    /** Loaded notes too long for the editor, kept whole while it shows them shortened. */
    std::optional<juce::String> heldNotes;

    void showPreview();
    void doSave();
    void doLoad();
    void doReport();
    void doPdf();
    void doCsv();

    void startFileAction (Action action);
    void finishFileAction (Action action, const juce::File& chosen, const std::shared_ptr<Session::Data>& record,
                           const RecordWork& addCurves);
    /** @p record with the four typed fields and the program version. */
    Session::Data withTypedFields (Session::Data record) const;
    void finishLoad (const juce::File& chosen);
    void startJob (std::unique_ptr<FileJob> newJob);
    void checkJob();
    void applyLoaded (const Session::Data& record, const juce::File& file, int channelCount);
    void showNotes (const juce::String& notes);
    void setStatus (const juce::String& text, Tone tone = Tone::hint, const juce::String& detail = {});
    Report::Snapshots reportShots() const;

    juce::Rectangle<int> cardBounds (bool right) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SessionPanel)
};
