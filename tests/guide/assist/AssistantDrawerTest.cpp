#include "guide/assist/AssistantDrawer.h"

#include "support/DefaultCatalogue.h"
#include "support/Gallery.h"
#include "ui/Motion.h"
#include "ui/WidgetTestSupport.h"

namespace
{
    juce::String ko (const char* text) { return juce::String::fromUTF8 (text); }

    using Thread = AssistantDrawer::Thread;

    class AssistantDrawerTest : public WidgetTest
    {
    protected:
        void SetUp() override
        {
            WidgetTest::SetUp();
            catalogue.SetUp();
            drawer.setBounds (0, 0, 392, 682);
            drawer.contextProvider = [this] { ++snapshots; return AutoFlow::Context(); };
            drawer.onOpenPanel = [this] (const juce::String& key) { opened.add (key); };
        }

        void TearDown() override
        {
            animationsEnabled = true;
            catalogue.TearDown();
            WidgetTest::TearDown();
        }

        struct Catalogue : WithDefaultCatalogue
        {
            void TestBody() override {}
            using WithDefaultCatalogue::SetUp;
            using WithDefaultCatalogue::TearDown;
        } catalogue;

        void type (const juce::String& text)
        {
            drawer.getInput().setText (text);
            drawer.getInput().onReturnKey();
        }

        juce::StringArray chipTexts() const
        {
            juce::StringArray texts;
            for (auto* chip : drawer.getChips())
                texts.add (chip->getButtonText());
            return texts;
        }

        static void pump() { MessagePump::flush(); }

        AssistantDrawer drawer;
        int snapshots = 0;
        juce::StringArray opened;
    };

    const juce::StringArray closedDeviceChips { ko ("측정이 안 돼요"), ko ("어디서부터 시작해야 하나요"),
                                                ko ("보컬이 한쪽으로 쏠려요"), ko ("저음이 부족해요") };
}

// With animations off the drawer opens and closes at once: untransformed, opaque, the
// summary written out and its buttons showing.
TEST_F (AssistantDrawerTest, OpenAndCloseJumpWithAnimationsOff)
{
    animationsEnabled = false;
    EXPECT_FALSE (drawer.isVisible());
    EXPECT_EQ (drawer.getAlpha(), 0.0f);

    drawer.open();
    EXPECT_TRUE (drawer.isOpen() && drawer.isVisible());
    EXPECT_FALSE (drawer.isTransformed());
    EXPECT_EQ (drawer.getAlpha(), 1.0f);
    EXPECT_EQ (drawer.getSlide().current, 1.0f);
    EXPECT_EQ (snapshots, 1);

    auto& thread = drawer.getThread();
    ASSERT_EQ (thread.messages.size(), 1u);
    EXPECT_EQ (thread.messages[0].reply.text, ko ("아직 측정한 채널이 없어요. 측정 전에 확인할 것이 1개 있어요."));
    EXPECT_GT (thread.total, 0);
    EXPECT_EQ (thread.revealed, thread.total);
    ASSERT_EQ (thread.buttons.size(), 1);
    EXPECT_TRUE (thread.buttons[0]->isVisible());
    EXPECT_EQ (chipTexts(), closedDeviceChips);

    drawer.close();
    EXPECT_FALSE (drawer.isOpen() || drawer.isVisible());
    EXPECT_EQ (thread.messages.size(), 1u);   // kept until the next opening

    type (ko ("측정이 안 돼요"));
    drawer.open();
    EXPECT_EQ (thread.messages.size(), 1u);   // a new conversation on a new snapshot
    EXPECT_EQ (snapshots, 3);
}

TEST_F (AssistantDrawerTest, QuestionsAddTheQuestionAndTheReply)
{
    animationsEnabled = false;
    drawer.open();
    auto& thread = drawer.getThread();

    // Blank input: nothing is asked and the text stays.
    const auto blank = ko (" \t　");
    type (blank);
    EXPECT_EQ (drawer.getInput().getText(), blank);
    EXPECT_EQ (thread.messages.size(), 1u);

    // Trimmed, asked on a fresh snapshot; the input is emptied.
    type (ko ("  크로스오버 부근이 비어요 "));
    EXPECT_TRUE (drawer.getInput().getText().isEmpty());
    EXPECT_EQ (snapshots, 2);
    ASSERT_EQ (thread.messages.size(), 3u);
    EXPECT_TRUE (thread.messages[1].fromUser);
    EXPECT_EQ (thread.messages[1].text, ko ("크로스오버 부근이 비어요"));
    const auto& reply = thread.messages[2].reply;
    ASSERT_EQ (reply.items.size(), 1u);
    EXPECT_EQ (reply.items[0].id, "fallback");
    EXPECT_EQ (chipTexts(), closedDeviceChips);

    // The checklist card's button reports its panel.
    ASSERT_EQ (thread.buttons.size(), 2);
    thread.buttons[1]->onClick();
    EXPECT_EQ (opened, juce::StringArray ("xoveralign"));

    // No match: the reply's own alternatives become the chips.
    type (ko ("오늘 날씨"));
    EXPECT_EQ (chipTexts(), juce::StringArray (ko ("보컬이 한쪽으로 쏠려요"), ko ("저음이 부족해요"), ko ("서브가 따로 놀아요")));
}

// A chip's click deletes the chip itself: the question is asked after the click returns,
// with the chip's text, and not at all once a new conversation has started.
TEST_F (AssistantDrawerTest, ChipAsksAfterItsClickReturns)
{
    animationsEnabled = false;
    drawer.open();
    auto& thread = drawer.getThread();

    auto* chip = drawer.getChips()[0];
    chip->onClick();
    EXPECT_EQ (drawer.getChips()[0], chip);   // still there while its click runs
    EXPECT_EQ (thread.messages.size(), 1u);
    pump();
    ASSERT_EQ (thread.messages.size(), 3u);
    EXPECT_EQ (thread.messages[1].text, ko ("측정이 안 돼요"));
    EXPECT_EQ (thread.messages[2].reply.items[0].id, "device_closed");

    drawer.getChips()[1]->onClick();
    drawer.open();
    pump();
    EXPECT_EQ (thread.messages.size(), 1u);
}

// The reveal runs at 240 characters a second (at least one a frame, dt at most 0.1 s);
// a card's button appears with the end of its text; the slide then rests and, once closed,
// the ticker stops with the drawer hidden.
TEST_F (AssistantDrawerTest, TypedOutFrameByFrame)
{
    drawer.open();
    auto& thread = drawer.getThread();
    auto* ticker = drawer.getTicker();
    ASSERT_NE (ticker, nullptr);
    EXPECT_EQ (thread.revealed, 0);
    EXPECT_TRUE (drawer.isVisible());
    ASSERT_EQ (thread.buttons.size(), 1);
    EXPECT_FALSE (thread.buttons[0]->isVisible());

    const Thread::Block* button = nullptr;
    for (const auto& b : thread.blocks)
        if (b.kind == Thread::actionButton)
            button = &b;
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (button->charStart, thread.total);   // the last card's text ends the reply

    double now = 10.0;
    ticker->tickAt (now);                 // first frame: 1/60 s, 4 characters
    EXPECT_EQ (thread.revealed, 4);
    EXPECT_GT (drawer.getAlpha(), 0.0f);
    EXPECT_TRUE (drawer.isTransformed());
    ticker->tickAt (now += 0.05);         // 12 more
    EXPECT_EQ (thread.revealed, 16);
    ticker->tickAt (now += 5.0);          // held to 0.1 s: 24 more
    EXPECT_EQ (thread.revealed, 40);
    ticker->tickAt (now += 0.001);        // less than one character: still one
    EXPECT_EQ (thread.revealed, 41);

    while (thread.revealed < thread.total)
    {
        EXPECT_FALSE (thread.buttons[0]->isVisible());
        ticker->tickAt (now += 0.1);
    }
    EXPECT_TRUE (thread.buttons[0]->isVisible());
    for (int i = 0; i < 10; ++i)
        ticker->tickAt (now += 0.1);
    EXPECT_EQ (drawer.getSlide().current, 1.0f);
    EXPECT_EQ (drawer.getAlpha(), 1.0f);
    EXPECT_TRUE (ticker->running);        // the logo keeps turning while open

    drawer.close();
    EXPECT_TRUE (drawer.isVisible());
    for (int i = 0; i < 100 && ticker->running; ++i)
        ticker->tickAt (now += 0.05);
    EXPECT_FALSE (ticker->running);
    EXPECT_FALSE (drawer.isVisible());
    EXPECT_EQ (drawer.getSlide().current, 0.0f);
}

TEST_F (AssistantDrawerTest, LayoutOfChipsAndViewport)
{
    animationsEnabled = false;
    drawer.open();
    const int w = drawer.getWidth(), h = drawer.getHeight();

    EXPECT_EQ (drawer.getCloseButton().getBounds(), juce::Rectangle<int> (w - 38, 14, 32, 32));
    EXPECT_EQ (drawer.getInput().getBounds(), juce::Rectangle<int> (16, h - 30 - 50, w - 32, 40));

    // Chips flow in rows of 34 px above the input; the viewport takes what is left.
    const auto& chips = drawer.getChips();
    int rows = 1;
    for (int i = 1; i < chips.size(); ++i)
        if (chips[i]->getX() == 16 && chips[i]->getY() > chips[i - 1]->getY())
            ++rows;
    const int chipTop = h - 30 - 50 - rows * 34;
    EXPECT_EQ (chips[0]->getPosition(), juce::Point<int> (16, chipTop));
    for (auto* chip : chips)
    {
        EXPECT_EQ (chip->getHeight(), 28);
        EXPECT_LE (chip->getRight(), w - 16);
    }
    EXPECT_EQ (drawer.getViewport().getBounds(), juce::Rectangle<int> (16, 72, w - 32, chipTop - 60 - 24));
    EXPECT_EQ (drawer.getThread().contentWidth, w - 32 - 6 - 4);

    // Chips wider than the row stand alone at the full width.
    type (ko ("날씨"));
    drawer.setSize (120, 300);
    EXPECT_GE (drawer.getViewport().getHeight(), 0);
    for (int i = 0; i < chips.size(); ++i)
    {
        EXPECT_EQ (chips[i]->getWidth(), 120 - 32) << chips[i]->getButtonText();
        EXPECT_EQ (chips[i]->getX(), 16);
    }

    // A tiny drawer never gives a negative size.
    drawer.setSize (10, 20);
    EXPECT_EQ (drawer.getViewport().getHeight(), 0);
    EXPECT_EQ (drawer.getInput().getHeight(), 0);
}

//==============================================================================
namespace
{
    Assist::Item card (const char* title, const char* text, std::vector<Assist::Evidence> evidence,
                       const char* label, const char* panel)
    {
        Assist::Item item;
        item.title = ko (title);
        item.text = ko (text);
        item.evidence = std::move (evidence);
        item.actionLabel = ko (label);
        item.panelId = panel;
        return item;
    }

    Thread::Message question (const juce::String& text) { return { true, text, {} }; }
}

// Known texts laid out block by block: the bubble at the right edge, then the reply, the
// card title, text, tags and button, each with its gap.
TEST_F (AssistantDrawerTest, ConversationLayout)
{
    animationsEnabled = false;
    Thread thread;
    thread.contentWidth = 300;
    const float W = 300.0f;

    const auto q = ko ("저음이 부족해요");
    thread.messages.push_back (question (q));
    thread.relayout();
    EXPECT_EQ (thread.total, 0);   // nothing to type while the last message is a question

    Assist::Reply reply;
    reply.text = ko ("‘저음이 부족해요’ — 이 차의 측정값으로 확인한 내용이에요.");
    reply.items.push_back (card ("서브가 늦게 도착해요", "서브의 도착이 앞 스피커보다 4.0 ms 늦어요.",
                                 { { ko ("프론트 좌측 미드우퍼 6.00 ms 늦음"), true }, { "fl 2.00 ms", false } }, "타임 얼라인먼트 측정", "sweep"));
    reply.items.push_back (card ("제목만", "버튼 없음", {}, "", "sweep"));
    thread.addReply (reply);

    const juce::Font q135 (13.5f), r145 (14.5f), t14 (14.0f, juce::Font::bold);
    const auto& b = thread.blocks;
    ASSERT_EQ (b.size(), 8u);
    const int kinds[] = { Thread::question, Thread::replyText, Thread::cardTitle, Thread::cardText,
                          Thread::evidenceRow, Thread::actionButton, Thread::cardTitle, Thread::cardText };
    for (size_t i = 0; i < b.size(); ++i)
        EXPECT_EQ (b[i].kind, kinds[i]) << i;

    const float bw = q135.getStringWidthFloat (q) + 26.0f;
    const float bh = Thread::wrappedTextHeight (q, q135, bw - 24.0f) + 14.0f;
    EXPECT_EQ (b[0].bounds, juce::Rectangle<float> (W - bw, 4.0f, bw, bh));

    float y = 4.0f + bh + 14.0f;
    EXPECT_EQ (b[1].bounds, juce::Rectangle<float> (0.0f, y, W, Thread::wrappedTextHeight (reply.text, r145, W)));
    y = b[1].bounds.getBottom() + 12.0f;
    EXPECT_EQ (b[2].bounds.getPosition(), juce::Point<float> (12.0f, y));
    EXPECT_EQ (b[2].bounds.getHeight(), Thread::wrappedTextHeight (reply.items[0].title, t14, W - 12.0f));
    EXPECT_EQ (b[3].bounds.getY(), b[2].bounds.getBottom() + 3.0f);
    EXPECT_EQ (b[4].bounds.getY(), b[3].bounds.getBottom() + 7.0f);
    EXPECT_EQ (b[4].bounds.getHeight(), 20.0f);
    ASSERT_EQ (b[4].tagBounds.size(), 2u);
    EXPECT_EQ (b[4].tagBounds[0].getX(), 12.0f);
    EXPECT_EQ (b[4].tagBounds[1].getX(), b[4].tagBounds[0].getRight() + 6.0f);
    EXPECT_EQ (b[5].bounds.getY(), b[4].bounds.getBottom() + 8.0f);
    EXPECT_EQ (b[5].bounds.getHeight(), 30.0f);
    EXPECT_EQ (b[6].bounds.getY(), b[5].bounds.getBottom() + 16.0f);
    EXPECT_EQ (thread.buttons.size(), 1);   // no button without an action label
    EXPECT_EQ (thread.buttons[0]->getBounds(), b[5].bounds.toNearestInt());
    EXPECT_EQ (thread.getHeight(), (int) std::ceil (b[7].bounds.getBottom() + 16.0f + 6.0f) + 8);

    // Reveal order: reply text, then each card's title and text; tags and button start
    // where their card's text ends.
    EXPECT_EQ (b[2].charStart, reply.text.length());
    EXPECT_EQ (b[4].charStart, b[3].charStart + b[3].charCount);
    EXPECT_EQ (b[5].charStart, b[4].charStart);
    EXPECT_EQ (b[4].charCount + b[5].charCount, 0);
    EXPECT_EQ (thread.total, b[7].charStart + b[7].charCount);
    EXPECT_TRUE (b[2].accent && b[7].accent && ! b[0].accent && ! b[1].accent);

    // Narrow: laid out at 120 px; the bubble at most 85 % wide; tags cut to the row and
    // wrapped onto a row of their own.
    thread.messages[0].text = ko ("보컬이 한쪽으로 쏠리고 저음이 부족하고 서브가 따로 놀아요");
    thread.contentWidth = 60;
    thread.relayout();
    EXPECT_EQ (b[0].bounds.getWidth(), 0.85f * 120.0f);
    EXPECT_EQ (b[0].bounds.getRight(), 120.0f);
    EXPECT_EQ (b[4].tagBounds[0].getWidth(), 108.0f);
    EXPECT_EQ (b[4].tagBounds[1].getY(), b[4].tagBounds[0].getY() + 25.0f);
    EXPECT_EQ (b[4].bounds.getHeight(), 45.0f);
}

// A picture of the drawer after a question, for a look by eye.
TEST_F (AssistantDrawerTest, Picture)
{
    animationsEnabled = false;
    drawer.open();
    type (ko ("크로스오버 부근이 비어요"));
    const auto image = snapshot (drawer);
    EXPECT_TRUE (colourNear (image, 30.0f, 30.0f, juce::Colour (0xff3ddc97).interpolatedWith (juce::Colour (0xff4fd1ff), 0.5f), 4, 40));
    saveToGallery (image, "assistant_drawer.png");
}
