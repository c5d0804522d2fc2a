// The WAV writer used by tests, tools and benchmarks.
#include "sampler/samples/testing/WavWriter.h"

#include "sampler/samples/testing/PackWriter.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace halvek::sampler::testing
{
namespace
{
// Builds a RIFF/WAVE file in memory from float channels and writes it to disk. wavBytes encodes
// the interleaved samples first, then the format chunk, and joins them last because the RIFF size
// depends on both. Integers go out low byte first, cut to the width asked for.
void put (std::vector<std::uint8_t>& out, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back ((std::uint8_t) (v >> (8 * i)));
}
void putId (std::vector<std::uint8_t>& out, const char* id)
{
    for (int i = 0; i < 4; ++i)
        out.push_back ((std::uint8_t) id[i]);
}
} // namespace

std::vector<std::uint8_t> wavBytes (const std::vector<std::vector<float>>& channels, const WavSpec& spec)
{
    // The override changes only the format chunk's channel count and the fields derived from it;
    // the samples still come from the real channels, so the two can disagree on purpose.
    const int count = spec.channelCountOverride != 0 ? spec.channelCountOverride : (int) channels.size();
    const int sampleBytes = spec.bits / 8;
    std::vector<std::uint8_t> data;
    const auto frames = channels.empty() ? 0 : channels.front().size();
    for (std::size_t f = 0; f < frames; ++f)
        for (const auto& channel : channels)
        {
            // Float samples are copied as bit patterns into integers so that put fixes their byte
            // order. 8-bit WAV is unsigned, hence the shift by 128: -1.0 becomes 0, silence 128
            // and 1.0 becomes 255.
            if (spec.formatTag == 3 && spec.bits == 32)
            {
                std::uint32_t raw;
                std::memcpy (&raw, &channel[f], 4);
                put (data, raw, 4);
            }
            else if (spec.formatTag == 3 && spec.bits == 64)
            {
                const double value = channel[f];
                std::uint64_t raw;
                std::memcpy (&raw, &value, 8);
                put (data, raw, 8);
            }
            else if (spec.bits == 8)
                data.push_back ((std::uint8_t) (toStoredInteger (channel[f], 8) + 128));
            else
                put (data, (std::uint32_t) toStoredInteger (channel[f], spec.bits), sampleBytes);
        }

    std::vector<std::uint8_t> fmt;
    put (fmt, spec.extensible ? 0xFFFE : (std::uint32_t) spec.formatTag, 2);
    put (fmt, (std::uint32_t) count, 2);
    put (fmt, (std::uint32_t) spec.rate, 4);
    // Bytes per second, then bytes per frame: 48000 Hz stereo at 24 bits gives 288000 and 6.
    put (fmt, (std::uint32_t) (spec.rate * count * sampleBytes), 4);
    put (fmt, (std::uint32_t) (count * sampleBytes), 2);
    put (fmt, (std::uint32_t) spec.bits, 2);
    if (spec.extensible)
    {
        // Counts the bytes after this field: 2 + 4 + 16 = 22. The chunk grows from 16 to 40 bytes.
        put (fmt, 22, 2); // extension size
        put (fmt, (std::uint32_t) spec.bits, 2); // valid bits
        put (fmt, 0, 4); // channel mask
        put (fmt, (std::uint32_t) spec.formatTag, 2); // sub-format GUID begins with the tag
        static constexpr std::uint8_t guidRest[14] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                       0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 };
        fmt.insert (fmt.end(), guidRest, guidRest + 14);
    }

    std::vector<std::uint8_t> out;
    putId (out, "RIFF");
    // Leaves out the first 8 bytes of the file but counts the pad byte: 9 data bytes with a
    // 16-byte format chunk give 4 + 8 + 16 + 8 + 9 + 1 = 46.
    put (out, 4 + 8 + fmt.size() + 8 + data.size() + (data.size() & 1), 4);
    putId (out, "WAVE");
    putId (out, "fmt ");
    put (out, fmt.size(), 4);
    out.insert (out.end(), fmt.begin(), fmt.end());
    putId (out, "data");
    put (out, data.size(), 4);
    out.insert (out.end(), data.begin(), data.end());
    // RIFF chunks are padded to an even length, and the data chunk's own size does not include the
    // pad.
    if (data.size() & 1)
        out.push_back (0);
    return out;
}

void writeBytes (const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out.write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize) bytes.size());
    if (! out)
        throw std::runtime_error (path + ": cannot write");
}

// The bytes are complete before the file is opened and truncated.
void writeWav (const std::string& path, const std::vector<std::vector<float>>& channels, const WavSpec& spec)
{
    writeBytes (path, wavBytes (channels, spec));
}
} // namespace halvek::sampler::testing
