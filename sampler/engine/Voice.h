// The record of one plain voice, carved from the engine's voice arena. The free list links records
// through `next`, the record's first word; the voice start fills the rest.
#pragma once

#include "sampler/engine/PitchReader.h"
#include "sampler/engine/SampleCursor.h"

#include <array>
#include <cstdint>
#include <limits>
#include <string_view>

namespace halvek::sampler
{
struct PreparedPiece;

// One stem's envelope of a sounding voice, copied at voice start from the mixer's stem envelope.
struct VoiceEnvelope
{
    float attackMs = 0.0f, holdMs = 10000.0f, decayMs = 10000.0f, sustain = 0.0f, releaseMs = 100.0f;
    float sustainLevel = 1.0f; // linear
    std::uint8_t on = 1, releaseOverridden = 0;
};

// A fade-out of a voice: frames left (the largest value while not fading), gain and its step.
struct VoiceFade
{
    std::uint32_t remaining = std::numeric_limits<std::uint32_t>::max();
    float fadeLevel = 1.0f;
    float step = 0.0f;

    // Shortens the fade to n frames when more than n remain.
    void shortenTo (std::uint32_t n) noexcept
    {
        if (n == 0)
            n = 1;
        if (remaining > n)
        {
            remaining = n;
            step = fadeLevel / (float) n;
        }
    }
};

struct Voice
{
    Voice* next = nullptr; // free-list link; must stay the first member
    const PreparedPiece* piece = nullptr;
    std::int32_t pieceIndex = -1;
    std::int32_t articulation = -1, alteration = -1, layer = -1, take = -1;
    std::int64_t position = 0;
    std::uint8_t cut = 0;

    // Filled by the voice start and the render (audio thread only).
    static constexpr int maxStems = 6;
    static constexpr int filterStates = 8 * 2 * 2; // sections x sides x states
    std::int32_t channels = 0;
    float level = 1.0f;
    std::uint8_t marked = 0, layered = 0;
    std::int32_t rehits = 0;
    std::int32_t bandSet = -1;
    std::int32_t shaperSlot = -1; // the decay shaper record, -1 none
    std::int32_t note = -1;
    std::int64_t releasePosition = -1;
    std::array<std::uint8_t, maxStems> channelActive {};
    std::uint8_t pitchJob = 0;
    std::int32_t pitchJobIndex = -1;
    std::int32_t naturalSetting = 0;
    std::int64_t alignFrames = 0;
    std::array<std::int32_t, maxStems> channelProcessors { -1, -1, -1, -1, -1, -1 };
    std::array<PitchReader, maxStems> pitchReaders {}; // per stem, while a pitch job reads it
    std::array<std::int32_t, maxStems> channelOutputs {};
    std::array<std::int32_t, maxStems> channelDelay {};
    std::array<std::int32_t, maxStems> channelBus {};
    std::array<SampleCursor, maxStems> cursors {};
    std::int64_t filterBase = 0;
    std::array<VoiceEnvelope, maxStems> envelopes {};
    std::array<std::array<float, filterStates>, maxStems> filterState {};
    VoiceFade closeFade, farFade;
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

    // The trigger logic's entry: kind 0 hit, 1 choke, 2 grab; the names point into the kit record;
    // `articulation`, `alteration`, `layerIndex` and `takeIndex` are explicit choices (-1: choose).
    std::int32_t kind = 0;
    std::string_view articulationName, alterationName;
    float levelDb = 0.0f;
    std::uint8_t recordHistory = 0, layered = 0, released = 0;
    std::int32_t layerIndex = -1, takeIndex = -1;
    std::int32_t note = -1;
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
    std::int64_t time = 0; // engine sample time the hit is due; 0: as soon as possible
    std::uint8_t plain = 1; // no alternation and no double-kick alternation
};

struct AuditionCommand
{
    std::int32_t pieceSlot = -1, variant = -1, articulation = -1, alteration = -1;
    std::int32_t velocity = 127;
    std::int32_t layer = -1, take = -1;
};
} // namespace halvek::sampler
