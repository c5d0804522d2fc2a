// The drum-map state against session-like hooks: the text in effect, edits, learn, user map files
// with their safe names and legacy move, the cached chosen map and groove maps.
#include "MapKitFixture.h"

#include "grooves/maps/DrumMapState.h"
#include "grooves/testing/MapFiles.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>

namespace halvek::drums::test
{
namespace
{
// The session fields the processor binds the hooks to.
struct Session
{
    // Names a map the fixture's kit really has, so an empty choke line can be completed from it
    // without further setup.
    std::string noteMap, mapName = "Kiru Vazez";
    bool mapUser = false;
    int hihatCC = 4;
    bool invertCC = false;
    // Counts calls of storeMap, so a test can tell one combined write from several and no write
    // from an identical one.
    int stores = 0;
};

// Binds a DrumMapState to a Session and a temporary user map folder. Tests change the session's
// fields directly, as the host would, and then ask the state, which has to notice the change by
// itself.
class DrumMapStateTest : public halvek::test::IsolatedTest
{
protected:
    void SetUp() override
    {
        state.mapText = [this] { return session.noteMap; };
        state.mapName = [this] { return session.mapName; };
        state.isUserMap = [this] { return session.mapUser; };
        state.hihatCC = [this] { return session.hihatCC; };
        state.invertCC = [this] { return session.invertCC; };
        state.storeMap = [this] (const std::string& text, const std::string& name, bool user)
        {
            session.noteMap = text;
            session.mapName = name;
            session.mapUser = user;
            ++session.stores;
        };
        state.setHihatCC = [this] (int cc) { session.hihatCC = cc; };
        state.setInvertCC = [this] (bool invert) { session.invertCC = invert; };
        // Triggers whose empty lines may be filled from the chosen map. Of the three, the
        // fixture's kit has just ride_choke, so the completion tests use that one.
        state.completableTriggers = {"ride_choke", "splash_choke", "stack_choke"};
        state.userMapsFolder = env.root().getChildFile ("MIDI Maps");
        state.userMapsFolder.createDirectory();
        // Returns the member as it is when asked, so a test swaps the kit, or removes it, by
        // assigning to loaded.
        state.kitHost = [this] { return loaded; };
    }

    void writeMap (const std::string& fileName, const std::string& text)
    {
        state.userMapsFolder.getChildFile (fileName).replaceWithText (text);
    }

    Session session;
    DrumMapState state;
    // The order of the trigger list matters: stored text is written in it, and groove maps refer
    // to triggers by their index in it. ride_main has no note in either map, and GM has none for
    // ride_choke.
    std::shared_ptr<const MapKit> loaded = sharedKit (
        mapKit ({"kick_main", "snare_main", "tom_1", "ride_main", "ride_choke"},
                {{"Kiru Vazez", {{"kick_main", {36}}, {"snare_main", {38}}, {"ride_choke", {51, 53}}}},
                 {"GM", {{"kick_main", {35, 36}}, {"snare_main", {38, 40}}}}}));
};

TEST_F (DrumMapStateTest, AssignMovesANoteAndStoresTheWholeTextOnce)
{
    session.noteMap = "kick_main=36\nsnare_main=40\ntom_1=45,38\n";
    state.assign ("snare_main", 0, 38);
    EXPECT_EQ (session.stores, 1);
    // Note 38 leaves tom_1, which keeps 45, and replaces 40 on snare_main. The text is written out
    // for all five triggers: ride_main has no note and becomes "-", and ride_choke, which had no
    // line, gets 51,53 from the kit's map.
    EXPECT_EQ (session.noteMap, "kick_main=36\nsnare_main=38\ntom_1=45\nride_main=-\nride_choke=51,53\n");
    EXPECT_EQ (session.mapName, "Kiru Vazez");
    EXPECT_FALSE (session.mapUser);

    struct Case
    {
        const char* what;
        std::string trigger;
        int slot, note, stores;
        std::pair<int, int> snare;
    };
    // Slots are 0 and 1, and a note outside 0 to 127 means none. A request that changes nothing
    // must not store either, since a store would write the session for no reason.
    const Case cases[] = {
        {"the other slot's note: nothing", "snare_main", 1, 38, 0, {38, -1}},
        {"slot 2: nothing", "snare_main", 2, 39, 0, {38, -1}},
        {"unknown trigger: nothing", "cowbell", 0, 39, 0, {38, -1}},
        {"note -1 clears", "snare_main", 0, -1, 1, {-1, -1}},
        {"note 200 clears", "snare_main", 0, 200, 1, {-1, -1}},
        {"second slot", "snare_main", 1, 40, 1, {38, 40}},
    };
    for (const auto& c : cases)
    {
        // The text is reset for each case, so the expected pairs always start from (38, -1).
        session.noteMap = "snare_main=38\n";
        session.stores = 0;
        state.assign (c.trigger, c.slot, c.note);
        EXPECT_EQ (session.stores, c.stores) << c.what;
        EXPECT_EQ (state.notesOf ("snare_main"), c.snare) << c.what;
    }
}

TEST_F (DrumMapStateTest, EffectiveTextCompletesEmptyChokeLinesFromTheChosenMapping)
{
    session.noteMap = "kick_main=51\nride_choke=\n";
    // The chosen map offers 51 and 53, but 51 is already the kick's in this text, so 53 alone is
    // filled in. The blank line at the end is part of the exact result.
    EXPECT_EQ (state.effectiveText(), "kick_main=51\nride_choke=53\n\n");
    // The remaining note moves up to the first slot; there is no gap where 51 would have been.
    EXPECT_EQ (state.notesOf ("ride_choke"), std::make_pair (53, -1));

    session.mapUser = true;
    // A user's map is taken literally: an empty line there stays empty.
    EXPECT_EQ (state.effectiveText(), session.noteMap);
    session.mapUser = false;
    // A name the kit does not have gives nothing to complete from, and the default map is not used
    // in its place.
    session.mapName = "Nothing";
    EXPECT_EQ (state.effectiveText(), session.noteMap);
    session.mapName = "Kiru Vazez";
    // "-" says the trigger has no note on purpose, whereas an empty line asks to be completed.
    session.noteMap = "ride_choke=-\n";
    EXPECT_EQ (state.effectiveText(), session.noteMap);
}

TEST_F (DrumMapStateTest, NotesInEffectFollowEveryChangeFromOutsideAndAreNotParsedAgainAtRest)
{
    session.noteMap = "kick_main=36\nride_choke=\n";
    // The kick is on 36 here, so neither 51 nor 53 is taken and both are filled in.
    ASSERT_EQ (state.notesOf ("ride_choke"), std::make_pair (51, 53));

    struct Case
    {
        const char* what;
        std::function<void()> change;
        std::pair<int, int> rideChoke;
    };
    const auto otherKit =
        sharedKit (mapKit ({"kick_main", "ride_choke"}, {{"Kiru Vazez", {{"ride_choke", {49}}}}}));
    // The changes build on one another, so their order matters: each "again" or "cleared" case
    // undoes the one before it, and the last one needs the name and the empty line that the
    // earlier ones restored.
    const Case cases[] = {
        {"the text set from outside", [&] { session.noteMap = "kick_main=36\nride_choke=52\n"; }, {52, -1}},
        {"an empty line again", [&] { session.noteMap = "kick_main=36\nride_choke=\n"; }, {51, 53}},
        {"a map without the trigger chosen", [&] { session.mapName = "GM"; }, {-1, -1}},
        {"the first map again", [&] { session.mapName = "Kiru Vazez"; }, {51, 53}},
        {"the text marked a user's map", [&] { session.mapUser = true; }, {-1, -1}},
        {"the mark cleared", [&] { session.mapUser = false; }, {51, 53}},
        {"the trigger no longer completed", [&] { state.completableTriggers = {"splash_choke"}; }, {-1, -1}},
        {"completed again", [&] { state.completableTriggers = {"ride_choke"}; }, {51, 53}},
        {"another kit loaded", [&] { loaded = otherKit; }, {49, -1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.change();
        EXPECT_EQ (state.notesOf ("ride_choke"), c.rideChoke);
        // Read after the first question, which may parse because of the change; the three repeats
        // must then be answered from what was kept.
        const int parses = state.entryParses;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (state.notesOf ("ride_choke"), c.rideChoke);
        EXPECT_EQ (state.entryParses, parses) << "parsed again at rest";
    }
}

TEST_F (DrumMapStateTest, NamesAndMapsWithAndWithoutAKit)
{
    EXPECT_EQ (state.kitMapNames(), (std::vector<std::string>{"Kiru Vazez", "GM"}));
    // The default is the kit's first map, so the order in which the maps are given counts.
    EXPECT_EQ (state.defaultMapName(), "Kiru Vazez");
    session.mapName = "GM";
    EXPECT_EQ (state.effectiveName(), "GM");
    session.mapName = "Gone";
    // An unknown name falls back to the kit's default for the effective name and the chosen map,
    // while session.mapName itself still says "Gone".
    EXPECT_EQ (state.effectiveName(), "Kiru Vazez");
    ASSERT_TRUE (state.chosenMap().has_value());
    EXPECT_EQ (state.chosenMap()->name, "Kiru Vazez");

    // An empty groove map name means GM. The result pairs trigger indices with notes, 0 for
    // kick_main and 1 for snare_main, and leaves out triggers GM has no note for.
    const auto gm = state.grooveMap ("");
    ASSERT_TRUE (gm.has_value());
    EXPECT_EQ (*gm, (std::vector<TriggerNotes>{{0, {35, 36}}, {1, {38, 40}}}));
    // The "user:" prefix leads to the user map files, and here no name follows it.
    EXPECT_FALSE (state.grooveMap ("user:").has_value());
    EXPECT_FALSE (state.grooveMap ("Other").has_value());

    // With no kit there are no map names to check against, so the session's own name comes back
    // unchanged, even one the kit did not know.
    loaded = nullptr;
    EXPECT_TRUE (state.entries().empty());
    EXPECT_EQ (state.notesOf ("kick_main"), std::make_pair (-1, -1));
    EXPECT_EQ (state.effectiveName(), "Gone");
    EXPECT_EQ (state.defaultMapName(), "Gone");
    EXPECT_TRUE (state.kitMapNames().empty());
    EXPECT_FALSE (state.grooveMap ("").has_value());
}

TEST_F (DrumMapStateTest, UserMapNamesNeverLeaveTheirFolder)
{
    // Real files wait one level above the map folder, so "../x" and "Rock/../../x" would find
    // something if they were followed, under the current extension or the old one.
    env.root().getChildFile ("x.hmap").replaceWithText (testing::hmapJson ("x", {{"kick_main", "40"}}));
    env.root().getChildFile ("x.kirumap").replaceWithText ("outside");
    // The explicit length 3 keeps the NUL inside the string; built from the literal alone it would
    // end there and become the plain name "a".
    for (const std::string& name : std::vector<std::string>{"", ".", "..", "../x", "a/b", "~x", "a\\b",
                                                            std::string ("a\0b", 3), "Rock/../../x"})
    {
        EXPECT_EQ (state.userMapFile (name), juce::File()) << name;
        EXPECT_FALSE (state.loadUserMap (name)) << name;
        EXPECT_FALSE (state.grooveMap ("user:" + name).has_value()) << name;
    }
    // Asking for a name may move an old .kirumap file, so this also checks that the one outside
    // the folder was not moved.
    EXPECT_TRUE (env.root().getChildFile ("x.kirumap").existsAsFile());
    // An ordinary name gives a path even though no such file exists yet, and a space in it is
    // allowed.
    EXPECT_EQ (state.userMapFile ("My map"), state.userMapsFolder.getChildFile ("My map.hmap"));
}

TEST_F (DrumMapStateTest, LegacyFileIsMovedOnlyWhenItIsARegularFile)
{
    writeMap ("Old.kirumap", testing::hmapJson ("Old", {{"kick_main", "41"}}));
    // Asking for the file is what performs the move: Old.kirumap becomes Old.hmap before the path
    // is returned.
    const auto file = state.userMapFile ("Old");
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_FALSE (state.userMapsFolder.getChildFile ("Old.kirumap").exists());

    const auto target = env.root().getChildFile ("elsewhere.json");
    target.replaceWithText ("{}");
    // The link is placed inside the folder under the old extension and points at a file outside
    // it. It must not be taken over as a map, and its target must stay where it is.
    ASSERT_TRUE (target.createSymbolicLink (state.userMapsFolder.getChildFile ("Linked.kirumap"), true));
    EXPECT_FALSE (state.userMapFile ("Linked").exists());
    EXPECT_TRUE (target.existsAsFile());
}

TEST_F (DrumMapStateTest, LoadUserMapAppliesItAndChosenMapCachesTheFile)
{
    // Values are raw JSON, so a trigger may have a list or a single number. The last two arguments
    // are the hi-hat controller and its inversion, which loading carries into the session as well.
    writeMap ("Mine.hmap", testing::hmapJson ("Mine", {{"kick_main", "[40, 41]"}, {"tom_1", "45"}}, 9, true));
    EXPECT_TRUE (state.loadUserMap ("Mine"));
    EXPECT_EQ (session.mapName, "Mine");
    EXPECT_TRUE (session.mapUser);
    EXPECT_EQ (session.hihatCC, 9);
    EXPECT_TRUE (session.invertCC);
    EXPECT_EQ (state.notesOf ("kick_main"), std::make_pair (40, 41));
    // A missing file reports false, and the map loaded before remains the chosen one, as the next
    // check relies on.
    EXPECT_FALSE (state.loadUserMap ("Missing"));

    const auto first = state.chosenMap();
    ASSERT_TRUE (first.has_value());
    EXPECT_EQ (first->entries[0], (MapEntry{"kick_main", 40, 41}));
    const auto key = state.cacheKey;
    writeMap ("Mine.hmap", testing::hmapJson ("Mine", {{"kick_main", "42"}}));
    // A fixed time makes the change of file certain to show, and lets the rewrite below be given
    // exactly the same time.
    state.userMapsFolder.getChildFile ("Mine.hmap").setLastModificationTime (juce::Time (1000000));
    EXPECT_EQ (state.chosenMap()->entries[0].note1, 42);
    EXPECT_NE (state.cacheKey, key);
    // Saved again within the same second, with a note of the same length: the time in whole
    // seconds and the size alone would not tell the two apart.
    writeMap ("Mine.hmap", testing::hmapJson ("Mine", {{"kick_main", "43"}}));
    state.userMapsFolder.getChildFile ("Mine.hmap").setLastModificationTime (juce::Time (1000000));
    // "42" and "43" have the same length and the time is set to the same value, so an answer of 42
    // would mean that the cached map had been used for a changed file.
    EXPECT_EQ (state.chosenMap()->entries[0].note1, 43);
    const auto unchanged = state.cacheKey;
    state.chosenMap();
    EXPECT_EQ (state.cacheKey, unchanged);
    // The same record under another path must still give a new key, because the key has to tell
    // kits apart and not just their contents.
    loaded = sharedKit (loaded->record, "/kits/Other.json");
    state.chosenMap();
    EXPECT_NE (state.cacheKey, unchanged);
}

// Whether the map in effect differs from the chosen one is kept while nothing it reads changes
// (asked at every tick, it is worked out once at rest), and follows each of them changed from
// outside at the next question.
TEST_F (DrumMapStateTest, DiffersFromKitFollowsEveryChangeFromOutsideAndIsNotWorkedOutAgainAtRest)
{
    writeMap ("Mine.hmap", testing::hmapJson ("Mine", {{"kick_main", "36"}, {"snare_main", "38"}}));
    // Starts with no text and lets reapply() write the chosen map's, so the text in effect and the
    // chosen map agree.
    session.noteMap = "";
    state.reapply();
    ASSERT_FALSE (state.differsFromKit());
    const int first = state.comparisons;
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE (state.differsFromKit());
    EXPECT_EQ (state.comparisons, first) << "worked out again at rest";

    struct Case
    {
        const char* what;
        std::function<void()> change;
        // An int and not a bool, so that -1 can stand beside true (1) and false (0).
        int differs; // -1: either answer, so long as it is worked out anew
    };
    // Its map has the kick on 35 and no snare; the case that loads it follows the user's map, so
    // only the fresh comparison is asked for.
    const auto otherKit =
        sharedKit (mapKit ({"kick_main", "snare_main"}, {{"Kiru Vazez", {{"kick_main", {35}}}}}));
    // The cases run in sequence on one state: each starts where the previous one ended. An ASSERT
    // inside one of these lambdas leaves just the lambda, and the checks in the loop still run.
    const Case cases[] = {
        {"a note edited", [&] { session.noteMap = "kick_main=37\nsnare_main=38\nride_choke=51,53\n"; }, true},
        {"the edit undone", [&] { state.reapply(); }, false},
        {"the hi-hat controller", [&] { session.hihatCC = 11; }, true},
        {"back", [&] { session.hihatCC = 4; }, false},
        {"the inversion", [&] { session.invertCC = true; }, true},
        {"back", [&] { session.invertCC = false; }, false},
        {"another map chosen without its text", [&] { session.mapName = "GM"; }, true},
        {"its text", [&] { state.reapply(); }, false},
        {"the user's map applied", [&] { ASSERT_TRUE (state.loadUserMap ("Mine")); }, false},
        {"its file rewritten on disk",
         [&] {
             // The session still holds kick 36 from when the map was applied, and the file now
             // says 35, so the two differ until reapply() takes the new text.
             writeMap ("Mine.hmap", testing::hmapJson ("Mine", {{"kick_main", "35"}}));
         },
         true},
        {"reapplied", [&] { state.reapply(); }, false},
        {"another kit loaded", [&] { loaded = otherKit; }, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const int before = state.comparisons;
        c.change();
        const bool answer = state.differsFromKit();
        // The counter must move even when the answer stays the same, as it may after the kit
        // change; comparing answers alone would not show a stale one.
        EXPECT_GT (state.comparisons, before) << "the change was not seen";
        if (c.differs >= 0)
            EXPECT_EQ (answer, c.differs == 1);
        const int worked = state.comparisons;
        // Nothing changed since the last question, so the kept answer must come back without
        // another comparison.
        EXPECT_EQ (state.differsFromKit(), answer);
        EXPECT_EQ (state.comparisons, worked);
    }
}

TEST_F (DrumMapStateTest, LearnTogglesAndCompletion)
{
    state.toggleNoteLearn ("tom_1", 1);
    EXPECT_TRUE (state.learnArmed.load());
    EXPECT_EQ (state.pendingTrigger, "tom_1");
    // The same trigger and slot a second time cancels the learn instead of arming it again.
    state.toggleNoteLearn ("tom_1", 1);
    EXPECT_FALSE (state.learnArmed.load());
    EXPECT_TRUE (state.pendingTrigger.empty());

    state.toggleControllerLearn();
    EXPECT_TRUE (state.ccLearnPending);
    state.toggleNoteLearn ("tom_1", 0); // cancels the controller learn
    EXPECT_FALSE (state.ccLearnPending);
    // The note goes to the trigger and slot armed last, tom_1 slot 0, and the learn ends with it.
    state.flushMapEdit (47);
    EXPECT_FALSE (state.learnArmed.load());
    EXPECT_EQ (state.notesOf ("tom_1").first, 47);
    // The controller learn was cancelled above, so this controller is not taken and the call says
    // so.
    EXPECT_FALSE (state.flushControllerLearn (11));

    state.toggleControllerLearn();
    // A note that arrives during a controller learn must neither move a note nor end the learn;
    // the controller that follows is still accepted.
    state.flushMapEdit (50); // no pending trigger: nothing
    EXPECT_EQ (state.notesOf ("tom_1").first, 47);
    EXPECT_TRUE (state.flushControllerLearn (11));
    EXPECT_EQ (session.hihatCC, 11);
    EXPECT_FALSE (state.learnArmed.load());
}

TEST_F (DrumMapStateTest, MapCommandsRunThroughThePostHookWhenItIsSet)
{
    int ran = 0;
    // Without the hook there is no queue, and the caller can rely on the effect as soon as the
    // call returns.
    state.runCommand ([&ran] { ++ran; });
    EXPECT_EQ (ran, 1) << "without a post hook the command runs at once";

    std::vector<std::function<void()>> posted;
    state.post = [&posted] (std::function<void()> job) { posted.push_back (std::move (job)); };
    state.runCommand ([&ran] { ++ran; });
    // The count stays at 1 because the command has only been queued; it runs when the owner of the
    // queue calls it, and then once.
    EXPECT_EQ (ran, 1);
    ASSERT_EQ (posted.size(), 1u);
    posted.front()();
    EXPECT_EQ (ran, 2);
}
} // namespace
} // namespace halvek::drums::test
