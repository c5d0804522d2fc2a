// The packed 24-bit conversion of heads: the vectorised form gives the plain loop's floats bit for
// bit at every length and alignment, reads nothing past the run, and sign-extends the extremes.
#include "sampler/samples/Packed24.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace halvek::sampler
{
namespace
{
std::vector<std::uint8_t> packed (const std::vector<std::int32_t>& values)
{
    std::vector<std::uint8_t> bytes;
    for (const auto v : values)
        for (int b = 0; b < 3; ++b)
            bytes.push_back ((std::uint8_t) ((std::uint32_t)v >> (8 * b)));
    return bytes;
}

TEST (Packed24Test, ExtremesAndZeroReadAsTheirScaledIntegers)
{
    const std::vector<std::int32_t> values{0, 1, -1, 8388607, -8388608, 4660, -4660, 123456};
    const auto bytes = packed (values);
    std::vector<float> out (values.size());
    convertPacked24 (bytes.data(), (int)values.size(), 0.5f, out.data());
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ (out[i], (float)((double)values[i] * 0.5)) << i;
}

TEST (Packed24Test, VectorisedFormMatchesThePlainLoopAtEveryLengthAndOffset)
{
    std::mt19937 random (7);
    std::uniform_int_distribution<std::int32_t> value (-8388608, 8388607);
    std::vector<std::int32_t> values (200);
    for (auto& v : values)
        v = value (random);
    const auto bytes = packed (values);
    const float scale = 0.37f / 8388607.0f;
    for (int offset = 0; offset < 5; ++offset)
        for (int count = 0; count <= 64; ++count)
        {
            // The run is copied to the end of its own allocation: a read past it would be caught
            // by the address sanitizer.
            const std::vector<std::uint8_t> run (bytes.begin() + 3 * offset,
                                                 bytes.begin() + 3 * (offset + count));
            auto exact = std::make_unique<std::uint8_t[]> (run.size());
            if (! run.empty())
                std::memcpy (exact.get(), run.data(), run.size());
            std::vector<float> fast ((std::size_t)count + 1, -9.0f), plain ((std::size_t)count + 1, -9.0f);
            convertPacked24 (exact.get(), count, scale, fast.data());
            convertPacked24Plain (exact.get(), count, scale, plain.data());
            ASSERT_EQ (std::memcmp (fast.data(), plain.data(), fast.size() * sizeof (float)), 0)
                << "offset " << offset << " count " << count;
            EXPECT_EQ (fast[(std::size_t)count], -9.0f);
        }
}
} // namespace
} // namespace halvek::sampler
