// One loaded sample: its stored format, its usable length and the preloaded head of every channel,
// plus the two ways the rest of the system reads frames from it.
#pragma once

#include "sampler/samples/HeadChunk.h"
#include "sampler/samples/SamplesFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace halvek::sampler
{
struct SampleData
{
    // Head storage formats.
    static constexpr int floatFormat = 0, int24Format = 1, int16Format = 2;

    // The head of one channel. Stored integers times `scale` give sample values.
    struct Channel
    {
        std::int32_t format = floatFormat;
        std::int32_t frames = 0;
        float scale = 1.0f;
        std::vector<float> floats;
        std::vector<std::uint8_t> packed24; // 3 bytes per sample, little-endian, signed
        std::vector<std::int16_t> shorts;
        const void* data = nullptr; // storage outside the record (an arena or a shared sample)

        // The samples, wherever they live.
        const void* samples() const;
        std::uint64_t storedBytes() const;
    };

    double rate = 0;
    std::int32_t frames = 0; // usable frames (packed samples: the trimmed length)
    std::vector<Channel> channels;
    std::string path;
    std::uint64_t dataOffset = 0; // first frame's byte position in a WAV file; 0 for packs
    std::uint32_t channelCount = 0, bits = 0;
    bool floatFlag = false;
    std::uint64_t stampA = 0; // WAV: file size; pack: the entry's size stamp
    std::uint64_t stampB = 0; // WAV: modification time in ns; pack: the entry's content stamp
    std::shared_ptr<const SamplesFile> pack;
    const SamplesFile::Entry* entry = nullptr; // valid while `pack` is held
    std::shared_ptr<HeadChunk> head;
    std::shared_ptr<const SampleData> shared;

    // The first n frames of every channel (n clamped to 0..frames), from the head when it is long
    // enough, else from the pack's blocks or the WAV file. Throws "<path>: cannot decode" or the
    // WAV reader's text.
    static std::vector<std::vector<float>> decodeFrames (const SampleData& sample, int n);

    // Converts `count` head frames of one channel from `first` on. Audio thread: no lock, no
    // allocation; the caller keeps first + count within the head.
    static void readHead (const Channel& head, int first, int count, float* destination) noexcept;

    std::uint64_t headBytes() const;
};

// Bytes of one stored head sample in a storage format.
inline int bytesPerStoredSample (int format)
{
    return format == SampleData::floatFormat ? 4 : format == SampleData::int24Format ? 3 : 2;
}

} // namespace halvek::sampler
