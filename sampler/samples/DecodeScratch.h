// Reused state for decoding pack blocks: the stored bytes, the synthetic FLAC stream and a FLAC
// stream decoder kept from block to block. Used by one thread at a time.
#pragma once

#include <FLAC/stream_decoder.h>

#include <array>
#include <cstdint>
#include <vector>

namespace halvek::sampler
{
struct DecodeScratch
{
    DecodeScratch() = default;
    ~DecodeScratch();
    DecodeScratch (const DecodeScratch&) = delete;
    DecodeScratch& operator= (const DecodeScratch&) = delete;

    // The calling thread's own scratch, destroyed when the thread ends.
    static DecodeScratch& forThisThread();

    std::vector<std::uint8_t> blockBytes;
    std::vector<std::uint8_t> streamBytes;
    FLAC__StreamDecoder* decoder = nullptr;
    std::uint64_t readPosition = 0;
    std::array<float*, 2> outputs {}; // a null output skips that channel
    std::int32_t expectedFrames = 0, decodedFrames = 0, expectedChannels = 0, expectedBits = 0;
    bool error = false;
};
} // namespace halvek::sampler
