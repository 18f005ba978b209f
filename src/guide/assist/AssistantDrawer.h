#pragma once

#include "guide/assist/AssistReplies.h"
#include "ui/Motion.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** The assistant's panel: slides in from the right over the main view, greets with a
    summary of the current findings, answers typed or suggested questions and types the
    replies out. It judges nothing itself: every text comes from Assist::summary,
    Assist::answer and Assist::suggestChips on a fresh snapshot from contextProvider. */
class AssistantDrawer final : public juce::Component
{
public:
    /** The conversation: question bubbles, reply paragraphs and one card per finding,
        laid out at contentWidth. Only the last reply is typed out: revealed of its total
        characters are shown, and a card's button appears once its text is complete. */
    class Thread final : public juce::Component
    {
    public:
        enum BlockKind { question = 0, replyText = 1, cardTitle = 2, cardText = 3, evidenceRow = 4, actionButton = 5 };

        struct Message
        {
            bool fromUser = false;
            juce::String text;      // the question; empty for a reply
            Assist::Reply reply;    // the reply; default for a question
        };

        struct Block
        {
            int kind = replyText;
            juce::String text;
            std::vector<Assist::Evidence> tags;
            std::vector<juce::Rectangle<float>> tagBounds;
            juce::Rectangle<float> bounds;
            juce::String panelId;
            int message = 0;
            int charStart = 0;
            int charCount = 0;      // characters the reveal counts
            bool accent = false;    // the card's bar at the left edge
            juce::TextButton* button = nullptr;
        };

        Thread();
        ~Thread() override;

        /** Appends a reply and starts its reveal (shown whole with animations off). */
        void addReply (const Assist::Reply& reply);

        /** Rebuilds blocks and buttons from the messages at contentWidth and takes the
            size contentWidth × (bottom + 8). */
        void relayout();

        /** A button of the reply being typed shows once the reveal reaches its card's end. */
        void updateButtons();

        void paint (juce::Graphics& g) override;

        /** Height of @p text word-wrapped at max(width, 10) px. */
        static float wrappedTextHeight (const juce::String& text, const juce::Font& font, float width);
        static void drawWrappedText (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                                     juce::Colour colour, juce::Rectangle<float> area);

        std::function<void (const juce::String& key)> onAction;
        std::vector<Message> messages;
        std::vector<Block> blocks;
        juce::OwnedArray<juce::TextButton> buttons;
        int contentWidth = 300;
        int revealed = 0;
        int total = 0;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Thread)
    };

    AssistantDrawer();
    ~AssistantDrawer() override;

    /** Shows the drawer and starts a new conversation on a fresh snapshot. */
    void open();

    /** Slides out; hidden once the slide rests (at once with animations off). */
    void close();

    /** Open or opening: the top bar's button closes it, else opens it. */
    bool isOpen() const noexcept { return opened; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    std::function<void (const juce::String& key)> onOpenPanel;
    std::function<AutoFlow::Context()> contextProvider;

    // What tests and the screenshot mode look at.
    Thread& getThread() noexcept { return *thread; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    juce::TextEditor& getInput() noexcept { return input; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    const juce::OwnedArray<juce::TextButton>& getChips() const noexcept { return chips; }
    Motion::Ticker* getTicker() noexcept { return ticker.get(); }
    const Motion::Smoothed& getSlide() const noexcept { return slide; }

    static constexpr int headerHeight = 60;

private:
    void ask (juce::String question);
    void addReply (const Assist::Reply& reply);
    void setChips (const juce::StringArray& texts);
    AutoFlow::Context fetchContext() const;
    bool animateFrame (double dt);
    void submitInput();
    void startNewConversation();

    std::unique_ptr<Thread> thread;
    juce::Viewport viewport;
    juce::TextEditor input;
    juce::TextButton closeButton;
    juce::OwnedArray<juce::TextButton> chips;
    Motion::Smoothed slide;
    float phase = 0.0f;
    bool opened = false;
    int conversation = 0;   // a chip's posted question belongs to the conversation it was shown in
    std::unique_ptr<Motion::Ticker> ticker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AssistantDrawer)
};
