// Fuzzes the measure cache reader: any bytes give entries or a damaged file, never a crash or an
// allocation sized by the input; whatever is accepted, natural analyses included, is written back
// byte for byte.
#include "host/measure/MeasureCacheFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace halvek::drums;
    MeasureCacheNaturals naturals;
    const auto entries = parseMeasureCache ({data, size}, &naturals);
    if (!entries)
        return 0;
    // An accepted file holds nothing a WAV file could not have, and formats back to a file the
    // reader reads as the same entries.
    for (const auto& [name, entry] : *entries)
        if (name.size() > maxMeasureCacheNameBytes || entry.frames <= 0 ||
            (entry.channels != 1 && entry.channels != 2))
            std::abort();
    for (const auto& [name, natural] : naturals)
        for (const auto& cell : natural.cells)
            for (const auto& levels : cell.levels)
                if (name.size() > maxMeasureCacheNameBytes || cell.length < 0 ||
                    levels.size() > maxMeasureCacheLevelBytes)
                    std::abort();
    MeasureCacheNaturals naturalsAgain;
    const auto again = parseMeasureCache (formatMeasureCache (*entries, naturals), &naturalsAgain);
    if (!again || *again != *entries || naturalsAgain != naturals)
        std::abort();
    return 0;
}
