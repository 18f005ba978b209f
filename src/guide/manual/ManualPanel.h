#pragma once

#include "screen/ConnectedScreen.h"
#include "screen/PanelShot.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

/** The built-in user manual: a table of contents on the left and, on the right, the
    blocks of the chosen chapter in a scrolling view, with live pictures of the program's
    own panels on which the buttons a chapter talks about are outlined and numbered. */
class ManualPanel : public juce::Component,
                    public ConnectedScreen
{
public:
    /** Installs its callbacks over the shell's services. */
    void connect (ScreenServices& shell) override;

    /** The shell's picture of a panel; buttons hold the areas found by label. */
    using PanelShot = ::PanelShot;

    enum BlockKind
    {
        heading = 0,
        subheading,
        paragraph,
        numberedList,
        note,
        example,
        screen,
        figure
    };

    using Callouts = std::vector<std::pair<juce::String, juce::String>>;

    /** One content block; only the fields of its kind are filled. */
    struct Block
    {
        int kind = paragraph;
        juce::String text;
        juce::StringArray items;
        juce::String panelKey;
        Callouts callouts;
        int figure = 0;

        static Block ofText (int kind, const juce::String& text);
        static Block ofList (const juce::StringArray& items);
        static Block ofFigure (int figureKind);
        static Block ofScreen (const juce::String& panelKey, const Callouts& callouts);
    };

    struct Chapter
    {
        juce::String title;
        std::vector<Block> blocks;
    };

    ManualPanel();
    ~ManualPanel() override;

    /** The content, fixed once built. */
    const std::vector<Chapter>& getChapters() const { return chapters; }
    int getCurrentChapter() const { return currentChapter; }

    /** Makes a picture of a panel: key, width, height, the labels of the buttons to find. */
    std::function<PanelShot (const juce::String&, int, int, const juce::StringArray&)> shotProvider;

    /** Shows chapter @p index from its top; an index outside the list is ignored. */
    void selectChapter (int index);

    /** Lays out the current chapter at content width @p width and returns its height;
        paints as well when @p g is given, through the same code, so the two always agree. */
    int layoutChapter (juce::Graphics* g, int width);

    /** Where the last layout put each block of the chapter (what it paints, gaps left out). */
    const std::vector<juce::Rectangle<int>>& getBlockAreas() const { return blockAreas; }

    /** The pictures captured so far, by panel key. */
    const std::map<juce::String, PanelShot>& getShots() const { return shots; }

    /** Parts of the content a test reads. */
    juce::Viewport& getContentViewport() { return contentViewport; }
    juce::Viewport& getTocViewport() { return tocViewport; }
    juce::Component& getContent() { return content; }
    juce::Component& getTocList() { return tocList; }
    juce::TextButton* getTocButton (int index) { return tocButtons[index]; }

    /** The blocks a menu help text makes: "[..]" lines become subheadings ("[팁]" opens a
        note), "1)" … "9)" lines numbered lists, other runs of lines paragraphs. */
    static std::vector<Block> parseDescription (const juce::String& description);

    /** The (button label, description) pairs marked on the picture of a panel. */
    static Callouts screenCallouts (const juce::String& key);

    /** The example box of a panel's chapter; empty when it has none. */
    static juce::String exampleFor (const juce::String& key);

    /** The panels that get a chapter of their own, in chapter order. */
    static const juce::StringArray& chapterKeys();

    /** A panel's title and help text, or nothing for a key without a menu row. */
    using MenuLookup = std::function<std::optional<std::pair<juce::String, juce::String>> (const juce::String& key)>;

    /** All chapters, numbered in order: the introduction, one per panel that @p menu
        knows, then trouble-shooting. */
    static std::vector<Chapter> makeChapters (const MenuLookup& menu);

    /** The size panels are captured at. */
    static constexpr int shotWidth = 1230;
    static constexpr int shotHeight = 780;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    struct Content : public juce::Component
    {
        explicit Content (ManualPanel& owner) : panel (owner) {}
        void paint (juce::Graphics& g) override { panel.layoutChapter (&g, getWidth()); }
        ManualPanel& panel;
    };

    void buildChapters();
    void captureScreens (const Chapter& chapter);
    void updateContentBounds();

    std::vector<Chapter> chapters;
    int currentChapter = 0;
    bool firstCaptureDone = false;
    std::map<juce::String, PanelShot> shots;
    std::vector<juce::Rectangle<int>> blockAreas;
    juce::OwnedArray<juce::TextButton> tocButtons;
    juce::Component tocList;
    juce::Viewport tocViewport;
    juce::Viewport contentViewport;
    Content content { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ManualPanel)
};
