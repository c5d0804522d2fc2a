// The line amplifier's four fitted model records.
#include "fx/tone/LineAmp.h"

namespace halvek::fx
{
namespace
{
using Block = TransformerStage::Block;

// A transformer block without magnetising curve: values 7..18 zero.
Block linearTransformer (double shelfDb, double shelfHz, double highPassHz, double highPassQ, double baseHz)
{
    // The block is filled by position with twenty values: the five arguments, 1000000, twelve
    // zeros, then 0.05 and 0.2. An extra or dropped zero would shift the values behind it.
    return {shelfDb, shelfHz, highPassHz, highPassQ, baseHz, 1000000.0, 0, 0, 0,    0,
            0,       0,       0,          0,         0,      0,         0, 0, 0.05, 0.2};
}

// The table is built on the first call. prepare makes that call through modelCount(), so process
// finds it ready.
const std::array<LineAmp::Model, 4>& records()
{
    // Rows follow the member order of Model, and neighbouring doubles can be swapped without a
    // compile error. The row order is what the modelChoice parameter selects. pointCount must
    // match the points given, because missing ones are zero: the second row's drive points -6 and
    // 0 with count 2 give -3 dB at drive 5. A zero bellDb turns the bell off, but its Q stays 1
    // because loadModel still divides by it.
    static const std::array<LineAmp::Model, 4> table{{
        // "Neve 1073"
        {0.29409,
         0.24859,
         0.044482,
         36.568,
         4.8272,
         0.1697,
         {-0.043364,  637.31,      4.8663,    1.6106,    4.5889,     1000000,    -0.011095,
          -8.569e-05, -7.2964e-05, 0.0004933, 0.0019334, 9.8638e-05, 9.5638e-07, 1.2735e-07,
          1.2305e-07, 3e-12,       3e-12,     0.86103,   0.084294,   0.2},
         0.4101,
         6236,
         0,
         3,
         {-26, -10, 0},
         0,
         10,
         1,
         0,
         {},
         {0, 0, 0},
         false,
         {},
         {},
         {},
         {},
         {}},
        // "API 312 Line"
        {0.7168,
         0.7807,
         0.0853,
         0,
         0,
         0.1,
         linearTransformer (0, 100, 6.1023, 4, 6.5785),
         0,
         20000,
         0,
         2,
         {-6, 0},
         0,
         10,
         1,
         25.413,
         {-1.5, 0.511},
         {-2.196, 1.164},
         false,
         {},
         {},
         {},
         {},
         {}},
        // "Neve Master"
        {0.5091,
         0.389,
         0.1054,
         37.64,
         0,
         1.092,
         linearTransformer (-0.12387, 329.64, 6.3524, 1.7713, 10.772),
         0,
         20000,
         0,
         3,
         {-7.6, -4.17, 0},
         0,
         10,
         1,
         0,
         {},
         {-2.1212, -1.3854, -1.5163},
         true,
         {-0.12387, -0.12387, -0.12387},
         {329.64, 329.64, 329.64},
         {6.3524, 10.129, 11.655},
         {1.7713, 1.412, 1.5238},
         {10.772, 16.516, 19.52}},
        // "CA81"
        {0.4648,
         0.4204,
         0.0165,
         154.64,
         2.0446,
         0.3308,
         linearTransformer (-0.0789, 5000, 3.3326, 2.5246, 4.2867),
         -0.7907,
         20000,
         0,
         2,
         {-12, 0},
         0,
         10,
         1,
         0,
         {},
         {0, 0},
         false,
         {},
         {},
         {},
         {},
         {}},
    }};
    return table;
}
} // namespace

// There is no range check here; updateSettings clamps the choice to modelCount() - 1 first. An
// override must therefore keep model and modelCount in step.
const LineAmp::Model& LineAmp::model (std::int32_t index) const noexcept
{
    return records()[(std::size_t)index];
}

std::int32_t LineAmp::modelCount() const noexcept
{
    return (std::int32_t)records().size();
}
} // namespace halvek::fx
