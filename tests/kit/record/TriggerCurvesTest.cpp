// The velocity curve each trigger follows once bound to its piece: the piece's own triggers, and
// a controller trigger only when it and the piece of its first range name the same curve.
#include "kit/record/TriggerCurves.h"

#include <gtest/gtest.h>

namespace halvek::sampler
{
namespace
{
Trigger trigger (const std::string& id, std::int32_t piece, const std::string& curve,
                 std::vector<Trigger::PedalRange> ranges = {})
{
    Trigger t;
    t.id = id;
    t.velocityCurve = curve;
    t.piece = piece;
    t.ranges = std::move (ranges);
    return t;
}

TEST (TriggerCurves, EachTriggerFollowsTheCurveOfItsPieceAndAControllerJoinsOnlyThroughItsFirstRange)
{
    KitDescription kit;
    kit.pieces.resize (2);
    kit.pieces[0].id = "hihat";
    kit.pieces[0].velocityCurve = "hh";
    kit.pieces[1].id = "bd";
    kit.pieces[1].velocityCurve = "kick";
    kit.triggers = {
        trigger ("hat_closed", 0, "hat_closed"),
        trigger ("hat_open", 0, "x"),
        trigger ("pedal", -1, "hh", {{0, 63, 1}, {64, 127, 0}}),     // same curve as its first range's piece
        trigger ("pedal_other", -1, "x_20", {{0, 127, 1}}),          // another curve: keeps its own
        trigger ("pedal_kick_second", -1, "kick", {{0, 63, 1}, {64, 127, 6}}), // only the first range counts
        trigger ("loose", -1, "loose", {{0, 127, 9}}),               // a range to no trigger
        trigger ("kick", 1, "kick_curve"),
        trigger ("bad_piece", 7, "bad"),
    };

    bindTriggerCurves (kit);

    const std::vector<std::string> expected{"hihat", "hihat", "hihat", "x_20", "kick", "loose", "bd", "bad"};
    for (std::size_t t = 0; t < expected.size(); ++t)
        EXPECT_EQ (kit.triggers[t].velocityCurve, expected[t]) << kit.triggers[t].id;
    EXPECT_EQ (kit.triggers[2].piece, -1) << "the controller keeps playing no piece of its own";
}
} // namespace
} // namespace halvek::sampler
