// The rows of the two ".nka" pad layouts.
#include "grooves/maps/NkaTables.h"

#include <array>

namespace halvek::drums
{
namespace
{
// Rows run from 0 to 48 without gaps, so the last one reads integers 96 and 97 of the 98. Three
// X-Hat ids each stand in two neighbouring rows, such as 27 and 28; importNkaTable merges their
// notes in the order of this array, so reordering the rows can change which two notes a trigger
// keeps. The ids must match the kit's trigger ids exactly, or the row's notes are not assigned.
constexpr NkaRow tableA[] = {
    {0, "kick_main", "Kick Main"},
    {1, "kick_2", "Kick 2"},
    {2, "snare_main", "Snare Hit"},
    {3, "snare_off_center", "Snare Off-center"},
    {4, "snare_flam", "Snare Flam"},
    {5, "snare_no_wires", "Snare No Wires"},
    {6, "snare_sidestick", "Snare Sidestick"},
    {7, "tom_1", "Tom 1"},
    {8, "tom_2", "Tom 2"},
    {9, "tom_3", "Tom 3"},
    {10, "tom_4", "Tom 4"},
    {11, "tom_5", "Tom 5"},
    {12, "ride_main", "Ride"},
    {13, "ride_bell", "Ride Bell"},
    {14, "ride_crashed", "Ride Crash"},
    {15, "hihat_edge_closed", "Hi-Hat Closed"},
    {16, "hihat_edge_open_1", "Hi-Hat Open 1"},
    {17, "hihat_edge_open_2", "Hi-Hat Open 2"},
    {18, "hihat_edge_open_3", "Hi-Hat Open 3"},
    {19, "hihat_edge_open_4", "Hi-Hat Open 4"},
    {20, "hihat_edge_open_5", "Hi-Hat Open 5"},
    {21, "hihat_tip_closed", "Hi-Hat Tip Closed"},
    {22, "hihat_tip_open_3", "Hi-Hat Tip Open"},
    {23, "hihat_foot", "Hi-Hat Pedal"},
    {24, "hihat_foot_circus", "Hi-Hat Pedal Open"},
    {25, "hihat_cc_edge", "Hi-Hat CC"},
    {26, "xhat_closed", "X-Hat"},
    {27, "xhat_open_1", "X-Hat"},
    {28, "xhat_open_1", "X-Hat"},
    {29, "xhat_open_2", "X-Hat"},
    {30, "xhat_open_2", "X-Hat"},
    {31, "xhat_open_3", "X-Hat"},
    {32, "xhat_open_3", "X-Hat"},
    {33, "crash_l1_hit", "Crash 1 Left"},
    {34, "crash_l1_choke", "Crash 1 Left"},
    {35, "crash_r1_hit", "Crash 1 Right"},
    {36, "crash_r1_choke", "Crash 1 Right"},
    {37, "crash_l2_hit", "Crash 2 Left"},
    {38, "crash_l2_choke", "Crash 2 Left"},
    {39, "crash_r2_hit", "Crash 2 Right"},
    {40, "crash_r2_choke", "Crash 2 Right"},
    {41, "splash_hit", "Splash"},
    {42, "splash_choke", "Splash"},
    {43, "stack_hit", "Stack"},
    {44, "stack_choke", "Stack"},
    {45, "china_hit", "China"},
    {46, "china_choke", "China"},
    {47, "", "China Right"},
    {48, "", "China Right"},
};

// Rows 21, 40 and 43 are absent, so from row 22 on the array position differs from the row number,
// and the lookup must go by the row field: row 22 reads integers 22 and 75. Integers of absent
// rows are neither assigned nor reserved. The order is not that of table A: row 7 is "tom_4" here
// and "tom_1" there. The last row, 52, has its second note at 105, so integers from 106 on are not
// read.
constexpr NkaRow tableB[] = {
    {0, "kick_main", "Kick Main"},
    {1, "kick_2", "Kick 2"},
    {2, "snare_main", "Snare"},
    {3, "snare_no_wires", "Snare No Wires"},
    {4, "snare_flam", "Snare Flam"},
    {5, "snare_sidestick", "Snare Sidestick"},
    {6, "snare_off_center", "Snare Off-center"},
    {7, "tom_4", "Tom 4"},
    {8, "tom_1", "Tom 1"},
    {9, "tom_2", "Tom 2"},
    {10, "tom_3", "Tom 3"},
    {11, "tom_5", "Tom 5"},
    {12, "ride_main", "Ride"},
    {13, "ride_bell", "Ride Bell"},
    {14, "ride_crashed", "Ride Crash"},
    {15, "hihat_edge_closed", "Hi-Hat Closed"},
    {16, "hihat_edge_open_1", "Hi-Hat Open 1"},
    {17, "hihat_edge_open_2", "Hi-Hat Open 2"},
    {18, "hihat_edge_open_3", "Hi-Hat Open 3"},
    {19, "hihat_edge_open_4", "Hi-Hat Open 4"},
    {20, "hihat_edge_open_5", "Hi-Hat Open 5"},
    {22, "hihat_tip_closed", "Hi-Hat Tip Closed"},
    {23, "hihat_tip_open_1", "Hi-Hat Tip Open 1"},
    {24, "hihat_tip_open_2", "Hi-Hat Tip Open 2"},
    {25, "hihat_tip_open_3", "Hi-Hat Tip Open 3"},
    {26, "hihat_foot", "Hi-Hat Stomp"},
    {27, "hihat_foot_circus", "Hi-Hat Circus Stomp"},
    {28, "xhat_closed", "X-Hat"},
    {29, "xhat_open_1", "X-Hat"},
    {30, "xhat_open_2", "X-Hat"},
    {31, "xhat_open_3", "X-Hat"},
    {32, "crash_l1_hit", "Crash Left"},
    {33, "crash_l1_choke", "Crash Left"},
    {34, "crash_l1_choke_hit", "Crash Left"},
    {35, "crash_r1_hit", "Crash Right"},
    {36, "crash_r1_choke", "Crash Right"},
    {37, "crash_r1_choke_hit", "Crash Right"},
    {38, "splash_hit", "Splash"},
    {39, "splash_choke", "Splash"},
    {41, "stack_hit", "Stack"},
    {42, "stack_choke", "Stack"},
    {44, "china_hit", "China"},
    {45, "china_choke", "China"},
    {46, "china_choke_hit", "China"},
    {47, "", "China Right"},
    {48, "", "China Right"},
    {49, "", "China Right"},
    {50, "", "Ride X"},
    {51, "", "Ride X"},
    {52, "hihat_cc_edge", "Hi-Hat CC"},
};
} // namespace

// The span views a constant array that lives as long as the program, so callers may keep it.
// importNkaTable needs stride 2 and second offset 1 with this table.
std::span<const NkaRow> nkaTableA()
{
    return tableA;
}
// Needs stride 1 and second offset 53 in importNkaTable. The span's size is 50, the number of rows
// present, and must not be used as that offset.
std::span<const NkaRow> nkaTableB()
{
    return tableB;
}
} // namespace halvek::drums
