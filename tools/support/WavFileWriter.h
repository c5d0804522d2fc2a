// A 24-bit PCM WAV file of one or two channels written straight from float blocks: the same bytes
// as JUCE's WAV writer makes of the same floats (its header with the padding chunk that leaves room
// for a 64-bit header, its rounding of floats to 32-bit levels, their top 24 bits), without its
// per-call scratch vectors and sample-by-sample format conversion. Files within 96 bytes of 4 GB
// get the 64-bit header where JUCE's 32-bit size would wrap.
#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

namespace halvek::tools
{
namespace wavfile
{
constexpr int headerBytes = 104; // the same size with the 32-bit ("RIFF") and the 64-bit ("RF64") header
constexpr int bitsPerSample = 24;

// A float sample's 24-bit level: the float (in double) times 2^31 - 1 rounded half to even, -1 and
// below to the smallest level, 1 and above to the largest, then its top 24 bits. The rounding adds
// 1.5 x 2^52 and takes the low 32 bits, as JUCE does, so a NaN gives what it gives there.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__ ((optimize ("fp-contract=off"))) // the product is rounded before the sum
#endif
inline std::int32_t
level24 (float sample) noexcept
{
    const double x = sample;
    std::int32_t full;
    if (x <= -1.0)
        full = std::numeric_limits<std::int32_t>::min();
    else if (x >= 1.0)
        full = std::numeric_limits<std::int32_t>::max();
    else
    {
        const double product = 2147483647.0 * x;
        full = (std::int32_t) (std::uint32_t)std::bit_cast<std::uint64_t> (product + 6755399441055744.0);
    }
    return full >> 8;
}

// The header of `frames` frames of `channels` (1 or 2) channels at `rate`.
inline std::array<std::uint8_t, headerBytes> header (int channels, double rate, std::uint64_t frames)
{
    std::array<std::uint8_t, headerBytes> bytes{};
    std::size_t at = 0;
    const auto put = [&] (std::uint64_t value, int count)
    {
        for (int i = 0; i < count; ++i)
            bytes[at++] = (std::uint8_t) (value >> (8 * i));
    };
    const auto name = [&] (const char* text)
    {
        std::memcpy (bytes.data() + at, text, 4);
        at += 4;
    };
    const std::uint64_t frameBytes = (std::uint64_t)channels * (bitsPerSample / 8);
    const std::uint64_t dataBytes = frameBytes * frames;
    // "WAVE", the 40 bytes of the longest format chunk, the data chunk's header and its bytes (even),
    // and the 64-bit size chunk.
    std::uint64_t riffBytes = 4 + 8 + 40 + 8 + dataBytes + (dataBytes & 1) + 8 + 28;
    riffBytes += riffBytes & 1;
    // The 64-bit header once the file's size no longer fits 32 bits (JUCE switches only at 2^32
    // bytes of data, and its size field wraps over the last 96 bytes below that).
    const bool large = riffBytes > 0xffffffffull;
    if (large)
    {
        name ("RF64");
        put (0xffffffffu, 4);
        name ("WAVE");
        name ("ds64");
        put (28, 4);
        put (riffBytes, 8);
        put (dataBytes, 8);
        put (0, 12);
        name ("fmt ");
        put (40, 4);
        put (0xfffe, 2); // extensible
    }
    else
    {
        name ("RIFF");
        put ((std::uint32_t)riffBytes, 4);
        name ("WAVE");
        name ("JUNK");
        put (52, 4);
        at += 52;
        name ("fmt ");
        put (16, 4);
        put (1, 2); // integer PCM
    }
    put ((std::uint64_t)channels, 2);
    put ((std::uint32_t) (int)rate, 4);
    put ((std::uint32_t) (int)((double)frameBytes * rate), 4);
    put (frameBytes, 2);
    put (bitsPerSample, 2);
    if (large)
    {
        put (22, 2);
        put (bitsPerSample, 2);
        put (0, 4); // no speaker mask for one or two channels
        static constexpr std::uint8_t pcm[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
        std::memcpy (bytes.data() + at, pcm, sizeof (pcm));
        at += sizeof (pcm);
    }
    name ("data");
    put (large ? 0xffffffffu : (std::uint32_t)dataBytes, 4);
    return bytes;
}
} // namespace wavfile

// Writes blocks of float channels as 24-bit frames into `file` (created or emptied), gathering them
// into large writes; complete() writes the header. Throws "path: cannot be written".
class WavFileWriter
{
public:
    WavFileWriter (const juce::File& target, int channelCount, double sampleRate)
        : file (target), channels (channelCount), rate (sampleRate)
    {
        if (channels < 1 || channels > 2)
            throw std::invalid_argument ("WavFileWriter: one or two channels");
        stream = std::make_unique<juce::FileOutputStream> (file);
        if (!stream->openedOk() || !stream->setPosition (0) || stream->truncate().failed())
            fail();
        const std::array<std::uint8_t, wavfile::headerBytes> blank{};
        if (!stream->write (blank.data(), blank.size()))
            fail();
        pending.reserve (bufferBytes);
    }

    // Appends `n` frames, one pointer per channel.
    void write (const float* const* channelData, int n)
    {
        const std::size_t frameBytes = 3 * (std::size_t)channels;
        for (int from = 0; from < n;)
        {
            const int count = std::min (n - from, chunkFrames);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < count; ++i)
                    levels[(std::size_t)c][(std::size_t)i] = wavfile::level24 (channelData[c][from + i]);
            const std::size_t start = pending.size();
            pending.resize (start + (std::size_t)count * frameBytes);
            std::uint8_t* out = pending.data() + start;
            for (int i = 0; i < count; ++i)
                for (int c = 0; c < channels; ++c)
                {
                    const std::int32_t v = levels[(std::size_t)c][(std::size_t)i];
                    *out++ = (std::uint8_t)v;
                    *out++ = (std::uint8_t) (v >> 8);
                    *out++ = (std::uint8_t) (v >> 16);
                }
            if (pending.size() + (std::size_t)chunkFrames * frameBytes > bufferBytes)
                flushPending();
            from += count;
            frames += (std::uint64_t)count;
        }
    }

    // Writes what is gathered and the header with the final length, and closes the file.
    void complete()
    {
        if ((frames * 3 * (std::uint64_t)channels) % 2 != 0)
            pending.push_back (0); // the data chunk ends on an even byte
        flushPending();
        const auto head = wavfile::header (channels, rate, frames);
        if (!stream->setPosition (0) || !stream->write (head.data(), head.size()))
            fail();
        stream->flush();
        if (stream->getStatus().failed())
            fail();
        stream.reset();
    }

private:
    static constexpr int chunkFrames = 1024;
    static constexpr std::size_t bufferBytes = 64 * 1024;

    juce::File file;
    int channels;
    double rate;
    std::unique_ptr<juce::FileOutputStream> stream;
    std::vector<std::uint8_t> pending;
    std::array<std::array<std::int32_t, chunkFrames>, 2> levels{};
    std::uint64_t frames = 0;

    void flushPending()
    {
        if (!pending.empty() && !stream->write (pending.data(), pending.size()))
            fail();
        pending.clear();
    }

    [[noreturn]] void fail()
    {
        throw std::runtime_error (file.getFullPathName().toStdString() + ": cannot be written");
    }
};
} // namespace halvek::tools
