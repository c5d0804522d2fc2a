// The splice reader: a two-band resampler without a period, splices of whole periods when the
// spliced head drifts from its target, refused searches, missing analysis data, and an offline
// render that waits for a late stream.
#include "sampler/render/SpliceReader.h"
#include "core/memory/ZeroPages.h"
#include "sampler/samples/ConvertSamples.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace halvek::sampler
{
namespace
{
constexpr double spliceReaderRate = 48000.0;

// A mono sine of `hz`, `frames` long, of which the first `head` frames are in memory.
SampleData sine (double hz, int frames, int head)
{
    SampleData s;
    s.rate = spliceReaderRate;
    s.frames = frames;
    s.channelCount = 1;
    std::vector<float> x ((std::size_t) head);
    for (int i = 0; i < head; ++i)
        x[(std::size_t)i] = (float)(0.5 * std::sin (2.0 * 3.14159265358979 * hz * i / spliceReaderRate));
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
        ASSERT_NEAR (r.out[(std::size_t)i],
                     0.5 * std::sin (2.0 * 3.14159265358979 * 100.0 * i / spliceReaderRate), 1e-4)
            << i;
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
// One step of a stream of the sample's tail into a slot, by the streaming thread's protocol: the
// reader's mark is taken with acquire, frames are written no further than a ring past it (so only
// the ring places of frames below the mark are reused), and the new end is published with release.
// `poisoned` first fills every place the step may reuse with NaN, as a streamer does that has
// begun its next frames: a reader that reads below its own mark reads them.
void streamStep (Streamer::Slot& slot, float* ring, const std::vector<float>& source, std::int64_t most,
                 bool poisoned)
{
    const auto mark = slot.readPos.load (std::memory_order_acquire);
    const auto written = slot.written.load (std::memory_order_relaxed); // only this writer stores it
    const auto reach = std::min<std::int64_t> (std::max<std::int64_t> (slot.startFrame, mark) + Streamer::ringFrames,
                                               slot.endFrame);
    if (poisoned)
        for (std::int64_t f = written; f < reach; ++f)
            ring[(std::size_t) (f % Streamer::ringFrames)] = std::numeric_limits<float>::quiet_NaN();
    const auto n = std::min<std::int64_t> (reach - written, most);
    if (n <= 0)
        return;
    for (std::int64_t f = written; f < written + n; ++f)
        ring[(std::size_t) (f % Streamer::ringFrames)] = source[(std::size_t) f];
    slot.written.store (written + n, std::memory_order_release);
}

// A slot streaming the sample's tail from frame `head`, as the streamer hands one to a reader.
class StreamedTail
{
public:
    StreamedTail (const std::vector<float>& source, int head) : source (source), ring ((std::size_t) Streamer::ringFrames)
    {
        slot.ring = ring.data();
        slot.ringChannels = 1;
        slot.startFrame = head;
        slot.endFrame = (std::int32_t) source.size();
        slot.written.store (head);
        slot.readPos.store (head);
        slot.state.store (Streamer::streaming);
    }

    void step (std::int64_t most, bool poisoned) { streamStep (slot, ring.data(), source, most, poisoned); }
    bool complete() const { return slot.written.load (std::memory_order_acquire) >= slot.endFrame; }

    Streamer::Slot slot;

private:
    const std::vector<float>& source;
    std::vector<float> ring;
};

// The tail written late by a thread of the test, a few milliseconds a chunk, as the streaming
// thread would on a busy machine.
class LateStream : public StreamedTail
{
public:
    LateStream (const std::vector<float>& source, int head) : StreamedTail (source, head)
    {
        writer = std::thread ([this] {
            while (! stopping.load() && ! complete())
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
                step (2048, false);
            }
        });
    }
    ~LateStream()
    {
        stopping.store (true);
        writer.join();
    }

private:
    std::atomic<bool> stopping { false };
    std::thread writer;
};

// The stream pool leaves its readers as zero bytes: set up, one plays as a default-made reader,
// splices, analysis rings and log included, and again when set up a second time after playing.
TEST (SpliceReaderTest, AReaderOfZeroBytesSetUpPlaysAsADefaultMadeOne)
{
    const auto sample = sine (100.0, 48000, 48000);
    ZeroPageArray<SpliceReader> zeros (1, leftAsZeros);
    SpliceReader& reader = zeros[0];
    for (int round = 0; round < 2; ++round)
    {
        SpliceCounters madeCounters, zeroCounters;
        SpliceReader made;
        const double period = round == 0 ? 480.0 : 300.0;
        made.setup (&sample, nullptr, nullptr, nullptr, nullptr, 1.0, period, 96, 4, 800.0, &madeCounters);
        reader.setup (&sample, nullptr, nullptr, nullptr, nullptr, 1.0, period, 96, 4, 800.0, &zeroCounters);
        made.targetSpeed = reader.targetSpeed = 0.9;
        const auto expected = renderAll (made, 24576);
        const auto heard = renderAll (reader, 24576);
        EXPECT_GE (made.spliceCount, 4) << round;
        EXPECT_EQ (reader.spliceCount, made.spliceCount) << round;
        EXPECT_EQ (heard.produced, expected.produced) << round;
        EXPECT_EQ (heard.out, expected.out) << round;
    }
}

// An offline render (the streamer waits for short reads) gives with a late stream what it gives
// with every frame in memory, splices included: the analysis rings wait for the frames they need
// instead of reading them as missing.
TEST (SpliceReaderTest, AnOfflineRenderWaitsForALateStreamAndSoundsAsWithTheWholeSampleInMemory)
{
    constexpr int frames = 96000, head = 4096, rendered = 24576;
    const auto whole = sine (100.0, frames, frames);
    const auto headOnly = sine (100.0, frames, head);
    std::vector<float> source ((std::size_t) frames);
    SampleData::readHead (whole.channels[0], 0, frames, source.data());

    const auto play = [&] (const SampleData& sample, Streamer* streamer, Streamer::Slot* direct,
                           Streamer::Slot* spliced, SpliceCounters& counters) {
        SpliceReader reader;
        reader.setup (&sample, nullptr, streamer, direct, spliced, 1.0, 480.0, 96, 4, 800.0, &counters);
        reader.targetSpeed = 0.9; // splices every few periods
        auto r = renderAll (reader, rendered);
        EXPECT_GE (reader.spliceCount, 4);
        return r.out;
    };
    SpliceCounters inMemory;
    const auto expected = play (whole, nullptr, nullptr, nullptr, inMemory);

    Streamer streamer (1, true);
    LateStream direct (source, head), spliced (source, head);
    SpliceCounters streamed;
    const auto heard = play (headOnly, &streamer, &direct.slot, &spliced.slot, streamed);
    EXPECT_EQ (streamed.missingDirect.load(), 0);
    EXPECT_EQ (streamed.missingSpliced.load(), 0);
    EXPECT_EQ (heard, expected);
}
} // namespace
} // namespace halvek::sampler

namespace halvek::sampler
{
namespace
{
// A stream that always runs as far ahead as the reader's marks let it, its next frames begun
// before each block: the reader never reads a frame it has marked consumed, so the output is the
// in-memory one, splices included.
TEST (SpliceReaderTest, AStreamAlwaysARingPastTheMarksSoundsAsTheWholeSampleInMemory)
{
    constexpr int frames = 96000, head = 4096, rendered = 24576;
    const auto whole = sine (100.0, frames, frames);
    const auto headOnly = sine (100.0, frames, head);
    std::vector<float> source ((std::size_t) frames);
    SampleData::readHead (whole.channels[0], 0, frames, source.data());

    SpliceCounters inMemory;
    SpliceReader reference;
    reference.setup (&whole, nullptr, nullptr, nullptr, nullptr, 1.0, 480.0, 96, 4, 800.0, &inMemory);
    reference.targetSpeed = 0.9;
    const auto expected = renderAll (reference, rendered).out;

    Streamer streamer (1, false);
    StreamedTail direct (source, head), spliced (source, head);
    SpliceCounters streamed;
    SpliceReader reader;
    reader.setup (&headOnly, nullptr, &streamer, &direct.slot, &spliced.slot, 1.0, 480.0, 96, 4, 800.0, &streamed);
    reader.targetSpeed = 0.9;
    std::vector<float> heard ((std::size_t) rendered);
    std::vector<float> work (8192);
    for (int done = 0; done < rendered; done += 256)
    {
        for (auto* stream : {&direct, &spliced})
            stream->step (Streamer::ringFrames, true);
        float* channels[1] = { heard.data() + done };
        reader.render (channels, 256, work.data(), (int) work.size());
    }
    EXPECT_GE (reader.spliceCount, 4);
    EXPECT_EQ (streamed.missingDirect.load(), 0);
    EXPECT_EQ (streamed.missingSpliced.load(), 0);
    EXPECT_EQ (heard, expected);
}
} // namespace
} // namespace halvek::sampler
