// A loaded groove as the player reads it: a looped MIDI pattern in ticks. Built off the audio
// thread and read only once published.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace halvek::drums
{
struct GroovePattern
{
    struct Event
    {
        std::uint64_t tick = 0;
        std::uint8_t status = 0;
        std::uint8_t data1 = 0;
        std::uint8_t data2 = 0;

        bool operator== (const Event&) const = default;
    };

    std::string name; // the file's name without folder and extension
    std::int32_t ticksPerQuarter = 480;
    std::uint64_t lengthTicks = 0; // loop length; 0 = nothing to play
    double tempoBpm = 0.0;         // the tempo its file starts at; 0 when the file sets none
    std::vector<Event> events;     // in tick order; events at or past the loop length never play
};

// A loaded groove is the pattern the player plays.
using Groove = GroovePattern;
} // namespace halvek::drums
