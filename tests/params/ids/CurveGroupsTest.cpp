// The curve of a curve group: under its first piece's id, else under the group key.
#include "params/ids/CurveGroups.h"

#include "tests/params/ids/KitFixture.h"

#include <gtest/gtest.h>

namespace
{
using namespace halvek::drums;

TEST (CurveGroups, GroupReadsItsFirstPieceElseItsKey)
{
    const auto kit = halvek::test::makeIdKit(); // x_3 holds tom1 then tom2
    struct Case
    {
        CurveSettings curves;
        std::string key;
        CurveSetting expected;
    };
    const Case cases[]{
        {{{"tom1", {7, true}}, {"x_3", {-4, false}}}, "x_3", {7, true}},
        {{{"tom2", {7, true}}, {"x_3", {-4, false}}}, "x_3", {-4, false}}, // only the first piece counts
        {{{"x_3", {-4, true}}}, "x_3", {-4, true}},
        {{{"x_9", {12, true}}}, "x_9", {12, true}}, // no piece in the group
        {{}, "x_3", {0, false}},
        {{{"tom1", {7, true}}}, "x_9", {0, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ (keyCurve (&kit, c.key, c.curves), c.expected) << c.key;

    EXPECT_EQ (keyCurve (nullptr, "x_3", {{"tom1", {7, true}}, {"x_3", {2, true}}}), (CurveSetting{2, true}));
}

} // namespace
