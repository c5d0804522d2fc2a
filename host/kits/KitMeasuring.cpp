// Measure jobs are the engine's deferred take loads, taken one at a time through nextTakeLoad.
#include "host/kits/KitMeasuring.h"

#include "core/threads/ThreadClass.h"
#include "host/kits/LoadedKit.h"
#include "host/measure/MeasureCacheFile.h"
#include "sampler/engine/Measurement.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace halvek::drums
{
std::atomic<void (*)()> beforeMeasureTake{nullptr};

void measureWorker (sampler::Engine& engine)
{
    while (!engine.stopping.load())
    {
        const int job = engine.nextTakeLoad();
        if (job < 0)
            break;
        const auto& load = engine.takeLoadOrder[(std::size_t)job];
        if (auto* hook = beforeMeasureTake.load())
            hook();
        try
        {
            sampler::measureTake (*engine.pool, *load.take, *load.piece);
        }
        catch (const std::exception&)
        {
            // The pool keeps the failure for the load report; the take stays unplayable.
        }
        engine.takesLoaded.fetch_add (1);
    }
}

void runMeasureJobs (sampler::Engine& engine, int threads)
{
    engine.loadWorkers.fetch_add (1);
    std::vector<std::thread> workers;
    for (int i = 1; i < threads; ++i)
    {
        try
        {
            workers.emplace_back (
                [&engine]
                {
                    applyThreadClass (ThreadClass::utility);
                    measureWorker (engine);
                });
        }
        catch (const std::system_error&)
        {
            break; // the threads that started share the jobs
        }
    }
    measureWorker (engine);
    for (auto& worker : workers)
        worker.join();
    engine.loadWorkers.fetch_sub (1);
}

void measureKit (LoadedKit& kit, int workers)
{
    applyThreadClass (ThreadClass::utility);
    if (kit.engine != nullptr)
    {
        runMeasureJobs (*kit.engine, workers);
        // Every head of the kit is read: the room its arenas keep for later heads need not be
        // resident while it plays.
        if (kit.pool != nullptr)
            kit.pool->releaseUnusedHeadRoom();
        if (!kit.engine->stopping.load())
        {
            kit.measuredMark = std::make_unique<MeasuredMark> (
                measureCacheKey (kit.path, kit.fileStamp, kit.settings.preloadFrames));
            if (kit.measureCache != nullptr)
                markMeasureCacheComplete (*kit.measureCache);
        }
    }
    if (kit.measureCache != nullptr)
        (void)writeMeasureCache (*kit.measureCache); // a failed write measures again next load
    kit.measuringEnded.store (true);
}

int measureWorkerCount (int requested, int hardwareThreads)
{
    if (requested >= 1)
        return requested;
    const int threads = std::min (hardwareThreads, 8);
    return threads < 2 ? 1 : threads;
}
} // namespace halvek::drums
