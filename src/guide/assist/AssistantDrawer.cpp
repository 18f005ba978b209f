/*
 * Runs the sliding panel around the conversation thread: its animation, question input, suggestion
 * chips and layout. Opening takes one context snapshot, clears the thread, adds the summary and
 * sets the chips; a typed or clicked question goes through ask, which takes a fresh snapshot, adds
 * the reply and replaces the chips. The ticker then calls animateFrame, which moves the slide and
 * raises the thread's revealed count towards its total. The ticker exists only after the first
 * open, so code that can run earlier checks it for null. With animations off, the end states are
 * set directly.
 */
#include "guide/assist/AssistantDrawer.h"

#include "model/TextChars.h"
#include "ui/Theme.h"

#include <cmath>

namespace
{
    // The Korean and symbol literals are UTF-8, which juce::String's plain const char* constructor
    // does not decode.
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    constexpr int drawerWidthMargin = 32;    // 16 px either side of the body
    constexpr int scrollBarThickness = 6;
}

AssistantDrawer::AssistantDrawer()
{
    slide.timeConstant = 0.11f;

    thread = std::make_unique<Thread>();
    // onOpenPanel is looked up at the click, so the owner may set or replace it after
    // construction.
    thread->onAction = [this] (const juce::String& key)
    {
        if (onOpenPanel)
            onOpenPanel (key);
    };

    // Passing false leaves ownership with the unique_ptr; the viewport must not delete the thread.
    viewport.setViewedComponent (thread.get(), false);
    // Vertical scrolling only: resized() makes the thread narrow enough to fit beside the scroll
    // bar.
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (scrollBarThickness);
    addAndMakeVisible (viewport);

    input.setTextToShowWhenEmpty (utf8 ("증상이나 궁금한 점을 적어 주세요"), Theme::secondaryText);
    input.setFont (juce::Font (13.5f));
    input.setColour (juce::TextEditor::backgroundColourId, Theme::cardFill);
    input.setColour (juce::TextEditor::textColourId, Theme::valueText);
    input.setIndents (12, 11);
    input.onReturnKey = [this] { submitInput(); };
    addAndMakeVisible (input);

    closeButton.setButtonText (utf8 ("×"));
    closeButton.setColour (juce::TextButton::buttonColourId, Theme::transparent);
    closeButton.setColour (juce::TextButton::textColourOffId, Theme::secondaryText);
    closeButton.onClick = [this] { close(); };
    addAndMakeVisible (closeButton);

    setVisible (false);
    setAlpha (0.0f);
}

AssistantDrawer::~AssistantDrawer()
{
    // The ticker goes first because its callback uses this object, the thread and the viewport.
    // The viewport then lets go of the thread while both still exist.
    ticker.reset();
    chips.clear();
    viewport.setViewedComponent (nullptr, false);
}

//==============================================================================
void AssistantDrawer::open()
{
    // Created on the first open and kept for later ones.
    if (ticker == nullptr)
        ticker = std::make_unique<Motion::Ticker> (*this, [this] (double dt) { return animateFrame (dt); });

    opened = true;
    setVisible (true);
    toFront (false);

    // The summary and the chips share one snapshot, so both describe the same findings.
    const auto context = fetchContext();
    startNewConversation();
    addReply (Assist::summary (context));
    setChips (Assist::suggestChips (context));

    slide.target = 1.0f;
    // Without animation the drawer takes its resting state here: no offset, full opacity and the
    // whole summary shown. The transform and alpha need resetting because the constructor or an
    // earlier slide may have left other values.
    if (! animationsEnabled.load())
    {
        slide.current = 1.0f;
        setTransform ({});
        setAlpha (1.0f);
        thread->revealed = thread->total;
        thread->updateButtons();
        thread->repaint();
    }

    ticker->restart();
}

void AssistantDrawer::close()
{
    // animateFrame hides the drawer only when this is false, so calling open() during the slide
    // out turns the movement round instead of letting it finish hidden.
    opened = false;
    slide.target = 0.0f;

    // A null ticker means the drawer was never opened, so no frame would come to hide it.
    if (! animationsEnabled.load() || ticker == nullptr)
    {
        slide.current = 0.0f;
        setVisible (false);
        return;
    }
    ticker->restart();
}

void AssistantDrawer::startNewConversation()
{
    // A new number makes chip questions still waiting in the message queue stale; their callbacks
    // compare it and do nothing.
    ++conversation;
    thread->messages.clear();
    thread->revealed = 0;
    thread->relayout();
}

//==============================================================================
void AssistantDrawer::ask (juce::String question)
{
    const auto context = fetchContext();

    // With a question as the last message, relayout() gives a total of 0, so nothing is typed out
    // until the reply is added.
    thread->messages.push_back ({ true, question, {} });
    thread->revealed = 0;
    thread->relayout();

    const auto reply = Assist::answer (question, context);
    addReply (reply);

    // A question that matched no symptom offers the reply's own alternatives; otherwise the
    // suggestions are recomputed from the same snapshot as the answer.
    setChips (reply.matched ? Assist::suggestChips (context) : reply.chips);
}

void AssistantDrawer::submitInput()
{
    // Input that is blank after trimming is ignored and stays in the field.
    const auto question = TextChars::trim (input.getText());
    if (question.isEmpty())
        return;

    input.clear();
    input.repaint();
    ask (question);
}

void AssistantDrawer::addReply (const Assist::Reply& reply)
{
    thread->addReply (reply);
    if (! animationsEnabled.load())
    {
        thread->revealed = thread->total;
        thread->updateButtons();
        thread->repaint();
    }
    // The new text needs frames to be revealed; before the first open there is no ticker to
    // restart.
    if (ticker != nullptr)
        ticker->restart();
}

void AssistantDrawer::setChips (const juce::StringArray& texts)
{
    chips.clear();
    for (const auto& text : texts)
    {
        auto* chip = chips.add (new juce::TextButton (text));
        chip->setColour (juce::TextButton::buttonColourId, Theme::controlFill);
        chip->setColour (juce::TextButton::textColourOffId, Theme::bodyText);

        // The click that asks deletes this very button with the old chips: the question
        // is posted by value and asked once the click has returned, and only within the
        // conversation the chip was offered in.
        chip->onClick = [safe = juce::Component::SafePointer<AssistantDrawer> (this), text, generation = conversation]
        {
            juce::MessageManager::callAsync ([safe, text, generation]
            {
                // The SafePointer reads null if the drawer was deleted between the click and this
                // callback.
                if (safe != nullptr && safe->conversation == generation)
                    safe->ask (text);
            });
        };
        addAndMakeVisible (chip);
    }
    // The chip rows take height from the conversation, so everything is placed again although the
    // drawer's own size is unchanged.
    resized();
}

AutoFlow::Context AssistantDrawer::fetchContext() const
{
    // Without a provider the assistant works on a default-constructed context.
    return contextProvider ? contextProvider() : AutoFlow::Context();
}

//==============================================================================
bool AssistantDrawer::animateFrame (double dt)
{
    const bool moving = slide.step (dt);
    const float p = slide.current;
    const float w = (float) getWidth();

    // At p = 0 the drawer sits 1.08 widths to the right, fully outside its place; a 400 px drawer
    // is shifted by 432 px, at p = 0.5 by 216 px and at p = 1 not at all. Opacity runs ahead of
    // the slide and is full from p of about 0.83.
    setTransform (juce::AffineTransform::translation (w * (1.0f - p) * 1.08f, 0.0f));
    setAlpha (juce::jlimit (0.0f, 1.0f, p * 1.2f));

    // Hidden only once the slide has come to rest, so the way out stays visible.
    if (! moving && ! opened)
    {
        setVisible (false);
        return false;
    }

    // 1.6 radians per second, one turn of the logo in about 3.9 s.
    phase += (float) dt * 1.6f;

    auto& t = *thread;
    if (t.revealed < t.total)
    {
        // About 240 characters per second: 4 for a frame of 1/60 s. The minimum of 1 keeps very
        // short frames, whose share rounds to 0, from stalling the reveal.
        const int n = juce::jmax (1, juce::roundToInt (dt * 240.0));
        t.revealed = juce::jmin (t.revealed + n, t.total);
        t.updateButtons();
        t.repaint();

        if (t.revealed < t.total)
        {
            // Keep the line being typed in view; only ever scroll down.
            const int last = (int) t.messages.size() - 1;
            float bottom = 0.0f;
            // Takes in all blocks of earlier messages and those of the last one that the reveal
            // has reached. It goes by a block's full bottom edge, so a long paragraph scrolls into
            // view as soon as it begins.
            for (const auto& b : t.blocks)
                if (b.message < last || b.charStart <= t.revealed)
                    bottom = juce::jmax (bottom, b.bounds.getBottom());

            // A bottom edge at 500 in a 300 px viewport gives 208, leaving 8 px below the text.
            const int target = juce::jmax ((int) std::ceil (bottom) - viewport.getHeight() + 8, 0);
            if (target > viewport.getViewPositionY())
                viewport.setViewPosition (0, target);
        }
    }

    // Only the header holds the turning logo; the thread repaints itself when text is added.
    repaint (0, 0, getWidth(), headerHeight);
    return true;
}

//==============================================================================
void AssistantDrawer::resized()
{
    const int w = getWidth(), h = getHeight();
    const int header = juce::jmin (h, headerHeight);

    const int closeWidth = juce::jmin (w, 44);
    closeButton.setBounds (w - closeWidth + 6, 14, juce::jmax (closeWidth - 12, 0), juce::jmax (header - 28, 0));

    // Space is handed out from the bottom up: footer note, input strip, chips, and the
    // conversation gets the remainder. Each part takes at most what is left, so a very low drawer
    // gives no negative heights. At a height of 700 the input starts at 620 and 560 px remain for
    // chips and conversation.
    int rest = h - header;
    rest -= juce::jmin (rest, 30);   // the footer note

    const int strip = juce::jmin (rest, 50);
    input.setBounds (16, header + rest - strip, juce::jmax (w - drawerWidthMargin, 0), juce::jmax (strip - 10, 0));
    int body = rest - strip;

    if (! chips.isEmpty())
    {
        const juce::Font chipFont (12.5f);
        // Positions are first worked out relative to the chip block, because its top depends on
        // the number of rows.
        std::vector<juce::Rectangle<int>> places;
        int x = 0, row = 0;
        for (auto* chip : chips)
        {
            const int cw = juce::jmin ((int) std::ceil (chipFont.getStringWidthFloat (chip->getButtonText())) + 24,
                                       w - drawerWidthMargin);
            // The first chip of a row never wraps, which would leave an empty row; its width is
            // already capped to the row.
            if (x > 0 && x + cw > w - drawerWidthMargin)
            {
                x = 0;
                ++row;
            }
            places.push_back ({ x, row * 34, cw, 28 });
            x += cw + 6;
        }

        // Two rows take 68 px, so with 560 px left below the header the block starts at 552 and
        // the conversation keeps 492.
        const int blockHeight = juce::jmin ((row + 1) * 34, body);
        const int top = header + body - blockHeight;
        for (int i = 0; i < chips.size(); ++i)
            chips[i]->setBounds (places[(size_t) i].translated (16, top));
        body -= blockHeight;
    }
    else
    {
        body = juce::jmax (body, 0);
    }

    viewport.setBounds (16, header + 12, juce::jmax (w - drawerWidthMargin, 0), juce::jmax (body - 24, 0));

    // Leaves room for the scroll bar and a 4 px gap. Relayout rebuilds every block and button, so
    // it runs only when the width changes, not on each chip update.
    const int threadWidth = juce::jmax (w - drawerWidthMargin, 0) - scrollBarThickness - 4;
    if (threadWidth != thread->contentWidth)
    {
        thread->contentWidth = threadWidth;
        thread->relayout();
    }
}

void AssistantDrawer::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();

    g.setColour (Theme::cardFill);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 16.0f);
    g.setColour (Theme::assistant.withAlpha ((juce::uint8) 0x59));
    // The half-pixel inset keeps the 1 px stroke inside the component's bounds.
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 16.0f, 1.0f);

    if (w - 1.0f > 1.0f)
    {
        g.setColour (Theme::disabledOutline);
        g.fillRect (1.0f, (float) headerHeight, w - 2.0f, 1.0f);
    }

    // The logo: a soft halo and a disc whose gradient turns with phase.
    g.setColour (Theme::assistant.withAlpha ((juce::uint8) 0x40));
    g.fillEllipse (11.0f, 11.0f, 38.0f, 38.0f);
    // The gradient's end points lie on opposite sides of the disc's centre (30, 30), at its radius
    // of 14, so changing phase rotates the colours without moving the disc.
    const float c = std::cos (phase) * 14.0f, s = std::sin (phase) * 14.0f;
    juce::ColourGradient gradient (Theme::assistant, 30.0f - c, 30.0f - s, Theme::measuring, 30.0f + c, 30.0f + s, false);
    gradient.addColour (0.55, Theme::good.interpolatedWith (Theme::measuring, 0.5f));
    g.setGradientFill (gradient);
    g.fillEllipse (16.0f, 16.0f, 28.0f, 28.0f);

    const auto left = juce::Justification::centredLeft;
    g.setColour (Theme::valueText);
    g.setFont (juce::Font (15.0f, juce::Font::bold));
    g.drawText (utf8 ("AI 어시스트"), juce::Rectangle<int> (54, 12, 220, 20), left, true);

    g.setColour (Theme::secondaryText);
    g.setFont (juce::Font (11.5f));
    g.drawText (utf8 ("내장 튜닝 지식 · 인터넷 없이 동작"), juce::Rectangle<int> (54, 32, 240, 16), left, true);

    // The same 30 px that resized() reserves below the input; change both together.
    const int footer = juce::jmin (getHeight(), 30);
    g.setFont (juce::Font (11.0f));
    g.drawText (utf8 ("숫자는 모두 이 차의 측정값입니다 · 비용 없음 · 오프라인"),
                juce::Rectangle<int> (16, getHeight() - footer, juce::jmax (getWidth() - drawerWidthMargin, 0),
                                      juce::jmax (footer - 8, 0)),
                left, true);
}
