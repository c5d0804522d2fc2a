// The preset manager on a temporary data folder: listing, loading factory and user presets as one
// undo step, failures, the modified mark, slot records through sessions and slot copies, the
// older layout, the library's default preset and the fallback to factory defaults.
#include "presets/PresetManager.h"
#include "presets/FileNameCoding.h"
#include "presets/KitPresetNames.h"
#include "presets/PresetCapture.h"
#include "tests/presets/PresetStateFixture.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace halvek
{
namespace
{
// Drives a PresetManager against a fake plugin state, a fixed factory set and real user files in a
// temporary data folder. A test usually calls make, puts user files in place, then loads by id and
// checks three things together: the state's values, the undo count and the active slot's record.
// That record holds the id, name, origin and saved state, and the modified mark comes from
// comparing the saved state with the current one. Later tests send the records through sessions
// and slot copies, move an older folder layout and read the library's default. The last suite
// checks kit names over the listed rows.
struct PresetManagerTest : test::IsolatedTest
{
    juce::File data = env.root().getChildFile ("data");
    PresetSpec spec = test::fixtureSpec (data);
    test::PresetState state;
    // Declared after state and spec so that it is destroyed before them; keep that order, since
    // the manager is built on the state.
    std::unique_ptr<PresetManager> manager;
    int changes = 0;

    // Not part of SetUp, because creating a manager already moves an older presets folder and
    // renames unsafe files. Tests of that work need to lay out files first.
    void make()
    {
        data.createDirectory();
        manager = std::make_unique<PresetManager> (state, spec);
        manager->addSource ("Factory", test::factorySet(), false);
        manager->onChange = [this] { ++changes; };
    }

    juce::File putUser (const juce::String& relative, const std::string& bytes)
    {
        const juce::File file (data.getFullPathName() + "/User Presets/" + relative);
        file.getParentDirectory().createDirectory();
        test::writeBytes (file, bytes);
        return file;
    }
};

TEST_F (PresetManagerTest, ListsFactoryRowsThenUserRows)
{
    make();
    putUser ("Kit A/Mine.kdpreset", test::presetDocument (test::fixtureTag, {{"kitName", "Kit A"}}));
    // The user file was written after the manager was made, so the listing has to look at the disk
    // now and not only at creation.
    const auto rows = manager->list();
    ASSERT_EQ (rows.size(), 6u);
    struct Row
    {
        const char* id;
        const char* name;
        const char* folder;
        const char* top;
    };
    // Factory rows keep the order of their source, with Brushes after Warm, and aren't sorted. The
    // top folder leaves out the source's name, so "Factory/Kit A" gives "Kit A" and a row directly
    // in the source gives an empty text.
    const Row expected[]{
        {"factory:Factory/Kit A/Kit A - Start", "Kit A - Start", "Factory/Kit A", "Kit A"},
        {"factory:Factory/Kit A/Warm", "Warm", "Factory/Kit A", "Kit A"},
        {"factory:Factory/Kit A/Kit A - Brushes", "Kit A - Brushes", "Factory/Kit A", "Kit A"},
        {"factory:Factory/Kit B/Kit B - Start", "Kit B - Start", "Factory/Kit B", "Kit B"},
        {"factory:Factory/Init", "Init", "Factory", ""},
        {"user:Kit A/Mine", "Mine", "Kit A", "Kit A"},
    };
    for (size_t i = 0; i < rows.size(); ++i)
    {
        EXPECT_EQ (rows[i].id.toText(), expected[i].id);
        EXPECT_EQ (rows[i].name, expected[i].name);
        EXPECT_EQ (rows[i].folder, expected[i].folder);
        EXPECT_EQ (presetTopFolder (rows[i]), expected[i].top);
    }
    EXPECT_EQ (manager->findFactoryPreset (PresetId::parse ("factory:Factory/Init"))->name, "Init");
    EXPECT_EQ (manager->findFactoryPreset (PresetId::parse ("factory:Factory/Kit C/Init")), nullptr);
    // The path matches a factory row, but the id's kind says user, and the kind has to match too.
    EXPECT_EQ (manager->findFactoryPreset (PresetId::parse ("user:Factory/Init")), nullptr);
}

TEST_F (PresetManagerTest, FactoryLoadIsOneUndoStepAndRecordsTheSlot)
{
    make();
    bool sectionLoaded = false;
    // A section adds its own child to the preset: the first callback fills it when saving, the
    // second receives it when loading. The flag turns true only if the KIT child stored in the
    // factory preset reaches the callback.
    manager->addSection (
        "KIT", [] (juce::ValueTree& t) { t.setProperty ("name", "saved", nullptr); },
        [&] (const juce::ValueTree& t) { sectionLoaded = t["name"].toString() == "Kit A"; }, {});
    const int undoBefore = state.undoCount();
    ASSERT_EQ (manager->load (PresetId::parse ("factory:Factory/Kit A/Warm")), 0);
    EXPECT_TRUE (sectionLoaded);
    EXPECT_EQ (state.kitName.get(), "Kit A");
    EXPECT_EQ (state.mix.get(), "{\"master\":-3}");
    EXPECT_EQ (state.undoCount(), undoBefore + 1);
    EXPECT_EQ (changes, 1);
    const auto& slot = manager->activeSlot();
    EXPECT_EQ (slot.origin, PresetSlot::factory);
    EXPECT_EQ (slot.name, "Warm");
    // The record keeps what a capture gives straight after the load, which is why a fresh load
    // doesn't count as modified.
    EXPECT_TRUE (slot.saved.isEquivalentTo (captureStateTree (state)));
    EXPECT_FALSE (manager->isModified());

    const auto forSave = manager->presetStateForSave();
    EXPECT_EQ (forSave.getChildWithName ("KIT")["name"].toString(), "saved");

    // One undo must take back both fields, since the whole load is a single step.
    state.undo();
    EXPECT_EQ (state.kitName.get(), "");
    EXPECT_EQ (state.mix.get(), "");
}

TEST_F (PresetManagerTest, EachDamagedFileFailsWithoutChangingStateRecordOrHistory)
{
    make();
    ASSERT_EQ (manager->load (PresetId::parse ("factory:Factory/Kit B/Kit B - Start")), 0);
    // The edit makes the slot modified before the failures begin. A failed load that reset the
    // saved state or the values would show up in the checks after the loop.
    state.mix.set ("edited");
    const auto before = captureStateTree (state);
    const int undoBefore = state.undoCount();
    // Taken as a copy; a reference would follow the record and compare it with itself.
    const auto slotBefore = manager->activeSlot();

    for (const auto& damaged : test::damagedFiles())
    {
        putUser (damaged.name, damaged.bytes);
        // A user id is the path without its extension, so only the part after the last dot is cut
        // off.
        const auto stem = juce::String (damaged.name).upToLastOccurrenceOf (".", false, false);
        const PresetId id{PresetId::user, stem};
        const int changesBefore = changes;
        EXPECT_EQ (manager->load (id), damaged.status) << damaged.name;
        // Listeners hear a failed load as well, exactly once, as the list of failed ids has
        // changed even though the state hasn't.
        EXPECT_EQ (changes, changesBefore + 1) << damaged.name;
        EXPECT_TRUE (manager->failedIds.contains (id.toText())) << damaged.name;
    }
    EXPECT_EQ (manager->load (PresetId::parse ("factory:Factory/Kit Z/None")), 1);
    EXPECT_EQ (manager->load (PresetId::parse ("user:gone")), 1);
    EXPECT_EQ (manager->load (PresetId::parse ("user:")), 1);
    EXPECT_TRUE (captureStateTree (state).isEquivalentTo (before));
    EXPECT_EQ (state.undoCount(), undoBefore);
    EXPECT_EQ (manager->activeSlot().id, slotBefore.id);
    EXPECT_EQ (manager->activeSlot().name, slotBefore.name);
    EXPECT_TRUE (manager->isModified());
    // One entry for each damaged file, plus the unknown factory id, the missing user file and the
    // user id with an empty path.
    EXPECT_EQ (manager->failedIds.size(), (int)test::damagedFiles().size() + 3);
    // Ids are kept in the order they failed: "user:gone" came just before "user:", so it is second
    // from the end.
    EXPECT_EQ (manager->failedIds.indexOf ("user:gone"), manager->failedIds.size() - 2);

    // A failed id loads later: it leaves the failed list.
    putUser ("gone.kdpreset", test::presetDocument (test::fixtureTag, {{"kitName", "Kit B"}}));
    ASSERT_EQ (manager->load (PresetId::parse ("user:gone")), 0);
    EXPECT_FALSE (manager->failedIds.contains ("user:gone"));
}

TEST_F (PresetManagerTest, ModifiedMarkFollowsPresetValuesAndSectionSnapshots)
{
    make();
    int snapshotValue = 1;
    // Only the snapshot callback is given, so this section stores nothing in the preset but still
    // takes part in the modified check.
    manager->addSection ("EXTRA", {}, {}, [&] { return juce::var (snapshotValue); });
    EXPECT_FALSE (manager->isModified()) << "no saved state: never modified";
    const auto file = putUser (
        "Mine/Loud.kdpreset",
        test::presetDocument (test::fixtureTag, {{"kitName", "Kit A"}, {"lane", "x"}}, {{"drive", 0.1}}));
    ASSERT_EQ (manager->load (PresetId::parse ("user:Mine/Loud")), 0);
    EXPECT_EQ (manager->activeSlot().origin, PresetSlot::user);
    EXPECT_EQ (manager->activeSlot().name, "Loud");
    EXPECT_FALSE (manager->isModified());

    state.lane.set ("y");
    EXPECT_TRUE (manager->isModified());
    // Returning to the loaded value clears the mark, so it has to come from comparing values; a
    // flag set on each edit would stay on.
    state.lane.set ("x");
    EXPECT_FALSE (manager->isModified());
    state.groove.set ("not a preset field");
    EXPECT_FALSE (manager->isModified());
    // The groove field and the width parameter aren't part of a preset, so changing them must not
    // make it look edited.
    state.params->values["width"] = 0.3;
    EXPECT_FALSE (manager->isModified());
    state.params->values["drive"] = 0.2;
    EXPECT_TRUE (manager->isModified());
    state.params->values["drive"] = 0.1;
    EXPECT_FALSE (manager->isModified());
    // The snapshot was 1 when the preset was loaded. Nothing else differs now, so the new value
    // alone must set the mark.
    snapshotValue = 2;
    EXPECT_TRUE (manager->isModified());
}

TEST_F (PresetManagerTest, SlotRecordsTravelWithTheSessionAndSlotCopies)
{
    make();
    putUser ("Kit A/Mine.kdpreset", test::presetDocument (test::fixtureTag, {{"kitName", "Kit A"}}));
    ASSERT_EQ (manager->load (PresetId::parse ("user:Kit A/Mine")), 0);
    // Each slot has its own values and its own record. Slot 1 gets a different preset and an edit,
    // while slot 0 stays as loaded, so mixing up the two would show.
    state.selectSlot (1);
    ASSERT_EQ (manager->load (PresetId::parse ("factory:Factory/Kit B/Kit B - Start")), 0);
    state.lane.set ("edited in B");
    EXPECT_TRUE (manager->isModified());
    state.selectSlot (0);
    EXPECT_FALSE (manager->isModified());

    juce::MemoryBlock session;
    state.writeSession (session);

    test::PresetState other;
    // Made before the session is read, so that it is there to receive the records. It has no
    // factory source, yet the factory record must still come back whole, because the saved state
    // travels in the session.
    PresetManager restored (other, spec);
    int restoredChanges = 0;
    restored.onChange = [&] { ++restoredChanges; };
    ASSERT_TRUE (other.readSession (session.getData(), (int)session.getSize()));
    EXPECT_EQ (restoredChanges, 1);
    ASSERT_EQ (restored.slotRecords().size(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        const auto& a = manager->slotRecords()[i];
        // The user record keeps its origin because both managers share one data folder, where
        // Mine.kdpreset still exists.
        const auto& b = restored.slotRecords()[i];
        EXPECT_EQ (b.id, a.id);
        EXPECT_EQ (b.name, a.name);
        EXPECT_EQ (b.origin, a.origin);
        EXPECT_TRUE (b.saved.isEquivalentTo (a.saved));
    }
    EXPECT_FALSE (restored.isModified());
    other.selectSlot (1);
    EXPECT_TRUE (restored.isModified()) << "slot B's edit came back with the session";

    // Copying slot 0 into slot 1 copies its record whole.
    state.copySlot (0, 1);
    EXPECT_EQ (manager->slotRecords()[1].id.toText(), "user:Kit A/Mine");
    EXPECT_TRUE (manager->slotRecords()[1].saved.isEquivalentTo (manager->slotRecords()[0].saved));
}

TEST_F (PresetManagerTest, SessionSlotsBecomeOrphanNoneOrRepaired)
{
    make();
    juce::ValueTree section ("PRESETS");
    // Appends one SLOT child. The children are matched to slots by position, so the order of the
    // calls below decides which slot each one fills.
    auto slot = [&] (const char* id, const char* origin)
    {
        juce::ValueTree child ("SLOT");
        child.setProperty ("id", id, nullptr);
        child.setProperty ("name", "n", nullptr);
        child.setProperty ("origin", origin, nullptr);
        section.appendChild (child, nullptr);
    };
    // No file has this id, so the origin turns from user to orphan instead of naming a preset that
    // can't be loaded.
    slot ("user:Gone", "user");
    // An origin text that isn't recognised is read as none, but the id is kept.
    slot ("factory:Factory/Init", "sideways");
    slot ("user:extra", "user"); // more SLOTs than slots: ignored
    manager->readSlots (section);
    EXPECT_EQ (manager->slotRecords()[0].origin, PresetSlot::orphan);
    EXPECT_EQ (manager->slotRecords()[1].origin, PresetSlot::none);
    EXPECT_EQ (manager->slotRecords()[1].id.toText(), "factory:Factory/Init");
    EXPECT_EQ (changes, 1);

    // A session naming a file by its name before the unsafe-name rename finds the renamed file.
    putUser ("Kit A/AC:DC.kdpreset", test::presetDocument (test::fixtureTag, {{"kitName", "Kit A"}}));
    // Renaming happens while a manager is being created, so a new one is needed to pick up the
    // unsafe file just written.
    manager.reset();
    make();
    const auto slash = juce::String::charToString (0x2215);
    EXPECT_TRUE (juce::File (data.getFullPathName() + "/User Presets/Kit A/AC" + slash + "DC.kdpreset")
                     .existsAsFile());
    section.removeAllChildren (nullptr);
    slot ("user:Kit A/AC:DC", "user");
    manager->readSlots (section);
    EXPECT_EQ (manager->slotRecords()[0].origin, PresetSlot::user);
    // The record is repaired, not just matched: its id now holds the stored name with U+2215, and
    // the name "n" from the session gives way to the file's shown name.
    EXPECT_EQ (manager->slotRecords()[0].id.path, "Kit A/AC" + slash + "DC");
    EXPECT_EQ (manager->slotRecords()[0].name, "AC/DC");
}

TEST_F (PresetManagerTest, OlderLayoutFolderBecomesTheUserFolder)
{
    const auto old = data.getChildFile ("Presets");
    old.getChildFile ("Kit A").createDirectory();
    old.getChildFile ("Kit A/P.kdpreset").replaceWithText ("p");
    // There is no "User Presets" folder yet, so the old one can become it with everything inside.
    make();
    EXPECT_FALSE (old.exists());
    EXPECT_EQ (data.getChildFile ("User Presets/Kit A/P.kdpreset").loadFileAsString(), "p");

    // With both folders present the old one is merged in.
    old.createDirectory();
    old.getChildFile ("Q.kdpreset").replaceWithText ("q");
    // The old manager goes first, and the second make then finds both folders and has to combine
    // them.
    manager.reset();
    make();
    EXPECT_FALSE (old.exists());
    EXPECT_EQ (data.getChildFile ("User Presets/Q.kdpreset").loadFileAsString(), "q");
}

TEST_F (PresetManagerTest, LibraryDefaultLoadsOrFallsBackToFactoryDefaults)
{
    make();
    EXPECT_TRUE (manager->defaultPresetId().isEmpty());

    const auto library = data.getChildFile ("library.xml");
    // The manager isn't made again after this write, so the default has to be read from the file
    // when it is asked for.
    library.replaceWithText ("<LIB default=\"factory:Factory/Kit A/Warm\"/>");
    EXPECT_EQ (manager->defaultPresetId().toText(), "factory:Factory/Kit A/Warm");
    manager->loadDefault();
    EXPECT_EQ (state.kitName.get(), "Kit A");
    EXPECT_EQ (manager->activeSlot().origin, PresetSlot::factory);

    // A default naming a missing user preset: factory defaults and the "Default" record.
    library.replaceWithText ("<LIB default=\"user:Nowhere/Nothing\" extra=\"1\"/>");
    const int undoBefore = state.undoCount();
    manager->loadDefault();
    // The Warm preset loaded just before must be cleared completely, and its values going back to
    // the defaults count as one undo step.
    EXPECT_EQ (state.kitName.get(), "");
    EXPECT_EQ (state.mix.get(), "");
    EXPECT_EQ (state.undoCount(), undoBefore + 1);
    EXPECT_EQ (manager->activeSlot().origin, PresetSlot::defaults);
    EXPECT_EQ (manager->activeSlot().name, "Default");
    // Factory defaults are no preset in the list, so the record has a name but no id. It still has
    // a saved state to compare with, which keeps the mark off.
    EXPECT_TRUE (manager->activeSlot().id.isEmpty());
    EXPECT_FALSE (manager->isModified());

    // Malformed or too deep: no library, no default.
    std::string deep = "<L default=\"factory:Factory/Init\">";
    // Eighty nested tags, all left open. The root's attribute names a preset that exists, but it
    // must not be used when the document as a whole can't be accepted.
    for (int i = 0; i < 80; ++i)
        deep += "<a>";
    library.replaceWithText (deep);
    EXPECT_TRUE (manager->defaultPresetId().isEmpty());
}
} // namespace
} // namespace halvek

namespace halvek::drums
{
namespace
{
// Adds nothing to the base; it gives the suite its name and each test its own temporary root.
struct KitPresetNamesTest : halvek::test::IsolatedTest
{
};

TEST_F (KitPresetNamesTest, FirstKitPresetAndShortNamesOverTheListedRows)
{
    test::PresetState state;
    PresetManager manager (state, test::fixtureSpec (env.root().getChildFile ("data")));
    manager.addSource ("Factory", test::factorySet(), false);
    juce::File (env.root().getFullPathName() + "/data/User Presets/Kit B").createDirectory();
    // An empty file is enough, as only its name and folder matter to the rows.
    juce::File (env.root().getFullPathName() + "/data/User Presets/Kit B/Mine.kdpreset").create();
    const auto rows = manager.list();

    PresetAccess access;
    EXPECT_EQ (firstKitPreset (rows, access, "Kit A").toText(), "factory:Factory/Kit A/Kit A - Start");
    // The user preset in Kit B is listed too, but the factory row comes earlier and is the one
    // chosen.
    EXPECT_EQ (firstKitPreset (rows, access, "Kit B").toText(), "factory:Factory/Kit B/Kit B - Start");
    EXPECT_TRUE (firstKitPreset (rows, access, "Kit C").isEmpty());
    // The empty id still has a defined kind, user, so a caller must test isEmpty and not the kind
    // to see that nothing was found.
    EXPECT_EQ (firstKitPreset (rows, access, "Kit C").kind, PresetId::user);
    EXPECT_EQ (firstKitPreset (rows, access, "").toText(), "factory:Factory/Init") << "the row at the source's top";
    // With a sub-folder set, a row directly in the kit's folder no longer counts, and the factory
    // set has none under "Kit A/Sub".
    access.kitSubfolder = "Sub";
    EXPECT_TRUE (firstKitPreset (rows, access, "Kit A").isEmpty());

    struct Case
    {
        size_t row;
        bool shortNames;
        const char* shown;
    };
    // The row numbers refer to the list above: 0 to 2 are the Kit A factory rows and 5 is the
    // user's Mine. Short names drop the part up to " - ", and a name without that separator stays
    // whole.
    const Case cases[]{
        {0, true, "Start"},   {0, false, "Kit A - Start"}, {1, true, "Warm"},
        {2, true, "Brushes"}, {5, true, "Mine"},
    };
    for (const auto& c : cases)
    {
        access.shortNames = c.shortNames;
        EXPECT_EQ (presetDisplayName (rows[c.row].name, rows[c.row], access), c.shown) << c.row;
    }
    // A user row keeps a " - " in its name.
    PresetInfo user;
    user.id = {PresetId::user, "A - B"};
    access.shortNames = true;
    EXPECT_EQ (presetDisplayName ("A - B", user, access), "A - B");
    PresetInfo factory;
    factory.id.kind = PresetId::factory;
    // A hyphen without spaces around it is part of the name and doesn't split it. In the next case
    // the separator has extra spaces, and those around the remaining part are trimmed.
    EXPECT_EQ (presetDisplayName ("Kit-Spaced", factory, access), "Kit-Spaced");
    EXPECT_EQ (presetDisplayName ("Kit  -  Spaced  ", factory, access), "Spaced");
}
} // namespace
} // namespace halvek::drums
