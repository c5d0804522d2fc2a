// The kit's measuring thread: loads the engine's deferred takes with a few workers at utility
// priority while the kit plays, then marks the kit measured and writes its measure cache.
#pragma once

#include <atomic>

namespace halvek::sampler
{
class Engine;
}

namespace halvek::drums
{
struct LoadedKit;

// Body of the kit's measuring thread: runs the measure jobs with `workers` threads (itself
// included), registers the kit as measured unless the engine was stopped, writes a dirty cache,
// and last raises the kit's `measuringEnded`.
void measureKit (LoadedKit& kit, int workers);

// Runs the engine's measure jobs on the calling thread and `threads` - 1 workers until none is
// left or the engine is stopped. Workers that cannot be started are done without.
void runMeasureJobs (sampler::Engine& engine, int threads);

// Test seam: when set, called on a measuring thread before each take is measured.
extern std::atomic<void (*)()> beforeMeasureTake;

// The job loop of one measuring thread. A job that throws still counts as done.
void measureWorker (sampler::Engine& engine);

// Threads for a kit's measuring: `requested` when 1 or more, else the hardware threads capped at 8
// (1 below 2).
int measureWorkerCount (int requested, int hardwareThreads);
} // namespace halvek::drums
