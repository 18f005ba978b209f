#include "app/KoreanTranslations.h"
#include "app/MainComponent.h"
#include "app/MainLayout.h"
#include "app/ShotPlan.h"
#include "model/ChannelCatalogue.h"
#include "ui/WidgetTestSupport.h"

namespace
{
    using PanelTextFit = WidgetTest;

    /** What would make a control's text hard to read, as our look-and-feel draws it. */
    struct Finding
    {
        juce::String where;
        juce::String text;
    };

    void collect (juce::Component& parent, SorvexLookAndFeel& lf, const juce::String& where, std::vector<Finding>& found)
    {
        for (auto* child : parent.getChildren())
        {
            if (! child->isVisible() || child->getWidth() <= 0 || child->getHeight() <= 0)
                continue;

            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText().isNotEmpty())
            {
                // A button's text shrinks to its width: below 11 px it is too small.
                const int w = button->getWidth();
                const int available = juce::jmax (w - 2 * juce::jlimit (1, 8, w / 8), 0);
                const auto font = lf.getTextButtonFont (*button, button->getHeight());
                const float width = font.getStringWidthFloat (button->getButtonText());
                const float height = width > (float) available ? (float) available * font.getHeight() / width : font.getHeight();
                if (height < 11.0f)
                    found.push_back ({ where + " button", button->getButtonText() });
            }
            else if (auto* label = dynamic_cast<juce::Label*> (child);
                     label != nullptr && label->getText().isNotEmpty() && dynamic_cast<juce::ComboBox*> (&parent) == nullptr)
            {
                // A label squeezes its text; beyond a quarter too wide for its lines (word wrap
                // fills two lines to about 1.8 widths) it is hard to read.
                const auto font = label->getFont();
                const float width = font.getStringWidthFloat (label->getText());
                const bool twoLines = (float) label->getHeight() >= 2.0f * font.getHeight();
                if (width > (float) (label->getWidth() - 4) * (twoLines ? 1.8f * 1.25f : 1.25f))
                    found.push_back ({ where + " label", label->getText() });
            }
            collect (*child, lf, where, found);
        }
    }
}

// Every panel, empty as it opens, at the usual and the smallest window: no button text
// shrinks below 11 px and no label squeezes its text beyond reading. The pictures of the
// smallest window go to <build>/gallery/smallest-<key>.png.
TEST_F (PanelTextFit, EveryPanelAtBothWindowSizes)
{
    auto main = std::make_unique<MainComponent>();
    std::vector<Finding> found;
    for (const auto& [w, h] : { std::pair<int, int> { 1440, 900 }, { MainLayout::minWindowWidth, MainLayout::minWindowHeight } })
    {
        main->setSize (w, h);
        for (const auto& key : ShotPlan::keysToRender ({}))
        {
            main->showPanel (key);
            if (auto* panel = main->getCurrentPanel())
                collect (*panel, lookAndFeel, juce::String (w) + " " + key, found);
            if (w == MainLayout::minWindowWidth)
            {
                EXPECT_TRUE (writeGalleryImage (snapshot (*main), "smallest-" + key + ".png"));
            }
        }
    }
    for (const auto& f : found)
        ADD_FAILURE() << f.where << ": " << f.text;
}

namespace
{
    bool hasHangul (const juce::String& text)
    {
        for (auto c : text)
            if (c >= 0xac00 && c <= 0xd7a3)
                return true;
        return false;
    }

    /** A word of two or more Latin letters that is not a unit: a technical term kept in
        English (Phase, THD, FFT, Linkwitz-Riley …). */
    bool hasEnglishWord (const juce::String& text)
    {
        static const juce::StringArray units { "Hz", "kHz", "dB", "dBFS", "dBSPL", "SPL", "ms", "oct", "m", "s" };
        juce::String word;
        const auto judge = [&] { const bool english = word.length() >= 2 && ! units.contains (word); word.clear(); return english; };
        for (auto c : text + " ")
        {
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
                word += juce::String::charToString (c);
            else if (judge())
                return true;
        }
        return false;
    }

    void collectEnglish (juce::Component& parent, const juce::String& where, std::vector<Finding>& found)
    {
        for (auto* child : parent.getChildren())
        {
            if (! child->isVisible() || child->getWidth() <= 0 || child->getHeight() <= 0)
                continue;

            juce::StringArray texts;
            juce::String tooltip;
            if (auto* button = dynamic_cast<juce::Button*> (child))
            {
                texts.add (button->getButtonText());
                tooltip = button->getTooltip();
            }
            else if (auto* box = dynamic_cast<juce::ComboBox*> (child))
            {
                for (int i = 0; i < box->getNumItems(); ++i)
                    texts.add (box->getItemText (i));
                tooltip = box->getTooltip();
            }
            else if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && dynamic_cast<juce::ComboBox*> (&parent) == nullptr)
            {
                texts.add (label->getText());
                tooltip = label->getTooltip();
                if (tooltip.isEmpty())
                    if (auto* attached = dynamic_cast<juce::SettableTooltipClient*> (label->getAttachedComponent()))
                        tooltip = attached->getTooltip();
            }

            // Names are not terms: the catalogue's channels and the audio systems.
            const auto isName = [] (const juce::String& text)
            {
                if (text == "ALSA" || text == "JACK")
                    return true;
                for (const auto& channel : ChannelCatalogue::instance().channels)
                    if (channel.name == text || channel.group == text)
                        return true;
                return false;
            };
            for (const auto& text : texts)
                if (! hasHangul (text) && hasEnglishWord (text) && ! isName (text) && ! hasHangul (tooltip))
                {
                    found.push_back ({ where, text });
                    break;
                }

            if (dynamic_cast<juce::ComboBox*> (child) == nullptr)
                collectEnglish (*child, where, found);
        }
    }
}

// Technical terms stay in English (Phase, Coherence, THD, FFT, the filter families …); every
// control or label that shows only such words says in a Korean tooltip what it is.
TEST_F (PanelTextFit, EnglishControlsHaveKoreanTooltips)
{
    KoreanTranslations::install();   // as the application does: the framework's own labels in Korean
    auto main = std::make_unique<MainComponent>();
    main->setSize (1440, 900);
    std::vector<Finding> found;
    for (const auto& key : ShotPlan::keysToRender ({}))
    {
        main->showPanel (key);
        if (auto* panel = main->getCurrentPanel())
            collectEnglish (*panel, key, found);
    }
    for (const auto& f : found)
        ADD_FAILURE() << f.where << ": " << f.text;
}
