// A 24-bit PCM WAV file of one or two channels written straight from float blocks: the same bytes
// as JUCE's WAV writer makes of the same floats (its header with the padding chunk that leaves room
// for a 64-bit header, its rounding of floats to 32-bit levels, their top 24 bits), without its
// per-call scratch vectors and sample-by-sample format conversion. Files within 96 bytes of 4 GB
// get the 64-bit header where JUCE's 32-bit size would wrap.
#pragma once

#include "sampler/dsp/CpuFeatures.h"

#include <juce_core/juce_core.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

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
    const double product = 2147483647.0 * x; // its own statement, so that clang fuses nothing either
    auto full = (std::int32_t) (std::uint32_t)std::bit_cast<std::uint64_t> (product + 6755399441055744.0);
    full = x <= -1.0 ? std::numeric_limits<std::int32_t>::min() : full;
    full = x >= 1.0 ? std::numeric_limits<std::int32_t>::max() : full;
    return full >> 8;
}

// The levels of `n` samples, four at a time where SSE2 is there: the same products and sums in
// double, the low halves of the sums gathered, the limits chosen by comparing the floats (which
// compare as their doubles do).
inline void levels24 (const float* samples, int n, std::int32_t* levels) noexcept
{
    int i = 0;
#if defined(__SSE2__)
    const __m128d scale = _mm_set1_pd (2147483647.0), magic = _mm_set1_pd (6755399441055744.0);
    const __m128 minusOne = _mm_set1_ps (-1.0f), one = _mm_set1_ps (1.0f);
    const __m128i lowest = _mm_set1_epi32 (std::numeric_limits<std::int32_t>::min());
    const __m128i highest = _mm_set1_epi32 (std::numeric_limits<std::int32_t>::max());
    for (; i + 4 <= n; i += 4)
    {
        const __m128 x = _mm_loadu_ps (samples + i);
        const __m128d low = _mm_add_pd (_mm_mul_pd (_mm_cvtps_pd (x), scale), magic);
        const __m128d high = _mm_add_pd (_mm_mul_pd (_mm_cvtps_pd (_mm_movehl_ps (x, x)), scale), magic);
        // Dwords 0 and 2 of each: the low halves, in order.
        const __m128 halves =
            _mm_shuffle_ps (_mm_castpd_ps (low), _mm_castpd_ps (high), _MM_SHUFFLE (2, 0, 2, 0));
        __m128i full = _mm_castps_si128 (halves);
        const __m128i below = _mm_castps_si128 (_mm_cmple_ps (x, minusOne));
        const __m128i above = _mm_castps_si128 (_mm_cmpge_ps (x, one));
        full = _mm_or_si128 (_mm_andnot_si128 (below, full), _mm_and_si128 (below, lowest));
        full = _mm_or_si128 (_mm_andnot_si128 (above, full), _mm_and_si128 (above, highest));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (levels + i), _mm_srai_epi32 (full, 8));
    }
#endif
    for (; i < n; ++i)
        levels[i] = level24 (samples[i]);
}

#if defined(__GNUC__) && defined(__x86_64__)
#define HALVEK_WAV_WIDE 1
// The levels of eight samples with AVX2: the same products and sums in double as levels24, the
// low halves of the sums gathered, the limits chosen by comparing the floats.
__attribute__ ((target ("avx2"))) inline __m256i levels8 (const float* samples) noexcept
{
    const __m256d scale = _mm256_set1_pd (2147483647.0), magic = _mm256_set1_pd (6755399441055744.0);
    const __m256 x = _mm256_loadu_ps (samples);
    const __m256d low =
        _mm256_add_pd (_mm256_mul_pd (_mm256_cvtps_pd (_mm256_castps256_ps128 (x)), scale), magic);
    const __m256d high =
        _mm256_add_pd (_mm256_mul_pd (_mm256_cvtps_pd (_mm256_extractf128_ps (x, 1)), scale), magic);
    // Dwords 0, 2, 4 and 6 of each sum: the low halves, in order.
    const __m256i evens = _mm256_setr_epi32 (0, 2, 4, 6, 1, 3, 5, 7);
    const __m128i first =
        _mm256_castsi256_si128 (_mm256_permutevar8x32_epi32 (_mm256_castpd_si256 (low), evens));
    const __m128i second =
        _mm256_castsi256_si128 (_mm256_permutevar8x32_epi32 (_mm256_castpd_si256 (high), evens));
    __m256i full = _mm256_inserti128_si256 (_mm256_castsi128_si256 (first), second, 1);
    const __m256i below = _mm256_castps_si256 (_mm256_cmp_ps (x, _mm256_set1_ps (-1.0f), _CMP_LE_OQ));
    const __m256i above = _mm256_castps_si256 (_mm256_cmp_ps (x, _mm256_set1_ps (1.0f), _CMP_GE_OQ));
    full = _mm256_blendv_epi8 (full, _mm256_set1_epi32 (std::numeric_limits<std::int32_t>::min()), below);
    full = _mm256_blendv_epi8 (full, _mm256_set1_epi32 (std::numeric_limits<std::int32_t>::max()), above);
    return _mm256_srai_epi32 (full, 8);
}

// Frames of one or two channels as packed 24-bit little-endian bytes, eight frames a step: the
// levels interleaved by channel, the top byte of each dropped by a byte shuffle within each 128-bit
// half (12 bytes of 16), the halves stored 12 bytes apart in rising order, so that each store's
// last 4 bytes are overwritten by the next or fall past the frames written. Answers the frames
// done, a multiple of 8 (the rest for the plain loop); writes up to 4 bytes past them.
__attribute__ ((target ("avx2"))) inline int
packFrames24Wide (const float* first, const float* second, int channels, int n, std::uint8_t* out) noexcept
{
    const __m256i drop = _mm256_setr_epi8 (0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4,
                                           5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const auto store = [] (std::uint8_t* at, __m128i bytes)
    { _mm_storeu_si128 (reinterpret_cast<__m128i*> (at), bytes); };
    int i = 0;
    if (channels == 2)
        for (; i + 8 <= n; i += 8, out += 48)
        {
            const __m256i left = levels8 (first + i), right = levels8 (second + i);
            // Frames 0, 1 | 4, 5 and 2, 3 | 6, 7.
            const __m256i lower = _mm256_shuffle_epi8 (_mm256_unpacklo_epi32 (left, right), drop);
            const __m256i upper = _mm256_shuffle_epi8 (_mm256_unpackhi_epi32 (left, right), drop);
            store (out, _mm256_castsi256_si128 (lower));
            store (out + 12, _mm256_castsi256_si128 (upper));
            store (out + 24, _mm256_extracti128_si256 (lower, 1));
            store (out + 36, _mm256_extracti128_si256 (upper, 1));
        }
    else
        for (; i + 8 <= n; i += 8, out += 24)
        {
            const __m256i bytes = _mm256_shuffle_epi8 (levels8 (first + i), drop);
            store (out, _mm256_castsi256_si128 (bytes));
            store (out + 12, _mm256_extracti128_si256 (bytes, 1));
        }
    return i;
}

#endif

// The header of `frames` frames of `channels` (1 or 2) channels at `rate`.
inline std::array<std::uint8_t, headerBytes> header (int channels, double rate, std::uint64_t frames)
{
    std::array<std::uint8_t, headerBytes> bytes{};
    std::size_t at = 0;
    const auto put = [&] (std::uint64_t value, int count)
    {
        for (int i = 0; i < count; ++i) // fields wider than the value (the 12 zero bytes) end in zeros
            bytes[at++] = i < 8 ? (std::uint8_t) (value >> (8 * i)) : std::uint8_t{0};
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
// into large writes; complete() writes the header. Throws "path: cannot be written"; a writer
// dropped before complete() leaves its file incomplete.
class WavFileWriter
{
public:
    WavFileWriter (const juce::File& target, int channelCount, double sampleRate)
        : file (target), channels (channelCount), rate (sampleRate)
    {
        if (channels < 1 || channels > 2)
            throw std::invalid_argument ("WavFileWriter: one or two channels");
        descriptor =
            ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (descriptor < 0)
            fail();
        // The header's room; complete() fills it in.
        std::memset (pending.get(), 0, wavfile::headerBytes);
        pendingBytes = wavfile::headerBytes;
    }

    ~WavFileWriter()
    {
        if (descriptor >= 0)
            ::close (descriptor);
    }

    WavFileWriter (const WavFileWriter&) = delete;
    WavFileWriter& operator= (const WavFileWriter&) = delete;

    // Appends `n` frames, one pointer per channel.
    void write (const float* const* channelData, int n)
    {
        const std::size_t frameBytes = 3 * (std::size_t)channels;
        for (int from = 0; from < n;)
        {
            const int count = std::min (n - from, chunkFrames);
            std::uint8_t* out = pending.get() + pendingBytes;
            int packed = 0;
#if HALVEK_WAV_WIDE
            if (sampler::cpuFeatures().avx2)
                packed = wavfile::packFrames24Wide (channelData[0] + from, channelData[channels - 1] + from,
                                                    channels, count, out);
#endif
            out += (std::size_t)packed * frameBytes;
            for (int c = 0; c < channels; ++c)
                wavfile::levels24 (channelData[c] + from + packed, count - packed,
                                   levels[(std::size_t)c].data());
            const auto* first = levels[0].data();
            const auto* second = levels[(std::size_t)channels - 1].data();
            // Each frame's bytes go out in one 8-byte store, the 2 (or 5) beyond them overwritten by
            // the next frame's or left in the slack past the end.
            if (channels == 2)
                for (int i = 0; i < count - packed; ++i, out += 6)
                {
                    const std::uint64_t frame = ((std::uint64_t) (std::uint32_t)first[i] & 0xffffffu) |
                                                ((std::uint64_t) (std::uint32_t)second[i] & 0xffffffu) << 24;
                    std::memcpy (out, &frame, sizeof (frame));
                }
            else
                for (int i = 0; i < count - packed; ++i, out += 3)
                {
                    const auto frame = (std::uint64_t) (std::uint32_t)first[i];
                    std::memcpy (out, &frame, sizeof (frame));
                }
            pendingBytes += (std::size_t)count * frameBytes;
            if (pendingBytes + (std::size_t)chunkFrames * frameBytes > bufferBytes)
                flushPending();
            from += count;
            frames += (std::uint64_t)count;
        }
    }

    // Writes what is gathered and the header with the final length, and closes the file (without
    // waiting for the disk).
    void complete()
    {
        if ((frames * 3 * (std::uint64_t)channels) % 2 != 0)
            pending[pendingBytes++] = 0; // the data chunk ends on an even byte
        flushPending();
        const auto head = wavfile::header (channels, rate, frames);
        if (::pwrite (descriptor, head.data(), head.size(), 0) != (ssize_t)head.size())
            fail();
        const int closing = ::close (descriptor);
        descriptor = -1;
        if (closing != 0)
            fail();
    }

private:
    static constexpr int chunkFrames = 1024;
    static constexpr std::size_t bufferBytes = 64 * 1024;

    juce::File file;
    int channels;
    double rate;
    int descriptor = -1;
    std::unique_ptr<std::uint8_t[]> pending{new std::uint8_t[bufferBytes + 8]}; // 8 bytes of slack
    std::size_t pendingBytes = 0;
    std::array<std::array<std::int32_t, chunkFrames>, 2> levels{};
    std::uint64_t frames = 0;

    void flushPending()
    {
        for (std::size_t done = 0; done < pendingBytes;)
        {
            const auto written = ::write (descriptor, pending.get() + done, pendingBytes - done);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                fail();
            done += (std::size_t)written;
        }
        pendingBytes = 0;
    }

    [[noreturn]] void fail()
    {
        throw std::runtime_error (file.getFullPathName().toStdString() + ": cannot be written");
    }
};
} // namespace halvek::tools
