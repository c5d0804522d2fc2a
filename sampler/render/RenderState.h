// The engine's render-only state: the snapshot read, table hand-over fades, quiet counters of the
// buses, the band trackers of hi-hat and cymbal voices and the meter windows. Audio thread only,
// apart from `publishedNow`, which the housekeeping reads.
#pragma once

#include "kit/record/KitDescription.h"
#include "sampler/dsp/PowerFollow.h"
#include "sampler/render/DecayShaper.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace halvek::sampler
{
struct EngineTables;

// The smoothing instruction handed to gain slots and insert modules: mode 0 nothing changed,
// 1 jump, 2 ramp over `rampSamples`.
struct BlockInstruction
{
    std::uint8_t mode = 0;
    std::int32_t rampSamples = 0;
    bool changing = false;
    std::int32_t softCount = 0, hardCount = 0;
};

struct MixReadState
{
    std::int32_t subBlockFrames = 1;
    bool silent = true; // the previous sub-block's output stayed below 1e-5
    bool settingsApplied = false;
    bool targetsValid = false;
    BlockInstruction blockInstruction;
};

// The fade a channel (or the whole output) makes around a routing or latency change.
struct ChannelFade
{
    float gain = 1.0f;
    std::int32_t holdFrames = 0;
    bool fadingOut = false;
};

// Steps a fade over n frames and writes each frame's gain: down by stepOut while it fades out,
// else up by stepIn once its hold has run out.
void stepFade (ChannelFade& fade, float* gain, int n, float stepOut, float stepIn) noexcept;

// The energy tracker of one hi-hat, ride or cymbal voice: four bands per microphone lane.
struct BandTracker
{
    static constexpr int lanes = 8;
    static constexpr int bands = 4;
    using Bands = std::array<float, bands>;

    std::array<std::int32_t, lanes> laneKinds{}; // 2 room, 1 overhead, 0 other
    std::int32_t laneCount = 0;
    std::uint8_t choking = 0;
    float chokeSpeed = 1.0f;
    float chokeProgress = 0.0f; // the choke's steps at frame chokeFrom of the voice's life
    std::int32_t chokeFrom = 0; // where the current choke speed took over
    Bands roomLevelDb{};
    std::array<Bands, lanes> laneLevelDb{};
    std::array<Bands, lanes> laneEnergySnapshot{};
    Bands bandGain{1.0f, 1.0f, 1.0f, 1.0f};
    Bands gainStep{};
    std::int32_t rampBlocks = 0;
    float energy = 0.0f; // the loudest lane's smoothed power, in the units of startEnergy
    float startEnergy = 0.0f;
    std::array<Bands, lanes> laneEnergies{};
    std::int32_t loudestLane = 0;
    Bands bandWeights{};
    const float* damp = nullptr;
    float weightedGain = 1.0f;
    std::int32_t frames = 0; // frames rendered since the attach
};

// Whether the chain of a return or of the master rests (its modules are not processed while its
// input stays silent): per slot, and for a return's effect at `effectSlot`, the frames its input has
// stayed silent; whether the chain's output stayed below −120 dBFS in its last processed block.
struct ChainRest
{
    static constexpr int effectSlot = 8; // after the chain's eight slots
    std::array<std::int64_t, effectSlot + 1> quietFrames{};
    bool outputSilent = false;
    bool resting = false;
};

// The most a bus's quiet frame count grows to.
inline constexpr std::int32_t quietFramesLimit = 1073741824;

struct RenderState
{
    // Sized once from the kit's counts (the engine builds it before playback).
    RenderState (const KitDescription& kit, double sampleRate, int blockSize)
    {
        (void)sampleRate;
        const auto buses = kit.buses.size();
        const auto rows = buses + kit.returns.size() + 1;
        slotLevels.assign (rows, std::array<float, 8>{});
        channelFades.assign (rows, ChannelFade{});
        inputQuietFrames.assign (buses, quietFramesLimit);
        outputQuietFrames.assign (buses, quietFramesLimit);
        chainReset.assign (buses, 1);
        chainRests.assign (kit.returns.size() + 1, ChainRest{});
        std::size_t meterChannels = buses + 1 + kit.pieces.size() + kit.returns.size();
        for (const auto& piece : kit.pieces)
            meterChannels += piece.stems.size();
        meterSums.assign (meterChannels, std::array<double, 2>{});
        meterWindowCount.assign (meterChannels, 0);
    }

    MixReadState mixRead;
    std::atomic<std::uint64_t> publishedNow{0};
    EngineTables* examinedTables = nullptr;
    std::vector<std::array<float, 8>> slotLevels; // per channel row and insert slot
    std::vector<ChannelFade> channelFades;        // per channel row: buses, returns, master
    ChannelFade outputRamp;
    std::vector<std::int32_t> inputQuietFrames, outputQuietFrames; // per bus
    std::vector<std::uint8_t> chainReset;                          // per bus
    std::vector<ChainRest> chainRests;                             // per return, then the master
    // Frames in a row in which no bus sounded or was alive, nothing was sent to a return and every
    // return's and the master's chain rested: once longer than every alignment ring, those rings
    // hold only zeros and the mixer as a whole may rest.
    std::int64_t mixerQuietFrames = 0;
    std::uint64_t mixerRestFrames = 0; // frames the whole mixer rested
    // Stem meters measured over their buffers, a sub-block each (read by tests).
    std::uint64_t stemMeterReads = 0;
    // Leading frames of the kept outputs known to be zeros (Engine::outputsKept), and where channel
    // 0 of those outputs began when they were counted.
    std::int32_t zeroOutputFrames = 0;
    const float* zeroOutputsAt = nullptr;
    std::array<BandTracker, 64> bandTrackers{};
    // The whole-signal decay shapers of hi-hat, ride and cymbal voices, one beside each band set.
    std::array<DecayShaper, 64> decayShapers{};
    std::uint64_t voicesStarted = 0;
    std::uint64_t voiceChannelFrames = 0; // frames of the voices' sounding channels rendered, summed
    // Natural slot channel frames mixed whole while their split rested, and the rests ended by a
    // catch-up of the split.
    std::uint64_t restedSlotFrames = 0, slotSplitCatchUps = 0;
    // Natural slot channel frames left out as below the floor of hearing (SlotQuiet.h).
    std::uint64_t quietSlotFrames = 0;
    // The band trackers' and whole-signal shapers' power follower at the engine's smoothing, and
    // whether it takes them over whole runs or frame by frame, as before (the two renders meet far
    // below hearing).
    PowerFollow powerFollow;
    bool powersInRuns = true;
    // Segments an offline render spread over its render threads, and sub-blocks whose returns ran
    // side by side on them.
    std::uint64_t spreadSegments = 0, spreadReturnBlocks = 0;
    std::atomic<std::int32_t> scratchShortfalls{0}; // voice segments skipped for want of scratch
    // Meter RMS windows: per meter channel and side, the running sum and the frames counted.
    std::vector<std::array<double, 2>> meterSums;
    std::vector<std::int32_t> meterWindowCount;
    std::uint64_t blockIndex = 0;
};
} // namespace halvek::sampler
