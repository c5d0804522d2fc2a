// The splice reader: a two-band resampler without a period, splices of whole periods when the
// spliced head drifts from its target, refused searches, and missing analysis data.
#include "sampler/render/SpliceReader.h"
#include "sampler/samples/ConvertSamples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace halvek::sampler
{
namespace
{
constexpr double rate = 48000.0;

// A mono sine of `hz`, `frames` long, of which the first `head` frames are in memory.
SampleData sine (double hz, int frames, int head)
{
    SampleData s;
    s.rate = rate;
    s.frames = frames;
    s.channelCount = 1;
    std::vector<float> x ((std::size_t) head);
    for (int i = 0; i < head; ++i)
        x[(std::size_t) i] = (float) (0.5 * std::sin (2.0 * 3.14159265358979 * hz * i / rate));
    convertSamples (s.channels.emplace_back(), x.data(), head, SampleData::floatFormat, nullptr);
    return s;
}

struct Rendered
{
    std::vector<float> out;
    int produced = 0;
};

Rendered renderAll (SpliceReader& reader, int frames)
{
    Rendered r;
    r.out.assign ((std::size_t) frames, 0.0f);
    std::vector<float> work (8192);
    for (int done = 0; done < frames; done += 256)
    {
        float* channels[1] = { r.out.data() + done };
        r.produced += reader.render (channels, 256, work.data(), (int) work.size());
    }
    return r;
}

TEST (SpliceReaderTest, WithoutAPeriodTheTwoBandsGiveBackTheSource)
{
    const auto sample = sine (100.0, 48000, 48000);
    SpliceCounters counters;
    SpliceReader reader;
    reader.setup (&sample, nullptr, nullptr, nullptr, nullptr, 1.0, 0.0, 64, 4, 800.0, &counters);
    const auto r = renderAll (reader, 4096);
    EXPECT_EQ (r.produced, 4096);
    EXPECT_EQ (reader.spliceCount, 0);
    for (int i = 0; i < 4096; ++i)
        ASSERT_NEAR (r.out[(std::size_t) i], 0.5 * std::sin (2.0 * 3.14159265358979 * 100.0 * i / rate), 1e-4) << i;
    EXPECT_EQ (counters.missingDirect.load(), 0);
}

TEST (SpliceReaderTest, DriftBeyondHalfAPeriodSplicesByWholePeriods)
{
    const auto sample = sine (100.0, 96000, 96000); // a period of 480 frames
    SpliceCounters counters;
    SpliceReader reader;
    reader.setup (&sample, nullptr, nullptr, nullptr, nullptr, 1.0, 480.0, 96, 4, 800.0, &counters);
    reader.targetSpeed = 0.9; // the spliced head runs ahead of its target by 0.1 frame per frame
    renderAll (reader, 2304);
    EXPECT_EQ (reader.spliceCount, 0); // a drift of 230 frames: below half a period
    renderAll (reader, 4096);
    ASSERT_GE (reader.spliceCount, 1);
    const double periods = reader.offset / 480.0;
    EXPECT_LT (reader.offset, 0.0);
    EXPECT_NEAR (periods, std::round (periods), 0.02);
}

TEST (SpliceReaderTest, SearchWiderThan2045DecimatedEntriesFailsWithoutSearching)
{
    const auto sample = sine (100.0, 96000, 96000);
    SpliceCounters counters;
    SpliceReader reader;
    reader.setup (&sample, nullptr, nullptr, nullptr, nullptr, 1.0, 20000.0, 64, 4, 800.0, &counters);
    double lag = 0.0;
    EXPECT_FALSE (reader.findSplice (60000.0, -20000.0, lag)); // 3334 entries wide
    EXPECT_EQ (counters.failedSearches.load(), 0);
}

TEST (SpliceReaderTest, MissingAnalysisDataReadsAsZeroAndIsCounted)
{
    const auto sample = sine (100.0, 20000, 4096); // no stream: only the head can be read
    SpliceCounters counters;
    SpliceReader reader;
    reader.setup (&sample, nullptr, nullptr, nullptr, nullptr, 1.0, 0.0, 64, 4, 800.0, &counters);
    const auto r = renderAll (reader, 8192);
    EXPECT_EQ (r.produced, 8192);
    EXPECT_GT (counters.missingSpliced.load(), 0);
    EXPECT_GT (counters.missingDirect.load(), 0);
}
} // namespace
} // namespace halvek::sampler
