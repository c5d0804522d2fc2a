// The two pad layouts of ".nka" drum-map arrays: rows of a kit trigger id and a display name.
// A row with an empty id is a pad that no kit trigger plays.
#pragma once

#include <span>

namespace halvek::drums
{
struct NkaRow
{
    int row;        // index into the layout; rows that are absent are skipped
    const char* id; // kit trigger id, "" for none
    const char* name;
};

// Table A: 98 integers, 49 rows, the notes of row i at 2i and 2i + 1.
std::span<const NkaRow> nkaTableA();
// Table B: 127 integers, 53 rows, the notes of row i at i and 53 + i.
std::span<const NkaRow> nkaTableB();
} // namespace halvek::drums
