// Reading WAV files: the accepted formats, the exact messages, trimming, heads and the measure
// cache's head-only fast path.
#include "sampler/samples/ReadWavFormat.h"
#include "sampler/samples/WavReader.h"
#include "sampler/samples/WavSampleLoading.h"

#include "tests/sampler/samples/SampleFixtures.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace halvek::sampler
{
namespace
{
using namespace testing;

// Checks WavReader::open, loadWavSample and readWavFormat against files that the tests write
// themselves. A test puts its bytes or tones at the fixture's path and reads them back, so what
// was written serves as the expected result. Failure shows differently at each entrance: open
// returns a flag and a message, the loader throws, and the probe reports zero channels. The cache
// tests depend on order, because one load fills or replaces the MeasureCache entry that the next
// one consults, and that entry is tied to the file's size and modification time.
class WavReaderTest : public halvek::test::IsolatedTest
{
protected:
    std::string path = pathIn (env, "take.wav");

    // Opens whatever path names at the moment, expects failure with zero channels, and hands back
    // the message. It uses EXPECT because gtest's ASSERT macros can only return from a void
    // function.
    std::string openError()
    {
        std::string error;
        const auto result = WavReader::open (path, &error);
        EXPECT_FALSE (result.ok);
        EXPECT_EQ (result.channels, 0);
        return error;
    }

    // Sets the file's modification time to a fixed second, so that a rewrite can change it.
    void setModified (std::int64_t seconds)
    {
        // The two entries are access time and modification time, both on a whole second so that
        // the cached stamp can be compared with an exact number. A failed ASSERT leaves this
        // helper but does not end the calling test.
        const timespec times[2] = { { seconds, 0 }, { seconds, 0 } };
        ASSERT_EQ (::utimensat (AT_FDCWD, path.c_str(), times, 0), 0);
    }
};

TEST_F (WavReaderTest, AcceptedFormatsReadAsTheWrittenSamples)
{
    struct Case
    {
        WavSpec spec;
        int channels;
    };
    const std::vector<Case> cases {
        { { 16, 1, false, 44100 }, 1 }, { { 24, 1, false, 48000 }, 2 }, { { 32, 1, false, 48000 }, 2 },
        { { 32, 3, false, 44100 }, 1 }, { { 24, 1, true, 48000 }, 2 },  { { 32, 3, true, 48000 }, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("tag " + std::to_string (c.spec.formatTag) + " bits " + std::to_string (c.spec.bits)
                      + (c.spec.extensible ? " extensible" : ""));
        // The tones are made for the bit depth of the file. One 16-bit step is 1/32768, about
        // 3e-5, so the 1e-7 comparison below can pass only if the tones already lie on values the
        // format can store.
        const auto written = tones (c.channels, 3000, c.spec.rate, c.spec.formatTag == 3 ? 32 : c.spec.bits);
        writeWav (path, written, c.spec);
        const auto result = WavReader::open (path);
        ASSERT_TRUE (result.ok);
        EXPECT_EQ (result.channels, c.channels);
        EXPECT_EQ (result.rate, c.spec.rate);
        EXPECT_EQ (result.bits, c.spec.bits);
        EXPECT_EQ (result.floatFlag, c.spec.formatTag == 3);
        // A plain header is 12 bytes of RIFF and WAVE, 8 + 16 of fmt chunk and 8 of data chunk
        // header, 44 in all. The extensible fmt body has 40 bytes instead of 16, which gives 68.
        EXPECT_EQ (result.dataOffset, c.spec.extensible ? 68 : 44);
        for (int ch = 0; ch < c.channels; ++ch)
            for (std::size_t i = 0; i < written[0].size(); ++i)
                ASSERT_NEAR (result.samples[(std::size_t) ch][i], written[(std::size_t) ch][i], 1e-7f);
    }
}

TEST_F (WavReaderTest, DamagedAndForeignFilesFailWithTheirExactMessage)
{
    // A valid file to damage: bytes 0 to 11 are the RIFF header, 12 to 35 the fmt chunk, and the
    // data chunk starts at 36.
    const auto good = wavBytes (tones (2, 10));
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::string message;
    };
    // The lengths used below each stop at a border: 11 is one byte short of the RIFF header, 17
    // leaves 5 of the 8 bytes of a chunk header, and 36 ends right after the fmt chunk.
    auto truncatedTo = [&] (std::size_t n) { return std::vector<std::uint8_t> (good.begin(), good.begin() + (long) n); };
    // Byte 16 is the low byte of the fmt chunk's little-endian size, which is 16 in a plain PCM
    // file.
    auto shortFmt = good;
    shortFmt[16] = 14; // "fmt " chunk of 14 bytes
    auto noData = truncatedTo (36);
    std::vector<Case> cases {
        { "11 bytes", truncatedTo (11), "not a RIFF WAVE file" },
        { "not RIFF", [&] { auto b = good; b[0] = 'X'; return b; }(), "not a RIFF WAVE file" },
        { "not WAVE", [&] { auto b = good; b[8] = 'X'; return b; }(), "not a RIFF WAVE file" },
        { "header and 5 bytes", truncatedTo (17), "no fmt chunk" },
        { "fmt chunk of 14 bytes", shortFmt, "no fmt chunk" },
        { "no data chunk", noData, "no data chunk" },
        { "8-bit PCM", wavBytes (tones (1, 10), { 8, 1 }), "unsupported sample format" },
        { "64-bit float", wavBytes (tones (1, 10), { 64, 3 }), "unsupported sample format" },
        { "24-bit float", wavBytes (tones (1, 10), { 24, 3 }), "unsupported sample format" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        writeBytes (path, c.bytes);
        EXPECT_EQ (openError(), path + ": " + c.message);
    }

    path = pathIn (env, "absent.wav");
    EXPECT_EQ (openError(), path + ": cannot open");
    // A directory exists but is no WAV file; it must give the same message as a missing path.
    path = env.root().getFullPathName().toStdString();
    EXPECT_EQ (openError(), path + ": cannot open");
}

TEST_F (WavReaderTest, PartialLastFrameIsIgnored)
{
    // One stereo 16-bit frame takes 4 bytes, so the file holds 44 + 4 bytes before the three extra
    // ones. Byte 40 is the low byte of the data size; 7 / 4 leaves one whole frame.
    auto bytes = wavBytes (tones (2, 1));
    bytes.push_back (1);
    bytes.push_back (2);
    bytes.push_back (3);
    bytes[40] = 7; // the data chunk claims 7 bytes: one stereo 16-bit frame and 3 bytes
    writeBytes (path, bytes);
    const auto result = WavReader::open (path);
    ASSERT_TRUE (result.ok);
    EXPECT_EQ (result.samples[0].size(), 1u);
}

// The reader itself opens six channels without complaint; the limit of two belongs to
// loadWavSample, which reports it by throwing. FAIL catches a load that returns normally.
TEST_F (WavReaderTest, MoreThanTwoChannelsIsRefusedByTheLoader)
{
    writeWav (path, tones (6, 100));
    EXPECT_TRUE (WavReader::open (path).ok);
    try
    {
        loadWavSample ({}, path, std::nullopt);
        FAIL() << "loaded";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ (std::string (e.what()), path + ": 6 channels (at most 2)");
    }
}

TEST_F (WavReaderTest, TrimKeepsFramesUpToTheLastLoudOne)
{
    // Against the peak of 1.0, 60 dB down is 0.001. Frame 999 at 0.0011 is above that and frame
    // 1500 at 0.0009 is below, so 999 is the last loud frame and 1000 frames remain.
    std::vector<float> samples (5000, 0.0f);
    samples[0] = 1.0f;
    samples[999] = 0.0011f;
    samples[1500] = 0.0009f;
    struct Case
    {
        float trimDb;
        std::vector<float> samples;
        int frames;
    };
    // A trimDb of 0 turns trimming off and keeps all 5000 frames. A silent file has no loud frame,
    // yet still keeps one, so the sample is not empty.
    const std::vector<Case> cases {
        { 60.0f, samples, 1000 },
        { 0.0f, samples, 5000 },
        { 60.0f, std::vector<float> (5000, 0.0f), 1 },
    };
    for (const auto& c : cases)
    {
        writeWav (path, { c.samples }, { 32, 3 });
        SampleLoadSettings settings;
        settings.trimDb = c.trimDb;
        settings.storageFormat = SampleData::floatFormat;
        EXPECT_EQ (loadWavSample (settings, path, std::nullopt)->frames, c.frames);
    }
}

TEST_F (WavReaderTest, HeadHoldsThePreloadFramesInTheStorageFormat)
{
    const auto written = tones (2, 10000, 44100, 16);
    writeWav (path, written, { 16, 1, false, 44100 });
    struct Case
    {
        int preload;
        int headFrames;
    };
    // A preload longer than the file is cut to its 10000 frames, and 0 means the whole file. The
    // sample's own frame count stays 10000 even when the head holds 4000.
    for (const auto c : { Case { 16384, 10000 }, Case { 4000, 4000 }, Case { 0, 10000 } })
        for (const int format : { 0, 1, 2 })
        {
            SampleLoadSettings settings;
            settings.preloadFrames = c.preload;
            settings.storageFormat = format;
            settings.trimDb = 0;
            const auto sample = loadWavSample (settings, path, std::nullopt);
            ASSERT_EQ (sample->channels.size(), 2u);
            EXPECT_EQ (sample->frames, 10000);
            EXPECT_EQ (sample->rate, 44100);
            EXPECT_EQ (sample->dataOffset, 44u);
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto& head = sample->channels[(std::size_t) ch];
                EXPECT_EQ (head.format, format);
                ASSERT_EQ (head.frames, c.headFrames);
                std::vector<float> out ((std::size_t) head.frames);
                SampleData::readHead (head, 0, head.frames, out.data());
                // Format 2 is allowed an error of one 16-bit step; the other two must return the
                // tones almost exactly.
                const float tolerance = format == 2 ? 1.0f / 32767.0f : 1e-6f;
                for (std::size_t i = 0; i < out.size(); ++i)
                    ASSERT_NEAR (out[i], written[(std::size_t) ch][i], tolerance);
            }
        }
}

TEST_F (WavReaderTest, UnchangedFileIsReadHeadOnlyFromTheMeasureCache)
{
    writeWav (path, tones (1, 20000), { 24 });
    setModified (1000);
    drums::MeasureCache cache;
    SampleLoadSettings settings;
    settings.preloadFrames = 1000;
    settings.measureCache = &cache;

    // With no entry for the path yet, this load reads the whole file, stores its facts and marks
    // the cache dirty.
    const auto first = loadWavSample (settings, path, fileStampOf (path));
    {
        const std::lock_guard lock (cache.mutex);
        ASSERT_EQ (cache.entries.count (path), 1u);
        EXPECT_TRUE (cache.dirty);
        EXPECT_EQ (cache.entries[path].frames, first->frames);
        EXPECT_EQ (cache.entries[path].dataOffset, 44);
        cache.dirty = false;
        // Facts that disagree with the file show which read ran: the fast path believes them.
        cache.entries[path].frames = 12345;
    }
    const auto second = loadWavSample (settings, path, fileStampOf (path));
    EXPECT_EQ (second->frames, 12345);
    EXPECT_EQ (second->channels[0].frames, 1000);
    EXPECT_FALSE (cache.dirty);

    // A new modification time makes the full read run again and replace the facts.
    setModified (2000);
    const auto third = loadWavSample (settings, path, fileStampOf (path));
    EXPECT_EQ (third->frames, first->frames);
    EXPECT_TRUE (cache.dirty);
    EXPECT_EQ (cache.entries[path].modified, 2000LL * 1000000000LL);
}

TEST_F (WavReaderTest, FactsThatDoNotFitTheFileFallBackToTheFullRead)
{
    writeWav (path, tones (1, 2000), { 16 });
    drums::MeasureCache cache;
    // The stamp matches the file, so it cannot be what rejects the entry. The frame count does:
    // 100000 mono 16-bit frames need 200000 bytes, and the file has 4000 bytes of samples.
    const auto stamp = fileStampOf (path);
    cache.entries[path] = { stamp->size, stamp->modified, 48000, 100000, 1, 16, 0, 44 }; // more frames than stored
    SampleLoadSettings settings;
    settings.measureCache = &cache;
    settings.trimDb = 0;
    EXPECT_EQ (loadWavSample (settings, path, stamp)->frames, 2000);
    EXPECT_EQ (cache.entries[path].frames, 2000);
}

TEST_F (WavReaderTest, FormatProbeReadsChannelsAndRate)
{
    writeWav (path, tones (2, 10), { 16, 1, false, 44100 });
    EXPECT_EQ (readWavFormat (path).channels, 2);
    EXPECT_EQ (readWavFormat (path).rate, 44100);
    // Four bytes are too few for a header; the probe answers with zero channels instead of
    // throwing.
    writeBytes (path, { 'R', 'I', 'F', 'F' });
    EXPECT_EQ (readWavFormat (path).channels, 0);
}
} // namespace
} // namespace halvek::sampler
