// One fully built kit: the kit record, its sample pool and engine, the engine's output channels,
// the per-load choices and the kit's measuring thread. Built off the audio thread by the load job;
// the kit host publishes it by address and destroys it on its reaper thread (or, at teardown, on
// the thread that destroys the host). Never copied or moved.
#pragma once

#include "host/kits/KitEngineSettings.h"
#include "host/kits/MissingFile.h"
#include "host/measure/MeasuredKits.h"
#include "kit/record/KitDescription.h"
#include "sampler/engine/Engine.h"
#include "sampler/samples/LoadProgress.h"
#include "sampler/samples/MeasureCache.h"
#include "sampler/samples/SamplePool.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace halvek::drums
{
struct LoadedKit
{
    static constexpr std::int32_t noCurve = 2147483647;
    static constexpr int maxOutputChannels = 256;
    static constexpr int outputFrames = 512;

    using ModuleList = std::vector<std::unique_ptr<fx::Module>>;

    LoadedKit();
    explicit LoadedKit (sampler::KitDescription record);
    // Stops the engine's measuring, joins the measuring thread, then frees the members in reverse.
    ~LoadedKit();
    LoadedKit (const LoadedKit&) = delete;
    LoadedKit& operator= (const LoadedKit&) = delete;

    // Takes the pool and the engine built from `kit` and sizes the engine's output channels
    // (2 x (buses + returns) + 2 of 512 frames, at most 256) and the curve amounts.
    void attachEngine (std::unique_ptr<sampler::SamplePool> samplePool,
                       std::unique_ptr<sampler::Engine> built);

    // Message thread (the insert host): the last prepared spare module of the type, or null when
    // there is none or the reaper thread is rebuilding the spares right now.
    std::unique_ptr<fx::Module> takeSpareInsert (const std::string& type);

    // Kits alive in the process; tests prove with it that no kit outlives its host.
    static int liveCount() noexcept;
    // Test seam: called at the start of every kit's destructor, on the destroying thread.
    using DestroyHook = void (*) (const LoadedKit&);
    static void setDestroyHook (DestroyHook hook) noexcept;

    // Counts the kit among the live ones from before its first member to after its last.
    struct LiveMark
    {
        LiveMark() noexcept;
        ~LiveMark();
    } liveMark;

    // Set by the kit host before it publishes the kit, distinct for every kit it loads; 0 = none.
    // Automation tables are applied only to the kit of their generation.
    std::uint64_t generation = 0;

    // Destroyed in reverse order: the engine before the return modules, the pool and the record.
    std::string path;
    std::unique_ptr<MeasuredMark> measuredMark; // written once by the measuring thread
    sampler::KitDescription kit;
    std::unique_ptr<MeasureCache> measureCache; // null without a cache folder
    std::shared_ptr<LoadProgress> progress;     // this load's own counters; the pool adds to them
    std::unique_ptr<sampler::SamplePool> pool;
    ModuleList returnModules; // one per kit return, each may be null; the engine points at them
    std::unique_ptr<sampler::Engine> engine;

    // The engine's output channels for one chunk (audio thread only once published).
    std::vector<float> outputStorage;
    std::array<float*, maxOutputChannels> outputs{};
    int outputChannels = 0;

    double sampleRate = 0.0;
    std::int32_t mappingIndex = 0;
    std::vector<std::int32_t> variantChoices; // per piece; -1 loads nothing
    std::vector<std::vector<std::int32_t>> analysisBuses;
    std::vector<MissingFile> missingFiles;

    // Per piece: the amount the processor keeps (message thread; noCurve = none) and the amount
    // last applied to this engine (audio thread).
    std::unique_ptr<std::atomic<std::int32_t>[]> curveAmounts;
    std::vector<std::int32_t> appliedCurves;
    std::int32_t appliedPedalCurve = noCurve;

    std::thread measureThread;
    std::atomic<bool> measuringEnded{false}; // the measuring thread has done all it will do
    KitEngineSettings settings;
    std::int64_t fileStamp = 0; // the kit file's modification time at load, milliseconds
    juce::var kitFields;
    bool hasGrooves = false;
    std::map<std::string, ModuleList> spareInserts; // guarded by `mutex`
    std::mutex mutex;
};
} // namespace halvek::drums
