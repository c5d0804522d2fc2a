// The render tool's WAV writer: levels worked out by hand at the edges (limits, halves, the
// smallest steps either side of zero), whole files byte for byte against JUCE's own WAV writer fed
// the same floats, the 64-bit header laid out field by field, and a file that cannot be written.
#include "tools/support/WavFileWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace halvek::tools
{
namespace
{
TEST (WavFileWriterTest, LevelsAreTheRoundedProductsTopBits)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float sample;
        std::int32_t level;
    };
    const Case cases[] = {
        {0.0f, 0},
        {-0.0f, 0},
        {1.0f, 8388607},
        {2.0f, 8388607},
        {inf, 8388607},
        {-1.0f, -8388608},
        {-3.0f, -8388608},
        {-inf, -8388608},
        // 2^31 - 1 halved is 1073741823.5: ties go to the even 1073741824, which is 2^30.
        {0.5f, 4194304},
        {-0.5f, -4194304},
        // 2^-24 gives 127.99999994, rounded 128: below one 24-bit step, so 0 above zero and -1
        // (the step below) under it.
        {std::ldexp (1.0f, -24), 0},
        {-std::ldexp (1.0f, -24), -1},
        {std::ldexp (1.0f, -23), 1},
        {-std::ldexp (1.0f, -23), -1},
        // The largest float below 1: (2^31 - 1)(1 - 2^-24) = 2147483519.000000059.
        {std::nextafter (1.0f, 0.0f), 2147483519 >> 8},
    };
    // One at a time, and all at once (four at a time with SSE2, the rest one by one).
    std::vector<float> samples;
    for (const auto& c : cases)
    {
        EXPECT_EQ (wavfile::level24 (c.sample), c.level) << c.sample;
        samples.push_back (c.sample);
    }
    std::vector<std::int32_t> levels (samples.size());
    wavfile::levels24 (samples.data(), (int)samples.size(), levels.data());
    for (std::size_t i = 0; i < samples.size(); ++i)
        EXPECT_EQ (levels[i], cases[i].level) << samples[i];
}

// Samples at the edges and across magnitudes, both signs, from a fixed seed.
std::vector<float> testSamples (int n, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> exponent (-30.0f, 0.5f), mantissa (0.5f, 1.0f);
    const float edges[] = {0.0f,
                           -0.0f,
                           1.0f,
                           -1.0f,
                           1.5f,
                           -1.5f,
                           0.5f,
                           -0.5f,
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::denorm_min(),
                           std::nextafter (1.0f, 0.0f),
                           std::nextafter (-1.0f, 0.0f)};
    std::vector<float> samples ((std::size_t)n);
    for (int i = 0; i < n; ++i)
        samples[(std::size_t)i] = i % 7 == 0 ? edges[(std::size_t) (i / 7) % std::size (edges)]
                                             : (random() % 2 != 0 ? -1.0f : 1.0f) * mantissa (random) *
                                                   std::exp2 (exponent (random));
    return samples;
}

juce::MemoryBlock fileBytes (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

TEST (WavFileWriterTest, FilesAreByteForByteThoseOfJucesWriter)
{
    struct Case
    {
        int channels;
        double rate;
        int frames;
        int block;
    };
    const Case cases[] = {
        {2, 48000.0, 0, 512},
        {2, 48000.0, 1, 512},
        {2, 44100.0, 5000, 512},
        {2, 96000.0, 3000, 1},
        {2, 44100.5, 4099, 4096},
        {1, 48000.0, 1023, 100}, // mono, an odd byte count
        {1, 22050.0, 2048, 2048},
        // Blocks of eight frames and a few more or fewer, and a block across the writer's chunks:
        // the eight-frame steps and the frames after them.
        {2, 48000.0, 1031, 9},
        {2, 48000.0, 1000, 7},
        {2, 48000.0, 2057, 1031},
        {1, 48000.0, 1039, 15},
        {1, 48000.0, 1024, 8},
        {1, 44100.0, 2061, 1029},
    };
    const juce::TemporaryFile ours (".wav"), theirs (".wav");
    for (const auto& c : cases)
    {
        std::vector<std::vector<float>> data;
        for (int ch = 0; ch < c.channels; ++ch)
            data.push_back (testSamples (c.frames, 17u + (unsigned)ch));
        {
            WavFileWriter writer (ours.getFile(), c.channels, c.rate);
            for (int from = 0; from < c.frames; from += c.block)
            {
                const float* pointers[] = {data[0].data() + from, data.back().data() + from};
                writer.write (pointers, std::min (c.block, c.frames - from));
            }
            writer.complete();
        }
        {
            theirs.getFile().deleteFile();
            juce::WavAudioFormat format;
            std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (
                new juce::FileOutputStream (theirs.getFile()), c.rate, (unsigned)c.channels, 24, {}, 0));
            ASSERT_NE (writer, nullptr);
            const float* pointers[] = {data[0].data(), data.back().data()};
            ASSERT_TRUE (writer->writeFromFloatArrays (pointers, c.channels, c.frames));
        }
        const auto a = fileBytes (ours.getFile()), b = fileBytes (theirs.getFile());
        ASSERT_EQ (a.getSize(), b.getSize()) << c.channels << " channels, " << c.frames << " frames";
        for (std::size_t i = 0; i < a.getSize(); ++i)
            ASSERT_EQ (a[i], b[i]) << "byte " << i << " of " << c.channels << " channels, " << c.frames
                                   << " frames at " << c.rate;
    }
}

std::uint64_t readLittle (const std::array<std::uint8_t, wavfile::headerBytes>& bytes, std::size_t at,
                          int count)
{
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | bytes[at + (std::size_t)i];
    return value;
}

std::string fourCc (const std::array<std::uint8_t, wavfile::headerBytes>& bytes, std::size_t at)
{
    return std::string (reinterpret_cast<const char*> (bytes.data() + at), 4);
}

// A file whose size (less its first 8 bytes) no longer fits 32 bits gets the 64-bit header: the
// padding becomes the 64-bit size chunk and the format chunk the extensible one, in the same 104
// bytes; one frame less keeps the 32-bit header, its size field exact to the last byte.
TEST (WavFileWriterTest, FilesOfFourGigabytesOrMoreGetThe64BitHeader)
{
    const std::uint64_t largest32 = (0xffffffffull - 96) / 6; // stereo frames whose size fits 32 bits
    const auto small = wavfile::header (2, 48000.0, largest32);
    EXPECT_EQ (fourCc (small, 0), "RIFF");
    EXPECT_EQ (readLittle (small, 4, 4), largest32 * 6 + 96);
    EXPECT_EQ (fourCc (small, 12), "JUNK");
    EXPECT_EQ (fourCc (small, 72), "fmt ");
    EXPECT_EQ (fourCc (small, 96), "data");
    EXPECT_EQ (readLittle (small, 100, 4), largest32 * 6);

    const std::uint64_t frames = largest32 + 1, data = frames * 6;
    const auto large = wavfile::header (2, 96000.0, frames);
    EXPECT_EQ (fourCc (large, 0), "RF64");
    EXPECT_EQ (readLittle (large, 4, 4), 0xffffffffull);
    EXPECT_EQ (fourCc (large, 8), "WAVE");
    EXPECT_EQ (fourCc (large, 12), "ds64");
    EXPECT_EQ (readLittle (large, 16, 4), 28u);
    EXPECT_EQ (readLittle (large, 20, 8), data + 96);
    EXPECT_EQ (readLittle (large, 28, 8), data);
    EXPECT_EQ (readLittle (large, 36, 8), 0u);
    EXPECT_EQ (readLittle (large, 44, 4), 0u);
    EXPECT_EQ (fourCc (large, 48), "fmt ");
    EXPECT_EQ (readLittle (large, 52, 4), 40u);
    EXPECT_EQ (readLittle (large, 56, 2), 0xfffeu);
    EXPECT_EQ (readLittle (large, 58, 2), 2u);
    EXPECT_EQ (readLittle (large, 60, 4), 96000u);
    EXPECT_EQ (readLittle (large, 64, 4), 576000u);
    EXPECT_EQ (readLittle (large, 68, 2), 6u);
    EXPECT_EQ (readLittle (large, 70, 2), 24u);
    EXPECT_EQ (readLittle (large, 72, 2), 22u);
    EXPECT_EQ (readLittle (large, 74, 2), 24u);
    EXPECT_EQ (readLittle (large, 76, 4), 0u);
    EXPECT_EQ (readLittle (large, 80, 4), 1u); // the integer PCM sub-format
    EXPECT_EQ (readLittle (large, 84, 4), 0x00100000u);
    EXPECT_EQ (readLittle (large, 88, 8), 0x719b3800aa000080ull);
    EXPECT_EQ (fourCc (large, 96), "data");
    EXPECT_EQ (readLittle (large, 100, 4), 0xffffffffull);
}

TEST (WavFileWriterTest, AFileThatCannotBeOpenedIsReportedWithItsPath)
{
    const juce::TemporaryFile folder;
    const auto target = folder.getFile().getChildFile ("missing/out.wav");
    try
    {
        WavFileWriter writer (target, 2, 48000.0);
        FAIL() << "no error";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ (std::string (e.what()), target.getFullPathName().toStdString() + ": cannot be written");
    }
}
} // namespace
} // namespace halvek::tools
