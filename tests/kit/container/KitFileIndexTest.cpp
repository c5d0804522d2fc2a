// Parsing of container index bytes: layout, bounds, unsafe names and lookups.
#include "kit/container/KitContainer.h"
#include "kit/container/KitContainerWriter.h"

#include <gtest/gtest.h>

namespace halvek::sampler
{
namespace
{
std::string u16 (std::uint16_t v) { return { char (v & 0xff), char (v >> 8) }; }
std::string u32 (std::uint32_t v) { return u16 (std::uint16_t (v)) + u16 (std::uint16_t (v >> 16)); }
std::string u64 (std::uint64_t v) { return u32 (std::uint32_t (v)) + u32 (std::uint32_t (v >> 32)); }

std::string entryBytes (const std::string& name, std::uint64_t offset, std::uint64_t size)
{
    return u16 (std::uint16_t (name.size())) + name + u64 (offset) + u64 (size);
}

TEST (KitFileIndex, ParsesEntriesInFileOrderAndIgnoresTrailingBytes)
{
    const KitFileIndex entries { { "kit", 0, 10 }, { "grooves/a.mid", 10, 5 }, { "kit", 15, 0 } };
    const auto bytes = encodeKitFileIndex (entries) + "trailing bytes";
    EXPECT_EQ (parseKitFileIndex (bytes, 15), entries);
    EXPECT_TRUE (parseKitFileIndex (u32 (0), 0).empty());
}

TEST (KitFileIndex, DamagedIndexesAreRefused)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        std::uint64_t indexOffset;
    };
    const auto one = entryBytes ("kit", 0, 4);
    const Case cases[] = {
        { "no count", u16 (0) + "x", 100 },
        { "count beyond the entries", u32 (2) + one, 100 },
        { "huge count", u32 (0xffffffffu) + one, 100 },
        { "no name length", u32 (1) + "x", 100 },
        { "name cut short", u32 (1) + u16 (10) + "kit", 100 },
        { "offset cut short", u32 (1) + u16 (3) + "kit" + "1234567", 100 },
        { "size cut short", u32 (1) + u16 (3) + "kit" + u64 (0) + "1234567", 100 },
        { "data reaches into the index", u32 (1) + entryBytes ("kit", 96, 5), 100 },
        { "data starts after the index", u32 (1) + entryBytes ("kit", 101, 0), 100 },
        { "size wraps around", u32 (1) + entryBytes ("kit", 50, ~std::uint64_t (0)), 100 },
        { "name climbs out", u32 (1) + entryBytes ("../kit", 0, 1), 100 },
        { "name climbs out inside", u32 (1) + entryBytes ("grooves/../../x.mid", 0, 1), 100 },
        { "name is only dots", u32 (1) + entryBytes ("..", 0, 1), 100 },
        { "absolute name", u32 (1) + entryBytes ("/etc/kit", 0, 1), 100 },
        { "backslash in name", u32 (1) + entryBytes ("grooves\\a.mid", 0, 1), 100 },
        { "NUL in name", u32 (1) + entryBytes (std::string ("ki\0t", 4), 0, 1), 100 },
        { "bad second entry", u32 (2) + one + entryBytes ("../x", 0, 1), 100 },
    };
    for (const auto& c : cases)
    {
        try
        {
            parseKitFileIndex (c.bytes, c.indexOffset);
            ADD_FAILURE() << c.what;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ (e.what(), "damaged kit file") << c.what;
        }
    }
}

TEST (KitFileIndex, DataMayEndExactlyAtTheIndex)
{
    const auto bytes = u32 (1) + entryBytes ("kit", 96, 4);
    EXPECT_EQ (parseKitFileIndex (bytes, 100).front().dataSize, 4u);
}

TEST (KitFileIndex, SafeNamesAreRelativeWithoutClimbing)
{
    for (const auto* name : { "kit", "grooves/a.mid", "a..b/c", "..a", "x/...", "" })
        EXPECT_TRUE (isSafeKitEntryName (name)) << name;
    for (const auto* name : { "..", "../x", "x/..", "x/../y", "/x", "x\\y" })
        EXPECT_FALSE (isSafeKitEntryName (name)) << name;
}

TEST (KitFileIndex, LookupPrefersTheExactNameThenIgnoresAsciiCase)
{
    struct Case
    {
        KitFileIndex index;
        std::string name;
        int expected; // position in the index, -1 for none
    };
    const Case cases[] = {
        { { { "kit", 0, 1 } }, "KIT", 0 },
        { { { "kit", 0, 1 }, { "KIT", 1, 1 } }, "KIT", 1 },
        { { { "Kit", 0, 1 }, { "kit", 1, 1 } }, "kIT", 0 },
        { { { "kit", 0, 1 }, { "kit", 1, 1 } }, "kit", 0 },
        { { { "k\xc3\x89t", 0, 1 } }, "k\xc3\xa9t", -1 }, // only A to Z fold
        { { { "kit", 0, 1 } }, "kits", -1 },
        { {}, "kit", -1 },
    };
    for (const auto& c : cases)
    {
        const auto* found = findKitFileEntry (c.index, c.name);
        if (c.expected < 0)
            EXPECT_EQ (found, nullptr) << c.name;
        else
            EXPECT_EQ (found, &c.index[std::size_t (c.expected)]) << c.name;
    }
}
} // namespace
} // namespace halvek::sampler
