// The content key: note-ons of velocity above 0 as (tick at 960 per quarter, note, velocity)
// records, sorted, folded into a 64-bit multiply-xor hash. The bytes are read with the groove
// reader, which checks every length against the bytes left, so a damaged file keys the notes
// before its cut and never reads outside the bytes.
#include "grooves/library/GrooveContentKey.h"

#include "grooves/midi/ReadMidiFile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace halvek::drums
{
std::uint64_t midiContentKey (std::string_view bytes)
{
    if (bytes.empty())
        return 0;
    const auto file = parseMidiFile (bytes, nullptr);
    if (!file || file->ticksPerQuarter <= 0)
        return 0;

    using Record = std::array<std::int64_t, 3>; // tick, note, velocity
    std::vector<Record> records;
    const double scale = 960.0 / (double)file->ticksPerQuarter;
    for (const auto& e : file->events)
        if ((e.status & 0xF0) == 0x90 && e.data2 != 0)
        {
            // std::llround rounds halves away from zero; ticks past the 64-bit range (only a
            // hostile file reaches them) are held at its end.
            const double tick = std::min ((double)e.tick * scale, 9.0e18);
            records.push_back (
                {(std::int64_t)std::llround (tick), (std::int64_t)e.data1, (std::int64_t)e.data2});
        }
    if (records.empty())
        return 0;
    std::sort (records.begin(), records.end());

    constexpr std::uint64_t prime = 0x100000001b3ull;
    std::uint64_t h = 0x14650fb0739d0383ull;
    for (const auto& record : records)
        for (const auto word : record)
            h = (h ^ (std::uint64_t)word) * prime;
    return h == 0 ? 1 : h;
}
} // namespace halvek::drums
