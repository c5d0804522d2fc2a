// One open sample pack (".hsamples"): the checked header, the string region and the index, with the
// file kept open for positioned reads. Immutable once opened and shared between threads.
#pragma once

#include "kit/seal/ContentKey.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace halvek::sampler
{
class SamplesFile
{
public:
    static constexpr std::size_t headerSize = 128;
    static constexpr std::size_t probeSize = 28; // magic, version, flags and pack id: never sealed

    // The string region and the index are read whole when a pack opens, at the lengths its header
    // claims; a sparse file backs any length, so lengths beyond these fail ("string region too
    // large", "index too large") before anything is allocated. 100 GB of 24-bit stereo in blocks
    // of 4096 frames need an index of about 35 MB.
    static constexpr std::uint64_t maxStringRegionBytes = 64ull * 1024 * 1024;
    static constexpr std::uint64_t maxIndexBytes = 256ull * 1024 * 1024;

    using PackId = std::array<std::uint8_t, 16>;

    struct Entry
    {
        std::string name;
        std::uint8_t codec = 0; // 0 PCM, 1 FLAC
        std::uint32_t channels = 0, bits = 0;
        bool floatFlag = false;
        double rate = 0;
        std::int32_t frames = 0, framesPerBlock = 0;
        std::uint64_t dataOffset = 0; // relative to the data region
        std::vector<std::uint32_t> blockOffsets; // relative to the entry's data offset
        std::uint64_t dataLength = 0;
        std::vector<float> blockPeaks;
        std::uint64_t sizeStamp = 0, reserved = 0, contentStamp = 0;

        int blockCount() const { return (int) blockOffsets.size(); }
        // Frames held by block k: the last block may be short.
        int framesInBlock (int k) const;
        std::uint64_t blockLength (int k) const;
        int frameBytes() const { return (int) (channels * bits / 8); }
    };

    struct Header
    {
        bool valid = false;
        std::uint32_t version = 0, flags = 0;
        PackId packId {};
        std::uint64_t stringOffset = 0;
        std::uint32_t stringLength = 0;
        std::uint64_t indexOffset = 0, indexLength = 0;
        std::uint64_t dataOffset = 0, dataLength = 0;
        // The kit container's files table (version 2; 0 in a pack that is no container).
        std::uint64_t filesOffset = 0, filesLength = 0;
        std::uint64_t partsOffset = 0, partsLength = 0;
    };

    // What parseHeader tells about the seal: the key is meaningful only when sealed.
    struct KeyInfo
    {
        ContentKey key {};
        std::uint64_t keyId = 0;
        bool sealed = false;
    };

    // A read position over index bytes; readIndexEntry advances it past one entry.
    struct Cursor
    {
        const std::uint8_t* bytes = nullptr;
        std::size_t length = 0;
        std::size_t position = 0;
    };

    // Throws std::runtime_error "<path>: <problem>".
    static std::shared_ptr<const SamplesFile> open (const std::string& path, const ContentKey* keyHint = nullptr);

    // Unseals bytes 28..119 in place when the pack is sealed. Throws only when the key is missing.
    static Header parseHeader (std::uint8_t* bytes, std::size_t length, KeyInfo* keyOut, const ContentKey* keyHint);

    // Throws std::runtime_error "damaged index" or "damaged index entry <name>" (no path).
    static Entry readIndexEntry (Cursor& cursor);

    // Exactly `length` bytes at `offset`, unsealed when the pack is sealed.
    bool readAt (std::uint64_t offset, void* buffer, std::size_t length) const;

    ~SamplesFile();
    SamplesFile (const SamplesFile&) = delete;
    SamplesFile& operator= (const SamplesFile&) = delete;

    const std::string& path() const { return filePath; }
    const std::string& stringRegion() const { return strings; }
    const PackId& packId() const { return id; }
    std::uint64_t fileSize() const { return size; }
    std::int64_t modificationTime() const { return modified; }
    std::uint32_t version() const { return formatVersion; }
    std::uint32_t flags() const { return flagsWord; }
    bool isSealed() const { return keyInfo.sealed; }
    const KeyInfo& seal() const { return keyInfo; }
    std::uint64_t dataRegionOffset() const { return dataOffset; }
    int fileDescriptor() const { return fd; }
    const std::vector<Entry>& entries() const { return list; }
    // Position of the named entry (the later one when two share a name).
    std::optional<std::size_t> find (const std::string& name) const;
    const Entry* entry (const std::string& name) const;

private:
    SamplesFile() = default;

    std::string filePath, strings;
    PackId id {};
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    std::uint64_t dataOffset = 0;
    std::uint32_t flagsWord = 0, formatVersion = 0;
    KeyInfo keyInfo;
    int fd = -1;
    std::vector<Entry> list;
    std::unordered_map<std::string, std::size_t> byName;
};
} // namespace halvek::sampler
