// The processor's per-note views of kits it loads through its kit host: the key colour and
// fallback tables from each kit's description, every note's colour and row kind from the kit's
// pieces and triggers, the trigger that sounds for an unloaded piece, all reaching the kit
// surface for the keys strip; and the drum maps reading one shared copy of the loaded kit.
#include "tests/processor/drum/DrumFixture.h"
#include "tests/processor/drum/SettleKit.h"

namespace halvek::drums::testing
{
namespace
{
class NoteViewsProcessorTest : public DrumProcessorTest
{
protected:
    void SetUp() override
    {
        DrumProcessorTest::SetUp();
        // The render fixture's kit (its samples are written), once more with the tables.
        auto json = RenderKit::document();
        json["keyColours"] = {{"kick", "Red"}, {"hihat", "off"}, {"crash_choke", "purple"}, {"hat_pedal", 5}};
        json["fallbacks"] = {{"crash", {"kick", "nope"}}, {"hihat", "kick"}};
        json["fallbackTriggers"] = {{"hat_tip", "kick"}};
        sampler::testing::writeTextFile (kitPath(), json.dump (2));
        sampler::testing::writeTextFile (plainKitPath(), RenderKit::document().dump (2));
    }

    std::string plainKitPath() const
    {
        return env.root().getChildFile ("plain.json").getFullPathName().toStdString();
    }

    static void load (DrumProcessor& processor, const std::string& path)
    {
        processor.loadKit (juce::String (path));
        ASSERT_TRUE (processor.waitForKit (60.0));
        ASSERT_NE (processor.kitHost_.current(), nullptr) << processor.kitHost_.lastError();
        ASSERT_EQ (processor.kitHost_.current()->path, path);
    }

    static int trigger (const DrumProcessor& processor, const std::string& id)
    {
        return triggerIndex (processor.kitHost_.current()->kit, id);
    }
};

TEST_F (NoteViewsProcessorTest, KeysShowTheColoursAndKindsOfTheKitsPiecesAndTables)
{
    auto processor = makeProcessor (256);
    EXPECT_EQ (processor->keyColours(), (std::array<std::uint8_t, 128>{})) << "no kit, no lights";
    load (*processor, kitPath());

    EXPECT_EQ (processor->kitKeyColours, (KeyColourTable{{"hihat", 0}, {"crash_choke", 14}}))
        << "colour names are case-sensitive; values that are no colour name are skipped";
    EXPECT_EQ (processor->kitFallbacks, (FallbackPieces{{"crash", {"kick", "nope"}}}));
    EXPECT_EQ (processor->kitFallbackTriggers, (FallbackTriggers{{"hat_tip", "kick"}}));

    struct Case
    {
        int note;
        std::uint8_t colour;
        std::int32_t kind;
    };
    // kick_roll and kick: the kick's red; crash: a cymbal's blue; crash_choke: its own purple and
    // the long choke's kind; hat_pedal: a trigger without a piece is mint, the pedal's kind;
    // hat_tip: its piece's colour is "off", so the key stays dark.
    const Case cases[] = {{RenderKit::rollNote, 1, PieceRow::plain},
                          {RenderKit::kickNote, 1, PieceRow::plain},
                          {RenderKit::crashNote, 11, PieceRow::plain},
                          {RenderKit::chokeNote, 14, PieceRow::chokeLong},
                          {RenderKit::hatNote, 8, PieceRow::pedal},
                          {RenderKit::tipNote, 0, PieceRow::plain},
                          {60, 0, PieceRow::plain}};
    auto colours = processor->keyColours();
    auto kinds = processor->noteKinds();
    for (const auto& c : cases)
    {
        EXPECT_EQ (colours[(std::size_t)c.note], c.colour) << c.note;
        EXPECT_EQ (kinds[(std::size_t)c.note], c.kind) << c.note;
    }
    ASSERT_TRUE (processor->surface.keyColours && processor->surface.noteKinds);
    EXPECT_EQ (processor->surface.keyColours(), colours) << "the keys strip reads them through the surface";
    EXPECT_EQ (processor->surface.noteKinds(), kinds);

    // Every piece plays: each trigger sounds as itself. With the crash silenced, its hit sounds as
    // the kick, its first loaded fallback; its choke has no counterpart there and stays.
    const auto crash = trigger (*processor, "crash"), choke = trigger (*processor, "crash_choke");
    EXPECT_EQ (processor->surface.soundingTrigger (crash), crash);
    ASSERT_TRUE (processor->surface.chooseVariant ("crash", ""));
    EXPECT_EQ (processor->surface.soundingTrigger (crash), trigger (*processor, "kick"));
    EXPECT_EQ (processor->surface.soundingTrigger (choke), choke);

    // A kit without the tables: they empty, and the built-in colours show.
    load (*processor, plainKitPath());
    EXPECT_TRUE (processor->kitKeyColours.empty());
    EXPECT_TRUE (processor->kitFallbacks.empty());
    EXPECT_TRUE (processor->kitFallbackTriggers.empty());
    colours = processor->surface.keyColours();
    EXPECT_EQ (colours[RenderKit::chokeNote], 11);
    EXPECT_EQ (colours[RenderKit::tipNote], 7) << "a hi-hat piece is green";
}

TEST_F (NoteViewsProcessorTest, NotesPlayTheTriggerThatSoundsOrNothing)
{
    auto processor = makeProcessor (256);
    load (*processor, kitPath());
    const auto noteTrigger = [&] (int note)
    { return processor->kitHost_.current()->engine->triggerState.noteTrigger[(std::size_t)note]; };
    const auto crash = trigger (*processor, "crash"), kick = trigger (*processor, "kick");
    EXPECT_EQ (noteTrigger (RenderKit::crashNote), crash);
    EXPECT_EQ (noteTrigger (RenderKit::chokeNote), trigger (*processor, "crash_choke"));

    // The crash silenced: its hit plays the kick, its first loaded fallback; its choke has no
    // counterpart there and plays nothing. The pedal, a trigger of no piece, keeps its note.
    ASSERT_TRUE (processor->surface.chooseVariant ("crash", ""));
    EXPECT_EQ (noteTrigger (RenderKit::crashNote), kick);
    EXPECT_EQ (noteTrigger (RenderKit::chokeNote), -1);
    EXPECT_EQ (noteTrigger (RenderKit::hatNote), trigger (*processor, "hat_pedal"));

    // Without fallbacks the silenced piece's notes play nothing, and its sound back brings them back.
    load (*processor, plainKitPath());
    ASSERT_TRUE (processor->surface.chooseVariant ("crash", ""));
    EXPECT_EQ (noteTrigger (RenderKit::crashNote), -1);
    const auto& crashPiece = processor->kitHost_.current()->kit.pieces[(std::size_t)processor->kitHost_.current()
                                                                          ->kit.triggers[(std::size_t)crash].piece];
    ASSERT_TRUE (processor->surface.chooseVariant ("crash", crashPiece.variants.front().id));
    // The variant loads on a job of its own; ticks hand it over.
    EXPECT_TRUE (tickProcessorUntil (*processor, [&] { return noteTrigger (RenderKit::crashNote) == crash; },
                                     std::chrono::seconds (60)));
}

TEST_F (NoteViewsProcessorTest, DrumMapsReadOneSharedCopyOfTheLoadedKit)
{
    auto processor = makeProcessor (256);
    EXPECT_EQ (processor->surface.drumMaps.kitHost(), nullptr);
    load (*processor, kitPath());
    const auto first = processor->surface.drumMaps.kitHost();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first, processor->surface.loadedMapKit()) << "the processor's maps and the surface share it";
    EXPECT_EQ (first->path, kitPath());
    EXPECT_EQ (first->record.triggers.size(), processor->kitHost_.current()->kit.triggers.size());
    processor->tick();
    EXPECT_EQ (processor->surface.drumMaps.kitHost(), first) << "the same kit is not copied again";

    load (*processor, plainKitPath());
    const auto second = processor->surface.drumMaps.kitHost();
    ASSERT_NE (second, nullptr);
    EXPECT_NE (second, first);
    EXPECT_EQ (second, processor->surface.loadedMapKit());
    EXPECT_EQ (second->path, plainKitPath());
    EXPECT_EQ (first->path, kitPath()) << "a reader holding the old copy keeps it whole";
    EXPECT_EQ (processor->surface.favouritesFile, processor->product_.favouritesFile);
}
} // namespace
} // namespace halvek::drums::testing
