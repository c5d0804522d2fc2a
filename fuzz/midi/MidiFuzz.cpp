// Fuzz target: the groove MIDI reader on any bytes. It must answer a result or a problem, and a
// result's events must be in tick order.
#include "grooves/midi/ReadMidiFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    std::string error;
    const auto result = halvek::drums::parseMidiFile ({reinterpret_cast<const char*> (data), size}, &error);
    if (result.has_value())
    {
        for (std::size_t i = 1; i < result->events.size(); ++i)
            if (result->events[i - 1].tick > result->events[i].tick)
                std::abort();
        if (result->ticksPerQuarter < 1 || result->denominator > 64 || result->numerator < 1)
            std::abort();
    }
    else if (error.empty())
    {
        std::abort();
    }
    return 0;
}
