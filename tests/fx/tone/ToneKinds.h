// The tone kinds the shared table and thread tests run, each with settings that make it work.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace halvek::fx::test
{
// Feeds the value-parameterised suites of the tone kinds: toneCases builds the rows, and caseName
// turns a row and its position into the test's name suffix. A row's key picks the kind in the
// catalogue, and createKind passes its index and value pairs to setParam in the listed order,
// before prepare. Indexes a row leaves out are not set and keep the module's own defaults.
struct ToneCase
{
    std::string key;
    std::vector<std::pair<int, float>> settings;
};

inline std::vector<ToneCase> toneCases()
{
    // The table test requires the output to differ from its input by more than 1e-3, so a new row
    // needs settings that audibly act on the programme.
    return {
        {"channel_eq", {{1, 6}, {4, -5}, {5, 2}, {7, 4}, {10, -3}, {11, 1}, {12, 70}, {13, 11000}}},
        {"transient", {{0, 70}, {1, -30}, {2, 2}}},
        {"transient", {{0, -40}, {1, 60}, {4, 0}}},
        {"transient", {{0, 50}, {1, 50}, {3, 1}}},
        {"saturation", {{0, 0.7f}, {1, 0.5f}}},
        {"master_eq", {{0, 3}, {1, -4}, {3, 5}, {5, -2}, {6, 0}}},
        {"master_eq", {{0, 3}, {1, -4}, {3, 5}, {5, -2}, {6, 1}}},
        {"master_eq", {{0, 3}, {1, -4}, {3, 5}, {5, -2}, {6, 2}}},
        {"tape", {{0, 12}, {1, 0.2f}, {2, -2}}},
        {"tape", {{0, 18}, {1, 0.9f}, {3, 1}, {4, 17500}}},
        {"tape", {{0, 6}, {1, 0.5f}, {3, 1}, {4, 20000}}},
        {"tube_drive", {{0, 0.8f}, {2, -0.4f}, {4, -3}}},
        {"tube_drive", {{0, 0.3f}, {1, 1}, {3, 1}, {4, -12}}},
        {"fet_output", {{0, 12}}},
        {"fet_output", {{0, -6}}},
        {"line_amp", {{1, 8}}},
        {"line_amp", {{0, 1}, {1, 10}, {2, -4}, {3, 6}}},
        {"line_amp", {{0, 2}, {1, 3}, {4, 5}}},
        {"line_amp", {{0, 3}, {1, 10}, {3, 12}, {4, -3}}},
        {"valve_eq", {{0, 14}, {1, 6}, {2, 0}, {3, 1}, {4, 4}, {6, 3}, {8, 5}, {9, 3}}},
        {"valve_eq", {{2, 0.4f}, {1, 9}, {7, 0.3f}, {6, 10}, {8, 2}, {9, 5}, {10, 10}, {11, 1}, {12, 1}}},
        {"magneto", {{0, 6}, {9, 800}, {10, 9}}},
        {"magneto", {{0, 12}, {1, 0}, {2, 1}, {4, 1}, {6, 6}, {16, 2}, {17, 3}, {19, 0}, {21, 0}}},
        {"magneto", {{1, 4}, {3, 1500}, {12, 0}, {14, 10}, {16, 3}, {20, 1}, {21, 2}}},
    };
}

// Keys recur, so the position keeps names unique: rows 1 and 2 become transient_1 and transient_2.
inline std::string caseName (const ToneCase& c, std::size_t index)
{
    return c.key + "_" + std::to_string (index);
}
} // namespace halvek::fx::test
