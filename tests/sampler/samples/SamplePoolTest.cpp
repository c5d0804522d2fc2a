// The sample pool: heads and trims of packed and WAV samples, placeholders, failures, reopening,
// sharing across pools and the head arenas.
#include "sampler/samples/ConvertSamples.h"
#include "sampler/samples/FileStamp.h"
#include "sampler/samples/SamplePool.h"
#include "sampler/samples/SplitPackPath.h"

#include "tests/sampler/samples/SampleFixtures.h"

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <set>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace halvek::sampler
{
namespace
{
using namespace testing;

// Exercises the sample pool on small packs and WAV files that the tests write into their own
// folder. A path goes in through get, which returns loaded data, or through entryFor, which
// returns a placeholder that load or get fills later. The tests then look at the head (the frames
// kept in memory), the trimmed length, the failure texts, the registry shared between pools and
// the arenas that hold the head bytes. Whatever a pool points to, such as the progress counters, a
// registry or a measure cache, is declared ahead of it and so outlives it.
class SamplePoolTest : public halvek::test::IsolatedTest
{
protected:
    // Only a path: the test that needs the file writes it first.
    std::string packPath = pathIn (env, "kit.hsamples");
    std::string wavPath = pathIn (env, "take.wav");
    drums::LoadProgress progress;

    SamplePool::Settings settings (int preload = 16384, SharedSamples* shared = nullptr)
    {
        SamplePool::Settings s;
        s.preloadFrames = preload;
        // The pool counts into the fixture's own progress object, so a test can read how many
        // samples and bytes were loaded.
        s.progress = &progress;
        s.shared = shared;
        return s;
    }

    // Returns the text of a std::runtime_error thrown by f. Another type of exception passes
    // through and fails the test, and a call that throws nothing gives "(no error)", which matches
    // no expected message.
    static std::string errorOf (const std::function<void()>& f)
    {
        try
        {
            f();
        }
        catch (const std::runtime_error& e)
        {
            return e.what();
        }
        return "(no error)";
    }

    static void expectHead (const SampleData& sample, const std::vector<std::vector<float>>& expected, int frames)
    {
        ASSERT_EQ (sample.channels.size(), expected.size());
        for (std::size_t c = 0; c < expected.size(); ++c)
        {
            ASSERT_EQ (sample.channels[c].frames, frames);
            std::vector<float> out ((std::size_t) frames);
            SampleData::readHead (sample.channels[c], 0, frames, out.data());
            // Heads are stored as integers scaled to the channel's peak, so they come back close
            // rather than equal. With a peak of 0.8 one 24-bit step is 0.8 / 8388607, about 1e-7,
            // and rounding loses half of that, well inside the tolerance.
            for (int i = 0; i < frames; ++i)
                ASSERT_NEAR (out[(std::size_t) i], expected[c][(std::size_t) i], 1e-6f) << "channel " << c << " frame " << i;
        }
    }

    // Sets the access and modification times to a whole second. Tests use it to make a file look
    // changed, or not, without waiting for the clock to move on.
    void setModified (const std::string& path, std::int64_t seconds)
    {
        const timespec times[2] = { { seconds, 0 }, { seconds, 0 } };
        ASSERT_EQ (::utimensat (AT_FDCWD, path.c_str(), times, 0), 0);
    }
};

TEST (SplitPackPath, SplitsAtTheFirstMarker)
{
    struct Case
    {
        std::string path;
        bool split;
        std::string pack, entry;
    };
    // A split needs a lower-case extension, a slash and a name after it, so "/k/a.hsamples/" stays
    // whole. Of two .hsamples the first one splits, but a .hsamples is preferred to an .hkit that
    // stands before it: "/k/x.hkit/a.hsamples/b" gives the entry "b", not "a.hsamples/b".
    const std::vector<Case> cases {
        { "/k/a.hsamples/kick/close.wav", true, "/k/a.hsamples", "kick/close.wav" },
        { "/k/a.hsamples/", false, "", "" },
        { "/k/a.hsamples", false, "", "" },
        { "/k/a.hkit/snare", true, "/k/a.hkit", "snare" },
        { "/k/x.hkit/a.hsamples/b", true, "/k/x.hkit/a.hsamples", "b" },
        { "/k/a.hsamples/b.hsamples/c", true, "/k/a.hsamples", "b.hsamples/c" },
        { "/k/A.HSAMPLES/b", false, "", "" },
        { "/k/take.wav", false, "", "" },
    };
    for (const auto& c : cases)
    {
        std::string pack, entry;
        EXPECT_EQ (splitPackPath (c.path, pack, entry), c.split) << c.path;
        // When there is no split, what is left in pack and entry is not checked, so callers should
        // go by the returned value.
        if (c.split)
        {
            EXPECT_EQ (pack, c.pack);
            EXPECT_EQ (entry, c.entry);
        }
    }
}

TEST_F (SamplePoolTest, HeadsHoldTheDecodedFramesOfEverySource)
{
    struct Case
    {
        const char* what;
        int channels;
        double rate;
        PackCodec codec;
        bool wav;
    };
    const std::vector<Case> cases {
        { "pcm mono 44.1", 1, 44100, PackCodec::pcm, false },    { "pcm stereo 48", 2, 48000, PackCodec::pcm, false },
        { "flac mono 48", 1, 48000, PackCodec::flac, false },    { "flac stereo 44.1", 2, 44100, PackCodec::flac, false },
        { "wav mono 48", 1, 48000, PackCodec::pcm, true },       { "wav stereo 44.1", 2, 44100, PackCodec::pcm, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // 30000 frames against a head of 10000, so that decoding the whole sample has to go on
        // past the head.
        const auto signal = tones (c.channels, 30000, c.rate, 24);
        std::string path;
        if (c.wav)
        {
            writeWav (wavPath, signal, { 24, 1, false, c.rate });
            path = wavPath;
        }
        else
        {
            // Asks for 0 frames because the channels are replaced by the signal on the next line;
            // the call only fills in the format.
            PackSample s = packSample ("kick/close.wav", c.channels, 0, c.codec, 24, false, c.rate);
            s.channels = signal;
            PackWriter writer;
            writer.add (s);
            writer.writeTo (packPath);
            path = packPath + "/kick/close.wav";
        }
        SamplePool pool (settings (10000));
        const auto sample = pool.get (path);
        EXPECT_EQ (sample->rate, c.rate);
        EXPECT_EQ (sample->channelCount, (std::uint32_t) c.channels);
        EXPECT_EQ (sample->bits, 24u);
        EXPECT_GT (sample->frames, 25000); // the tone decays below -90 dB only near its end
        EXPECT_LE (sample->frames, 30000);
        EXPECT_EQ (sample->pack != nullptr, ! c.wav);
        expectHead (*sample, signal, 10000);
        EXPECT_TRUE (pool.failures().empty());

        // Frames beyond the head come from the blocks or the file, equal to the source.
        const auto all = SampleData::decodeFrames (*sample, 1000000);
        // The request for 1000000 frames is cut to the sample's trimmed length, so the tail that
        // trimming removed is not returned.
        ASSERT_EQ (all.size(), signal.size());
        ASSERT_EQ (all[0].size(), (std::size_t) sample->frames);
        // Exact equality can be asked for here because tones put each value on the 24-bit grid,
        // which both the packs and the WAV files store without loss.
        for (std::size_t ch = 0; ch < all.size(); ++ch)
            for (std::size_t i = 0; i < all[ch].size(); ++i)
                ASSERT_EQ (all[ch][i], signal[ch][i]) << i;
    }
}

TEST_F (SamplePoolTest, PreloadSettingChoosesTheHeadLength)
{
    PackWriter writer;
    writer.add (packSample ("s", 1, 100000));
    writer.writeTo (packPath);
    struct Case
    {
        int preload, head;
    };
    // A preload of 0, or one as long as the sample or longer, keeps the whole sample in memory; -1
    // stands for that case. It is compared with sample->frames and not with 100000, since trimming
    // may have shortened the tone.
    for (const auto c : { Case { 0, -1 }, Case { 100000, -1 }, Case { 200000, -1 }, Case { 48000, 48000 } })
    {
        SamplePool pool (settings (c.preload));
        const auto sample = pool.get (packPath + "/s");
        EXPECT_EQ (sample->channels[0].frames, c.head < 0 ? sample->frames : c.head) << c.preload;
    }
}

TEST_F (SamplePoolTest, TrimFollowsTheLastLoudFrame)
{
    std::vector<float> loudAt1000 (9000, 0.0f);
    loudAt1000[0] = 1.0f;
    // 90 dB under the peak of 1.0 is a factor of 10^-4.5, about 3.2e-5. So 0.5 is loud, while the
    // 1e-6 at frame 5000 lies at -120 dB and must not extend the sample.
    loudAt1000[1000] = 0.5f;
    loudAt1000[5000] = 1e-6f; // far below 90 dB under the peak
    PackSample a;
    a.name = "loud";
    // With blocks of 512 frames, frame 1000 lies in block 1 and frame 5000 in block 9, so the last
    // loud frame is far from the last block.
    a.framesPerBlock = 512;
    a.channels = { loudAt1000 };
    PackSample b = a;
    b.name = "silent";
    b.channels = { std::vector<float> (9000, 0.0f) };
    PackWriter writer;
    writer.add (a).add (b);
    writer.writeTo (packPath);

    SamplePool pool (settings());
    // Frame 1000 is the last loud one and counting starts at 0, hence 1001 frames.
    EXPECT_EQ (pool.get (packPath + "/loud")->frames, 1001);
    // A silent sample keeps one frame; its length does not become 0.
    EXPECT_EQ (pool.get (packPath + "/silent")->frames, 1);
}

// 24-bit WAV files are trimmed on their stored integers: the last frame with a sample more than
// 90 dB under the peak (1.0 here: 265.3 steps of 2^-23) ends the sample, in either channel, at any
// place in a run of eight samples or in the ones after the last full run.
TEST_F (SamplePoolTest, TwentyFourBitWavFilesTrimAfterTheirLastLoudFrame)
{
    constexpr float step = 1.0f / 8388608.0f;
    struct Case
    {
        int channels, frame, channel;
        float level; // in steps of 2^-23
        int expected;
    };
    // 266 steps lie just over the threshold and keep the frame; 265 lie just under it, so the
    // sample shrinks to the peak at frame 0 and has length 1. The other places test the run edges:
    // counted from 0 in eights, frame 7 ends the first run, 8991 ends the last but one and 8999
    // ends the last.
    const Case cases[] = {
        { 1, 5000, 0, 266.0f, 5001 }, { 1, 5000, 0, 265.0f, 1 },     { 1, 8999, 0, -266.0f, 9000 },
        { 1, 8998, 0, 300.0f, 8999 }, { 1, 8991, 0, 300.0f, 8992 },   { 1, 8990, 0, 300.0f, 8991 },
        { 1, 7, 0, 300.0f, 8 },       { 1, 1, 0, 300.0f, 2 },         { 2, 4000, 1, 266.0f, 4001 },
        { 2, 8999, 1, -300.0f, 9000 }, { 2, 8999, 0, 300.0f, 9000 },  { 2, 3, 1, 265.0f, 1 },
    };
    int index = 0;
    for (const auto& c : cases)
    {
        std::vector<std::vector<float>> channels ((std::size_t) c.channels, std::vector<float> (9000, 0.0f));
        // The largest positive 24-bit value is 8388607 steps, one less than 1.0.
        channels[0][0] = 1.0f - step;
        for (auto& channel : channels)
            for (std::size_t i = 9; i < channel.size(); i += 17)
                channel[i] = (i % 2 == 0 ? 8.0f : -8.0f) * step; // quiet, far under the threshold
        // The peak is taken over both channels together. In the last case channel 1 reaches only
        // 265 steps; measured against its own peak that would be loud, but against channel 0 it is
        // quiet and the result is 1. The level goes in after the quiet values, so they cannot
        // overwrite it.
        channels[(std::size_t) c.channel][(std::size_t) c.frame] = c.level * step;
        const auto path = pathIn (env, "trim" + std::to_string (index++) + ".wav");
        sampler::testing::WavSpec spec;
        spec.bits = 24;
        writeWav (path, channels, spec);
        SamplePool pool (settings());
        EXPECT_EQ (pool.get (path)->frames, c.expected) << c.channels << " channels, loud frame " << c.frame;
    }
}

TEST_F (SamplePoolTest, GetLoadsAPendingPackPlaceholderBeforeReturningIt)
{
    PackWriter writer;
    writer.add (packSample ("s", 2, 20000));
    writer.writeTo (packPath);
    SamplePool pool (settings());
    // A placeholder knows its format, here two channels, before any audio is loaded; its empty
    // channel list marks it as pending.
    const auto placeholder = pool.entryFor (packPath + "/s");
    EXPECT_TRUE (placeholder->channels.empty());
    EXPECT_EQ (placeholder->channelCount, 2u);

    const auto sample = pool.get (packPath + "/s");
    // get fills the placeholder itself and does not swap in a new object, so code that already
    // holds the pointer sees the loaded data.
    EXPECT_EQ (sample, placeholder);
    ASSERT_EQ (sample->channels.size(), 2u);
    // The default preload of 16384 is shorter than the sample, so the head stops there.
    EXPECT_EQ (sample->channels[0].frames, 16384);
    EXPECT_EQ (progress.samplesObtained.load(), 1u);
    // Two channels of 16384 frames at 3 bytes each: 98304 bytes.
    EXPECT_EQ (progress.bytesLoaded.load(), 2u * 16384u * 3u);

    pool.load (placeholder); // no longer pending: nothing happens
    EXPECT_EQ (progress.samplesObtained.load(), 1u);
}

TEST_F (SamplePoolTest, PlaceholdersLoadOnceFromManyThreads)
{
    writeWav (wavPath, tones (2, 30000));
    SamplePool pool (settings());
    const auto placeholder = pool.entryFor (wavPath);
    // Asking twice for one path gives one object; otherwise two callers could each load their own
    // copy.
    EXPECT_EQ (pool.entryFor (wavPath), placeholder);
    std::vector<std::thread> threads;
    // Four threads ask for the same load at once. After the joins the counter must stand at 1,
    // which shows that one thread did the work and the others did not repeat it.
    for (int i = 0; i < 4; ++i)
        threads.emplace_back ([&] { pool.load (placeholder); });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ (placeholder->channels.size(), 2u);
    EXPECT_EQ (progress.samplesObtained.load(), 1u);
    EXPECT_EQ (pool.get (wavPath), placeholder);
}

// Loads of different samples must not queue behind one stripe mutex: placeholders made as piece
// building makes them (one heap object each, of one size) spread over the stripes.
TEST_F (SamplePoolTest, PlaceholdersOfAKitSpreadOverTheStripes)
{
    SamplePool pool (settings());
    std::vector<std::shared_ptr<SampleData>> placeholders;
    // Collects the distinct stripes that were hit; its size is compared with the full number of
    // stripes at the end.
    std::set<int> stripes;
    writeWav (wavPath, tones (1, 16));
    for (int i = 0; i < 1024; ++i)
    {
        const auto path = pathIn (env, "take" + std::to_string (i) + ".wav");
        // Hard links give 1024 different paths to one tiny file, so the pool makes 1024
        // placeholders while the audio is written once.
        std::filesystem::create_hard_link (wavPath, path);
        // The vector keeps the placeholders alive. The stripe is chosen from the object's pointer,
        // and a freed object's address could be used again, which would spoil the spread.
        placeholders.push_back (pool.entryFor (path));
        const int stripe = SamplePool::stripeOf (placeholders.back().get());
        ASSERT_GE (stripe, 0);
        ASSERT_LT (stripe, SamplePool::stripeCount);
        stripes.insert (stripe);
    }
    // 1024 evenly spread choices leave a stripe unused with odds of about 64 * e^-16.
    EXPECT_EQ ((int) stripes.size(), SamplePool::stripeCount);
    // The same object must map to the same stripe each time, or two threads loading it could lock
    // different mutexes and both go ahead.
    EXPECT_EQ (SamplePool::stripeOf (placeholders.front().get()), SamplePool::stripeOf (placeholders.front().get()));
}

// A placeholder for an unchanged WAV file that the measure cache describes takes its rate and
// channels from the cache without reading the file; a stale or implausible record sends it to the
// file's header.
TEST_F (SamplePoolTest, PlaceholdersOfFilesTheCacheDescribesTakeTheCachedFormat)
{
    writeWav (wavPath, tones (2, 3000)); // 48 kHz, two channels
    const auto stamp = fileStampOf (wavPath);
    ASSERT_TRUE (stamp.has_value());
    struct Case
    {
        const char* what;
        std::uint64_t size;
        double rate;
        std::int32_t channels;
        double expectedRate;
        std::uint32_t expectedChannels;
    };
    // The cached record says 44.1 kHz mono while the file is 48 kHz stereo, so the resulting
    // format shows which of the two was used. Only the first record has the right size and a
    // plausible format; a wrong size, 0 or 3 channels, or a rate of 0 falls back to the file's
    // header.
    const std::vector<Case> cases {
        { "current record", stamp->size, 44100.0, 1, 44100.0, 1 },
        { "another size", stamp->size + 1, 44100.0, 1, 48000.0, 2 },
        { "no channels", stamp->size, 44100.0, 0, 48000.0, 2 },
        { "three channels", stamp->size, 44100.0, 3, 48000.0, 2 },
        { "no rate", stamp->size, 0.0, 1, 48000.0, 2 },
    };
    for (const auto& c : cases)
    {
        drums::MeasureCache cache;
        // Records are found by the file's full path, the same text that is passed to entryFor.
        cache.entries[wavPath] = { c.size, stamp->modified, c.rate, 3000, c.channels, 16, 0, 44 };
        auto s = settings();
        s.measureCache = &cache;
        SamplePool pool (s);
        const auto placeholder = pool.entryFor (wavPath);
        EXPECT_EQ (placeholder->rate, c.expectedRate) << c.what;
        EXPECT_EQ (placeholder->channelCount, c.expectedChannels) << c.what;
        // The placeholder carries the size and time of the file on disk, whichever source its
        // format came from.
        EXPECT_EQ (placeholder->stampA, stamp->size) << c.what;
        EXPECT_EQ (placeholder->stampB, (std::uint64_t) stamp->modified) << c.what;
    }

    // A described file that cannot be read fails here, as it would without the cache.
    ASSERT_EQ (::chmod (wavPath.c_str(), 0), 0);
    if (::access (wavPath.c_str(), R_OK) != 0) // a process with every right reads it anyway
    {
        drums::MeasureCache cache;
        // This record fits the file in size, time and format, so the missing read permission is
        // the only thing left that can make entryFor fail.
        cache.entries[wavPath] = { stamp->size, stamp->modified, 48000.0, 3000, 2, 16, 0, 44 };
        auto s = settings();
        s.measureCache = &cache;
        SamplePool pool (s);
        EXPECT_EQ (errorOf ([&] { pool.entryFor (wavPath); }), wavPath + ": not a readable WAVE file");
    }
    ASSERT_EQ (::chmod (wavPath.c_str(), 0600), 0);
}

TEST_F (SamplePoolTest, FailuresAreKeptPerPathWithTheirExactText)
{
    writeWav (wavPath, tones (3, 100));
    PackWriter writer;
    writer.add (packSample ("s", 1, 100));
    writer.writeTo (packPath);
    const auto missingPack = pathIn (env, "gone.hsamples");
    const auto notWav = pathIn (env, "notes.txt");
    writeBytes (notWav, { 'h', 'i' });

    SamplePool pool (settings());
    struct Case
    {
        std::string path, message;
    };
    // Four ways to fail: too many channels, a name the pack does not hold, a pack that does not
    // exist and a file that is not a WAVE file. For the missing pack the message names the pack
    // alone, yet the failure is filed under the full path that was asked for.
    const std::vector<Case> cases {
        { wavPath, wavPath + ": 3 channels (at most 2)" },
        { packPath + "/t", packPath + "/t: not in " + packPath },
        { missingPack + "/s", missingPack + ": cannot open" },
        { notWav, notWav + ": not a RIFF WAVE file" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (errorOf ([&] { pool.get (c.path); }), c.message);
        // Indexing a path that was not recorded gives an empty text, so a missing record fails
        // this comparison too.
        EXPECT_EQ (pool.failures()[c.path], c.message);
    }
    EXPECT_EQ (errorOf ([&] { pool.entryFor (wavPath); }), wavPath + ": 3 channels (at most 2)");
    // entryFor and get word this failure differently: entryFor says "not a readable WAVE file"
    // where get says "not a RIFF WAVE file".
    EXPECT_EQ (errorOf ([&] { pool.entryFor (notWav); }), notWav + ": not a readable WAVE file");

    // A later success removes the path's failure.
    writeWav (wavPath, tones (2, 100));
    // Sets a time far from that of the first write, so the rewritten file is plainly a changed
    // one.
    setModified (wavPath, 5000);
    EXPECT_NO_THROW (pool.get (wavPath));
    EXPECT_EQ (pool.failures().count (wavPath), 0u);
    // Four paths failed and one has since loaded, so three remain. The failed entryFor calls added
    // none, as they used paths already recorded.
    EXPECT_EQ (pool.failures().size(), 3u);
}

TEST_F (SamplePoolTest, ChangedWavFileIsReadAgainAndOldDataStaysValid)
{
    writeWav (wavPath, { std::vector<float> (1000, 0.25f) });
    setModified (wavPath, 1000);
    SamplePool pool (settings());
    const auto first = pool.get (wavPath);
    // While the file is unchanged, a second get returns the same object.
    EXPECT_EQ (pool.get (wavPath), first);

    // The new file has the same length as the old one, so the modification time set next is what
    // tells the two apart.
    writeWav (wavPath, { std::vector<float> (1000, -0.5f) });
    setModified (wavPath, 2000);
    const auto second = pool.get (wavPath);
    // The old object is not refilled in place. Whoever still plays it keeps reading 0.25 from its
    // own head while new callers get -0.5.
    EXPECT_NE (second, first);
    float a = 0, b = 0;
    SampleData::readHead (first->channels[0], 10, 1, &a);
    SampleData::readHead (second->channels[0], 10, 1, &b);
    EXPECT_NEAR (a, 0.25f, 1e-6f);
    EXPECT_NEAR (b, -0.5f, 1e-6f);
}

TEST_F (SamplePoolTest, ChangedPackIsReopenedIntoANewArena)
{
    PackWriter writer;
    writer.add (packSample ("s", 1, 5000));
    writer.writeTo (packPath);
    setModified (packPath, 1000);
    SamplePool pool (settings());
    const auto first = pool.get (packPath + "/s");
    // The pack's bytes stay as they are; a new modification time alone makes the pool open it
    // again.
    setModified (packPath, 2000);
    const auto second = pool.get (packPath + "/s");
    // The first sample is still held here, so its pack and arena are alive and the new ones cannot
    // have been given the same addresses.
    EXPECT_NE (first->pack, second->pack);
    EXPECT_NE (first->head, second->head);
    // The time is kept in nanoseconds: 2000 seconds become 2 * 10^12.
    EXPECT_EQ (second->pack->modificationTime(), 2000LL * 1000000000LL);
}

TEST_F (SamplePoolTest, PoolsShareDecodedSamplesOfEqualSettings)
{
    PackWriter writer;
    writer.add (packSample ("s", 2, 40000));
    writer.writeTo (packPath);
    writeWav (wavPath, tones (2, 40000));

    SharedSamples shared;
    // Pools a and b have equal settings and can share. The third keeps heads of 32768 frames
    // instead of 16384, so data decoded for the others would be too short for it.
    SamplePool a (settings (16384, &shared)), b (settings (16384, &shared)), other (settings (32768, &shared));
    for (const auto& path : { packPath + "/s", wavPath })
    {
        SCOPED_TRACE (path);
        const auto fromA = a.get (path);
        const auto fromB = b.get (path);
        const auto fromOther = other.get (path);
        EXPECT_NE (fromA, fromB); // each pool has its own view...
        ASSERT_NE (fromA->shared, nullptr);
        EXPECT_EQ (fromA->shared, fromB->shared); // ...of one decoded sample
        // Both views point at the same bytes, so a second pool costs no second copy of the head.
        EXPECT_EQ (fromA->channels[1].data, fromB->channels[1].data);
        EXPECT_NE (fromOther->shared, fromA->shared);
        EXPECT_EQ (fromOther->channels[0].frames, 32768);
        // The trimmed length depends on the audio and not on the preload, so it agrees even where
        // nothing is shared.
        EXPECT_EQ (fromA->frames, fromOther->frames);
    }
}

TEST_F (SamplePoolTest, SharedSamplesDecodeOnceForConcurrentRequests)
{
    SharedSamples shared;
    std::atomic<int> calls { 0 };
    std::vector<std::shared_ptr<const SampleData>> results (8);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop goes on while the threads run. Each thread
    // writes only its own element of a vector that is not resized, so the results need no lock.
    for (std::size_t i = 0; i < results.size(); ++i)
        threads.emplace_back ([&, i] {
            results[i] = shared.get ("key", [&] {
                ++calls;
                // Gives the other threads a chance to ask for the key while the first is still
                // decoding, which is the case under test.
                std::this_thread::yield();
                return std::make_shared<const SampleData>();
            });
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ (calls.load(), 1);
    // Callers that came late or had to wait receive the very object the one decode produced.
    for (const auto& r : results)
        EXPECT_EQ (r, results.front());
}

TEST_F (SamplePoolTest, HeadArenasAreSharedAlignedAndSizedToFit)
{
    SamplePool pool (settings());
    const auto small1 = pool.allocateHead ("p", 100);
    const auto small2 = pool.allocateHead ("p", 100);
    EXPECT_EQ (small1.arena, small2.arena);
    EXPECT_EQ (small1.arena->capacity, SamplePool::arenaBytes);
    // Heads start at multiples of 64 bytes, so a head of 100 bytes takes up 128.
    EXPECT_EQ (small2.bytes - small1.bytes, 128);
    EXPECT_EQ ((std::uintptr_t) small1.bytes % 64, 0u);

    // Large arenas start on a 2 MiB boundary (huge pages) and every byte of them can be written.
    EXPECT_EQ ((std::uintptr_t) small1.arena->base % HeadChunk::hugePageBytes, 0u);
    // 40 MiB goes into an arena of its own, made to measure with 64 bytes to spare, while small
    // heads share one of the standard size.
    const std::uint64_t big = 40u << 20;
    const auto large = pool.allocateHead ("p", big);
    EXPECT_NE (large.arena, small1.arena);
    EXPECT_EQ (large.arena->capacity, big + 64);
    // Writes the first and last byte, so a mapping that is too short would crash here.
    large.bytes[0] = 1;
    large.bytes[big - 1] = 2;
    EXPECT_EQ (large.bytes[0] + large.bytes[big - 1], 3);
    // A head asked for under another name is not placed in this arena, though it needs a single
    // byte.
    EXPECT_NE (pool.allocateHead ("q", 1).arena, large.arena);
}

// Heads of WAV files share arenas too: one head per file would cost a page fault per 4 KiB and an
// allocation per file. An arena lives as long as a head in it does.
TEST_F (SamplePoolTest, WavHeadsShareArenasThatLiveWithTheirHeads)
{
    const auto second = pathIn (env, "second.wav");
    writeWav (wavPath, tones (2, 3000));
    writeWav (second, tones (1, 5000));
    SamplePool pool (settings());
    auto a = pool.get (wavPath);
    auto b = pool.get (second);
    ASSERT_NE (a->head, nullptr);
    EXPECT_EQ (a->head, b->head);
    // The braces copy both pointers, but the copies end with the loop and do not keep the arena
    // alive for the checks below.
    for (const auto& sample : { a, b })
        for (const auto& channel : sample->channels)
        {
            const auto* bytes = static_cast<const std::uint8_t*> (channel.samples());
            EXPECT_EQ ((std::uintptr_t) bytes % 64, 0u);
            EXPECT_GE (bytes, sample->head->base);
            // Both channels lie wholly within the used part of the arena, so later heads, which
            // are carved behind it, cannot overlap them.
            EXPECT_LE (bytes + channel.storedBytes(), sample->head->base + sample->head->used);
        }
    // A weak pointer watches the arena without being one of its owners.
    const std::weak_ptr<HeadChunk> arena = a->head;
    a.reset();
    // Dropping a is not enough, since the pool has its own reference to the sample; the purge is
    // what lets go of that.
    pool.purgeUnused();
    EXPECT_FALSE (arena.expired()); // the second head still holds it
    b.reset();
    pool.purgeUnused();
    EXPECT_TRUE (arena.expired());
}

// The number of resident pages of [from, to), both 4 KiB aligned.
std::size_t residentPages (const std::uint8_t* from, const std::uint8_t* to)
{
    // mincore fills in one byte per page, so a range of 2 MiB needs 512 of them.
    std::vector<unsigned char> pages ((std::size_t) (to - from) / 4096);
    // A failed call returns SIZE_MAX, which no check for 0 resident pages can mistake for success.
    if (::mincore (const_cast<std::uint8_t*> (from), (std::size_t) (to - from), pages.data()) != 0)
        return SIZE_MAX;
    // Only the lowest bit says whether the page is resident; the other bits are reserved and have
    // to be masked off.
    return (std::size_t)std::count_if (pages.begin(), pages.end(),
                                       [] (unsigned char p) { return (p & 1) != 0; });
}

// Once a load has read its heads, the room its arenas keep for later heads stops being resident
// (a 2 MiB page carved in part would otherwise stay whole); the heads keep every byte, and heads
// carved afterwards get fresh room.
TEST_F (SamplePoolTest, ReleasingUnusedHeadRoomKeepsTheHeadsAndFreesTheRest)
{
    writeWav (wavPath, tones (2, 3000));
    SamplePool pool (settings());
    const auto wav = pool.get (wavPath);
    // Copies the stored bytes before the release, to compare them with what the heads hold
    // afterwards.
    std::vector<std::vector<std::uint8_t>> wavBytes;
    for (const auto& channel : wav->channels)
    {
        const auto* bytes = static_cast<const std::uint8_t*> (channel.samples());
        wavBytes.emplace_back (bytes, bytes + channel.storedBytes());
    }
    // Counted from a page boundary, 73 pages are 299008 bytes and the remaining 993 reach into the
    // next page. That page holds head bytes and free room together, so it must not be given back.
    constexpr std::uint64_t headBytes = 300001; // ends inside a 4 KiB page
    const auto head = pool.allocateHead ("p", headBytes);
    // The pattern runs through all 256 byte values, so a page that was cleared or moved by mistake
    // shows at once.
    for (std::uint64_t i = 0; i < headBytes; ++i)
        head.bytes[i] = (std::uint8_t) (i * 7 + 1);
    // Room past the heads made resident, as a 2 MiB page fault makes it.
    for (const auto* arena : {head.arena.get(), wav->head.get()})
        for (std::uint64_t i = arena->used + 8192; i < arena->capacity; i += 4096)
            arena->base[i] = 1;

    pool.releaseUnusedHeadRoom();

    for (const auto* arena : {head.arena.get(), wav->head.get()})
    {
        // Rounds the used size up to a whole page and the capacity down. With 300032 bytes used
        // the range starts at 303104, which leaves out the page that a head still shares.
        const auto* start = arena->base + ((arena->used + 4095) & ~std::uint64_t (4095));
        const auto* end = arena->base + (arena->capacity & ~std::uint64_t (4095));
        // An empty range would pass the next check without testing anything.
        ASSERT_LT (start, end);
        // This count has to come before the read below, because reading a released page makes it
        // resident again.
        EXPECT_EQ (residentPages (start, end), 0u) << "arena of " << arena->capacity << " bytes";
        EXPECT_EQ (arena->base[arena->used + 8192], 0); // handed back: reads as a fresh page
    }
    for (std::uint64_t i = 0; i < headBytes; ++i)
        ASSERT_EQ (head.bytes[i], (std::uint8_t) (i * 7 + 1)) << "byte " << i;
    for (std::size_t c = 0; c < wav->channels.size(); ++c)
    {
        const auto* bytes = static_cast<const std::uint8_t*> (wav->channels[c].samples());
        EXPECT_EQ (std::vector<std::uint8_t> (bytes, bytes + wavBytes[c].size()), wavBytes[c])
            << "channel " << c;
    }

    const auto next = pool.allocateHead ("p", 100000);
    // The new head must come from the arena that was just trimmed; in a fresh one the writes below
    // would say nothing about released room.
    ASSERT_EQ (next.arena, head.arena);
    for (std::uint64_t i = 0; i < 100000; ++i)
        next.bytes[i] = (std::uint8_t) (i * 3);
    for (std::uint64_t i = 0; i < 100000; ++i)
        ASSERT_EQ (next.bytes[i], (std::uint8_t) (i * 3)) << "byte " << i;
    // The new head starts right behind the old one, so the old head's last byte is the first to
    // suffer if the two overlap. Its value is 300000 * 7 + 1 modulo 256, which is 33.
    EXPECT_EQ (head.bytes[headBytes - 1], (std::uint8_t) ((headBytes - 1) * 7 + 1));
}

TEST_F (SamplePoolTest, IntegerHeadsScaleToTheChannelPeak)
{
    const std::vector<float> samples { 0.5f, -0.25f, 0.0f };
    SampleData::Channel c24, c16;
    convertSamples (c24, samples.data(), 3, SampleData::int24Format, nullptr);
    convertSamples (c16, samples.data(), 3, SampleData::int16Format, nullptr);
    EXPECT_EQ (c24.scale, 0.5f / 8388607.0f);
    // The peak of 0.5 becomes the top level, 8388607 or 0x7FFFFF, stored with its lowest byte
    // first: FF FF 7F.
    EXPECT_EQ (c24.packed24[0], 0xFF);
    EXPECT_EQ (c24.packed24[1], 0xFF);
    EXPECT_EQ (c24.packed24[2], 0x7F);
    EXPECT_EQ (c16.shorts[0], 32767);
    float out[3];
    SampleData::readHead (c24, 0, 3, out);
    // -0.25 falls about halfway between two levels, so up to half a step is lost: 3e-8 here, and
    // about 8e-6 for the 16-bit head, which is why that one gets a wider tolerance.
    EXPECT_NEAR (out[1], -0.25f, 1e-7f);
    // The read starts at frame 1, so out[0] is the second sample and out[1] the third.
    SampleData::readHead (c16, 1, 2, out);
    EXPECT_NEAR (out[0], -0.25f, 1e-4f);
    EXPECT_EQ (out[1], 0.0f);

    SampleData::Channel silent;
    // The temporary vector lives until the end of this statement, long enough for the call to read
    // from it.
    convertSamples (silent, std::vector<float> (4, 0.0f).data(), 4, SampleData::int24Format, nullptr);
    // Silence has a peak of 0, and peak / limit would make the scale 0 as well; it is set to 1
    // instead, so that dividing by it stays defined.
    EXPECT_EQ (silent.scale, 1.0f);
}

TEST_F (SamplePoolTest, DecodeFramesClampsAndServesHeadsWithoutTheFile)
{
    const auto signal = tones (1, 20000, 48000, 24);
    writeWav (wavPath, signal, { 24 });
    SamplePool pool (settings (16384));
    const auto sample = pool.get (wavPath);
    // A negative count gives an empty channel and no error.
    EXPECT_TRUE (SampleData::decodeFrames (*sample, -5)[0].empty());
    ::unlink (wavPath.c_str());
    // The file has been deleted by now, so these 16384 frames, exactly the head, can only come
    // from memory.
    const auto head = SampleData::decodeFrames (*sample, 16384);
    ASSERT_EQ (head[0].size(), 16384u);
    EXPECT_NEAR (head[0][16383], signal[0][16383], 1e-6f);
    // One frame more than the head holds needs the file, so the call fails with the path in its
    // text and does not return a shortened result.
    EXPECT_EQ (errorOf ([&] { SampleData::decodeFrames (*sample, 16385); }), wavPath + ": cannot open");
}

TEST_F (SamplePoolTest, PurgeDropsWhatOnlyThePoolAndTheRegistryHoldUnlessTheLockIsBusy)
{
    PackWriter writer;
    writer.add (packSample ("s", 1, 20000));
    writer.writeTo (packPath);
    writeWav (wavPath, tones (1, 20000));

    SharedSamples shared;
    SamplePool pool (settings (16384, &shared));
    auto held = pool.get (wavPath);
    // The returned pointer is dropped at once, which leaves only the pool and the registry holding
    // this sample.
    pool.get (packPath + "/s"); // nobody keeps this one
    ASSERT_EQ (pool.entryCount(), 2u);
    ASSERT_EQ (shared.entryCount(), 2u);

    // A loading thread holding the pool's lock: the purge is skipped, never waited for.
    {
        // The lock is taken on this thread and the purge runs on another, because a thread must
        // not try to lock a std::mutex it already owns. The join sits inside the block so that the
        // lock stays busy for the whole call; a purge that waited for it would hang the test here.
        const std::lock_guard busy (pool.mutex());
        std::thread ([&] { pool.purgeUnused(); }).join();
    }
    EXPECT_EQ (pool.entryCount(), 2u);

    pool.purgeUnused();
    EXPECT_EQ (pool.entryCount(), 1u) << "the sample still held stays";
    EXPECT_EQ (shared.entryCount(), 1u) << "the registry drops the data nobody holds";
    // The entry that survived is the same object, not one loaded again.
    EXPECT_EQ (pool.get (wavPath), held);

    // With the last outside reference gone, the next purge empties both the pool and the registry.
    held.reset();
    pool.purgeUnused();
    EXPECT_EQ (pool.entryCount(), 0u);
    EXPECT_EQ (shared.entryCount(), 0u);
}
TEST_F (SamplePoolTest, ResidentBytesCountTheHeadsAndAnswerTheLastTotalWhileThePoolIsBusy)
{
    writeWav (wavPath, tones (2, 5000)); // 24-bit stereo: heads kept as 3-byte integers
    const auto second = pathIn (env, "second.wav");
    writeWav (second, tones (1, 2000));
    SamplePool pool (settings());
    EXPECT_EQ (pool.residentBytes(), 0u);
    const auto sample = pool.get (wavPath);
    // Makes sure the tone was not trimmed and fits the preload; the byte counts below rest on 5000
    // frames per channel.
    ASSERT_EQ (sample->channels[0].frames, 5000);
    EXPECT_EQ (pool.residentBytes(), 2u * 5000u * 3u);

    // Two signals fix the order between the threads: held says that the lock is taken, release
    // tells the holder to let go.
    std::promise<void> held, release;
    std::thread holder ([&]
                        {
                            const std::lock_guard lock (pool.mutex());
                            held.set_value();
                            release.get_future().wait();
                        });
    // Without this wait the query could run before the lock is taken and would not meet a busy
    // pool.
    held.get_future().wait();
    EXPECT_EQ (pool.residentBytes(), 2u * 5000u * 3u) << "a busy pool answers its last total at once";
    // Must come before the join, as the holder sleeps until it is released.
    release.set_value();
    holder.join();

    const auto other = pool.get (second);
    ASSERT_EQ (other->channels[0].frames, 2000);
    // With the lock free again the total is counted anew: 30000 bytes for the stereo file and 6000
    // for the mono one.
    EXPECT_EQ (pool.residentBytes(), 2u * 5000u * 3u + 2000u * 3u);
}

} // namespace
} // namespace halvek::sampler
