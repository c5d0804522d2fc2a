// Writes sample packs for tests, tools and benchmarks: versions 1 and 2, PCM 16/24/32-bit and
// float, FLAC 16/24/32 (one FLAC frame per block), sealed or plain, a version 2 pack that is also a
// kit container (named files in its data region, a files table behind it), and, through the field
// edit hooks, every kind of damaged pack the reader must refuse.
#pragma once

#include "kit/seal/ContentKey.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace halvek::sampler::testing
{
enum class PackCodec : std::uint8_t { pcm = 0, flac = 1 };

struct PackSample
{
    std::string name;
    PackCodec codec = PackCodec::pcm;
    int bits = 16;
    bool isFloat = false; // 32-bit PCM only
    double rate = 48000;
    int framesPerBlock = 4096;
    std::vector<std::vector<float>> channels; // one vector per channel, all the same length
    std::uint64_t sizeStamp = 0, contentStamp = 0; // 0: derived from the content
};

// The index entry exactly as it is written; the edit hook may set any field to anything.
struct PackEntryFields
{
    std::string name;
    std::uint8_t codec = 0, channels = 0, bits = 0, floatFlag = 0;
    double rate = 0;
    std::uint32_t frames = 0, framesPerBlock = 0, blockCount = 0;
    std::uint64_t dataOffset = 0;
    std::vector<std::uint32_t> blockOffsets;
    std::uint64_t dataLength = 0;
    std::vector<float> blockPeaks;
    std::uint64_t sizeStamp = 0, reserved = 0, contentStamp = 0;
};

// The header exactly as it is written (before sealing).
struct PackHeaderFields
{
    std::array<char, 4> magic { 'H', 'S', 'M', 'P' };
    std::uint32_t version = 1, flags = 0;
    std::array<std::uint8_t, 16> packId {};
    std::uint64_t stringOffset = 0;
    std::uint32_t stringLength = 0;
    std::uint64_t indexOffset = 0, indexLength = 0, dataOffset = 0, dataLength = 0;
    std::uint64_t filesOffset = 0, filesLength = 0, partsOffset = 0, partsLength = 0;
};

class PackWriter
{
public:
    explicit PackWriter (std::uint32_t version = 1);

    PackWriter& packId (const std::array<std::uint8_t, 16>& id);
    PackWriter& sealWith (const ContentKey& key);
    PackWriter& strings (std::string bytes);
    PackWriter& add (PackSample sample);
    // A named file of the kit container (version 2 only): stored after the samples in the data
    // region, listed by a files table that the header's files offset and length name. Without
    // files those stay 0.
    PackWriter& addFile (std::string name, std::string bytes);

    // Hooks run after the layout is computed and before the bytes are written.
    std::function<void (std::vector<PackEntryFields>&)> editEntries;
    std::function<void (PackHeaderFields&)> editHeader;
    // Replaces the index's entry count (to write counts that do not match the entries).
    std::optional<std::uint32_t> entryCount;

    std::vector<std::uint8_t> bytes() const;
    void writeTo (const std::string& path) const;

    // The serialised index entry, as the reader expects it.
    static std::vector<std::uint8_t> encodeEntry (const PackEntryFields& fields);

private:
    std::uint32_t version;
    std::array<std::uint8_t, 16> id {};
    std::optional<ContentKey> key;
    std::string stringBytes;
    std::vector<PackSample> samples;
    std::vector<std::pair<std::string, std::string>> files;
};

// One FLAC frame per block of `framesPerBlock` frames, through libFLAC's encoder.
std::vector<std::vector<std::uint8_t>> encodeFlacFrames (const std::vector<std::vector<float>>& channels, int bits,
                                                         double rate, int framesPerBlock);

// Stored integer of a float sample at `bits` bits (clamped).
std::int32_t toStoredInteger (float value, int bits);

// A test signal: a decaying sine of `frames` frames, its peak at `peak`.
std::vector<float> decayingSine (int frames, double frequency, double rate, float peak, double decaySeconds = 0.2);
} // namespace halvek::sampler::testing
