// Lines of zeros: every element reads as zero whatever memory the block reuses, a large line's
// pages become resident only where it is written, and a vector grown or copied keeps its values.
// Records in zero pages: their initialised members are set, their large rings resident only where
// written, and each is destroyed with the array; plain records left as zeros touch no page.
#include "core/memory/ZeroPages.h"

#include "tests/support/ResidentPages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace halvek
{
namespace
{
using Line = std::vector<float, ZeroPageAllocator<float>>;

// The resident pages under the line's storage (whole pages only).
std::size_t residentLinePages (const Line& line)
{
    return test::residentWholePages (line.data(), line.size() * sizeof (float));
}

TEST (ZeroPagesTest, LinesOfEverySizeStartAsZerosEvenWhereAFreedLineWasWritten)
{
    // Small lines come from the heap, large ones are mapped: both read as zeros, also when the
    // memory of a line just freed after being filled is handed out again.
    for (const std::size_t n : {std::size_t{1}, std::size_t{1000}, zeroPageBlockBytes / sizeof (float) - 1,
                                zeroPageBlockBytes / sizeof (float), std::size_t{48000}})
        for (int round = 0; round < 3; ++round)
        {
            Line line (n);
            ASSERT_EQ (line.size(), n);
            EXPECT_TRUE (std::all_of (line.begin(), line.end(), [] (float v) { return v == 0.0f; }))
                << n << " floats, round " << round;
            std::fill (line.begin(), line.end(), 0.75f);
        }
}

TEST (ZeroPagesTest, ALargeLineIsResidentOnlyWhereWritten)
{
    Line line (48000); // one second at 48 kHz: 187.5 KiB
    EXPECT_EQ (residentLinePages (line), 0u);
    const auto page = (std::size_t)::sysconf (_SC_PAGESIZE) / sizeof (float);
    line[5 * page] = 1.0f;
    line[6 * page + 3] = 2.0f;
    EXPECT_EQ (residentLinePages (line), 2u);
    EXPECT_EQ (line[5 * page], 1.0f);
    EXPECT_EQ (line[6 * page + 3], 2.0f);
    EXPECT_EQ (line[7 * page], 0.0f);
}

TEST (ZeroPagesTest, GrownAndCopiedLinesKeepTheirValuesAndAddZeros)
{
    Line line (100);
    for (std::size_t i = 0; i < line.size(); ++i)
        line[i] = (float)i + 1.0f;
    line.resize (40000); // moves into a mapped block
    line.push_back (-1.0f);
    for (std::size_t i = 0; i < 100; ++i)
        ASSERT_EQ (line[i], (float)i + 1.0f) << i;
    EXPECT_TRUE (std::all_of (line.begin() + 100, line.end() - 1, [] (float v) { return v == 0.0f; }));
    EXPECT_EQ (line.back(), -1.0f);
    const Line copy = line;
    EXPECT_TRUE (std::equal (copy.begin(), copy.end(), line.begin(), line.end()));
    line.assign (10, 3.0f);
    EXPECT_EQ (line, Line (10, 3.0f));
}
// A record as a reader keeps one: a few set fields and a ring (256 KiB) it writes before it reads.
struct Reader
{
    static inline int destroyed = 0;
    int channels = 2;
    std::array<float, 65536> ring;
    double speed = 1.0;
    ~Reader() { ++destroyed; }
};

std::size_t residentPages (const void* from, std::size_t bytes)
{
    const auto page = (std::uintptr_t)::sysconf (_SC_PAGESIZE);
    const auto first = (std::uintptr_t)from & ~(page - 1);
    const auto end = ((std::uintptr_t)from + bytes + page - 1) & ~(page - 1);
    std::vector<unsigned char> pages ((end - first) / page);
    if (::mincore (reinterpret_cast<void*> (first), end - first, pages.data()) != 0)
        return SIZE_MAX;
    return (std::size_t)std::count_if (pages.begin(), pages.end(),
                                       [] (unsigned char p) { return (p & 1) != 0; });
}

TEST (ZeroPagesTest, RecordsInZeroPagesAreResidentOnlyWhereTheyAreSetOrWritten)
{
    Reader::destroyed = 0;
    {
        ZeroPageArray<Reader> readers (8);
        ASSERT_EQ (readers.size(), 8u);
        const auto bytes = readers.size() * sizeof (Reader);
        // Each record's set fields touch the page it starts on and the one it ends on.
        EXPECT_LE (residentPages (readers.begin(), bytes), 2 * readers.size());
        for (const auto& reader : readers)
        {
            EXPECT_EQ (reader.channels, 2);
            EXPECT_EQ (reader.speed, 1.0);
            EXPECT_TRUE (
                std::all_of (reader.ring.begin(), reader.ring.end(), [] (float v) { return v == 0.0f; }));
        }
        readers[3].ring.fill (0.5f);
        EXPECT_GE (residentPages (readers.begin(), bytes),
                   sizeof (Reader::ring) / (std::size_t)::sysconf (_SC_PAGESIZE));
        EXPECT_EQ (readers[3].ring[100], 0.5f);
        EXPECT_EQ (readers[4].ring[100], 0.0f);
    }
    EXPECT_EQ (Reader::destroyed, 8);
}

// Plain records left as zeros: no page is touched until one is written, initialisers included.
struct PlainReader
{
    int channels = 2;
    std::array<float, 65536> ring;
    double speed = 1.0;
};

TEST (ZeroPagesTest, RecordsLeftAsZerosAreResidentOnlyWhereWritten)
{
    ZeroPageArray<PlainReader> readers (8, leftAsZeros);
    const auto bytes = readers.size() * sizeof (PlainReader);
    EXPECT_EQ (residentPages (readers.begin(), bytes), 0u);
    readers[2].speed = 0.5;
    EXPECT_EQ (residentPages (readers.begin(), bytes), 1u);
    EXPECT_EQ (readers[2].speed, 0.5);
    EXPECT_EQ (readers[5].channels, 0);
    EXPECT_EQ (readers[5].speed, 0.0);
}
} // namespace
} // namespace halvek
