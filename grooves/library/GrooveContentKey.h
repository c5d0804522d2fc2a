// A groove recognised by what it plays: a 64-bit key over its sounding notes (tick at 960 per
// quarter, note, velocity), the same for the same notes under any id, time base, channel or split
// into tracks. Any thread; keeps no state.
#pragma once

#include <cstdint>
#include <string_view>

namespace halvek::drums
{
// 0 when the bytes are empty, not a MIDI file with ticks per quarter, or hold no sounding note;
// any other groove's key is never 0.
std::uint64_t midiContentKey (std::string_view bytes);
} // namespace halvek::drums
