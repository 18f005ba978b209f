#pragma once

#include "docs/ReportFiles.h"
#include "docs/ReportSnapshots.h"
#include "model/SessionData.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The report page by page, as the PDF will print it, in a window of its own, with PDF
    and HTML saving. The pages are rendered once, when the preview is made; turning pages
    and resizing only pick and scale those images. The preview keeps its own copies of
    the record and the pictures, so what it shows and saves never changes while it is open. */
class ReportPreview final : public juce::Component
{
public:
    ReportPreview (Session::Data record, Report::Snapshots shots);
    ~ReportPreview() override;

    /** Opens a preview of its own in a modal dialog window that deletes it when closed. */
    static void show (Session::Data record, Report::Snapshots shots);

    /** Shows page @p index, clamped to the pages there are. */
    void showPage (int index);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    /** Where the current page is drawn, for a size of the preview. */
    static juce::Rectangle<int> pageRectangle (juce::Rectangle<int> area, juce::Point<int> imageSize);

    int getCurrentPage() const noexcept                         { return currentPage; }
    int getPageCount() const noexcept                           { return (int) pageImages.size(); }
    juce::String getPageLabelText() const                       { return pageLabel.getText(); }
    juce::String getHintText() const                            { return hintLabel.getText(); }
    juce::TextButton& getPreviousButton() noexcept              { return previousButton; }
    juce::TextButton& getNextButton() noexcept                  { return nextButton; }
    juce::TextButton& getPdfButton() noexcept                   { return pdfButton; }
    juce::TextButton& getHtmlButton() noexcept                  { return htmlButton; }

    /** Replaces the desktop's file chooser (tests). */
    ReportFiles::Chooser chooseFile;

    /** The clock of the default file names (tests fix it). */
    std::function<juce::Time()> clock = [] { return juce::Time::getCurrentTime(); };

private:
    Session::Data record;
    Report::Snapshots shots;
    std::vector<juce::Image> pageImages;
    int currentPage = 0;

    juce::TextButton previousButton, nextButton, pdfButton, htmlButton;
    juce::Label pageLabel, hintLabel;
    std::unique_ptr<juce::FileChooser> chooser;

    void savePdf();
    void saveHtml();
    void save (bool pdf);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReportPreview)
};
