// What the groove MIDI reader gives: the channel events of all tracks merged in tick order, with
// the time base, the first time signature, the tempo it starts at and the end tick.
#pragma once

#include <cstdint>
#include <vector>

namespace halvek::drums
{
struct MidiFileEvent
{
    std::uint64_t tick = 0;  // absolute, from the start of its own track
    std::uint8_t status = 0; // the effective status byte, after running status
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0; // 0 for events with one data byte

    bool operator== (const MidiFileEvent&) const = default;
};

struct MidiFileData
{
    std::int32_t ticksPerQuarter = 0; // 1..32767
    std::int32_t numerator = 4;       // of the first time signature
    std::int32_t denominator = 4;     // as a note value: 1, 2, 4 ... 64
    std::uint64_t endTick = 0;        // the latest End of Track of any track; 0 when none has one
    std::vector<MidiFileEvent> events;
    double tempoBpm = 0.0; // of the first Set Tempo at tick 0 within 30..300 BPM; 0 when none
};
} // namespace halvek::drums
