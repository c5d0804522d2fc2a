// The outputs menus of the skin driven as a user drives them: a click on the menu element through
// the window's peer, a row of the open menu picked, then the state and the multi-output render
// checked. Routing presets saved, listed and loaded through the master's menu.
#include "params/ids/MixerIds.h"
#include "skin/menus/OutputRouting.h"
#include "skin/menus/RoutingPresetFiles.h"
#include "skin/menus/SkinMenus.h"
#include "skin/texts/ParameterDisplay.h"
#include "tests/editor/support/PeerMouse.h"
#include "tests/skin/view/SkinViewFixture.h"
#include "tests/skin/view/SkinViewWindow.h"
#include "tests/support/FileSizeLimit.h"

namespace halvek::drums::testing
{
namespace
{
struct MenuWindow : test::SkinViewWindow
{
    explicit MenuWindow (skin::SkinView& shown) : test::SkinViewWindow (shown) {}
    ~MenuWindow() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
    }

    // Clicks the element and answers the rows of the menu it opened.
    std::vector<e2e::MenuEntry> open (const juce::String& id)
    {
        e2e::openMenuEntries().clear();
        auto& c = test::requireByTestId (view, id);
        mouse.click (getLocalPoint (&c, c.getLocalBounds().getCentre().toFloat()));
        return e2e::openMenuEntries();
    }

    // Opens the element's menu and picks the row at the path; false when the menu has none.
    bool pick (const juce::String& id, const juce::String& path)
    {
        for (const auto& row : open (id))
            if (row.path == path)
            {
                juce::PopupMenu::dismissAllActiveMenus();
                row.action();
                return true;
            }
        ADD_FAILURE() << "no row " << path << " in the menu of " << id;
        return false;
    }
};

juce::StringArray pathsOf (const std::vector<e2e::MenuEntry>& rows)
{
    juce::StringArray paths;
    for (const auto& row : rows)
        paths.add (row.path);
    return paths;
}

class OutputsMenuTest : public SkinViewTest
{
protected:
    static constexpr int stereoOutputs = 3, monoOutputs = 1;

    void SetUp() override
    {
        SkinViewTest::SetUp();
        // Main pair, two more stereo pairs and one mono output: host channels 0-1, 2-3, 4-5, 6.
        processor = makeProcessor (256, RenderKit::rate, stereoOutputs, monoOutputs);
        processor->loadKit (juce::String (kitPath()));
        ASSERT_TRUE (processor->waitForKit (60.0));
        processor->surface.routing.folder = env.root().getChildFile ("Routing");
        view =
            makeView (readSkin (R"("pages": [{"id": "main", "background": [{"image": "back"}], "elements": [
            {"type": "menu", "id": "closeOut", "image": "tab", "at": [10, 40], "list": "outputs", "bind": "bus:close.output"},
            {"type": "menu", "id": "ohOut", "image": "tab", "at": [80, 40], "list": "outputs", "bind": "bus:${ui.bus}.output"},
            {"type": "menu", "id": "verbOut", "image": "tab", "at": [150, 40], "list": "outputs", "bind": "return:verb.output", "routeAll": true},
            {"type": "menu", "id": "masterOut", "image": "tab", "at": [220, 40], "list": "outputs", "bind": "master.output"}]}],
            "vars": {"ui.bus": "oh"})"));
        skin::installSkinMenus (*view);
        window = std::make_unique<MenuWindow> (*view);
    }

    void TearDown() override
    {
        window.reset();
        view.reset();
        SkinViewTest::TearDown();
    }

    // The label of an output value of a channel (or of the master).
    std::string choice (const std::string& bind, int value)
    {
        const auto spec = skin::parameterSpec (processor->surface, bind);
        EXPECT_TRUE (spec.has_value());
        return spec && value < (int)spec->choices.size() ? spec->choices[(std::size_t)value] : std::string();
    }

    int output (const std::string& bind) { return (int)std::lround (processor->surface.stateValue (bind)); }

    // Every host channel over a soft kick, after the mix has settled.
    std::vector<std::vector<float>> kick()
    {
        run (*processor, 4096, 256);
        auto out = run (*processor, 2048, 256, {noteOn (100, RenderKit::kickNote, 30)});
        run (*processor, RenderKit::sampleFrames + 1024, 1024);
        return out;
    }

    std::unique_ptr<skin::SkinView> view;
    std::unique_ptr<MenuWindow> window;
};

float peakOf (const std::vector<float>& channel)
{
    float peak = 0.0f;
    for (const float s : channel)
        peak = std::max (peak, std::abs (s));
    return peak;
}

TEST_F (OutputsMenuTest, AnOutputChosenForABusMovesItsAudioThereUnchangedAndLeavesEveryOtherOutputSilent)
{
    // A kick take sounds through two stems of equal level, one on the close bus and one on the oh
    // bus; both meet in the master's left channel. The oracle for the routed close bus is the oh
    // stem of the same hit, which stays in the master.
    ASSERT_EQ (output ("bus:close.output"), 0);
    const auto inMaster = kick();
    ASSERT_EQ (inMaster.size(), 7u);
    ASSERT_GT (peakOf (inMaster[0]), 0.1f);
    for (std::size_t c = 2; c < 7; ++c)
        EXPECT_EQ (peakOf (inMaster[c]), 0.0f)
            << "channel " << c << " is silent while everything is in the master";

    struct Case
    {
        const char* what;
        juce::String row;
        int value;
        std::size_t channel; // the host channel the close bus's left (or mono) signal now reaches
    };
    const Case cases[] = {
        {"second stereo pair", "Stereo/" + juce::String (choice ("bus:close.output", 2)), 2, 2},
        {"third stereo pair", "Stereo/" + juce::String (choice ("bus:close.output", 3)), 3, 4},
        {"mono output of a mono bus", "Mono/" + juce::String (choice ("bus:close.output", 4)), 4, 6},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (window->pick ("closeOut", c.row));
        EXPECT_EQ (output ("bus:close.output"), c.value);
        const auto routed = kick();
        ASSERT_EQ (routed.size(), 7u);
        ASSERT_GT (peakOf (routed[c.channel]), 0.1f) << "the bus reaches its output";
        const bool pair = c.channel < 6;
        for (std::size_t f = 0; f < routed[0].size(); ++f)
        {
            // The master holds only the oh stem now: half of what it held with both.
            ASSERT_NEAR (routed[c.channel][f], routed[0][f], 1e-6f) << "frame " << f;
            if (pair)
            {
                ASSERT_NEAR (routed[c.channel + 1][f], routed[1][f], 1e-6f) << "frame " << f;
            }
            for (std::size_t other = 2; other < 7; ++other)
                if (other != c.channel && !(pair && other == c.channel + 1))
                {
                    ASSERT_EQ (routed[other][f], 0.0f) << "channel " << other << ", frame " << f;
                }
        }
    }

    ASSERT_TRUE (window->pick ("closeOut", juce::String (choice ("bus:close.output", 0))));
    EXPECT_EQ (output ("bus:close.output"), 0) << "the Internal row puts the bus back in the master";
    const auto back = kick();
    for (std::size_t c = 2; c < 7; ++c)
        EXPECT_EQ (peakOf (back[c]), 0.0f) << "channel " << c;
}

TEST_F (OutputsMenuTest, AChannelMenuOffersItsOutputsAndOnlyAMonoBusOffersTheMonoOutputs)
{
    const auto close = pathsOf (window->open ("closeOut"));
    juce::PopupMenu::dismissAllActiveMenus();
    const auto oh = pathsOf (window->open ("ohOut"));
    juce::PopupMenu::dismissAllActiveMenus();
    const juce::StringArray stereoRows{"Stereo/" + juce::String (choice ("bus:oh.output", 1)),
                                       "Stereo/" + juce::String (choice ("bus:oh.output", 2)),
                                       "Stereo/" + juce::String (choice ("bus:oh.output", 3))};
    juce::StringArray expectedClose{juce::String (choice ("bus:close.output", 0))};
    expectedClose.addArray (stereoRows);
    expectedClose.add ("Mono/" + juce::String (choice ("bus:close.output", 4)));
    EXPECT_EQ (close, expectedClose);
    juce::StringArray expectedOh{juce::String (choice ("bus:oh.output", 0))};
    expectedOh.addArray (stereoRows);
    EXPECT_EQ (oh, expectedOh) << "a stereo bus has no mono outputs; its bind is expanded";
}

TEST_F (OutputsMenuTest, TheRoutingCommandsOfTheMasterMenuRouteEveryChannelOfTheKit)
{
    const auto rows = pathsOf (window->open ("masterOut"));
    juce::PopupMenu::dismissAllActiveMenus();
    for (const auto* row :
         {"Routing Presets/All to Master", "Routing Presets/Multi-Out (16 x Stereo)",
          "Routing Presets/Multi-Out (Mono + Stereo)", "Routing Presets/Save Routing Preset...",
          "Routing Presets/Make Current the Default", "Routing Presets/Show Routing Folder"})
        EXPECT_TRUE (rows.contains (row)) << row;
    EXPECT_TRUE (rows.contains ("Stereo/" + juce::String (choice ("master.output", 0))));
    EXPECT_TRUE (rows.contains (juce::String (choice ("master.output", stereoOutputs))))
        << "the no-output row";

    // Three channels on three stereo outputs: one each from the main pair on; the master off.
    ASSERT_TRUE (window->pick ("masterOut", "Routing Presets/Multi-Out (16 x Stereo)"));
    EXPECT_EQ (output ("bus:close.output"), 1);
    EXPECT_EQ (output ("bus:oh.output"), 2);
    EXPECT_EQ (output ("return:verb.output"), 3);
    EXPECT_EQ (output ("master.output"), stereoOutputs);

    // Stereo channels from the second pair up (capped at the last), mono ones on the mono outputs.
    ASSERT_TRUE (window->pick ("verbOut", "Routing Presets/Multi-Out (Mono + Stereo)"));
    EXPECT_EQ (output ("bus:close.output"), stereoOutputs + 1);
    EXPECT_EQ (output ("bus:oh.output"), 2);
    EXPECT_EQ (output ("return:verb.output"), 3);
    EXPECT_EQ (output ("master.output"), 0);

    ASSERT_TRUE (window->pick ("masterOut", "Routing Presets/All to Master"));
    for (const auto* bind : {"bus:close.output", "bus:oh.output", "return:verb.output", "master.output"})
        EXPECT_EQ (output (bind), 0) << bind;
}

TEST_F (OutputsMenuTest, ARoutingPresetSavedFromTheMenuIsListedTickedAndSetsEveryRoutingItNamesWhenChosen)
{
    ASSERT_TRUE (window->pick ("closeOut", "Mono/" + juce::String (choice ("bus:close.output", 4))));
    ASSERT_TRUE (window->pick ("ohOut", "Stereo/" + juce::String (choice ("bus:oh.output", 3))));
    ASSERT_TRUE (window->pick ("masterOut", "Stereo/" + juce::String (choice ("master.output", 1))));
    const auto saved = processor->surface.routing.currentText();
    ASSERT_TRUE (saved.isNotEmpty());

    skin::SkinView::FileRequest asked;
    view->pickFile =
        [&] (const skin::SkinView::FileRequest& request, std::function<void (const juce::File&)> then)
    {
        asked = request;
        then (processor->surface.routing.folder.getChildFile ("Live.txt"));
    };
    ASSERT_TRUE (window->pick ("masterOut", "Routing Presets/Save Routing Preset..."));
    EXPECT_EQ (asked.title, "Save Routing Preset");
    EXPECT_TRUE (asked.save);
    EXPECT_EQ (asked.start, processor->surface.routing.folder.getChildFile ("My Routing"));
    const auto file = processor->surface.routing.folder.getChildFile ("Live.routing");
    ASSERT_TRUE (file.existsAsFile()) << "the picked name takes the preset extension";
    EXPECT_EQ (file.loadFileAsString(), saved);
    EXPECT_FALSE (file.loadFileAsString().containsChar ('\r'));
    EXPECT_TRUE (skin::routingPresetIsCurrent (processor->surface.routing, "Live"));

    ASSERT_TRUE (window->pick ("masterOut", "Routing Presets/All to Master"));
    EXPECT_FALSE (skin::routingPresetIsCurrent (processor->surface.routing, "Live"));
    ASSERT_TRUE (window->pick ("masterOut", "Routing Presets/Live"));
    EXPECT_EQ (output ("bus:close.output"), stereoOutputs + 1);
    EXPECT_EQ (output ("bus:oh.output"), 3);
    EXPECT_EQ (output ("return:verb.output"), 0);
    EXPECT_EQ (output ("master.output"), 1);

    // Everything in the master saves an empty file, and loading it routes everything back.
    ASSERT_TRUE (window->pick ("masterOut", "Routing Presets/All to Master"));
    view->pickFile = [&] (const skin::SkinView::FileRequest&, std::function<void (const juce::File&)> then)
    { then (processor->surface.routing.folder.getChildFile ("Plain")); };
    ASSERT_TRUE (window->pick ("masterOut", "Routing Presets/Save Routing Preset..."));
    EXPECT_EQ (processor->surface.routing.folder.getChildFile ("Plain.routing").getSize(), 0);
    ASSERT_TRUE (window->pick ("masterOut", "Routing Presets/Live"));
    ASSERT_TRUE (window->pick ("masterOut", "Routing Presets/Plain"));
    for (const auto* bind : {"bus:close.output", "bus:oh.output", "master.output"})
        EXPECT_EQ (output (bind), 0) << bind;
}

// "Live" typed in the save chooser names "Live.routing", which the chooser never saw: the view asks
// before replacing it, and a full disk keeps the old preset and says so.
TEST_F (OutputsMenuTest, SavingARoutingPresetOverAnExistingOneAsksFirstAndAFullDiskKeepsIt)
{
    const auto folder = processor->surface.routing.folder;
    ASSERT_TRUE (folder.createDirectory());
    const auto live = folder.getChildFile ("Live.routing");
    ASSERT_TRUE (live.replaceWithText ("bus:close.output=0"));
    ASSERT_TRUE (window->pick ("closeOut", "Mono/" + juce::String (choice ("bus:close.output", 4))));
    view->pickFile = [&] (const skin::SkinView::FileRequest&, std::function<void (const juce::File&)> then)
    { then (folder.getChildFile ("Live")); };

    ASSERT_TRUE (window->pick ("masterOut", "Routing Presets/Save Routing Preset..."));
    ASSERT_NE (window->dialogSoon(), nullptr);
    EXPECT_EQ (window->dialog()->title, "Replace \"Live.routing\"?");
    ASSERT_TRUE (window->answer ("Cancel"));
    window->settle();
    EXPECT_EQ (live.loadFileAsString(), "bus:close.output=0");

    ASSERT_TRUE (window->pick ("masterOut", "Routing Presets/Save Routing Preset..."));
    {
        test::FileSizeLimit full (4);
        ASSERT_TRUE (full.isActive());
        ASSERT_TRUE (window->answer ("Replace"));
    }
    window->settle();
    EXPECT_EQ (live.loadFileAsString(), "bus:close.output=0") << "the old preset is whole";
    const auto queued = processor->notices_.queued();
    ASSERT_FALSE (queued.empty());
    EXPECT_EQ (queued.back().title, "Couldn't save the routing preset");
    EXPECT_TRUE (queued.back().message.startsWith (live.getFullPathName() + ": ")) << queued.back().message;

    ASSERT_TRUE (window->pick ("masterOut", "Routing Presets/Save Routing Preset..."));
    ASSERT_TRUE (window->answer ("Replace"));
    EXPECT_EQ (live.loadFileAsString(), processor->surface.routing.currentText());
}
} // namespace
} // namespace halvek::drums::testing
