// One MIDI event of a render block, as the engine takes it: a frame offset and three bytes.
#pragma once

#include <cstdint>

namespace halvek::sampler
{
struct MidiEvent
{
    std::int32_t offset = 0; // frames from the start of the host block (later: of the chunk)
    std::uint8_t status = 0; // status byte with its channel
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
};
} // namespace halvek::sampler
