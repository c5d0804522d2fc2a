// What the skin view can do, reached through the product skin by clicks in the product's editor:
// the Drums page's drum-map menu saves the map, a note chosen in the selected piece's notes menu or
// learned from a played note plays the piece, and clear takes every note off; the Effects page's
// slot buttons move an insert by a drag and bypass it by a shift-click or a double-click; a user
// piece takes a dropped or chosen WAV as its sound; a variant that is not downloaded shows its
// Download pill, which leads to Manage Kits; the Grooves page narrows its grooves by a tag chip and
// by typed text, and warns of a groove written for another map. The header's preset button marks
// the preset modified after a change, and drops the mark when the change is taken back or saved.
#include "fx/catalogue/InsertCatalogue.h"
#include "skin/browser/FileBrowser.h"
#include "skin/widgets/GrooveFilter.h"
#include "skin/widgets/GrooveSearchBox.h"
#include "skin/widgets/PointerWidgets.h"
#include "tests/product/editor/KiruSkinFixture.h"

#include <cmath>
#include <filesystem>

namespace halvek::drums::testing
{
namespace
{
float peakOf (const std::vector<float>& samples)
{
    float m = 0.0f;
    for (const auto v : samples)
        m = std::max (m, std::abs (v));
    return m;
}

// The render kit with a snare in three variants (the third not downloaded) and a user piece.
class KiruSkinReachTest : public KiruSkinFixture
{
protected:
    static constexpr int snareNote = 38, padNote = 41, crashHitNote = 57;
    static constexpr float userLevel = 0.5f; // "quiet.wav" is half as loud

    void addToKit (Json& json) override
    {
        namespace fs = std::filesystem;
        auto snare = sampler::testing::pieceJson ("snare", "snare", {{"s_close", "close"}},
                                                  {"std", "soft", "more"}, 1, 1);
        snare["variants"][0]["name"] = "Standard";
        snare["variants"][1]["name"] = "Soft";
        snare["variants"][2]["name"] = "More";
        snare["variants"][2]["tags"] = {{"download", "1"}}; // its files are not installed
        json["pieces"].push_back (snare);
        json["triggers"].push_back (sampler::testing::triggerJson ("snare", "snare"));
        json["pieces"].push_back (sampler::testing::pieceJson ("pad", "user", {{"p_close", "close"}}, {}));
        // A user piece takes its articulations from the triggers' layer entries that name it.
        auto pad = sampler::testing::triggerJson ("pad", "pad");
        pad["layer"] = {{"piece", "pad"}, {"articulation", "hit"}, {"alteration", "a"}};
        json["triggers"].push_back (pad);
        json["mappings"][0]["notes"]["snare"] = {snareNote};
        json["mappings"][0]["notes"]["pad"] = {padNote};
        // A crash hit named as grooves' hand tags know it, in every map (the "GM" one too).
        json["triggers"].push_back (sampler::testing::triggerJson ("crash_1_hit", "crash"));
        for (auto& mapping : json["mappings"])
            mapping["notes"]["crash_1_hit"] = {crashHitNote};

        const fs::path root = env.root().getFullPathName().toStdString();
        sampler::testing::WavSpec spec;
        spec.bits = 24;
        spec.rate = RenderKit::rate;
        for (const char* variant : {"std", "soft"})
        {
            const auto path = root / "Samples" / "snare" / variant / "v1_r1_s_close.wav";
            fs::create_directories (path.parent_path());
            sampler::testing::writeWav (path.string(), {std::vector<float> (4800, 0.25f)}, spec);
        }
        fs::create_directories (root / "Mine");
        for (const auto& [name, level] :
             {std::pair{"user.wav", userLevel}, std::pair{"quiet.wav", userLevel / 2}})
            sampler::testing::writeWav ((root / "Mine" / name).string(), {std::vector<float> (4800, level)},
                                        spec);
    }

    void SetUp() override
    {
        KiruSkinFixture::SetUp();
        // The kit load tells that the third snare variant has no sounds on this computer.
        if (auto* told = dialogTitled ("Some sounds are missing"))
            answer (*told, "OK");
        ASSERT_TRUE (tickUntil ([&] { return dialogTitled ("Some sounds are missing", false) == nullptr; }));
    }

    juce::File mine (const char* name) const { return env.root().getChildFile ("Mine").getChildFile (name); }

    DrumMapState& maps() { return processor->surface.drumMaps; }

    // The piece jobs (user samples, variants) have run.
    // A control placed and shown (hidden elements are placed only once they show).
    bool shows (const juce::String& id)
    {
        auto* c = findTestId (id);
        return c != nullptr && c->isVisible();
    }

    bool piecesSettled()
    {
        return tickUntil (
            [&] {
                return processor->surface.runningJob() == nullptr &&
                       processor->surface.queuedRequests().empty();
            });
    }

    // The notice the editor shows as a dialog, answered; false when none with that title came.
    bool noticeShown (const juce::String& title)
    {
        auto* shown = dialogTitled (title);
        if (shown == nullptr)
            return false;
        answer (*shown, "OK");
        return true;
    }
};

TEST_F (KiruSkinReachTest, TheDrumsPagesMapMenuSavesTheMapANoteChosenThereSoundsAndClearTakesThemAll)
{
    openPage ("drums");
    const auto rows = menuOf ("drums.map");
    juce::PopupMenu::dismissAllActiveMenus();
    juce::StringArray paths;
    for (const auto& row : rows)
        paths.add (row.path);
    for (const auto* wanted : {"Save as user map...", "Revert changes", "Show Maps Folder", "Import Map...",
                               "Export Map...", "Export to Pro Tools..."})
        EXPECT_TRUE (paths.contains (wanted))
            << wanted << " in " << paths.joinIntoString (", ").toStdString();

    // The selected piece (the kick) gets a second note from its notes menu, and plays on it.
    ASSERT_TRUE (view().var ("ui.selectedPiece") == "kick");
    EXPECT_LT (peakOf (hit (60)), 1.0e-6f) << "nothing plays on C3 yet";
    settle();
    ASSERT_TRUE (pick ("drums.notes.kick.1", "Octave 3 (60-71)/C3"));
    EXPECT_EQ (maps().notesOf ("kick"), std::make_pair (RenderKit::kickNote, 60));
    EXPECT_GT (peakOf (hit (60)), 0.05f) << "the kick plays on the chosen note";
    settle();

    juce::MessageManager::getInstance()->runDispatchLoopUntil (700); // the menu button's re-open guard
    ASSERT_TRUE (pick ("drums.map", "Save as user map..."));
    auto* name = dialogTitled ("Save MIDI map");
    ASSERT_NE (name, nullptr);
    name->textField->setText ("Mine");
    answer (*name, "Save");
    ASSERT_TRUE (tickUntil ([&] { return maps().userMapExists(); }));
    EXPECT_EQ (maps().effectiveName(), "Mine");
    const auto file = maps().userMapFile ("Mine");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (juce::JSON::parse (file)["notes"]["kick"].size(), 2);
    ASSERT_TRUE (tickUntil ([&] { return dialogTitled ("Save MIDI map", false) == nullptr; }));

    clickOn (byTestId ("drums.map.clear"));
    auto* clear = dialogTitled ("Clear all mappings?");
    ASSERT_NE (clear, nullptr);
    answer (*clear, "Clear All");
    EXPECT_EQ (maps().notesOf ("kick"), std::make_pair (-1, -1));
    EXPECT_LT (peakOf (hit (RenderKit::kickNote)), 1.0e-6f) << "no note plays the kick any more";
}

TEST_F (KiruSkinReachTest,
        ANoteLearnedFromTheDrumsPageIsTheSelectedPiecesAndAPieceWithoutItsTriggerShowsNoNotes)
{
    openPage ("drums");
    clickOn (byTestId ("drums.notes.kick.0.learn"));
    EXPECT_TRUE (maps().learnArmed.load());
    run (*processor, 512, 256, {noteOn (0, 40, 100)});
    ASSERT_TRUE (tickUntil ([&] { return maps().notesOf ("kick").first == 40; }))
        << "the played note is learned";
    settle();
    EXPECT_GT (peakOf (hit (40)), 0.05f);

    // The hi-hat piece has triggers of other names (closed, open, pedal...): no notes of its own.
    clickOn (byTestId ("drums.piece.hihat.select"));
    ASSERT_TRUE (tickUntil ([&] { return view().var ("ui.selectedPiece") == "hihat"; }));
    for (int i = 0; i < 3; ++i)
        editor->timerCallback();
    EXPECT_FALSE (shows ("drums.notes.hihat.0"));
    EXPECT_FALSE (shows ("drums.notes.kick.0")) << "only the selected piece's notes show";
    clickOn (byTestId ("drums.piece.snare.select"));
    ASSERT_TRUE (tickUntil ([&] { return shows ("drums.notes.snare.0"); }));
}

TEST_F (KiruSkinReachTest, AnInsertDraggedToAnotherSlotMovesThereAndAShiftClickOrDoubleClickBypassesIt)
{
    openPage ("effects");
    clickOn (byTestId ("effects.channel.close"));
    ASSERT_TRUE (tickUntil ([&] { return view().var ("ui.selectedBus") == "bus:close"; }));
    const juce::String kind (halvek::fx::findInsertKind ("transient")->displayName);
    ASSERT_TRUE (pick ("effects.slot0.kind", kind));
    auto& surface = processor->surface;
    ASSERT_TRUE (tickUntil ([&] { return surface.insertTypeAt ("bus:close", 0) == "transient"; }));

    const auto centre = [&] (const char* id) { return areaOf (byTestId (id)).getCentre().toFloat(); };
    const auto from = centre ("effects.slot0.select"), to = centre ("effects.slot2.select");
    mouse->press (from);
    for (int step = 1; step <= 8; ++step)
        mouse->drag (from + (to - from) * ((float)step / 8.0f));
    mouse->release (to);
    ASSERT_TRUE (tickUntil ([&] { return surface.insertTypeAt ("bus:close", 2) == "transient"; }))
        << "the insert moved to the slot it was dropped on";
    EXPECT_TRUE (surface.insertTypeAt ("bus:close", 0).empty() ||
                 surface.insertTypeAt ("bus:close", 0) == "empty");
    EXPECT_EQ (view().var ("ui.selectedSlot"), "2") << "the moved insert's slot is the selected one";

    const auto bypass = [&] { return surface.stateValue ("insert:bus:close.2.bypass") > 0.5f; };
    clickOn (byTestId ("effects.slot1.select"));
    ASSERT_EQ (view().var ("ui.selectedSlot"), "1");
    mouse->hold (juce::ModifierKeys::shiftModifier);
    clickOn (byTestId ("effects.slot2.select"));
    mouse->hold ({});
    EXPECT_TRUE (bypass()) << "a shift-click bypasses the slot's insert";
    EXPECT_EQ (view().var ("ui.selectedSlot"), "1") << "and does not select the slot";
    // A double-click on the selected slot's button (a first click on another slot selects it, and
    // the page shows that slot's insert anew).
    clickOn (byTestId ("effects.slot2.select"));
    ASSERT_TRUE (
        tickUntil ([&] { return view().var ("ui.selectedSlot") == "2" && !view().rebuildPending(); }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (600); // no double click with the last
    clickOn (byTestId ("effects.slot2.select"));
    clickOn (byTestId ("effects.slot2.select"));
    EXPECT_FALSE (bypass()) << "a double-click switches the bypass back";
}

TEST_F (KiruSkinReachTest, AUserPieceTakesADroppedOrChosenWavAsItsSoundAndLosesItAgainByItsCross)
{
    openPage ("drums");
    auto& zone = byTestId ("drums.piece.pad.sample");
    EXPECT_TRUE (zone.isVisible());
    EXPECT_FALSE (findTestId ("drums.piece.pad.variant")->isVisible()) << "a user piece has no variants";
    EXPECT_FALSE (findTestId ("drums.piece.kick.sample")->isVisible()) << "a kit piece takes no sample";
    EXPECT_FALSE (findTestId ("drums.piece.kick.unload")->isVisible());
    EXPECT_LT (peakOf (hit (padNote)), 1.0e-6f) << "the pad is silent without a sample";

    juce::ComponentPeer::DragInfo info;
    info.files = {mine ("user.wav").getFullPathName()};
    info.position = areaOf (zone).getCentre();
    ASSERT_TRUE (editor->getPeer()->handleDragMove (info));
    ASSERT_TRUE (editor->getPeer()->handleDragDrop (info));
    // The system's drop reaches the zone by message.
    ASSERT_TRUE (tickUntil ([&] { return processor->state_.userSamples.get().contains ("user.wav"); }));
    ASSERT_TRUE (piecesSettled());
    settle();
    const std::size_t middle = 200;
    const auto loud = hit (padNote);
    EXPECT_GT (std::abs (loud[middle]), 0.05f) << "the dropped sample plays";
    for (int i = 0; i < 3; ++i)
        editor->timerCallback();
    keepSnapshot ("drums-user-sample@1x.png");
    settle();

    view().pickFile =
        [&] (const skin::SkinView::FileRequest& request, std::function<void (const juce::File&)> then)
    {
        EXPECT_EQ (request.patterns, "*.wav;*.wave");
        then (mine ("quiet.wav"));
    };
    clickOn (zone);
    ASSERT_TRUE (tickUntil ([&] { return processor->state_.userSamples.get().contains ("quiet.wav"); }));
    ASSERT_TRUE (piecesSettled());
    settle();
    const auto quiet = hit (padNote);
    EXPECT_NEAR (quiet[middle] / loud[middle], 0.5f, 0.005f) << "the chosen sample replaced the dropped one";
    settle();

    ASSERT_TRUE (byTestId ("drums.piece.pad.unload").isVisible());
    clickOn (byTestId ("drums.piece.pad.unload"));
    ASSERT_TRUE (tickUntil ([&] { return !processor->state_.userSamples.get().contains (".wav"); }));
    ASSERT_TRUE (piecesSettled());
    settle();
    EXPECT_LT (peakOf (hit (padNote)), 1.0e-6f) << "the cross took the sample away";
}

TEST_F (KiruSkinReachTest, AVariantThatIsNotDownloadedShowsItsDownloadPillWhichLeadsToManageKits)
{
    openPage ("drums");
    auto& pill = byTestId ("drums.piece.snare.variant.download");
    EXPECT_FALSE (pill.isVisible()) << "the standard variant is installed";
    processor->state_.variants.set ("snare=more\n");
    ASSERT_TRUE (tickUntil ([&] { return pill.isVisible(); })) << "the chosen variant is not downloaded";
    // Choosing a variant whose sounds are not here is told as well.
    answerNotices();
    EXPECT_FALSE (byTestId ("drums.piece.kick.variant.download").isVisible());
    for (const float scale : {2.0f, 1.0f})
    {
        editor->setWindowScale (scale);
        for (int i = 0; i < 3; ++i)
            editor->timerCallback();
        for (const auto& problem : halvek::test::controlsOutsideParents (*editor))
            ADD_FAILURE() << "outside: " << problem;
        keepSnapshot ("drums-download@" + juce::String ((int)scale) + "x.png");
    }

    const auto managing = [&] { return editor->kitManagerPage().currentMode() == kiru::KiruContentPanel::manage; };
    clickOn (pill);
    EXPECT_TRUE (tickUntil (managing)) << "the pill leads to Manage Kits";
    editor->kitManagerPage().close();
    ASSERT_TRUE (tickUntil ([&] { return !managing(); }));

    // The menu's row of that variant leads there too.
    ASSERT_TRUE (pick ("drums.piece.snare.variant", "More"));
    EXPECT_TRUE (tickUntil (managing));
}

TEST_F (KiruSkinReachTest, TheGroovesPageNarrowsItsGroovesByTagAndByTypedTextAndWarnsOfAnotherMap)
{
    // Beside the kicks of "Straight": a groove of crash hits and one on notes the kit's map does not
    // use.
    const auto rock = env.root().getChildFile ("product-grooves/Rock");
    const auto groove = [&] (const char* name, std::initializer_list<int> notes)
    {
        TrackBytes track;
        for (const int note : notes)
            track.noteOn (0, note, 100).noteOff (120, note);
        track.endOfTrack (0);
        const auto bytes = MidiFileBytes{0, 480, 6, {}, {track}, {}}.bytes();
        ASSERT_TRUE (rock.getChildFile (name).replaceWithData (bytes.data(), bytes.size()));
    };
    groove ("Crashes.mid", {crashHitNote, crashHitNote, crashHitNote, RenderKit::kickNote});
    groove ("Odd.mid", {60, 61, 62, 63});
    openPage ("grooves");
    auto& browser = dynamic_cast<skin::FileBrowser&> (byTestId ("grooves.browser"));
    ASSERT_TRUE (tickUntil ([&] { return browser.kitGrooves.size() == 3; })) << browser.kitGrooves.size();
    const auto shown = [&]
    {
        std::vector<std::string> names;
        for (const auto& e : browser.foldersAt (browser.levelOfColumn (1)))
            names.push_back (e.name);
        return names;
    };
    ASSERT_EQ (shown().size(), 3u);

    ASSERT_TRUE (browser.handTagsOf) << "the product's browser judges hand tags";
    EXPECT_TRUE (browser.handTagsOf ("Rock/Odd.mid").wrongMap) << "written for another map";
    EXPECT_FALSE (browser.handTagsOf ("Rock/Straight.mid").wrongMap);
    EXPECT_EQ (browser.handTagsOf ("Rock/Crashes.mid").tags, std::vector<std::string>{"Crash"});

    auto* filter = halvek::test::firstChildOf<skin::GrooveFilter> (*editor);
    ASSERT_NE (filter, nullptr);
    ASSERT_TRUE (filter->isVisible());
    const auto& tags = skin::GrooveFilter::tagNames();
    const auto crash = (std::size_t) (std::find (tags.begin(), tags.end(), "Crash") - tags.begin());
    const auto chip = filter->chipRects().at (crash);
    mouse->click (editor->getLocalPoint (filter, chip.getCentre()).toFloat());
    EXPECT_EQ (processor->surface.selectedTags, std::set<std::string>{"Crash"});
    EXPECT_EQ (shown(), std::vector<std::string>{"Crashes"});
    mouse->click (editor->getLocalPoint (filter, chip.getCentre()).toFloat());
    ASSERT_EQ (shown().size(), 3u);

    auto* box = halvek::test::firstChildOf<skin::GrooveSearchBox> (*editor);
    ASSERT_NE (box, nullptr) << "the search box sits between the tempo and the add button";
    EXPECT_TRUE (box->isVisible());
    EXPECT_GT (box->getX(), byTestId ("groove_origbpm").getRight());
    EXPECT_LT (box->getRight(), byTestId ("grooves.add").getX());
    // Keys reach the editor as the focused window would deliver them.
    for (const auto c : juce::String ("odd"))
        box->editor.keyPressed (juce::KeyPress (c, {}, c));
    ASSERT_TRUE (tickUntil ([&] { return browser.searchText == "odd"; }));
    EXPECT_EQ (shown(), std::vector<std::string>{"Odd"});
}
// The header's modified mark comes with a change the preset holds, also on ticks after one that
// found nothing changed, goes once the preset is saved through the header's preset menu, comes
// back with the next change and goes again when the saved value is put back.
TEST_F (KiruSkinReachTest, TheHeadersModifiedMarkFollowsChangesAndGoesAfterSaving)
{
    auto& header = editor->productHeader();
    const auto label = [&]
    {
        for (int i = 0; i < 3; ++i)
            editor->timerCallback();
        return header.presetButton().text();
    };
    const auto start = label();
    ASSERT_FALSE (start.endsWith (" *")) << start;

    const float level = processor->surface.stateValue ("piece:kick.volume");
    processor->surface.setStateValue ("piece:kick.volume", level - 6.0f);
    EXPECT_EQ (label(), start + " *") << "a value the preset holds changed";

    ASSERT_TRUE (pick ("header.preset", "Save As..."));
    auto* name = dialogTitled ("Save Preset");
    ASSERT_NE (name, nullptr);
    name->textField->setText ("Quieter Kick");
    answer (*name, "Save");
    ASSERT_TRUE (tickUntil ([&] { return processor->presets_.activeSlot().name == "Quieter Kick"; }));
    EXPECT_EQ (label(), "Quieter Kick") << "saved: no mark";

    processor->surface.setStateValue ("piece:kick.volume", level - 3.0f);
    EXPECT_EQ (label(), "Quieter Kick *") << "a change after the save marks it again";
    processor->surface.setStateValue ("piece:kick.volume", level - 6.0f);
    EXPECT_EQ (label(), "Quieter Kick") << "the saved value back is no change";
}
} // namespace
} // namespace halvek::drums::testing
