// The valve equaliser's 41-row knob tables: they pass through the fitted rows at every whole knob
// position, keep the corners and Qs of row 0 up to each table's knee, keep top B's peak and dip,
// and grow their gains monotonically.
#include "fx/tone/ValveEqTables.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace halvek::fx::valveeq
{
namespace
{
struct TableCase
{
    Knob knob;
    const char* name;
    std::size_t kneeRow; // rows up to here keep row 0's corners and Qs
    std::size_t columns; // 3, or 5 for the top tables
};

const TableCase tables[] = {{Knob::boostA, "boost A", 12, 3}, {Knob::boostB, "boost B", 12, 3},
                            {Knob::cutA, "cut A", 20, 3},     {Knob::cutB, "cut B", 20, 3},
                            {Knob::topA, "top A", 20, 5},     {Knob::topB, "top B", 12, 5},
                            {Knob::air, "air", 12, 3}};

TEST (ValveEqTablesTest, RowsPassThroughTheFittedRowsAndKeepTheirKnees)
{
    for (const auto& t : tables)
    {
        const auto& table = knobTable (t.knob);
        const auto& fitted = knobFittedRows (t.knob);
        for (std::size_t k = 0; k <= 10; ++k)
            for (std::size_t c = 0; c < 5; ++c)
                ASSERT_EQ (table[4 * k][c], fitted[k][c]) << t.name << " knob " << k << " column " << c;

        for (std::size_t row = 0; row < knobRows; ++row)
            for (const std::size_t c : {0u, 2u, 3u, 4u})
            {
                if (c >= t.columns)
                    continue;
                if (row <= t.kneeRow)
                {
                    ASSERT_EQ (table[row][c], table[0][c]) << t.name << " row " << row << " column " << c;
                }
                ASSERT_GT (table[row][c], 0.0f) << t.name << " row " << row << " column " << c;
            }
        // Past the knee the first corner has moved.
        EXPECT_NE (table[t.kneeRow + 4][0], table[0][0]) << t.name;

        // Gains grow (boosts) or fall (cuts) row by row, never back.
        const bool cut = t.knob == Knob::cutA || t.knob == Knob::cutB;
        for (std::size_t row = 1; row < knobRows; ++row)
        {
            const float step = table[row][1] - table[row - 1][1];
            ASSERT_GE (cut ? -step : step, 0.0f) << t.name << " row " << row;
        }
    }

    // Top B's first corner peaks at row 16 and dips at row 24.
    const auto& topB = knobTable (Knob::topB);
    for (std::size_t row = 12; row <= 24; ++row)
        EXPECT_LE (topB[row][0], topB[16][0]) << row;
    for (std::size_t row = 16; row <= 32; ++row)
        EXPECT_GE (topB[row][0], topB[24][0]) << row;
}
} // namespace
} // namespace halvek::fx::valveeq
