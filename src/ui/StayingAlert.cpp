#include "ui/StayingAlert.h"

#include <memory>

namespace StayingAlert
{
namespace
{
    // The return value of an answer; JUCE's own box answers 0, which is also what an end
    // without one gives.
    constexpr int answered = 1;

    int reopened = 0;

    /** JUCE's box, whose answers (its button, and a close request from the window system)
        are told apart from an end without one. */
    class Box final : public juce::AlertWindow
    {
    public:
        explicit Box (const juce::MessageBoxOptions& options)
            : juce::AlertWindow (options.getTitle(), options.getMessage(), options.getIconType(),
                                 options.getAssociatedComponent())
        {
            addButton (options.getButtonText (0), answered, juce::KeyPress (juce::KeyPress::escapeKey),
                       juce::KeyPress (juce::KeyPress::returnKey));
            // The margins JUCE's current look gives its own boxes.
            setBounds (getBounds().withSizeKeepingCentre (getWidth() + 50, getHeight() + 50));
            for (auto* child : getChildren())
                if (auto* button = dynamic_cast<juce::TextButton*> (child))
                    button->setBounds (button->getBounds() + juce::Point<int> (25, 40));
        }

        void userTriedToCloseWindow() override { exitModalState (answered); }
    };

    void open (const juce::MessageBoxOptions& options, std::shared_ptr<std::function<void()>> onClosed, juce::AlertWindow** opened)
    {
        auto* box = new Box (options);
        if (opened != nullptr)
            *opened = box;
        box->enterModalState (true, juce::ModalCallbackFunction::create ([options, onClosed] (int result)
        {
            if (result != answered)
            {
                ++reopened;
                open (options, onClosed, nullptr);
                return;
            }
            if (auto call = std::exchange (*onClosed, {}))
                call();
        }), true);
    }
}

juce::AlertWindow* show (const juce::MessageBoxOptions& options, std::function<void()> onClosed)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return nullptr;
    juce::AlertWindow* box = nullptr;
    open (options, std::make_shared<std::function<void()>> (std::move (onClosed)), &box);
    return box;
}

int timesReopened()
{
    return reopened;
}
}
