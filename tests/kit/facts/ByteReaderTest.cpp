// The bounds-checked byte cursor.
#include "kit/facts/ByteReader.h"

#include <gtest/gtest.h>

namespace halvek::sampler
{
namespace
{
TEST (ByteReader, ReadsLittleEndianNumbersAndAdvances)
{
    const std::string bytes { "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x00\x00\x80\x3f", 16 };
    ByteReader reader (bytes);
    EXPECT_EQ (reader.readU32(), 0x04030201u);
    EXPECT_EQ (reader.readU64(), 0x0c0b0a0908070605ull);
    EXPECT_EQ (reader.readFloat32(), 1.0f);
    EXPECT_TRUE (reader.isOk());
    EXPECT_EQ (reader.position(), 16u);
}

TEST (ByteReader, ReadPastTheEndFailsAndEveryLaterReadFails)
{
    const std::string bytes = "abcdef";
    ByteReader reader (bytes);
    EXPECT_EQ (reader.readString (4), "abcd");
    EXPECT_EQ (reader.readU32(), 0u);
    EXPECT_FALSE (reader.isOk());
    EXPECT_EQ (reader.position(), 4u);
    EXPECT_EQ (reader.readU8(), 0u);
    EXPECT_EQ (reader.readString (1), "");
    EXPECT_FALSE (reader.isOk());
}

TEST (ByteReader, HugeRunIsRefusedWithoutAllocating)
{
    const std::string bytes = "abc";
    ByteReader reader (bytes);
    EXPECT_TRUE (reader.readBytes (std::size_t (1) << 62).empty());
    EXPECT_FALSE (reader.isOk());
}

TEST (ByteReader, StartBeyondTheEndIsNotOk)
{
    ByteReader reader (std::string_view ("ab"), 3);
    EXPECT_FALSE (reader.isOk());
    EXPECT_EQ (reader.remaining(), 0u);
}
} // namespace
} // namespace halvek::sampler
