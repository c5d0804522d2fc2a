// The valve equaliser's fitted tables: gains of the stepped controls, the high-pass rows, the
// attitude rows and the seven 41-row knob tables (row = 4 x knob position) of its shelves.
#pragma once

#include <array>
#include <cstddef>

namespace halvek::fx::valveeq
{
// Input and trim steps in dB (the trim's thirds to three decimals).
extern const std::array<float, 21> inputDb;
extern const std::array<float, 28> trimDb;

// High-pass rows for "0", "20", "40": corner Hz, Q.
extern const std::array<std::array<float, 2>, 3> highPassRows;

// Attitude rows "1" to "MAX".
struct AttitudeRow
{
    float driveDb, couplingHz, lowPassHz, lowPassQ, bellHz, bellDb, bellQ, c7, c8, c9;
};
extern const std::array<AttitudeRow, 6> attitudeRows;

// Columns: corner Hz, gain dB, Q; the top tables add their second corner Hz and Q.
using KnobRow = std::array<float, 5>;
constexpr std::size_t knobRows = 41;
using KnobTable = std::array<KnobRow, knobRows>;

enum class Knob : std::size_t
{
    boostA, // "Boost Freq" 70
    boostB, // 140
    cutA,   // "Cut Freq" 0.4
    cutB,   // 1.0
    topA,   // "Top Freq" 0.7
    topB,   // 1.2
    air,
    count
};

// The knob table, built once on first use (thread-safe) through the fitted rows at the whole knob
// positions; the rows between follow a shape-preserving cubic, so a column that is flat up to a
// knee stays flat up to it and extremes stay where the fitted rows put them.
const KnobTable& knobTable (Knob which);

// The fitted rows at the whole knob positions 0..10 (rows 0, 4, .., 40 of the knob table).
const std::array<KnobRow, 11>& knobFittedRows (Knob which);
} // namespace halvek::fx::valveeq
