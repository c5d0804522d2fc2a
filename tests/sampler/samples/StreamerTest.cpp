// The disk streamer: slot hand-out and return, short reads, offline waits, and tails streamed from
// packs and WAV files equal to the decoded samples while a reader thread consumes them.
#include "sampler/samples/Streamer.h"
#include "sampler/samples/SamplePool.h"

#include "tests/sampler/samples/SampleFixtures.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>

namespace halvek::sampler
{
namespace
{
using namespace testing;

template <typename Condition> void waitUntil (Condition condition)
{
    while (!condition())
        std::this_thread::yield();
}

class StreamerTest : public halvek::test::IsolatedTest
{
protected:
    std::string packPath = pathIn (env, "kit.hsamples");
    std::string wavPath = pathIn (env, "take.wav");

    std::shared_ptr<SampleData> packedSample (PackSample s, int preload = 16384)
    {
        const auto name = s.name;
        PackWriter writer;
        writer.add (std::move (s));
        writer.writeTo (packPath);
        SamplePool::Settings settings;
        settings.preloadFrames = preload;
        settings.trimDb = 0;
        pool = std::make_unique<SamplePool> (settings);
        return pool->get (packPath + "/" + name);
    }

    // Reads the sample's tail as the audio thread would: only frames already written, in runs of
    // 250 (so that reads straddle the ring's end), raising the read mark behind itself.
    static std::vector<std::vector<float>> consumeTail (Streamer& streamer, Streamer::Slot& slot,
                                                        int channels)
    {
        std::vector<std::vector<float>> out ((std::size_t)channels);
        std::int64_t at = slot.startFrame;
        float buffer[256];
        while (at < slot.endFrame)
        {
            const auto written = slot.written.load (std::memory_order_acquire);
            if (written <= at)
            {
                EXPECT_FALSE (slot.failed.load());
                if (slot.failed.load())
                    break;
                std::this_thread::yield();
                continue;
            }
            const int n = (int)std::min<std::int64_t> ({written - at, 250, slot.endFrame - at});
            for (int c = 0; c < channels; ++c)
            {
                streamer.read (slot, c, at, n, buffer);
                out[(std::size_t)c].insert (out[(std::size_t)c].end(), buffer, buffer + n);
            }
            at += n;
            slot.consumedUpTo (at);
        }
        return out;
    }

    // A freed slot turns free before its index is handed back to the audio thread: acquire until
    // the index has arrived.
    static Streamer::Slot* acquireOnceFreed (Streamer& streamer, const SampleData& sample)
    {
        Streamer::Slot* slot = nullptr;
        while ((slot = streamer.acquire (sample)) == nullptr)
            std::this_thread::yield();
        return slot;
    }

    std::unique_ptr<SamplePool> pool;
};

TEST_F (StreamerTest, TailsStreamEqualToTheDecodedSamplesWhileAReaderConsumesThem)
{
    std::vector<PackSample> sources{
        packSample ("pcm-stereo", 2, 70000, PackCodec::pcm, 24, false, 48000, 4096),
        packSample ("pcm-float-mono", 1, 50000, PackCodec::pcm, 32, true, 44100, 1000),
        packSample ("flac-stereo", 2, 60000, PackCodec::flac, 16, false, 44100, 4096),
        packSample ("flac-mono-long-blocks", 1, 90000, PackCodec::flac, 24, false, 48000, 20000),
    };
    PackWriter writer;
    for (const auto& s : sources)
        writer.add (s);
    writer.writeTo (packPath);
    writeWav (wavPath, tones (2, 80000, 48000, 24), {24});
    const auto monoPath = pathIn (env, "mono.wav"); // mono 24-bit streams through the packed conversion
    writeWav (monoPath, tones (1, 70001, 48000, 24), {24});

    SamplePool::Settings settings;
    settings.trimDb = 0;
    SamplePool samples (settings);
    std::vector<std::shared_ptr<SampleData>> loaded;
    for (const auto& s : sources)
        loaded.push_back (samples.get (packPath + "/" + s.name));
    loaded.push_back (samples.get (wavPath));
    loaded.push_back (samples.get (monoPath));

    Streamer streamer (8, false);
    std::vector<std::vector<std::vector<float>>> streamed (loaded.size());
    std::vector<Streamer::Slot*> slots;
    for (const auto& sample : loaded)
    {
        slots.push_back (streamer.acquire (*sample));
        ASSERT_NE (slots.back(), nullptr);
    }
    // The streaming thread fills all the slots while the reader thread takes the tails in turn.
    std::thread reader (
        [&]
        {
            for (std::size_t i = 0; i < loaded.size(); ++i)
                streamed[i] = consumeTail (streamer, *slots[i], (int)loaded[i]->channels.size());
        });
    reader.join();

    for (std::size_t i = 0; i < loaded.size(); ++i)
    {
        SCOPED_TRACE (loaded[i]->path);
        const auto decoded = SampleData::decodeFrames (*loaded[i], loaded[i]->frames);
        for (std::size_t c = 0; c < decoded.size(); ++c)
        {
            ASSERT_EQ (streamed[i][c].size() + 16384, decoded[c].size());
            for (std::size_t f = 0; f < streamed[i][c].size(); ++f)
                ASSERT_EQ (streamed[i][c][f], decoded[c][f + 16384])
                    << "channel " << c << " frame " << f + 16384;
        }
        Streamer::release (*slots[i]);
    }
    EXPECT_EQ (streamer.shortfalls.load(), 0);
}

TEST_F (StreamerTest, InterleavedReadersOfManySlotsAllGetTheirTails)
{
    const auto sample = packedSample (packSample ("s", 2, 60000, PackCodec::flac, 24), 4096);
    const auto decoded = SampleData::decodeFrames (*sample, sample->frames);
    Streamer streamer (16, false);
    std::vector<Streamer::Slot*> slots;
    for (int i = 0; i < 16; ++i)
        slots.push_back (streamer.acquire (*sample));
    std::vector<std::int64_t> at (16, 4096);
    std::thread reader (
        [&]
        {
            float buffer[128];
            for (bool busy = true; busy;)
            {
                busy = false;
                for (std::size_t i = 0; i < slots.size(); ++i)
                {
                    auto& slot = *slots[i];
                    if (at[i] >= slot.endFrame)
                        continue;
                    busy = true;
                    const auto n = (int)std::min<std::int64_t> (
                        {slot.written.load() - at[i], 128, slot.endFrame - at[i]});
                    if (n <= 0)
                        continue;
                    for (int c = 0; c < 2; ++c)
                    {
                        streamer.read (slot, c, at[i], n, buffer);
                        for (int f = 0; f < n; ++f)
                            ASSERT_EQ (buffer[f], decoded[(std::size_t)c][(std::size_t) (at[i] + f)]);
                    }
                    at[i] += n;
                    slot.consumedUpTo (at[i]);
                }
            }
        });
    reader.join();
    for (auto* slot : slots)
        Streamer::release (*slot);
}

TEST_F (StreamerTest, NeighbouringSlotsKeepTheirTailsApartAsTheyTakeMonoAndStereoStreamsInTurn)
{
    // Mono 24-bit WAV tails keep their stored bytes in the ring, the others floats: each of four
    // slots takes both kinds over the rounds, side by side with slots of the other kind and of
    // other mono tails, every tail long enough to wrap its ring several times.
    std::vector<std::shared_ptr<SampleData>> loaded;
    SamplePool::Settings settings;
    settings.trimDb = 0;
    SamplePool samples (settings);
    const std::vector<double> monoRates{48000, 44100, 32000};
    for (std::size_t i = 0; i < monoRates.size(); ++i)
    {
        const auto path = pathIn (env, "mono" + std::to_string (i) + ".wav");
        writeWav (path, tones (1, 70000 + 1000 * (int)i, monoRates[i], 24, 0.8f - 0.2f * (float)i), {24});
        loaded.push_back (samples.get (path));
    }
    const auto stereoPath = pathIn (env, "stereo.wav");
    writeWav (stereoPath, tones (2, 65000, 48000, 24), {24});
    loaded.push_back (samples.get (stereoPath));
    std::vector<std::vector<std::vector<float>>> decoded;
    for (const auto& sample : loaded)
        decoded.push_back (SampleData::decodeFrames (*sample, sample->frames));

    Streamer streamer ((int)loaded.size(), false);
    std::map<const Streamer::Slot*, std::set<bool>> kindsOf; // packed or not, per slot
    for (std::size_t round = 0; round < loaded.size(); ++round)
    {
        SCOPED_TRACE (round);
        std::vector<std::size_t> order (loaded.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = (i + round) % loaded.size();
        std::vector<Streamer::Slot*> slots;
        for (const auto i : order)
        {
            slots.push_back (acquireOnceFreed (streamer, *loaded[i]));
            kindsOf[slots.back()].insert (slots.back()->packed);
        }
        std::vector<std::int64_t> at;
        for (auto* slot : slots)
            at.push_back (slot->startFrame);
        std::thread reader (
            [&]
            {
                float buffer[250];
                for (bool busy = true; busy;)
                {
                    busy = false;
                    for (std::size_t k = 0; k < slots.size(); ++k)
                    {
                        auto& slot = *slots[k];
                        const auto& expected = decoded[order[k]];
                        if (at[k] >= slot.endFrame)
                            continue;
                        busy = true;
                        const auto n = (int)std::min<std::int64_t> (
                            {slot.written.load (std::memory_order_acquire) - at[k], 250,
                             slot.endFrame - at[k]});
                        if (n <= 0)
                            continue;
                        for (std::size_t c = 0; c < expected.size(); ++c)
                        {
                            streamer.read (slot, (int)c, at[k], n, buffer);
                            for (int f = 0; f < n; ++f)
                                ASSERT_EQ (buffer[f], expected[c][(std::size_t) (at[k] + f)])
                                    << loaded[order[k]]->path << " channel " << c << " frame " << at[k] + f;
                        }
                        at[k] += n;
                        slot.consumedUpTo (at[k]);
                    }
                }
            });
        reader.join();
        for (auto* slot : slots)
            Streamer::release (*slot);
    }
    // The rounds did hand each kind of stream to a slot that had held the other.
    EXPECT_TRUE (
        std::any_of (kindsOf.begin(), kindsOf.end(), [] (const auto& k) { return k.second.size() == 2; }));
}

TEST_F (StreamerTest, SecondAcquireOfASingleSlotFailsAndCountsAShortfall)
{
    const auto sample = packedSample (packSample ("s", 1, 30000));
    Streamer streamer (1, false);
    auto* slot = streamer.acquire (*sample);
    ASSERT_NE (slot, nullptr);
    EXPECT_EQ (streamer.acquire (*sample), nullptr);
    EXPECT_EQ (streamer.shortfalls.load(), 1);

    Streamer::release (*slot);
    EXPECT_EQ (acquireOnceFreed (streamer, *sample), slot);
}

// Offline, a slot handed back is waited for until the streaming thread has freed it, so a render
// that never needs more slots than there are loses no tail however far behind that thread is; with
// every slot still in use it goes without at once.
TEST_F (StreamerTest, OfflineAcquireWaitsForAHandedBackSlotYetNotForOneStillInUse)
{
    const auto sample = packedSample (packSample ("s", 1, 30000));
    Streamer streamer (2, true);
    auto* first = streamer.acquire (*sample);
    auto* second = streamer.acquire (*sample);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (streamer.acquire (*sample), nullptr); // both in use: no wait
    EXPECT_EQ (streamer.shortfalls.load(), 1);
    for (int round = 0; round < 50; ++round)
    {
        Streamer::release (*first);
        first = streamer.acquire (*sample);
        ASSERT_NE (first, nullptr) << "round " << round;
    }
    EXPECT_EQ (streamer.shortfalls.load(), 1);
}

// With nothing to stream for a while the streaming thread rests: it does not look at its slots
// again until a request wakes it (or its rest ends), and the request it is woken by streams, a
// second rest later as well.
TEST_F (StreamerTest, ARestingStreamerLooksAtNothingUntilARequestWakesItAndTheRequestStreams)
{
    const auto sample = packedSample (packSample ("s", 1, 60000));
    Streamer streamer (2, false);
    for (int request = 0; request < 2; ++request)
    {
        SCOPED_TRACE (request);
        // A hundred idle rounds of a millisecond come before a rest.
        const auto resting = streamer.rounds.load() + 101;
        waitUntil ([&] { return streamer.rounds.load() >= resting; });
        const auto rounds = streamer.rounds.load();
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        // Looking every 10 ms, or every millisecond, would take thirty rounds or more.
        EXPECT_LE (streamer.rounds.load(), rounds + 2) << "a rest lasts longer than this unless woken";

        const auto wakes = streamer.requestWakes.load();
        auto* slot = streamer.acquire (*sample);
        ASSERT_NE (slot, nullptr);
        const auto out = consumeTail (streamer, *slot, 1);
        EXPECT_EQ (streamer.requestWakes.load(), wakes + 1) << "the request itself ended the rest";
        const auto decoded = SampleData::decodeFrames (*sample, sample->frames);
        ASSERT_EQ (out[0].size() + 16384, decoded[0].size());
        EXPECT_TRUE (std::equal (out[0].begin(), out[0].end(), decoded[0].begin() + 16384));
        Streamer::release (*slot);
        waitUntil ([&] { return slot->state.load() == Streamer::freeSlot; });
    }
    EXPECT_EQ (streamer.shortfalls.load(), 0);
}

TEST_F (StreamerTest, ReleasedBeforeOpeningEndsFreeAndIsHandedOutAgain)
{
    writeWav (wavPath, tones (1, 40000));
    SamplePool wavs ({});
    const auto sample = wavs.get (wavPath);
    Streamer streamer (1, false);
    auto* slot = streamer.acquire (*sample);
    ASSERT_NE (slot, nullptr);
    Streamer::release (*slot); // most likely still requested; streaming is fine too
    waitUntil ([&] { return slot->state.load() == Streamer::freeSlot; });
    EXPECT_EQ (slot->fd, -1);
    EXPECT_EQ (streamer.shortfalls.load(), 0);
    EXPECT_EQ (acquireOnceFreed (streamer, *sample), slot);
}

TEST_F (StreamerTest, SampleInsideItsHeadNeedsNothingStreamed)
{
    const auto sample = packedSample (packSample ("s", 1, 10000));
    Streamer streamer (2, false);
    auto* slot = streamer.acquire (*sample);
    ASSERT_NE (slot, nullptr);
    EXPECT_EQ (slot->startFrame, 10000);
    EXPECT_EQ (slot->written.load(), slot->endFrame);
}

TEST_F (StreamerTest, ShortReadFillsZerosAndCountsOnChannelZeroOnly)
{
    const auto sample = packedSample (packSample ("s", 2, 16484));
    Streamer streamer (1, false);
    auto* slot = streamer.acquire (*sample);
    ASSERT_NE (slot, nullptr);
    waitUntil ([&] { return slot->written.load() == 16484; });

    std::vector<float> out (512, 9.0f);
    streamer.read (*slot, 0, 16384, 512, out.data());
    const auto decoded = SampleData::decodeFrames (*sample, 16484);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (out[(std::size_t)i], decoded[0][(std::size_t) (16384 + i)]);
    for (int i = 100; i < 512; ++i)
        ASSERT_EQ (out[(std::size_t)i], 0.0f);
    EXPECT_EQ (streamer.shortfalls.load(), 1);
    streamer.read (*slot, 1, 16384, 512, out.data());
    EXPECT_EQ (streamer.shortfalls.load(), 1);
}

TEST_F (StreamerTest, MonoSampleLeavesTheSecondRingChannelSilent)
{
    const auto sample = packedSample (packSample ("s", 1, 20000));
    Streamer streamer (1, false);
    auto* slot = streamer.acquire (*sample);
    ASSERT_NE (slot, nullptr);
    EXPECT_EQ (slot->ringChannels, 1);
    waitUntil ([&] { return slot->written.load() == 20000; });
    std::vector<float> left (100), right (100, 9.0f);
    streamer.read (*slot, 0, 19000, 100, left.data());
    streamer.read (*slot, 1, 19000, 100, right.data());
    EXPECT_NE (left[50], 0.0f);
    EXPECT_EQ (right, std::vector<float> (100, 0.0f));
}

TEST_F (StreamerTest, OfflineReadsWaitForTheirFramesOrForAFailure)
{
    const auto sample = packedSample (packSample ("s", 2, 80000, PackCodec::flac, 16));
    const auto decoded = SampleData::decodeFrames (*sample, sample->frames);
    Streamer streamer (1, true);
    auto* slot = streamer.acquire (*sample);
    ASSERT_NE (slot, nullptr);
    std::vector<float> out (512);
    streamer.read (*slot, 1, 30000, 512, out.data()); // beyond what the first refills hold
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (out[(std::size_t)i], decoded[1][(std::size_t) (30000 + i)]);
    EXPECT_EQ (streamer.shortfalls.load(), 0);
    Streamer::release (*slot);

    // A WAV file gone before the streamer opens it fails the slot; the read gives up with zeros, woken
    // by the failure rather than by its sleep's timeout.
    writeWav (wavPath, tones (1, 40000));
    SamplePool wavs ({});
    const auto wav = wavs.get (wavPath);
    ::unlink (wavPath.c_str());
    auto* failing = acquireOnceFreed (streamer, *wav);
    const auto before = streamer.shortfalls.load();
    streamer.read (*failing, 0, 20000, 512, out.data());
    EXPECT_TRUE (failing->failed.load());
    EXPECT_EQ (out, std::vector<float> (512, 0.0f));
    EXPECT_EQ (streamer.shortfalls.load(), before + 1);
    EXPECT_EQ (streamer.readerTimeouts.load(), 0);
}

// An offline reader that runs ahead of the stream sleeps until the streaming thread writes what it
// waits for: every sleep ends on that thread's wake, none on the timeout that bounds it. The reads
// of runs that straddle the ring's end (and so the stream's reads split at it) give the stored frames.
TEST_F (StreamerTest, OfflineReadersAheadOfTheStreamAreWokenByItsWrites)
{
    struct Case
    {
        const char* name;
        int channels, bits, run;
    };
    for (const auto& c :
         {Case{"mono 24-bit (stored as read)", 1, 24, 700}, Case{"stereo 16-bit", 2, 16, 512}})
    {
        SCOPED_TRACE (c.name);
        writeWav (wavPath, tones (c.channels, 150001, 48000, c.bits), {c.bits});
        SamplePool wavs ({});
        const auto sample = wavs.get (wavPath);
        const auto decoded = SampleData::decodeFrames (*sample, sample->frames);
        Streamer streamer (1, true);
        auto* slot = streamer.acquire (*sample);
        ASSERT_NE (slot, nullptr);
        // Read as fast as the reads go and checked afterwards: a reader slowed by its checks would
        // let the stream keep ahead of it.
        const auto start = slot->startFrame;
        std::vector<std::vector<float>> got ((std::size_t)c.channels,
                                             std::vector<float> ((std::size_t) (slot->endFrame - start)));
        for (std::int64_t at = start; at < slot->endFrame; at += c.run)
        {
            const int n = (int)std::min<std::int64_t> (c.run, slot->endFrame - at);
            for (int channel = 0; channel < c.channels; ++channel)
                streamer.read (*slot, channel, at, n, got[(std::size_t)channel].data() + (at - start));
            slot->consumedUpTo (at + n);
        }
        for (int channel = 0; channel < c.channels; ++channel)
            for (std::int64_t f = start; f < slot->endFrame; ++f)
                ASSERT_EQ (got[(std::size_t)channel][(std::size_t) (f - start)],
                           decoded[(std::size_t)channel][(std::size_t)f])
                    << "channel " << channel << " frame " << f;
        EXPECT_EQ (streamer.shortfalls.load(), 0);
        EXPECT_GT (streamer.readerSleeps.load(), 0) << "the reads never ran ahead of the stream";
        EXPECT_EQ (streamer.readerTimeouts.load(), 0);
        Streamer::release (*slot);
    }
}

TEST_F (StreamerTest, BlocksLongerThanOneStepAreStreamedInParts)
{
    const auto sample = packedSample (packSample ("s", 2, 70000, PackCodec::pcm, 16, false, 48000, 8192));
    const auto decoded = SampleData::decodeFrames (*sample, sample->frames);
    Streamer streamer (1, false);
    auto* slot = streamer.acquire (*sample);
    ASSERT_NE (slot, nullptr);
    const auto tail = consumeTail (streamer, *slot, 2);
    EXPECT_FALSE (slot->failed.load());
    ASSERT_EQ (tail[0].size(), 70000u - 16384u);
    for (std::size_t f = 0; f < tail[0].size(); ++f)
        ASSERT_EQ (tail[1][f], decoded[1][f + 16384]);
}

TEST_F (StreamerTest, WavPathTooLongForASlotIsRefusedVisibly)
{
    SampleData sample;
    sample.path = "/" + std::string (Streamer::pathCapacity, 'a') + ".wav";
    sample.frames = 100000;
    sample.channelCount = 1;
    sample.bits = 16;
    Streamer streamer (1, false);
    EXPECT_EQ (streamer.acquire (sample), nullptr);
    EXPECT_EQ (streamer.refused.load(), 1);
    EXPECT_EQ (streamer.shortfalls.load(), 0);
}
} // namespace
} // namespace halvek::sampler
