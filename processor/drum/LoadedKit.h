// One loaded kit as the render reads it: the kit record, its sample pool and engine, the engine's
// output channels and the velocity curve amounts the processor keeps for the kit's pieces.
// Built off the audio thread; the kit host publishes it and destroys it on its reaper thread.
#pragma once

#include "kit/record/KitDescription.h"
#include "sampler/engine/Engine.h"
#include "sampler/samples/MeasureCache.h"
#include "sampler/samples/SamplePool.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace halvek::drums
{
struct LoadedKit
{
    static constexpr std::int32_t noCurve = 2147483647;
    static constexpr int maxOutputChannels = 256;
    static constexpr int outputFrames = 512;

    explicit LoadedKit (sampler::KitDescription record);
    ~LoadedKit();
    LoadedKit (const LoadedKit&) = delete;
    LoadedKit& operator= (const LoadedKit&) = delete;

    // Takes the pool and the engine built from `kit` and sizes the engine's output channels
    // (2 x (buses + returns) + 2 of 512 frames, at most 256) and the curve amounts.
    void attachEngine (std::unique_ptr<sampler::SamplePool> samplePool, std::unique_ptr<sampler::Engine> built);

    // Set by the kit host before it publishes the kit, distinct for every kit it loads; 0 = none.
    // Automation tables are applied only to the kit of their generation.
    std::uint64_t generation = 0;

    // Destroyed in reverse: the engine before its pool, the pool before the record.
    sampler::KitDescription kit;
    MeasureCache measureCache;
    std::unique_ptr<sampler::SamplePool> pool;
    std::unique_ptr<sampler::Engine> engine;

    std::vector<float> outputStorage;
    std::array<float*, maxOutputChannels> outputs {};
    int outputChannels = 0;

    // Per piece: the amount the processor keeps (message thread; noCurve = none) and the amount
    // last applied to this engine (audio thread).
    std::unique_ptr<std::atomic<std::int32_t>[]> curveAmounts;
    std::vector<std::int32_t> appliedCurves;
    std::int32_t appliedPedalCurve = noCurve;
};
} // namespace halvek::drums
