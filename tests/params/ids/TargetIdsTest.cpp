// Target ids: global curve groups without a kit, piece curves, trigger trims and stem settings
// against a kit.
#include "params/ids/TargetIds.h"

#include "tests/params/ids/KitFixture.h"

#include <gtest/gtest.h>

namespace
{
using namespace halvek::drums;

// An id and the address it must parse to; nullopt means that the id has to be refused.
struct Case
{
    std::string id;
    std::optional<TargetAddress> expected;
};

// The number must be exactly two digits from 00 to 19, followed by nothing or by "On" in that
// exact case. The address drops the leading zero, so "curve07" becomes "x_7", and both of its
// indices stay -1.
TEST (TargetIds, GlobalCurvesNeedNoKit)
{
    const Case cases[]{
        {"setting:curve00", TargetAddress{TargetKind::curve, -1, "x_0", -1}},
        {"setting:curve07", TargetAddress{TargetKind::curve, -1, "x_7", -1}},
        {"setting:curve19", TargetAddress{TargetKind::curve, -1, "x_19", -1}},
        {"setting:curve07On", TargetAddress{TargetKind::curveOn, -1, "x_7", -1}},
        {"setting:curve20", std::nullopt},
        {"setting:curve99On", std::nullopt},
        {"setting:curve1", std::nullopt},
        {"setting:curve", std::nullopt},
        {"setting:curve07Off", std::nullopt},
        {"setting:curve07O", std::nullopt},
        {"setting:curve07on", std::nullopt},
        {"setting:curve007", std::nullopt},
        {"setting:curveAB", std::nullopt},
        {"setting:curve-1", std::nullopt},
        {"Setting:curve07", std::nullopt},
    };

    const auto kit = halvek::test::makeIdKit();
    for (const auto& c : cases)
    {
        // Parsing with and without a kit must agree, for refused ids as well as accepted ones, so
        // a kit can't change what a global id means.
        EXPECT_EQ (parseTargetId (nullptr, c.id), c.expected) << c.id;
        EXPECT_EQ (parseTargetId (&kit, c.id), c.expected) << c.id;
    }
}

// The first index is the position of the piece or trigger in its own list, so "snare" is 1 as a
// piece but 0 as a trigger. The last index is the stem within its piece and -1 for the other
// forms: "stem:kick.out.invert" gives piece 0, stem 1. An unknown piece, stem, trigger or setting
// word refuses the whole id.
TEST (TargetIds, KitFormsResolveToTheFirstMatchingRecord)
{
    const Case cases[]{
        {"piece:snare.curve", TargetAddress{TargetKind::curve, 1, "", -1}},
        {"piece:snare.curveOn", TargetAddress{TargetKind::curveOn, 1, "", -1}},
        {"piece:kick.curve", TargetAddress{TargetKind::curve, 0, "", -1}},
        {"trigger:snare.trim", TargetAddress{TargetKind::trim, 0, "", -1}},
        {"trigger:rim.trim", TargetAddress{TargetKind::trim, 1, "", -1}},
        {"stem:kick.in.volume", TargetAddress{TargetKind::stemVolume, 0, "", 0}},
        {"stem:kick.out.invert", TargetAddress{TargetKind::stemInvert, 0, "", 1}},
        {"stem:snare.top.delay", TargetAddress{TargetKind::stemDelay, 1, "", 0}},

        {"piece:snare.curves", std::nullopt},
        {"piece:snare.volume", std::nullopt},
        {"piece:ghost.curve", std::nullopt},
        {"trigger:ghost.trim", std::nullopt},
        {"trigger:snare.curve", std::nullopt},
        {"stem:kick.volume", std::nullopt},
        {"stem:kick.side.volume", std::nullopt},
        {"stem:ghost.in.volume", std::nullopt},
        {"stem:kick.in.pan", std::nullopt},
        {"bus:kick.trim", std::nullopt},
        {"piece.snare:curve", std::nullopt},
        {"", std::nullopt},
    };

    const auto kit = halvek::test::makeIdKit();
    for (const auto& c : cases)
        EXPECT_EQ (parseTargetId (&kit, c.id), c.expected) << c.id;
}

// These ids resolve in the test above, so the refusal here can only come from the absent kit. The
// parser has to return before it looks anything up through the null pointer.
TEST (TargetIds, KitFormsNeedAKit)
{
    for (const char* id : {"piece:snare.curve", "trigger:snare.trim", "stem:kick.in.volume"})
        EXPECT_EQ (parseTargetId (nullptr, id), std::nullopt) << id;
}

} // namespace
