// Tweak reads: trim fallbacks, piece curves, stem keys and the shared legacy stem key.
#include "params/stateids/TweakReads.h"
#include "tests/params/ids/KitFixture.h"

#include <gtest/gtest.h>

namespace halvek::drums
{
namespace
{
// Piece 0 has stems on the buses close, room, room, oh; piece 1 one stem on room.
sampler::KitDescription roomKit()
{
    auto kit = test::makeIdKit();
    kit.buses = { { "close", "Close" }, { "room", "Room" }, { "oh", "Overheads" } };
    // The fixture's own stems are dropped first, so the indexes 0 to 3 used by the tests are
    // exactly the four added below.
    kit.pieces[0].stems = {};
    for (const auto& [id, bus] : { std::pair { "in", 0 }, { "amb", 1 }, { "far", 1 }, { "top", 2 } })
    {
        sampler::Piece::Stem stem;
        stem.id = id;
        stem.bus = bus;
        kit.pieces[0].stems.push_back (stem);
    }
    // Just the bus changes here; the stem keeps its fixture id, which is why its key below is
    // "snare.top".
    kit.pieces[1].stems[0].bus = 1;
    return kit;
}

TEST (TweakReads, TrimsFallBackToTheLegacySlotKeyThenZero)
{
    auto trigger = test::makeTrigger ("snare", "Snare");
    // Slot 4 gives the legacy key "@4", which is consulted while no trim is stored under the
    // trigger's own id.
    trigger.slot = 4;

    TweakSet tweaks;
    EXPECT_EQ (storedTrim (tweaks, trigger), 0.0f);
    tweaks.trims["@4"] = -2.0f;
    EXPECT_EQ (storedTrim (tweaks, trigger), -2.0f);
    // Both keys now hold a trim. The own key wins outright: the result is 3.0, not the sum 1.0.
    tweaks.trims["snare"] = 3.0f;
    EXPECT_EQ (storedTrim (tweaks, trigger), 3.0f);
}

TEST (TweakReads, PieceCurvesFallBackToTheirGroupKey)
{
    const auto kit = test::makeIdKit();
    TweakSet tweaks;
    // "x_3" is the group key that pieces 2 and 3 share, so one stored curve answers for both until
    // a piece has its own.
    tweaks.curves["x_3"] = { 10, true };
    EXPECT_EQ (pieceCurve (kit, 2, tweaks), (CurveSetting { 10, true }));
    tweaks.curves["tom1"] = { -5, false };
    EXPECT_EQ (pieceCurve (kit, 2, tweaks), (CurveSetting { -5, false }));
    // The curve stored for "tom1" belongs to piece 2 alone; piece 3 still reads the group's value.
    EXPECT_EQ (pieceCurve (kit, 3, tweaks), (CurveSetting { 10, true }));
    // An index past the end or below zero gives the default curve instead of reaching into the
    // pieces.
    EXPECT_EQ (pieceCurve (kit, 99, tweaks), CurveSetting {});
    EXPECT_EQ (pieceCurve (kit, -1, tweaks), CurveSetting {});
}

TEST (TweakReads, OnlyTheFirstStemOfAPieceOnTheRoomOrOverheadBusHasASharedKey)
{
    const auto kit = roomKit();
    // A shared key names the piece index and the bus but no stem, so two stems on one bus would
    // collide. Stems 1 and 2 of piece 0 are both on room: "@0.room" goes to stem 1 and stem 2 gets
    // none. Stem 0 is on close, which has no shared key. Indexes that name no piece or stem give
    // empty strings.
    const struct
    {
        int piece, stem;
        const char* key;
        const char* shared;
    } cases[] = {
        { 0, 0, "kick.in", "" },      { 0, 1, "kick.amb", "@0.room" }, { 0, 2, "kick.far", "" },
        { 0, 3, "kick.top", "@0.oh" }, { 1, 0, "snare.top", "@1.room" }, { 0, 4, "", "" },
        { 7, 0, "", "" },              { -1, 0, "", "" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (stemKey (kit, c.piece, c.stem), c.key) << c.piece << "/" << c.stem;
        EXPECT_EQ (sharedStemKey (kit, c.piece, c.stem), c.shared) << c.piece << "/" << c.stem;
    }
}

TEST (TweakReads, StemStateReadsItsKeyThenTheSharedKeyAndLevelsFromTheMixerWhenItKeepsThem)
{
    const auto kit = roomKit();
    TweakSet tweaks;
    tweaks.stems["@0.room"] = { -4.0f, true, 2.0f };
    EXPECT_EQ (stemState (kit, 0, 1, tweaks, {}), (StemTweak { -4.0f, true, 2.0f }));

    // The stem's own entry replaces the shared one in all three fields; nothing is merged from
    // "@0.room".
    tweaks.stems["kick.amb"] = { -1.0f, false, 0.5f };
    EXPECT_EQ (stemState (kit, 0, 1, tweaks, {}), (StemTweak { -1.0f, false, 0.5f }));

    StemLevelHooks levels;
    // The hook answers for one key and returns nullopt for the others, so both outcomes can be
    // checked.
    levels.read = [] (const std::string& key) -> std::optional<float>
    {
        if (key == "kick.amb")
            return -9.0f;
        return std::nullopt;
    };
    // The hook's level -9 replaces the stored -1, while the other two fields still come from the
    // tweaks.
    EXPECT_EQ (stemState (kit, 0, 1, tweaks, levels), (StemTweak { -9.0f, false, 0.5f }));
    // The hook has no level for "kick.in", and the stored -3 is not used in its place: once a read
    // hook is set, a missing level reads as 0.
    tweaks.stems["kick.in"] = { -3.0f, true, 1.0f };
    EXPECT_EQ (stemState (kit, 0, 0, tweaks, levels), (StemTweak { 0.0f, true, 1.0f }));
    EXPECT_EQ (stemState (kit, 0, 9, tweaks, levels), StemTweak {});
}
} // namespace
} // namespace halvek::drums
