// A natural voice slot: one hit of a natural piece playing one prepared cell, with the ducking
// events and band masking later hits of the same piece add, its source readers and, when pitched
// with a natural pitch mode, the splice readers of its pitch job. Audio thread only once published.
#pragma once

#include "sampler/engine/NaturalLevels.h"
#include "sampler/engine/NaturalSignal.h"
#include "sampler/engine/PitchReader.h"
#include "sampler/engine/SampleCursor.h"
#include "sampler/engine/Voice.h"

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace halvek::sampler
{
struct SlotEvent
{
    std::int32_t time = 0;
    float lowDb = 0.0f, highDb = 0.0f;
    std::int32_t rampFrames = 0; // 0: the bank's damp ramp
};

struct Slot
{
    static constexpr int maxEvents = 32;
    static constexpr int maxReaders = 8;
    static constexpr int maxChannels = 16;
    static constexpr int stealFadeFrames = 96;

    // What one cell plays: its parts or source references, length, decay levels and envelopes.
    struct Prepared
    {
        std::int32_t length = 0;
        std::uint8_t hasBand = 0;
        std::vector<SampleData::Channel> lowParts, highParts, bandParts, wholeParts;
        NaturalLevels levels;
        std::vector<float> lowEnvelope, highEnvelope, bandEnvelope;
        std::vector<double> bandPower;
        std::vector<TakeSample> sources;
        std::vector<std::pair<std::int32_t, std::int32_t>> sourcePicks;
    };

    const Prepared* prepared = nullptr;
    float ratio = 1.0f;
    std::int32_t length = 0;
    Bandpass band{};
    float gain = 1.0f;
    std::array<float, 2> startLevels{}, duckDb{};
    std::int32_t position = 0, duckCount = 0, hitCount = 0, hitOverflow = 0;
    std::int32_t fadeFrames = -1;
    std::uint8_t active = 0;
    std::uint8_t masked = 0; // later, louder hits hide it: it fades out and never masks again
    std::int32_t note = -1;
    double releasePosition = -1.0;
    std::array<SlotEvent, maxEvents> duckEvents{};
    std::array<std::int32_t, maxEvents> hitTimes{};
    std::vector<float> bandMaskDb;
    std::int32_t maskHops = 0; // bandMaskDb is 0 from this hop on
    std::int32_t readerCount = 0;
    std::array<SampleCursor, maxReaders> readers{};
    std::uint8_t pitchJob = 0;
    std::int32_t pitchJobIndex = -1;
    std::int32_t naturalSetting = 0;
    std::int64_t alignFrames = 0;
    std::array<PitchReader, maxReaders> pitchReaders{};
    std::array<VoiceEnvelope, maxChannels> stemEnvelopes{};
    std::uint8_t envelopesActive = 0, rehitCut = 0;
    std::int32_t rehits = 0, rehitsSeen = 0;

    // Render state: per channel the split low-pass and band-pass histories (two states per
    // section) and the stem equaliser histories (two sides of eight sections).
    std::array<std::array<float, 4>, maxChannels> splitState{};
    std::array<std::array<double, 8>, maxChannels> bandState{};
    std::array<std::array<float, 32>, maxChannels> filterState{};
    // Per channel, the frames its split has rested (SlotRest.h), and the block of the bank's rest
    // histories the slot holds while any of them rests (-1: none).
    std::array<std::int32_t, maxChannels> restFrames{};
    std::int32_t restBlock = -1;

    // Moves the playing state of `from` here (the readers and their streams go with it).
    void takeOver (Slot& from) noexcept;
    void clearRenderState() noexcept;
};
} // namespace halvek::sampler
