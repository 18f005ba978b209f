/*
 * Drives a ReportPreview directly, without a mouse, file dialog or desktop, and checks what it
 * then shows, writes and opens. Page turns go through the buttons, the wheel handler and showPage.
 * Saving runs from click to file with the chooser, the clock and the desktop launcher replaced by
 * lambdas. The launcher is shared by the whole program, so the saving test replaces its recording
 * one again before its list goes away. The window test needs the message loop to see the dialog
 * deleted.
 */
#include "docs/ReportPreview.h"

#include "docs/ReportPages.h"
#include "ui/DesktopOpen.h"
#include "ui/Theme.h"
#include "ui/WidgetTestSupport.h"

#include "support/FileFailures.h"
#include "support/PdfFiles.h"
#include "support/ReportFixture.h"

namespace
{
    juce::String utf8 (const char* text)     { return juce::String::fromUTF8 (text); }

    class ReportPreviewTest : public WidgetTest
    {
    protected:
        // Calls the wheel handler itself, so the turn has taken effect when this returns. A
        // positive deltaY goes towards the first page, a negative one towards the last.
        static void turn (ReportPreview& preview, float deltaY)
        {
            preview.mouseWheelMove (mouseAt (preview, { 100.0f, 100.0f }), wheel (deltaY));
        }
    };
}

TEST_F (ReportPreviewTest, ButtonsAndWheelTurnPagesWithinTheReport)
{
    ReportPreview single (Session::Data(), {});
    EXPECT_EQ (single.getPageCount(), 1);
    EXPECT_EQ (single.getPageLabelText(), "1 / 1");
    EXPECT_FALSE (single.getPreviousButton().isEnabled());
    EXPECT_FALSE (single.getNextButton().isEnabled());
    EXPECT_EQ (single.getBounds(), juce::Rectangle<int> (0, 0, 900, 980));
    EXPECT_EQ (single.getHintText(), utf8 ("아래 미리보기가 저장될 PDF와 동일한 내용입니다."));

    ReportPreview preview (Session::Data(), ReportFixture::snapshots (3, 60, 30));
    ASSERT_EQ (preview.getPageCount(), 3);
    turn (preview, 0.5f);                              // up on the first page: stays
    EXPECT_EQ (preview.getCurrentPage(), 0);
    turn (preview, -0.04f);                            // too small
    EXPECT_EQ (preview.getCurrentPage(), 0);
    turn (preview, -0.2f);
    EXPECT_EQ (preview.getCurrentPage(), 1);
    EXPECT_TRUE (preview.getPreviousButton().isEnabled() && preview.getNextButton().isEnabled());
    // The index is zero-based and the label one-based: from index 1 the click goes to index 2,
    // shown as "3 / 3".
    preview.getNextButton().onClick();
    EXPECT_EQ (preview.getPageLabelText(), "3 / 3");
    EXPECT_FALSE (preview.getNextButton().isEnabled());
    turn (preview, -0.2f);
    EXPECT_EQ (preview.getCurrentPage(), 2);
    preview.showPage (-4);
    EXPECT_EQ (preview.getCurrentPage(), 0);
    EXPECT_FALSE (preview.getPreviousButton().isEnabled());
}

TEST_F (ReportPreviewTest, PagesFitTheAreaCentredOrFullWidth)
{
    const juce::Point<int> page (1240, 1755);
    // Wide: full area height (980 - 92 = 888), centred.
    const auto wide = ReportPreview::pageRectangle ({ 0, 0, 1400, 980 }, page);
    EXPECT_EQ (wide.getHeight(), 888);
    EXPECT_EQ (wide.getWidth(), (int) (888 * 1240.0 / 1755.0));
    // The area is 1400 less 10 on each side, so its middle is 10 + 690 = 700; minus half the page
    // width, 313.7 cut to 313, the page starts at 387.
    EXPECT_EQ (wide.getX(), 10 + 1380 / 2 - (int) (888 * 1240.0 / 1755.0 / 2.0));
    EXPECT_EQ (wide.getY(), 56);
    // Narrow: full area width, top at 56.
    const auto narrow = ReportPreview::pageRectangle ({ 0, 0, 400, 980 }, page);
    // A page 888 high would need 627 of width and only 380 is there, so the width decides and the
    // height follows, about 538.
    EXPECT_EQ (narrow.getWidth(), 380);
    EXPECT_EQ (narrow.getX(), 10);
    EXPECT_EQ (narrow.getY(), 56);
}

TEST_F (ReportPreviewTest, SavesThePagesItShowsAndOpensOnlyTheWrittenFile)
{
    TempFolder temp;
    auto record = ReportFixture::measuredSession (19);
    // With no title the file names below fall back to "Sorvex report".
    record.title = "";
    ReportPreview preview (record, ReportFixture::snapshots (2, 200, 100));

    std::vector<ReportFiles::ChooserRequest> requests;
    juce::File answer = temp.folder.getChildFile ("preview");
    // Answers inside the click, so file, hint and opened list can be checked right after it.
    // answer is captured by reference, so setting it before a click is enough.
    preview.chooseFile = [&] (const ReportFiles::ChooserRequest& r, ReportFiles::ChooserResult result)
    {
        requests.push_back (r);
        result (answer);
    };
    // juce::Time counts months from 0, so this is 31 January 09:05, the "20240131-0905" in the
    // names.
    preview.clock = [] { return juce::Time (2024, 0, 31, 9, 5, 0, 0, true); };
    juce::StringArray opened;
    DesktopOpen::setLauncher ([&] (const juce::String& target) { opened.add (target); return true; });

    preview.getPdfButton().onClick();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].start.getFileName(), "Sorvex report 20240131-0905.pdf");
    EXPECT_EQ (requests[0].title, utf8 ("PDF로 저장"));
    const auto pdf = temp.folder.getChildFile ("preview.pdf");
    EXPECT_EQ (preview.getHintText(), utf8 ("PDF를 저장했습니다: preview.pdf   (위치: ") + temp.folder.getFullPathName() + ")");
    if (Poppler::available())
    {
        EXPECT_EQ (Poppler::pageCount (pdf), preview.getPageCount());
    }

    answer = temp.folder.getChildFile ("preview.HTML");
    preview.getHtmlButton().onClick();
    EXPECT_EQ (requests[1].start.getFileName(), "Sorvex report 20240131-0905.html");
    EXPECT_EQ (preview.getHintText(), utf8 ("HTML을 저장했습니다: ") + answer.getFileName() + utf8 ("   (위치: ")
                                          + temp.folder.getFullPathName() + ")");
    EXPECT_EQ (opened, (juce::StringArray { pdf.getFullPathName(), answer.getFullPathName() }));

    // A failed write: the writer's message, nothing opened, the preview unchanged.
    ASSERT_TRUE (temp.folder.getChildFile ("blocker").replaceWithText ("x"));
    // A path below a plain file cannot be created, whatever rights the test runs with.
    answer = temp.folder.getChildFile ("blocker").getChildFile ("p.pdf");
    preview.getPdfButton().onClick();
    EXPECT_EQ (preview.getHintText(), utf8 ("PDF 파일을 저장할 수 없습니다. 경로와 쓰기 권한을 확인하세요."));
    EXPECT_EQ (opened.size(), 2);

    // Cancelled: nothing changes.
    answer = juce::File();
    preview.getHtmlButton().onClick();
    EXPECT_EQ (preview.getHintText(), utf8 ("PDF 파일을 저장할 수 없습니다. 경로와 쓰기 권한을 확인하세요."));

    DesktopOpen::setLauncher ([] (const juce::String&) { return true; });

    // A picture of the preview on its first page, <build>/gallery/report-preview.png.
    preview.showPage (0);
    const auto image = snapshot (preview);
    const auto page = ReportPreview::pageRectangle (preview.getLocalBounds(), { 1240, 1755 });
    EXPECT_GT (count (image, page, Theme::paper, 10), page.getWidth() * page.getHeight() / 2);   // the white page is drawn
    // The page starts at x 137 in the 900 wide preview, so this pixel lies in the margin left of
    // it.
    EXPECT_EQ (image.getPixelAt (3, 500), Theme::panelBackground);
    EXPECT_TRUE (writeGalleryImage (image, "report-preview.png"));
}

TEST_F (ReportPreviewTest, ShowOpensAWindowThatOwnsThePreview)
{
    const int before = juce::TopLevelWindow::getNumTopLevelWindows();
    ReportPreview::show (ReportFixture::measuredSession (2), {});
    ASSERT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), before + 1);

    auto* window = dynamic_cast<juce::DialogWindow*> (juce::TopLevelWindow::getTopLevelWindow (before));
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), utf8 ("리포트 미리보기"));
    EXPECT_TRUE (window->isResizable());
    // A SafePointer turns null when its component is deleted, which lets the check after closing
    // see the deletion without touching freed memory.
    juce::Component::SafePointer<ReportPreview> preview (dynamic_cast<ReportPreview*> (window->getContentComponent()));
    ASSERT_NE (preview.getComponent(), nullptr);
    EXPECT_EQ (preview->getPageCount(), Report::pageCount (ReportFixture::measuredSession (2), {}));

    // Closing the window deletes it and the preview with it.
    window->exitModalState (0);
    // The modal state ends through a posted message, so the window still exists until the loop has
    // run.
    MessagePump::flush();
    EXPECT_EQ (preview.getComponent(), nullptr);
    EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), before);
}
