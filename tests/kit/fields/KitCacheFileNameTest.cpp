// Measure-cache file names: fixed format, the program's own hash basis, bytes hashed as they are.
#include "kit/fields/KitCacheFileName.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace halvek::drums
{
namespace
{
// Zero padding to 16 digits keeps the width fixed: 0x1f gives "000000000000001f".
std::string hex16 (std::uint64_t value)
{
    // Room for 16 digits and the terminating NUL. The cast matches %llx on platforms where
    // std::uint64_t is unsigned long.
    char text[17];
    std::snprintf (text, sizeof (text), "%016llx", static_cast<unsigned long long> (value));
    return text;
}

TEST (KitCacheFileName, EmptyPathIsNamedAfterTheBasisItself)
{
    // With no bytes to hash, the basis comes out unchanged.
    EXPECT_EQ (kitCacheFileName (""), hex16 (kitCacheHashBasis) + ".cache");
    // This number is the standard 64-bit FNV offset basis, which the program's basis must differ
    // from.
    EXPECT_NE (kitCacheHashBasis, 0xcbf29ce484222325ull);
}

TEST (KitCacheFileName, EachByteIsXoredThenMultipliedByTheFnvPrime)
{
    std::uint64_t expected = kitCacheHashBasis;
    // The bytes must be unsigned: a negative char would sign-extend and alter the upper hash bits
    // too. The product wraps modulo 2^64.
    for (const unsigned char c : std::string ("/kits/Grande.hkit"))
        expected = (expected ^ c) * 0x100000001b3ull;
    EXPECT_EQ (kitPathHash ("/kits/Grande.hkit"), expected);
    EXPECT_EQ (kitCacheFileName ("/kits/Grande.hkit"), hex16 (expected) + ".cache");
}

TEST (KitCacheFileName, NamesAreTwentyTwoLowerCaseCharacters)
{
    for (const auto* path : { "", "/a", "/kits/TeskGrande/kit.json", "\xff\xfe" })
    {
        // The last path is not valid UTF-8 and must still get a normal name: 16 digits plus 6 for
        // ".cache" make 22.
        const auto name = kitCacheFileName (path);
        ASSERT_EQ (name.size(), 22u) << path;
        EXPECT_EQ (name.substr (16), ".cache");
        EXPECT_EQ (name.find_first_not_of ("0123456789abcdef"), 16u) << name;
    }
}

TEST (KitCacheFileName, PathsDifferingInCaseSeparatorOrOneByteGetDifferentNames)
{
    const std::string names[] = { kitCacheFileName ("/kits/kit.json"), kitCacheFileName ("/Kits/kit.json"),
                                  kitCacheFileName ("\\kits\\kit.json"), kitCacheFileName ("/kits/kit.json "),
                                  kitCacheFileName ("") };
    for (std::size_t i = 0; i < std::size (names); ++i)
        for (std::size_t j = i + 1; j < std::size (names); ++j)
            EXPECT_NE (names[i], names[j]) << i << " " << j;
}

TEST (KitCacheFileName, SamePathGivesTheSameNameEveryTime)
{
    // The second path is built at run time, so equality must come from the bytes and not from a
    // shared literal.
    EXPECT_EQ (kitCacheFileName ("/kits/a.hkit"), kitCacheFileName (std::string ("/kits/") + "a.hkit"));
}
} // namespace
} // namespace halvek::drums
