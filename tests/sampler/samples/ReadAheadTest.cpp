// The runs of ring bytes that hold a span of frames: exactly the bytes a frame-by-frame reader
// touches, each once, wrapping at the ring's end.
#include "sampler/samples/ReadAhead.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace halvek::sampler
{
namespace
{
// The byte offsets a frame-by-frame reader of frames [from, to) touches in the ring.
std::set<std::size_t> bytesOfFrames (std::int64_t from, std::int64_t to, int ringFrames, int frameBytes)
{
    std::set<std::size_t> bytes;
    for (auto f = from; f < to && f < from + ringFrames; ++f)
        for (int b = 0; b < frameBytes; ++b)
            bytes.insert ((std::size_t) (f % ringFrames) * (std::size_t)frameBytes + (std::size_t)b);
    return bytes;
}

TEST (ReadAheadTest, RingRunsHoldTheFramesAskedForAndNothingElse)
{
    struct Case
    {
        std::int64_t from, to;
        int ringFrames, frameBytes;
    };
    const std::vector<Case> cases{
        {0, 512, 16384, 3},
        {100, 612, 16384, 3},
        {16000, 16512, 16384, 3},
        {16383, 16895, 16384, 4},
        {16384, 16896, 16384, 3},
        {32767, 32768, 16384, 3},
        {5, 5, 16384, 3},
        {7, 3, 16384, 4},
        {40000, 40000 + 16384, 16384, 3},
        {40000, 40000 + 20000, 16384, 4},
        {9, 30, 16, 3},
        {1, 16, 16, 4},
    };
    for (const auto& c : cases)
    {
        const auto runs = ringRuns (c.from, c.to, c.ringFrames, c.frameBytes);
        std::multiset<std::size_t> asked;
        for (const auto& run : runs)
        {
            EXPECT_LE (run.offset + run.bytes, (std::size_t)c.ringFrames * (std::size_t)c.frameBytes);
            for (std::size_t b = 0; b < run.bytes; ++b)
                asked.insert (run.offset + b);
        }
        const auto expected = bytesOfFrames (c.from, c.to, c.ringFrames, c.frameBytes);
        EXPECT_EQ (asked.size(), expected.size()) << c.from << ".." << c.to; // no byte twice
        EXPECT_EQ (std::set<std::size_t> (asked.begin(), asked.end()), expected) << c.from << ".." << c.to;
    }
}
} // namespace
} // namespace halvek::sampler
