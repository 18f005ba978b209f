/*
 * A panel that shows the finished report page by page and saves it as PDF or HTML. The constructor
 * paints all pages into images once, and showPage picks the one that paint draws; buttons and
 * mouse wheel both go through it. Saving does not reuse those pixels: save paints the PDF pages
 * anew from the kept record and snapshots, or passes the same two to writeHtml. The chosen file
 * arrives in a callback, and the outcome is shown in the hint label.
 */
#include "docs/ReportPreview.h"

#include "docs/PdfVector.h"
#include "docs/ReportHtml.h"
#include "docs/ReportPages.h"
#include "ui/ButtonStyles.h"
#include "ui/DialogLaunch.h"
#include "ui/Theme.h"

namespace
{
    juce::String korean (const char* text)   { return juce::String::fromUTF8 (text); }

    void styleQuietButton (juce::TextButton& b)
    {
        b.setColour (juce::TextButton::buttonColourId, Theme::controlFill);
        b.setColour (juce::TextButton::textColourOffId, Theme::valueText);
    }
}

ReportPreview::ReportPreview (Session::Data recordToShow, Report::Snapshots shotsToShow)
    : record (std::move (recordToShow)), shots (std::move (shotsToShow))
{
    // Has to come before showPage (0), which counts these images. It reads the members because the
    // parameters have already been moved from.
    pageImages = Report::renderPages (record, shots);

    previousButton.setButtonText (korean ("◀ 이전"));
    nextButton.setButtonText (korean ("다음 ▶"));
    pdfButton.setButtonText (korean ("PDF로 저장..."));
    htmlButton.setButtonText (korean ("HTML로 저장..."));
    styleQuietButton (previousButton);
    styleQuietButton (nextButton);
    stylePrimaryButton (pdfButton);
    styleQuietButton (htmlButton);

    pageLabel.setFont (juce::Font (12.5f));
    pageLabel.setColour (juce::Label::textColourId, Theme::bodyText);
    pageLabel.setJustificationType (juce::Justification::centred);
    hintLabel.setFont (juce::Font (11.5f));
    hintLabel.setColour (juce::Label::textColourId, Theme::secondaryText);
    hintLabel.setText (korean ("아래 미리보기가 저장될 PDF와 동일한 내용입니다."), juce::dontSendNotification);

    for (auto* c : std::initializer_list<juce::Component*> { &previousButton, &nextButton, &pageLabel, &pdfButton,
                                                            &htmlButton, &hintLabel })
        addAndMakeVisible (c);

    // The handlers may ask for a page before the first or after the last, since showPage clamps
    // the index.
    previousButton.onClick = [this] { showPage (currentPage - 1); };
    nextButton.onClick = [this] { showPage (currentPage + 1); };
    pdfButton.onClick = [this] { savePdf(); };
    htmlButton.onClick = [this] { saveHtml(); };

    showPage (0);
    // A change of size calls resized, which places the controls, so this follows their setup.
    setSize (900, 980);
}

ReportPreview::~ReportPreview() = default;

void ReportPreview::show (Session::Data record, Report::Snapshots shots)
{
    launchDialog (korean ("리포트 미리보기"), new ReportPreview (std::move (record), std::move (shots)));
}

// Clamps the index and keeps currentPage valid for paint, then updates the label, the buttons and
// the picture. With a single page both buttons are off; without pages they are off as well and
// currentPage is left alone.
void ReportPreview::showPage (int index)
{
    const int count = (int) pageImages.size();
    if (count == 0)
    {
        previousButton.setEnabled (false);
        nextButton.setEnabled (false);
        return;
    }

    currentPage = juce::jlimit (0, count - 1, index);
    pageLabel.setText (juce::String (currentPage + 1) + " / " + juce::String (count), juce::dontSendNotification);
    previousButton.setEnabled (currentPage > 0);
    nextButton.setEnabled (currentPage < count - 1);
    repaint();
}

// Fits the page into the space between the button bar and the hint: 10 pixels free on each side,
// 56 above and 36 below. At 900 by 980 the area is 880 by 888; a 1240 by 1755 page is limited by
// the height and becomes 627 by 888, with its left edge at 10 + 440 - 313 = 137.
juce::Rectangle<int> ReportPreview::pageRectangle (juce::Rectangle<int> size, juce::Point<int> imageSize)
{
    const int areaWidth = juce::jmax (0, size.getWidth() - 20);
    const int areaHeight = juce::jmax (0, size.getHeight() - 92);
    const double aspect = (double) imageSize.x / (double) juce::jmax (1, imageSize.y);

    double width, height;
    // True only for an aspect above zero, so the division below never meets a zero.
    if (areaHeight * aspect > areaWidth)
    {
        width = areaWidth;
        height = areaWidth / aspect;
    }
    else
    {
        height = areaHeight;
        width = areaHeight * aspect;
    }
    const int left = 10 + areaWidth / 2 - (int) (width / 2.0);
    return { left, 56, (int) width, (int) height };
}

void ReportPreview::paint (juce::Graphics& g)
{
    g.fillAll (Theme::panelBackground);

    const juce::Rectangle<int> area (10, 56, juce::jmax (0, getWidth() - 20), juce::jmax (0, getHeight() - 92));
    if (pageImages.empty())
    {
        g.setColour (Theme::secondaryText);
        g.drawText (korean ("표시할 페이지가 없습니다."), area, juce::Justification::centred);
        return;
    }

    const auto& image = pageImages[(size_t) currentPage];
    const auto box = pageRectangle (getLocalBounds(), { image.getWidth(), image.getHeight() }).toFloat();

    // The shade starts level with the page and is 6 pixels larger both ways, so it shows at the
    // left, the right and the bottom.
    g.setColour (Theme::black.withAlpha (0.45f));
    g.fillRoundedRectangle (box.getX() - 3.0f, 56.0f, box.getWidth() + 6.0f, box.getHeight() + 6.0f, 4.0f);
    // Images are drawn with the current opacity; without this line the page would take on the 0.45
    // of the shade.
    g.setOpacity (1.0f);
    g.drawImage (image, box, juce::RectanglePlacement::stretchToFit);
    g.setColour (Theme::outline);
    g.drawRect (box, 1.0f);
}

void ReportPreview::resized()
{
    // Space is taken from the bar in sequence, so in a narrow window the later controls shrink
    // first, down to nothing. At the initial 900 pixels the bar is 880 wide, the left group uses
    // 266 and the right group 278. The PDF button is placed before the HTML one and therefore
    // stands at the far right.
    auto bar = getLocalBounds().removeFromTop (juce::jmin (40, getHeight())).reduced (10, 6);
    previousButton.setBounds (bar.removeFromLeft (juce::jmin (80, bar.getWidth())));
    bar.removeFromLeft (juce::jmin (6, bar.getWidth()));
    nextButton.setBounds (bar.removeFromLeft (juce::jmin (80, bar.getWidth())));
    bar.removeFromLeft (juce::jmin (10, bar.getWidth()));
    pageLabel.setBounds (bar.removeFromLeft (juce::jmin (90, bar.getWidth())));
    pdfButton.setBounds (bar.removeFromRight (juce::jmin (130, bar.getWidth())));
    bar.removeFromRight (juce::jmin (8, bar.getWidth()));
    htmlButton.setBounds (bar.removeFromRight (juce::jmin (140, bar.getWidth())));

    hintLabel.setBounds (getLocalBounds().removeFromBottom (juce::jmin (24, getHeight())).reduced (12, 2));
}

void ReportPreview::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (wheel.deltaY < -0.05f)
        showPage (currentPage + 1);
    else if (wheel.deltaY > 0.05f)
        showPage (currentPage - 1);
}

void ReportPreview::savePdf()     { save (true); }
void ReportPreview::saveHtml()    { save (false); }

void ReportPreview::save (bool pdf)
{
    const juce::String extension = pdf ? "pdf" : "html";
    ReportFiles::ChooserRequest request;
    request.title = korean (pdf ? "PDF로 저장" : "HTML로 저장");
    request.start = ReportFiles::defaultFile (ReportFiles::documentsFolder(), record.title, "Sorvex report", extension,
                                              clock());
    request.pattern = "*." + extension;
    request.save = true;

    // The panel may be gone by the time a file is chosen, and the pointer is then null. The
    // callback holds its own copies of pdf and extension, because it can run after this method has
    // returned.
    juce::Component::SafePointer<ReportPreview> safe (this);
    ReportFiles::launchChooser (chooser, chooseFile, request, [safe, pdf, extension] (const juce::File& chosen)
    {
        if (safe == nullptr || chosen == juce::File())
            return;

        auto& self = *safe;
        const auto target = ReportFiles::withExtension (chosen, extension);
        // The question appears in the hint label and nothing is written in this round; the user
        // has to save again.
        if (ReportFiles::needsOverwriteQuestion (chosen, target))
        {
            self.hintLabel.setFont (juce::Font (14.0f, juce::Font::bold));
            self.hintLabel.setColour (juce::Label::textColourId, Theme::caution);
            self.hintLabel.setText (ReportFiles::overwriteMessage (target), juce::dontSendNotification);
            return;
        }

        juce::String error;
        bool written;
        // The PDF gets as many pages as the preview has images, each painted at 72 dots per inch
        // so that one unit is one point on a 595 by 842 page.
        if (pdf)
            written = PdfVector::write ((int) self.pageImages.size(), 595.0f, 842.0f,
                                        [&self] (juce::Graphics& g, int page)
                                        { Report::paintPage (g, self.record, self.shots, page, 72); },
                                        target, error);
        else
            written = Report::writeHtml (self.record, target, self.shots, error);

        // A result stands out from the standing hint: larger, in the colour of its outcome.
        self.hintLabel.setFont (juce::Font (14.0f, juce::Font::bold));
        // A failure shows the error text and returns, so openWritten is reached only after a
        // successful write.
        if (! written)
        {
            self.hintLabel.setColour (juce::Label::textColourId, Theme::bad);
            self.hintLabel.setText (error, juce::dontSendNotification);
            return;
        }

        self.hintLabel.setColour (juce::Label::textColourId, Theme::good);
        self.hintLabel.setText (ReportFiles::savedMessage (korean (pdf ? "PDF를 저장했습니다" : "HTML을 저장했습니다"), target)
                                    + "   (" + ReportFiles::folderLine (target) + ")",
                                juce::dontSendNotification);
        ReportFiles::openWritten (target);
    });
}
