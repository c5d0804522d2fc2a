// The skin's menus driven as a user drives them: a click on a menu element through the window's
// peer opens its menu, a row is picked from the open menu, and the choice is checked where the
// instrument uses it: the bus chain, the rendered audio, the undo history, the button's text.
#include "skin/menus/SkinMenus.h"
#include "fx/catalogue/InsertCatalogue.h"
#include "skin/menus/InsertSlotEdits.h"
#include "skin/menus/VariantMenu.h"
#include "skin/widgets/SheetButton.h"
#include "tests/editor/support/PeerMouse.h"
#include "tests/processor/drum/SettleKit.h"
#include "tests/skin/view/SkinViewFixture.h"
#include "tests/skin/view/SkinViewWindow.h"
#include "tests/support/MessageLoop.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

namespace halvek::drums::testing
{
namespace
{
// A desktop window holding the view at its origin, so window and view points agree.
struct MenuWindow : test::SkinViewWindow
{
    explicit MenuWindow (skin::SkinView& shown) : test::SkinViewWindow (shown) {}
    ~MenuWindow() override
    {
        // Menus close asynchronously, so the message loop has to run until no entry is left.
        // Otherwise the next window would start with this one's rows still listed.
        juce::PopupMenu::dismissAllActiveMenus();
        test::runMessageLoopUntil ([] { return e2e::openMenuEntries().empty(); });
    }

    void clickOn (const juce::String& id)
    {
        // A click on a menu button just after its menu closed is swallowed by the re-open guard.
        juce::PopupMenu::dismissAllActiveMenus();
        // Once the old menu's rows are gone, whatever openMenuEntries lists after the click
        // belongs to the menu just opened.
        test::runMessageLoopUntil ([] { return e2e::openMenuEntries().empty(); });
        // Puts the menu clock ten seconds ahead for the length of the click, so the guard takes
        // the last closing for long past. The real clock is restored straight after.
        detail::menuClock() = [] { return juce::Time::getMillisecondCounterHiRes() + 10000.0; };
        auto& c = test::requireByTestId (view, id);
        // The peer mouse works in window coordinates, so the element's centre is converted from
        // its own.
        mouse.click (getLocalPoint (&c, c.getLocalBounds().getCentre().toFloat()));
        detail::menuClock() = [] { return juce::Time::getMillisecondCounterHiRes(); };
    }
};

std::vector<juce::String> openPaths()
{
    std::vector<juce::String> paths;
    for (const auto& entry : e2e::openMenuEntries())
        paths.push_back (entry.path);
    return paths;
}

// The pointer leads into the list of open entries, so use it before the menu changes, or copy the
// entry. A missing row is recorded as a failure and gives null, which callers have to check.
const e2e::MenuEntry* openRow (const juce::String& path)
{
    for (const auto& entry : e2e::openMenuEntries())
        if (entry.path == path)
            return &entry;
    ADD_FAILURE() << "no open menu row " << path;
    return nullptr;
}

// Runs the row's action directly, without a mouse click on the row. If the row is missing nothing
// runs, and openRow has already recorded the failure.
void pick (const juce::String& path)
{
    if (const auto* row = openRow (path))
        row->action();
}

// Amplitude from decibels: -6 gives 10 to the power -0.3, about 0.501.
float gainOf (float decibels)
{
    return std::pow (10.0f, decibels / 20.0f);
}

// The kick's soft hits alternate between two takes of known levels: whether the level is one of
// them times the factor.
::testing::AssertionResult isATakeTimes (float level, float factor)
{
    // Which take sounds depends on how many hits came before, so either one is accepted, within
    // 0.0001.
    for (int take = 0; take < 2; ++take)
        if (std::abs (level - sampler::testing::takeLevel (0, take) * factor) < 1e-4f)
            return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << level << " is neither take times " << factor;
}

juce::String labelOf (skin::SkinView& view, const juce::String& id)
{
    // The label is brought up to date by a refresh, so reading it without one could give the text
    // from before the last choice. The cast throws if the element is not a sheet button.
    view.refresh();
    return dynamic_cast<skin::SheetButton&> (test::requireByTestId (view, id)).label;
}

class SkinMenusTest : public SkinViewTest
{
protected:
    // Effects menus on the close bus's slots 0 and 3 and the open bus's slot 2, the first with a
    // parameter preset for the transient shaper and a view assignment; what a test adds.
    std::string page (const std::string& extra = {}) const
    {
        // The extra text goes in directly behind the last element, inside the array, so it has to
        // begin with a comma.
        return R"("pages": [{"id": "main", "background": [{"image": "back"}], "elements": [
                {"type": "menu", "id": "close0", "image": "tab", "at": [20, 20], "list": "effects", "slot": "bus:close.0",
                 "showValue": true, "set": "ui.slot=0",
                 "params": {"transient": {"attack": 0, "sustain": 0, "mode": 1, "output": -6}}},
                {"type": "menu", "id": "close3", "image": "tab", "at": [20, 50], "list": "effects", "slot": "bus:close.3", "showValue": true},
                {"type": "menu", "id": "oh2", "image": "tab", "at": [20, 80], "list": "effects", "slot": "bus:oh.2"},
                {"type": "menu", "id": "ohEq", "image": "tab", "at": [20, 110], "list": "effects", "slot": "bus:oh.1",
                 "types": ["channel_eq", "master_eq"]})" +
               extra + "]}]";
    }

    std::unique_ptr<skin::SkinView> menuView (const std::string& extra = {})
    {
        auto view = makeView (readSkin (page (extra)));
        // Connects the menus to the view; the clicks in the tests rely on this having been done
        // first.
        skin::installSkinMenus (*view);
        return view;
    }

    // The master's left channel 600 frames into a kick, after the mix has settled: each of the
    // kick's two equal stems goes through one bus.
    float kickLevelNow()
    {
        run (*processor, 4096, 256);
        // The note starts at frame 100 of this run, which is why frame 700 is read for a point 600
        // frames into the hit.
        const auto out = run (*processor, 1024, 256, {noteOn (100, RenderKit::kickNote, 30)});
        const float level = out[0][700];
        // Plays on past the end of the sample, so the next measurement starts without a tail of
        // this hit.
        run (*processor, RenderKit::sampleFrames + 1024, 1024);
        return level;
    }

    // Gives the types in slot order. A channel without a chain and one with an empty chain both
    // give an empty list.
    std::vector<std::string> chainTypes (const std::string& channel) const
    {
        std::vector<std::string> types;
        if (const auto found = processor->inserts_.chains().find (channel);
            found != processor->inserts_.chains().end())
            for (const auto& state : found->second)
                types.push_back (state.type);
        return types;
    }

    // Copies all the chains, replaces the one channel's and stores the whole set again, so the
    // other channels keep theirs. The stored change has its own label, so tests that count undo
    // steps read the count after this call.
    void setChain (const std::string& channel, const std::vector<std::string>& types)
    {
        auto chains = processor->inserts_.chains();
        chains[channel].clear();
        // Numbers the inserts from 101 upwards, which keeps them distinct within this one chain.
        std::int64_t uid = 100;
        for (const auto& type : types)
        {
            InsertState state;
            state.uid = ++uid;
            state.type = type;
            chains[channel].push_back (state);
        }
        processor->inserts_.setStates (chains, "Set chain");
    }

    // The newest step is last, which is where the tests look for the label of the choice just
    // made.
    juce::StringArray undoLabels() const { return processor->state_.undoLabels(); }

    // The kind has to be in the catalogue, as the result of the lookup is used without a check.
    static juce::String nameOf (const std::string& kind) { return fx::findInsertKind (kind)->displayName; }
};
} // namespace

TEST_F (SkinMenusTest, TheEffectsMenuOffersNoneTheKindsByCategoryThenCopyAndPaste)
{
    auto view = menuView();
    MenuWindow window (*view);
    window.clickOn ("close0");
    const auto paths = openPaths();
    // Fatal, because the lines below index from both ends and would leave a shorter list.
    ASSERT_GE (paths.size(), 4u);
    EXPECT_EQ (paths.front(), "None");
    EXPECT_EQ (paths[paths.size() - 2], "Copy Insert");
    EXPECT_EQ (paths.back(), "Paste Insert");
    EXPECT_FALSE (openRow ("Copy Insert")->enabled) << "the slot is empty";
    // EQ kinds come first, the space kinds after the colour ones, and the placeholder never shows.
    EXPECT_EQ (paths[1], nameOf ("channel_eq"));
    // Gives a kind's position in the menu, or the size of the list if it is not there, so the
    // comparisons below check the order of the categories.
    const auto at = [&] (const std::string& kind)
    { return std::find (paths.begin(), paths.end(), nameOf (kind)) - paths.begin(); };
    EXPECT_LT (at ("transient"), at ("tape"));
    EXPECT_LT (at ("tape"), at ("reverb"));
    EXPECT_EQ (std::find (paths.begin(), paths.end(), "No insert"), paths.end());

    // An element with "types" offers exactly those, in that order.
    window.clickOn ("ohEq");
    EXPECT_EQ (openPaths(), (std::vector<juce::String>{"None", nameOf ("channel_eq"), nameOf ("master_eq"),
                                                       "Copy Insert", "Paste Insert"}));
}

TEST_F (SkinMenusTest, AKindChosenOnABusSlotJoinsThatBusChainWithItsPresetAndTheRenderTakesItsOutputGain)
{
    auto view = menuView();
    MenuWindow window (*view);
    // The starting point: both stems pass their bus unchanged, so the master carries the take
    // twice.
    ASSERT_TRUE (isATakeTimes (kickLevelNow(), 2.0f));
    EXPECT_EQ (labelOf (*view, "close0"), "");
    const auto before = undoLabels().size();

    window.clickOn ("close0");
    pick (nameOf ("transient"));

    ASSERT_EQ (chainTypes ("bus:close"), std::vector<std::string>{"transient"});
    // The value comes from the params that the menu element gives for this kind, not from a choice
    // made in the test.
    EXPECT_EQ (processor->inserts_.chains().at ("bus:close")[0].params.at ("output"), -6.0f);
    EXPECT_EQ (undoLabels().size(), before + 1);
    EXPECT_EQ (undoLabels()[undoLabels().size() - 1], "Add insert");
    EXPECT_EQ (view->var ("ui.slot"), "0") << "a real choice applies the element's assignment";
    EXPECT_EQ (labelOf (*view, "close0"), nameOf ("transient"));
    // The close bus carries one stem, now 6 dB down; the open bus the other, unchanged.
    EXPECT_TRUE (isATakeTimes (kickLevelNow(), gainOf (-6.0f) + 1.0f));

    // A single undo has to bring back the chain, the button's text and the sound together.
    processor->state_.undo();
    EXPECT_TRUE (chainTypes ("bus:close").empty());
    EXPECT_EQ (labelOf (*view, "close0"), "");
    EXPECT_TRUE (isATakeTimes (kickLevelNow(), 2.0f));
}

TEST_F (SkinMenusTest, AKindChosenPastTheChainEndFillsTheGapAsOneUndoStep)
{
    auto view = menuView();
    MenuWindow window (*view);
    const auto before = undoLabels().size();
    window.clickOn ("close3");
    pick (nameOf ("tape"));
    // Slot 3 of an empty chain needs three placeholders before it, since an insert's slot is its
    // position in the list.
    EXPECT_EQ (chainTypes ("bus:close"), (std::vector<std::string>{"empty", "empty", "empty", "tape"}));
    ASSERT_EQ (undoLabels().size(), before + 1);
    EXPECT_EQ (undoLabels()[undoLabels().size() - 1], "Add insert");
    EXPECT_EQ (labelOf (*view, "close3"), nameOf ("tape"));
    // One undo removes the placeholders along with the insert, so no padding stays behind.
    processor->state_.undo();
    EXPECT_TRUE (chainTypes ("bus:close").empty());
}

TEST_F (SkinMenusTest, NoneEmptiesTheSlotAndOnTheLastInsertTrimsTheTrailingEmptySlots)
{
    struct Case
    {
        std::vector<std::string> chain;
        std::string menu;
        std::vector<std::string> after;
        juce::String undo; // empty: refused, nothing stored
    };
    // In the first case the last insert goes and the two empty slots before it are trimmed too. In
    // the second, slot 0 has inserts after it, so it becomes a placeholder and they keep their
    // positions. In the third, slot 3 lies past a chain of one, so there is nothing to remove.
    const Case cases[] = {
        {{"transient", "empty", "empty", "tape"}, "close3", {"transient"}, "Remove insert"},
        {{"transient", "tape", "saturation", "reverb"},
         "close0",
         {"empty", "tape", "saturation", "reverb"},
         "Replace insert"},
        {{"transient"}, "close3", {"transient"}, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.menu + " over " + std::to_string (c.chain.size()) + " inserts");
        // Sets the chain afresh for each case, so nothing depends on what the case before left
        // behind.
        setChain ("bus:close", c.chain);
        auto view = menuView();
        // A marker that no menu here assigns: had close0 applied its assignment, the variable
        // would read 0.
        view->setVar ("ui.slot", "x");
        MenuWindow window (*view);
        // Counted after setChain, so the difference is the menu's own step.
        const auto before = undoLabels().size();
        window.clickOn (c.menu);
        pick ("None");
        EXPECT_EQ (chainTypes ("bus:close"), c.after);
        EXPECT_EQ (view->var ("ui.slot"), "x") << "None never applies the assignment";
        if (c.undo.isEmpty())
            EXPECT_EQ (undoLabels().size(), before);
        else
        {
            ASSERT_EQ (undoLabels().size(), before + 1);
            EXPECT_EQ (undoLabels()[undoLabels().size() - 1], c.undo);
            // Goes back by the menu's step alone, which has to restore the full chain, trimmed
            // placeholders included.
            processor->state_.undo();
            EXPECT_EQ (chainTypes ("bus:close"), c.chain);
        }
    }
}

TEST_F (SkinMenusTest, CopyAndPasteCarryAnInsertToAnotherBusWhereTheRenderTakesItToo)
{
    auto view = menuView();
    MenuWindow window (*view);
    window.clickOn ("close0");
    pick (nameOf ("transient"));
    // Choosing the insert above has just set this variable to 0, so it is marked again to show
    // whether copying touches it.
    view->setVar ("ui.slot", "x");
    // The clipboard is shared by the whole process, so an insert copied in an earlier test could
    // otherwise still be in it.
    skin::insertClipboard() = {};

    window.clickOn ("oh2");
    EXPECT_FALSE (openRow ("Paste Insert")->enabled) << "the clipboard is empty";
    window.clickOn ("close0");
    ASSERT_TRUE (openRow ("Copy Insert")->enabled);
    const auto before = undoLabels().size();
    pick ("Copy Insert");
    EXPECT_EQ (undoLabels().size(), before) << "copying changes nothing";
    EXPECT_EQ (view->var ("ui.slot"), "x") << "copying never applies the assignment";

    // An element whose types leave the transient shaper out cannot take it.
    window.clickOn ("ohEq");
    EXPECT_FALSE (openRow ("Paste Insert")->enabled);

    window.clickOn ("oh2");
    ASSERT_TRUE (openRow ("Paste Insert")->enabled);
    pick ("Paste Insert");
    // Pasting into slot 2 of an empty chain pads the two slots before it, just as choosing a kind
    // there would.
    ASSERT_EQ (chainTypes ("bus:oh"), (std::vector<std::string>{"empty", "empty", "transient"}));
    const auto& source = processor->inserts_.chains().at ("bus:close")[0];
    const auto& pasted = processor->inserts_.chains().at ("bus:oh")[2];
    EXPECT_EQ (pasted.params, source.params);
    // The copy takes over the settings but gets an identity of its own, so the two inserts can be
    // told apart.
    EXPECT_NE (pasted.uid, source.uid);
    EXPECT_EQ (undoLabels()[undoLabels().size() - 1], "Paste insert");

    // Both stems of the kick now pass a 6 dB cut.
    EXPECT_TRUE (isATakeTimes (kickLevelNow(), 2.0f * gainOf (-6.0f)));
    // Takes back only the paste; the insert on the close bus is an earlier step.
    processor->state_.undo();
    EXPECT_TRUE (chainTypes ("bus:oh").empty());
}

TEST_F (SkinMenusTest, CopyingAnEmptyOrMissingSlotLeavesTheClipboardAsItWas)
{
    // Slot 0 holds a placeholder, slot 1 an insert, and slot 2 lies past the end. Together with
    // the unknown bus below these are the ways a copy can find nothing.
    setChain ("bus:close", {"empty", "tape"});
    auto& clipboard = skin::insertClipboard();
    clipboard = {};
    EXPECT_FALSE (skin::copyInsert (processor->surface, "bus:close", 0));
    EXPECT_FALSE (skin::copyInsert (processor->surface, "bus:close", 2));
    EXPECT_FALSE (skin::copyInsert (processor->surface, "bus:nope", 0));
    EXPECT_FALSE (clipboard.filled);
    // With nothing on the clipboard a paste is refused and reports so.
    EXPECT_FALSE (skin::pasteClipboardInsert (processor->surface, "bus:oh", 0));
    ASSERT_TRUE (skin::copyInsert (processor->surface, "bus:close", 1));
    EXPECT_EQ (clipboard.state.type, "tape");
}

TEST_F (SkinMenusTest, AChoiceArrivingAfterTheViewIsGoneDoesNothing)
{
    auto view = menuView();
    {
        MenuWindow window (*view);
        window.clickOn ("close0");
        ASSERT_NE (openRow (nameOf ("tape")), nullptr);
        // A copy of the entry, because the action has to remain callable after the view is gone.
        const auto row = *openRow (nameOf ("tape"));
        // Destroys the view while its menu is still open, which is the moment a late choice would
        // arrive. The action must notice this and leave the chain alone.
        view.reset();
        row.action();
    }
    EXPECT_TRUE (chainTypes ("bus:close").empty());
}

//==================================================================================================
// A kit whose snare comes in three variants: "Standard" at one level, "Soft" at half of it and
// "More", which is not downloaded.
class PieceMenuTest : public SkinMenusTest
{
protected:
    static constexpr int snareNote = 38;
    // One level is half the other, so the sound alone tells which variant is loaded.
    static constexpr float stdLevel = 0.25f, softLevel = 0.125f;

    void SetUp() override
    {
        // Runs first because the rest needs the test folder and the processor it prepares.
        SkinMenusTest::SetUp();
        namespace fs = std::filesystem;
        const fs::path root = env.root().getFullPathName().toStdString();
        // Starts from the kit with the kick and adds the snare to it, so the kick stays available
        // as a linked piece.
        auto document = RenderKit::document();
        document["name"] = "Snare Kit";
        auto snare = sampler::testing::pieceJson ("snare", "snare", {{"s_close", "close"}, {"s_oh", "oh"}},
                                                  {"std", "soft", "more"}, 1, 1);
        snare["variants"][0]["name"] = "Standard";
        snare["variants"][1]["name"] = "Soft";
        snare["variants"][2]["name"] = "More";
        // The tag belongs to the third variant, the one for which no samples are written below.
        snare["variants"][2]["tags"] = {{"download", "1"}}; // its files are not installed
        document["pieces"].push_back (snare);
        document["triggers"].push_back (sampler::testing::triggerJson ("snare", "snare"));
        document["mappings"][0]["notes"]["snare"] = {snareNote};
        const auto kitFile = (root / "snare.json").string();
        sampler::testing::writeTextFile (kitFile, document.dump (2));
        sampler::testing::WavSpec spec;
        spec.bits = 24;
        spec.rate = RenderKit::rate;
        // Each file is a constant level 4800 frames long, so the exact frame read later does not
        // matter as long as it falls inside the sample.
        for (const auto& [variant, level] : {std::pair{"std", stdLevel}, std::pair{"soft", softLevel}})
            for (const char* stem : {"s_close", "s_oh"})
            {
                const auto path =
                    root / "Samples" / "snare" / variant / (std::string ("v1_r1_") + stem + ".wav");
                fs::create_directories (path.parent_path());
                sampler::testing::writeWav (path.string(), {std::vector<float> (4800, level)}, spec);
            }
        processor->loadKit (juce::String (kitFile));
        // Loading goes on after loadKit returns, so the tests may only start once it has settled.
        ASSERT_TRUE (settle());
    }

    bool settle()
    {
        // A settled kit is not enough: a variant change may still be running as a job or waiting
        // in the queue, so all three have to be finished.
        return tickProcessorUntil (*processor,
                                   [&]
                                   {
                                       return kitSettled (*processor) &&
                                              processor->surface.runningJob() == nullptr &&
                                              processor->surface.queuedRequests().empty();
                                   });
    }

    std::string variantPage() const
    {
        // Begins with a comma, as page requires. The link names the kick, which is to follow the
        // snare's choice.
        return page (
            R"(, {"type": "menu", "id": "snareVariant", "image": "tab", "at": [200, 20], "list": "piece:snare.variants",
                           "showValue": true, "link": ["kick"]})");
    }

    // The master's left channel 500 frames into a snare hit.
    float snareLevelNow()
    {
        run (*processor, 2048, 256);
        const auto out = run (*processor, 1024, 256, {noteOn (100, snareNote, 100)});
        // Longer than the 4800-frame sample, so the hit has ended before the next one is measured.
        run (*processor, 8192, 1024);
        return out[0][600];
    }
};

TEST_F (PieceMenuTest, AVariantChosenInThePieceMenuIsWhatThePiecePlaysAndLinkedPiecesFollowByPosition)
{
    auto view = makeView (readSkin (variantPage()));
    skin::installSkinMenus (*view);
    MenuWindow window (*view);
    // Measured and not calculated, so the later comparison needs only the ratio of the two
    // variants.
    const float standard = snareLevelNow();
    ASSERT_GT (standard, 0.0f);
    EXPECT_EQ (labelOf (*view, "snareVariant"), "Standard");

    window.clickOn ("snareVariant");
    EXPECT_EQ (openPaths(), (std::vector<juce::String>{"None", "Standard", "Soft", "More"}));
    pick ("Soft");
    // The processor has not been ticked since the pick, so the new variant cannot be installed
    // yet.
    EXPECT_EQ (labelOf (*view, "snareVariant"), "Soft") << "the choice being loaded counts as current";
    // Loaded, and waiting for the next poll to be installed: still the choice, not the old variant.
    if (const auto* job = processor->surface.runningJob())
        for (int waited = 0; !job->done.load() && waited < 20000; ++waited)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    EXPECT_EQ (labelOf (*view, "snareVariant"), "Soft") << "the loaded choice counts as current";
    ASSERT_TRUE (settle());
    EXPECT_EQ (processor->surface.currentVariantName ("snare"), "soft");
    // 0.125 / 0.25, so the hit has to come out at half its former level.
    EXPECT_NEAR (snareLevelNow(), standard * softLevel / stdLevel, 1e-5f);
    // The kick has one variant only, so the second position leaves it without one.
    EXPECT_EQ (processor->surface.currentVariantName ("kick"), "");

    window.clickOn ("snareVariant");
    // The piece stays in the kit without a variant, so its note has to be completely silent.
    pick ("None");
    ASSERT_TRUE (settle());
    EXPECT_EQ (labelOf (*view, "snareVariant"), "None");
    EXPECT_EQ (snareLevelNow(), 0.0f);
}

TEST_F (PieceMenuTest, ThePlayIconOfAVariantRowAuditionsItWithoutChoosingItAndASecondClickStops)
{
    auto view = makeView (readSkin (variantPage()));
    // Collects what the menu reports as chosen, so an audition that also chose would show up here.
    std::vector<std::string> picked;
    auto menu = skin::pieceMenu (*view, "snare", [&] (const std::string& id) { picked.push_back (id); });
    ASSERT_EQ (menu.entries.size(), 4u);
    // Entry 0 is None, so index 2 is the second variant, Soft.
    ASSERT_TRUE (menu.entries[2].rowFactory) << "a variant on disk can be auditioned";
    // The factory hands over a bare pointer. The component is made for reference counting by a
    // popup menu, but none takes it here, so the unique pointer has to delete it.
    std::unique_ptr<juce::PopupMenu::CustomComponent> row (menu.entries[2].rowFactory());
    auto* item = dynamic_cast<skin::VariantItem*> (row.get());
    ASSERT_NE (item, nullptr);
    EXPECT_FALSE (item->isTicked());
    // The icon's place is worked out from the row's size, so the size has to be set before asking
    // for it.
    item->setSize (200, 24);

    item->clickAt (item->iconArea().getCentre());
    EXPECT_TRUE (processor->surface.isPreviewing ("snare", "soft"));
    EXPECT_FALSE (processor->surface.isPreviewing ("snare", "std"));
    // Rendering has to wait for the audition's request to be dealt with, as the samples are read
    // from the very next block.
    ASSERT_TRUE (tickProcessorUntil (*processor, [&] { return processor->surface.auditionCount() == 0; }));
    // No note is played: what sounds is the soft snare's audition, on both of its stems.
    const auto out = run (*processor, 1024, 256);
    EXPECT_NEAR (out[0][600], 2.0f * softLevel, 1e-3f);
    EXPECT_TRUE (picked.empty()) << "auditioning chooses nothing";
    EXPECT_EQ (processor->surface.currentVariantName ("snare"), "std");

    // The same click on the same row now means stop, because its variant is the one being
    // auditioned.
    item->clickAt (item->iconArea().getCentre());
    EXPECT_FALSE (processor->surface.isPreviewing ("snare", "soft"));
    // The second entry is Standard. Running its action shows that the callback does report a
    // choice, so the empty list above means something.
    menu.entries[1].action();
    EXPECT_EQ (picked, std::vector<std::string>{"std"});
}

TEST_F (PieceMenuTest, WithPreviewsOffTheRowsArePlainAndAnUnknownPieceOffersOnlyNone)
{
    auto view = makeView (readSkin (variantPage()));
    // Set before the menu is built, since the entries get or miss their row factory at that point.
    processor->surface.previewsEnabled = false;
    auto menu = skin::pieceMenu (*view, "snare", [] (const std::string&) {});
    ASSERT_EQ (menu.entries.size(), 4u);
    EXPECT_FALSE (menu.entries[1].rowFactory);
    EXPECT_FALSE (menu.entries[2].rowFactory);
    // The tick follows the variant the kit loaded with, the first one, and not None.
    EXPECT_TRUE (menu.entries[1].ticked);
    EXPECT_FALSE (menu.entries[0].ticked);
    // A piece that the kit lacks has no variants to list, which leaves the None entry by itself.
    EXPECT_EQ (skin::pieceMenu (*view, "cowbell", [] (const std::string&) {}).entries.size(), 1u);
}
TEST_F (PieceMenuTest, ARowNotDownloadedLeadsToTheKitDownloadAndIsNeverChosen)
{
    auto view = makeView (readSkin (variantPage()));
    skin::installSkinMenus (*view);
    int downloads = 0;
    // Stands in for opening the download window and counts how often the row asks for it.
    processor->surface.showKitManager = [&] { ++downloads; };
    MenuWindow window (*view);
    window.clickOn ("snareVariant");
    pick ("More");
    EXPECT_EQ (downloads, 1);
    EXPECT_EQ (processor->surface.currentVariantName ("snare"), "std");
    // No load was queued either, so the refusal is not just a change that has yet to arrive.
    EXPECT_TRUE (processor->surface.queuedRequests().empty());

    auto menu = skin::pieceMenu (*view, "snare", [] (const std::string&) {});
    // This row has a factory for a different reason than the others: it builds a download item,
    // not one that can be auditioned.
    ASSERT_TRUE (menu.entries[3].rowFactory);
    std::unique_ptr<juce::PopupMenu::CustomComponent> row (menu.entries[3].rowFactory());
    auto* item = dynamic_cast<skin::DownloadItem*> (row.get());
    ASSERT_NE (item, nullptr);
    EXPECT_FALSE (menu.entries[3].ticked);
    EXPECT_TRUE (item->iconArea().isEmpty()) << "its files are missing, so it cannot be auditioned";
    EXPECT_EQ (item->getTooltip(), "Not downloaded yet: click to download the rest of the kit");
    // The hook refers to a local variable of this test, so it is removed before that goes out of
    // scope, while the processor lives on.
    processor->surface.showKitManager = nullptr;
}
} // namespace halvek::drums::testing
