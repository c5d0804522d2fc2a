// Writes seed cache files for the measure cache fuzzer into the folder given as the only argument.
#include "host/measure/MeasureCacheFile.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <tuple>

using namespace halvek::drums;

// Builds small cache tables in memory, has formatMeasureCache turn each into bytes and writes one
// file per table. The tables build on each other: the second extends a copy of the first, and the
// last adds natural analyses to the second. A wrong argument count ends with 2, a failed write
// with 1.
int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: measure_cache_seeds FOLDER\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories (folder);
    MeasureCacheEntries one{
        {"/kits/a/kick.wav", {96044, 1700000000000000000LL, 48000.0, 24000, 2, 16, 0, 44}}};
    MeasureCacheEntries two = one;
    two["/kits/a/snare.wav"] = {288068, 5, 96000.0, 24000, 1, 32, 1, 68};
    MeasureCache::NaturalCell cell{5000, 1, 0.4f, 1, {0.5f, 0.25f, 0.125f}, {}};
    // Filled before naturals is built, because the braces below copy cell as it stands then.
    for (auto& levels : cell.levels)
        levels.assign (11, 12);
    MeasureCacheNaturals naturals{{"kick/std", {0x0123456789abcdefull, 0.0, {cell, cell}}},
                                  {"tom1/std", {42, 110.5, {cell}}}};
    const std::tuple<const char*, MeasureCacheEntries, MeasureCacheNaturals> seeds[] = {
        {"empty.cache", {}, {}},
        {"one.cache", one, {}},
        {"two.cache", two, {}},
        {"natural.cache", two, naturals}};
    for (const auto& [name, entries, pieces] : seeds)
    {
        const auto bytes = formatMeasureCache (entries, pieces);
        std::ofstream out (folder / name, std::ios::binary);
        out.write ((const char*)bytes.data(), (std::streamsize)bytes.size());
        // A file that did not open ends here too, since writing to a failed stream leaves it
        // failed.
        if (!out)
            return 1;
    }
    return 0;
}
