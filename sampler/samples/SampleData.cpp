// Head storage conversion and the two frame-access operations of a loaded sample.
#include "sampler/samples/SampleData.h"

#include "sampler/samples/BlockDecoding.h"
#include "sampler/samples/Packed24.h"
#include "sampler/samples/ReadAhead.h"
#include "sampler/samples/WavReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace halvek::sampler
{
// Gives access to a sample's frames in two ways: readHead converts a stretch of a stored head to
// float, and decodeFrames collects the first frames of a whole sample. Both reach head bytes
// through this function, which prefers the outer pointer and otherwise takes the channel's own
// vector for its format.
const void* SampleData::Channel::samples() const
{
    if (data != nullptr)
        return data;
    switch (format)
    {
        case int24Format: return packed24.data();
        case int16Format: return shorts.data();
        default: return floats.data();
    }
}

std::uint64_t SampleData::Channel::storedBytes() const
{
    // Both factors are widened first, so a long head does not overflow int.
    return (std::uint64_t) frames * (std::uint64_t) bytesPerStoredSample (format);
}

std::uint64_t SampleData::headBytes() const
{
    std::uint64_t total = 0;
    for (const auto& channel : channels)
        total += channel.storedBytes();
    return total;
}

// The caller keeps first + count within head.frames, as nothing here checks it.
void SampleData::readHead (const Channel& head, int first, int count, float* destination) noexcept
{
    const void* base = head.samples();
    switch (head.format)
    {
        case int24Format:
            convertPacked24 (static_cast<const std::uint8_t*> (base) + 3 * (std::size_t) first, count, head.scale,
                             destination);
            break;
        case int16Format:
        {
            const auto* p = static_cast<const std::int16_t*> (base) + first;
            const float scale = head.scale;
            for (int i = 0; i < count; ++i)
                destination[i] = (float) p[i] * scale;
            break;
        }
        default:
            // Float heads are copied as stored; head.scale plays no part.
            std::memcpy (destination, static_cast<const float*> (base) + first, (std::size_t) count * sizeof (float));
    }
    // The channel's next read most likely starts where this one ended.
    const int from = first + count, ahead = std::min (readAheadFrames, head.frames - from);
    // Near the end only the remaining frames are asked for: with 1000 frames, first 400 and count
    // 512, from is 912 and ahead is 88. At the end itself ahead is 0 and the prefetch is skipped.
    if (ahead > 0)
    {
        const auto width = (std::size_t) bytesPerStoredSample (head.format);
        prefetchBytes (static_cast<const std::uint8_t*> (base) + width * (std::size_t) from, width * (std::size_t) ahead);
    }
}

// Tries the sources from cheapest to dearest: the loaded head, then the pack's blocks, then the
// WAV file. Failure to decode or open throws std::runtime_error, so a caller never gets a partly
// decoded pack result.
std::vector<std::vector<float>> SampleData::decodeFrames (const SampleData& sample, int n)
{
    n = std::min (std::max (n, 0), sample.frames);
    std::vector<std::vector<float>> result (sample.channels.size(), std::vector<float> ((std::size_t) n));

    // Only the first channel's length is tested, which relies on all heads of a sample being
    // equally long.
    if (! sample.channels.empty() && sample.channels.front().frames >= n)
    {
        for (std::size_t c = 0; c < result.size(); ++c)
            readHead (sample.channels[c], 0, n, result[c].data());
        return result;
    }

    if (sample.pack != nullptr && sample.entry != nullptr)
    {
        const auto& entry = *sample.entry;
        // The scratch belongs to the calling thread, so decoding on several threads at once shares
        // no decoder or buffers.
        auto& scratch = DecodeScratch::forThisThread();
        const auto perBlock = (std::size_t) entry.framesPerBlock;
        std::vector<std::vector<float>> block (std::min<std::size_t> (result.size(), 2), std::vector<float> (perBlock));
        ChannelOutputs outputs {};
        for (std::size_t c = 0; c < block.size(); ++c)
            outputs[c] = block[c].data();
        // With n = 1000 and 400 frames per block, blocks 0, 1 and 2 are decoded and the last gives
        // only 200 frames. The blocks go through a buffer of their own because the last may reach
        // past n.
        for (int k = 0; (std::int64_t) k * entry.framesPerBlock < n; ++k)
        {
            if (! decodeBlock (scratch, *sample.pack, entry, k, outputs))
                throw std::runtime_error (sample.path + ": cannot decode");
            const auto start = (std::size_t) k * perBlock;
            const auto count = std::min (perBlock, (std::size_t) n - start);
            for (std::size_t c = 0; c < block.size(); ++c)
                std::copy_n (block[c].begin(), count, result[c].begin() + (std::ptrdiff_t) start);
        }
        return result;
    }

    std::string error;
    const auto wav = WavReader::open (sample.path, &error);
    if (! wav.ok)
        throw std::runtime_error (error);
    // Channels or frames that the file lacks keep the zeros the result was filled with.
    for (std::size_t c = 0; c < result.size() && c < wav.samples.size(); ++c)
        std::copy_n (wav.samples[c].begin(), std::min (wav.samples[c].size(), (std::size_t) n), result[c].begin());
    return result;
}
} // namespace halvek::sampler
