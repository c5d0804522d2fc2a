// Decoding pack blocks: every stored format round-trips, short and foreign blocks fail, and the
// integer scales match between PCM and FLAC.
#include "sampler/samples/BlockDecoding.h"

#include "tests/sampler/samples/SampleFixtures.h"

#include "kit/seal/ContentKeyRing.h"

namespace halvek::sampler
{
namespace
{
using namespace testing;

class BlockDecodingTest : public halvek::test::IsolatedTest
{
protected:
    // Every pack of a test goes to this one path. The loops below hold their pack only within an
    // iteration, so it is closed before the next write replaces the file.
    std::string path = pathIn (env, "blocks.hsamples");

    std::shared_ptr<const SamplesFile> write (PackWriter& writer)
    {
        writer.writeTo (path);
        return SamplesFile::open (path);
    }

    // Decodes every block of the entry into whole channels.
    static std::vector<std::vector<float>> decodeAll (const SamplesFile& pack, const SamplesFile::Entry& e)
    {
        // One scratch serves all blocks in turn, so a block that depended on leftovers of the one
        // before would show up as wrong samples.
        DecodeScratch scratch;
        std::vector<std::vector<float>> out (e.channels, std::vector<float> ((std::size_t) e.frames));
        for (int k = 0; k < e.blockCount(); ++k)
        {
            ChannelOutputs outputs {};
            // Block k starts at frame k * framesPerBlock of each channel: with 4096 frames per
            // block, block 2 is written from frame 8192 on. Entries of `outputs` beyond the
            // entry's channels stay null.
            for (std::size_t c = 0; c < out.size(); ++c)
                outputs[c] = out[c].data() + (std::size_t) k * (std::size_t) e.framesPerBlock;
            // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and
            // cannot be used in a function that returns one.
            EXPECT_TRUE (decodeBlock (scratch, pack, e, k, outputs)) << "block " << k;
        }
        return out;
    }
};

struct StoredFormat
{
    PackCodec codec;
    int bits;
    bool isFloat;
    int channels;
};

TEST_F (BlockDecodingTest, EveryStoredFormatDecodesToTheWrittenSamples)
{
    const std::vector<StoredFormat> formats {
        { PackCodec::pcm, 16, false, 1 },  { PackCodec::pcm, 24, false, 2 }, { PackCodec::pcm, 32, false, 2 },
        { PackCodec::pcm, 32, true, 1 },   { PackCodec::flac, 16, false, 1 }, { PackCodec::flac, 16, false, 2 },
        { PackCodec::flac, 24, false, 2 }, { PackCodec::flac, 32, false, 1 },
    };
    for (const auto& f : formats)
    {
        SCOPED_TRACE ((f.codec == PackCodec::flac ? "flac " : "pcm ") + std::to_string (f.bits) + (f.isFloat ? " float " : " ")
                      + std::to_string (f.channels) + " channels");
        PackWriter writer;
        auto sample = packSample ("s", f.channels, 10000, f.codec, f.bits, f.isFloat, 44100);
        // Copied before the sample is moved into the writer, which leaves nothing to compare with
        // afterwards.
        const auto expected = sample.channels;
        writer.add (std::move (sample));
        const auto pack = write (writer);
        const auto& e = pack->entries().front();
        const auto decoded = decodeAll (*pack, e);
        // A float has a 24-bit significand, so 16 and 24 bit integers must come back exactly. A 32
        // bit integer can hold more digits than that, hence the small allowance; the test goes by
        // width alone, so 32 bit float gets it too.
        const float tolerance = f.bits == 32 ? 1e-7f : 0.0f;
        for (std::size_t c = 0; c < expected.size(); ++c)
            for (std::size_t i = 0; i < expected[c].size(); i += 1)
                ASSERT_NEAR (decoded[c][i], expected[c][i], tolerance) << "channel " << c << " frame " << i;
    }
}

TEST_F (BlockDecodingTest, LastBlockHoldsTheRemainingFrames)
{
    PackWriter writer;
    writer.add (packSample ("s", 1, 10000, PackCodec::flac, 16));
    const auto pack = write (writer);
    const auto& e = pack->entries().front();
    // 10000 frames in blocks of 4096 leave 10000 - 2 * 4096 = 1808 for block 2.
    EXPECT_EQ (e.framesInBlock (2), 1808);
    // The buffer has room for a full block and is filled with 7, a value outside the range of the
    // samples, so that a write past frame 1808 would be visible.
    std::vector<float> out (4096, 7.0f);
    DecodeScratch scratch;
    // A mono entry needs only the first output; the second may be null.
    ASSERT_TRUE (decodeBlock (scratch, *pack, e, 2, { out.data(), nullptr }));
    EXPECT_EQ (out[1808], 7.0f); // nothing written past the block's frames
}

TEST_F (BlockDecodingTest, BlockIndexOutsideTheEntryFails)
{
    PackWriter writer;
    writer.add (packSample ("s", 1, 10000));
    const auto pack = write (writer);
    const auto& e = pack->entries().front();
    DecodeScratch scratch;
    std::vector<float> out (4096);
    // The entry has blocks 0 to 2, so 3 is the first index past the end and -1 the nearest one
    // before the start.
    EXPECT_FALSE (decodeBlock (scratch, *pack, e, 3, { out.data(), nullptr }));
    EXPECT_FALSE (decodeBlock (scratch, *pack, e, -1, { out.data(), nullptr }));
    // Reading the bytes has to refuse the index by itself as well, not only through the decoder.
    EXPECT_FALSE (readBlockBytes (*pack, e, 3, scratch));
}

TEST_F (BlockDecodingTest, FlacFramesOfAnotherShapeFail)
{
    // The index claims a format the stored FLAC frames do not have.
    struct Case
    {
        const char* what;
        std::function<void (PackEntryFields&)> edit;
    };
    const std::vector<Case> cases {
        { "24 bits where 16 are stored", [] (PackEntryFields& e) { e.bits = 24; } },
        { "two channels where one is stored", [] (PackEntryFields& e) { e.channels = 2; } },
        { "a block size other than the frame's",
          [] (PackEntryFields& e) {
              // 8000 frames in blocks of 4000 still make two blocks, as the 8192 stored frames in
              // blocks of 4096 do. The block count therefore stays right and only the size
              // disagrees with the FLAC frames.
              e.framesPerBlock = 4000;
              e.frames = 8000;
          } },
        { "two frames in one block",
          [] (PackEntryFields& e) {
              // Blocks 0 and 1 merged into one block that claims 8192 frames.
              e.framesPerBlock = 8192;
              e.blockCount = 1;
              e.frames = 8192;
              // Offsets and peaks shrink to one element each to agree with the block count of 1,
              // so that the entry is consistent in itself and the failure comes from the second
              // frame.
              e.blockOffsets = { 0 };
              e.blockPeaks = { 0.8f };
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PackWriter writer;
        writer.add (packSample ("s", 1, 8192, PackCodec::flac, 16));
        writer.editEntries = [&] (std::vector<PackEntryFields>& entries) { c.edit (entries.front()); };
        const auto pack = write (writer);
        const auto& e = pack->entries().front();
        // Both buffers take their size from the edited entry and both are always passed, so every
        // claimed shape, two channels or 8192 frames included, has room for its output.
        std::vector<float> a ((std::size_t) e.framesPerBlock), b ((std::size_t) e.framesPerBlock);
        DecodeScratch scratch;
        EXPECT_FALSE (decodeBlock (scratch, *pack, e, 0, { a.data(), b.data() }));
    }
}

TEST_F (BlockDecodingTest, IntegerScalesMatchBetweenPcmAndFlac)
{
    struct Case
    {
        int bits;
        float value;
        float expected;
    };
    // Full scale is 2^(bits - 1). At 24 bits 1.0 would need 8388608, one more than the largest
    // integer, so it is stored one step lower and reads back just under 1; -1.0 has an exact
    // integer and survives. All three expected values are exact floats, which allows the
    // comparison without tolerance.
    const std::vector<Case> cases {
        { 16, -1.0f, -1.0f },                        // stored -32768
        { 24, 1.0f, 8388607.0f / 8388608.0f },       // stored 8388607
        { 32, 0.5f, 0.5f },                          // stored 2^30
    };
    for (const auto& c : cases)
        for (const auto codec : { PackCodec::pcm, PackCodec::flac })
        {
            SCOPED_TRACE (std::to_string (c.bits) + (codec == PackCodec::flac ? " flac" : " pcm"));
            PackSample s;
            s.name = "s";
            s.codec = codec;
            s.bits = c.bits;
            s.channels = { std::vector<float> (64, c.value) };
            s.channels[0][1] = 0.0f; // not constant, so FLAC stores real residuals
            PackWriter writer;
            writer.add (s);
            const auto pack = write (writer);
            std::vector<float> out (64);
            DecodeScratch scratch;
            ASSERT_TRUE (decodeBlock (scratch, *pack, pack->entries().front(), 0, { out.data(), nullptr }));
            EXPECT_EQ (out[0], c.expected);
        }
}

TEST_F (BlockDecodingTest, StoredNonFiniteFloatsReadAsZero)
{
    PackSample s;
    s.name = "s";
    s.bits = 32;
    s.isFloat = true;
    s.channels = { { 0.25f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                     -std::numeric_limits<float>::infinity() } };
    PackWriter writer;
    writer.add (s);
    // The index states 0.25, the largest magnitude left once the three non-finite samples read as
    // zero.
    writer.editEntries = [] (std::vector<PackEntryFields>& e) { e.front().blockPeaks = { 0.25f }; };
    const auto pack = write (writer);
    // Filled with 9 so that the zeros expected below must have been written by the decoder.
    std::vector<float> out (4, 9.0f);
    DecodeScratch scratch;
    ASSERT_TRUE (decodeBlock (scratch, *pack, pack->entries().front(), 0, { out.data(), nullptr }));
    EXPECT_EQ (out, (std::vector<float> { 0.25f, 0.0f, 0.0f, 0.0f }));
}

TEST_F (BlockDecodingTest, SealedBlocksAreUnsealedAsTheyAreRead)
{
    const auto key = randomContentKey();
    // Neither opening a pack nor decoding a block takes a key here, so the key has to be in the
    // ring before the first pack is read.
    addContentKey (key);
    for (const auto codec : { PackCodec::pcm, PackCodec::flac })
    {
        PackWriter writer (2);
        writer.packId (fixturePackId()).sealWith (key);
        auto sample = packSample ("s", 2, 9000, codec, 24);
        const auto expected = sample.channels;
        writer.add (std::move (sample));
        const auto pack = write (writer);
        // Without this check a pack written unsealed by mistake would pass the comparison below
        // just as well.
        ASSERT_TRUE (pack->isSealed());
        // Compared exactly, which 24 bits allow for both codecs.
        EXPECT_EQ (decodeAll (*pack, pack->entries().front()), expected);
    }
}
} // namespace
} // namespace halvek::sampler
