// The keyboards the lights know and the light report that colours their keys.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace halvek::drums
{
struct KeyboardModel
{
    std::uint16_t productId;
    int keys;
    int lowestNote;
    bool rgb;          // three colour bytes per key, else one palette byte
    bool inputReports; // buttons and the octave shift come as input report 1
};

inline constexpr std::uint16_t keyboardVendorId = 0x17CC;

inline constexpr KeyboardModel keyboardModels[] = {
    {0x1340, 25, 48, true, false},  {0x1350, 49, 36, true, false},  {0x1360, 61, 36, true, false},
    {0x1410, 88, 21, true, false},  {0x1610, 49, 36, false, true},  {0x1620, 61, 36, false, true},
    {0x1630, 88, 21, false, true}};

// The model of a product id; null for one the lights do not drive.
const KeyboardModel* keyboardModel (std::uint16_t productId);

// One report lighting every key from the lowest (which plays `offset`) in its note's palette
// colour; colour 0 and notes above 127 stay dark.
std::vector<std::uint8_t> buildLightReport (const KeyboardModel& model, const std::array<std::uint8_t, 128>& colours,
                                            int offset);
} // namespace halvek::drums
