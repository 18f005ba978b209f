#include "ui/DialogLaunch.h"

#include "support/MessagePump.h"

#include <gtest/gtest.h>

// A modal dialog opens above every other window and closes with its content's request: a
// window manager that opened it behind the main window would leave the program looking frozen.
TEST (DialogLaunch, ModalDialogStaysOnTopAndCloses)
{
    auto* content = new juce::Component();
    content->setSize (200, 100);
    juce::Component::SafePointer<juce::Component> safe (content);
    launchDialog ("dialog", content);

    auto* dialog = content->findParentComponentOfClass<juce::DialogWindow>();
    ASSERT_NE (dialog, nullptr);
    EXPECT_TRUE (dialog->isAlwaysOnTop());
    EXPECT_TRUE (dialog->isCurrentlyModal());

    closeEnclosingDialog (*content);
    EXPECT_TRUE (MessagePump::until ([&] { return safe == nullptr; }));
}
