// The record of one plain voice, carved from the engine's voice arena. The free list links records
// through `next`, the record's first word; the voice start fills the rest.
#pragma once

#include <cstdint>

namespace halvek::sampler
{
struct PreparedPiece;

struct Voice
{
    Voice* next = nullptr; // free-list link; must stay the first member
    const PreparedPiece* piece = nullptr;
    std::int32_t pieceIndex = -1;
    std::int32_t articulation = -1, alteration = -1, layer = -1, take = -1;
    std::int64_t position = 0;
    std::uint8_t cut = 0;
};

// A hit waiting for its due time.
struct PendingHit
{
    std::int64_t due = 0;
    std::int32_t trigger = -1;
    std::int32_t piece = -1;
    std::int32_t velocity = 0;
    float level = 1.0f;
    std::int32_t articulation = -1, alteration = -1;
    std::uint8_t choke = 0;
};

// One entry of the hit log the message thread reads.
struct HitRecord
{
    std::uint64_t time = 0;
    std::int32_t piece = -1, articulation = -1, alteration = -1;
    std::int32_t velocity = 0;
    std::uint8_t choke = 0;
    std::int32_t layer = -1, take = -1;
};

// A trigger fired from outside the MIDI stream (keys strip, learn, tests).
struct TriggerCommand
{
    std::int32_t trigger = -1;
    std::int32_t velocity = 0;
};

struct AuditionCommand
{
    std::int32_t pieceSlot = -1, variant = -1, articulation = -1, alteration = -1;
    std::int32_t velocity = 127;
};
} // namespace halvek::sampler
