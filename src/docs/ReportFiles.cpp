/*
 * Supports a save or open from the proposed file name to the message after writing.
 * documentsFolder and defaultFile give the start file, launchChooser shows the dialog and returns
 * at once, and the answer arrives later in the callback. The chosen name then goes through
 * withExtension and needsOverwriteQuestion before anything is written, since correcting the
 * extension can land on another existing file. Nothing here keeps state: the open chooser lives in
 * the caller's holder.
 */
#include "docs/ReportFiles.h"

#include "ui/DesktopOpen.h"
#include "ui/DialogLaunch.h"
#include "ui/WindowStacking.h"

namespace ReportFiles
{
    juce::File documentsFolder()
    {
        const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
        if (documents.isDirectory())
            return documents;
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    }

    // The stamp and title are made legal as one name, so a slash in a title is dropped instead of
    // being read by getChildFile as a subfolder. The extension is added afterwards, where
    // shortening an overlong name cannot cut it off.
    juce::File defaultFile (const juce::File& folder, const juce::String& title, const juce::String& fallback,
                            const juce::String& extension, juce::Time now)
    {
        const auto base = title.isEmpty() ? fallback : title;
        return folder.getChildFile (juce::File::createLegalFileName (base + " " + now.formatted ("%Y%m%d-%H%M")) + "." + extension);
    }

    juce::File withExtension (const juce::File& chosen, const juce::String& extension)
    {
        return chosen.hasFileExtension (extension) ? chosen : chosen.withFileExtension (extension);
    }

    // Example: "a.txt" chosen for a csv export becomes "a.csv"; if that exists, the answer is
    // true. An unchanged name gives false, because the save dialog has already warned about it.
    bool needsOverwriteQuestion (const juce::File& chosen, const juce::File& adjusted)
    {
        return adjusted != chosen && adjusted.exists();
    }

    juce::String overwriteMessage (const juce::File& adjusted)
    {
        return juce::String::fromUTF8 ("같은 이름의 파일이 이미 있습니다: ") + adjusted.getFullPathName()
             + juce::String::fromUTF8 ("   (덮어쓰려면 확장자까지 입력해 다시 고르세요)");
    }

    juce::String savedMessage (const juce::String& what, const juce::File& file)
    {
        return what + ": " + file.getFileName();
    }

    juce::String folderLine (const juce::File& file)
    {
        return juce::String::fromUTF8 ("위치: ") + file.getParentDirectory().getFullPathName();
    }

    void openWritten (const juce::File& file)
    {
        if (file.existsAsFile())
            DesktopOpen::openFile (file);
    }

    // The holder must outlive the dialog, because launchAsync returns while it is still open. With
    // a replacement set, the holder is left untouched and no window is looked up.
    void launchChooser (std::unique_ptr<juce::FileChooser>& holder, const Chooser& replacement,
                        const ChooserRequest& request, ChooserResult result)
    {
        if (replacement)
        {
            replacement (request, std::move (result));
            return;
        }

        auto* owner = WindowStacking::ownerFor (nullptr);
        holder = std::make_unique<juce::FileChooser> (request.title, request.start, request.pattern, true);
        const int flags = request.save ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                             | juce::FileBrowserComponent::warnAboutOverwriting
                                       : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
        holder->launchAsync (flags, [result = std::move (result)] (const juce::FileChooser& chooser)
                             {
                                 // Calling an empty std::function throws, so a caller may pass no
                                 // callback.
                                 if (result)
                                     result (chooser.getResult());
                             });
        // Without a native dialog JUCE shows its own box, centred on whatever window was active
        // last (a dialog just closed, or none: the screen's corner). It goes where our other
        // dialogs open, on the main window's screen, above that window.
        const auto& displays = juce::Desktop::getInstance().getDisplays();
        const auto* display = owner != nullptr ? displays.getDisplayForRect (owner->getScreenBounds()) : displays.getPrimaryDisplay();
        // With a native dialog no component matches and the loop does nothing.
        for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
            if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (juce::Desktop::getInstance().getComponent (i)))
            {
                if (display != nullptr)
                    box->setBounds (dialogBounds (display->userArea, box->getWidth(), box->getHeight()));
                // The owner lookup may give no window, and a box must not be stacked above itself.
                if (owner != nullptr && owner != box)
                    WindowStacking::keepAboveOwner (*box, *owner);
            }
    }
}
