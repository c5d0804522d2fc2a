// A band set's input history: lanes whose bands sit at unity skip their splitters (the output is
// the input), and a splitter that has not run is brought up to date from the history before its
// bands move.
#include "sampler/dsp/CrossoverLanes.h"
#include "sampler/engine/Engine.h"

#include <algorithm>
#include <cstring>

namespace halvek::sampler
{
namespace
{
void clearStates (Crossover& splitter) noexcept
{
    for (auto& section : splitter.splits)
        section.state.fill (0.0f);
    for (auto& list : splitter.allpasses)
        for (auto& allpass : list)
            allpass.state.fill (0.0f);
}
} // namespace

void Engine::recordBandInputs (BandSet& set, std::int32_t frames, const int* laneOf, const float* const* xs,
                               int count, int n) noexcept
{
    const int length = bandHistoryFrames;
    const int skip = std::max (0, n - length); // only the last `length` frames are kept
    for (int k = 0; k < count; ++k)
    {
        float* ring = set.history.data() + (std::size_t)laneOf[k] * (std::size_t)length;
        for (int i = skip; i < n;)
        {
            const int at = (int)((frames + i) % length);
            const int m = std::min (n - i, length - at);
            std::memcpy (ring + at, xs[k] + i, (std::size_t)m * sizeof (float));
            i += m;
        }
    }
}

void Engine::bringSplittersUpTo (BandSet& set, std::int32_t frames, const int* laneOf, int count) noexcept
{
    const int length = bandHistoryFrames;
    const std::int32_t from = std::max (0, frames - length);
    std::array<Crossover*, BandTracker::lanes> behind{};
    std::array<float*, BandTracker::lanes> inputs{};
    int stale = 0;
    for (int k = 0; k < count; ++k)
    {
        const auto lane = (std::size_t)laneOf[k];
        if (set.currentTo[lane] == frames)
            continue;
        clearStates (set.splitters[lane]);
        set.currentTo[lane] = frames;
        // The history in order, into a scratch row of its own (the bands run over it in place).
        float* row = bandWarmScratch.data() + (std::size_t)stale * (std::size_t)length;
        const float* ring = set.history.data() + lane * (std::size_t)length;
        for (std::int32_t f = from; f < frames;)
        {
            const int at = (int)(f % length);
            const int m = std::min ((int)(frames - f), length - at);
            std::memcpy (row + (f - from), ring + at, (std::size_t)m * sizeof (float));
            f += m;
        }
        behind[(std::size_t)stale] = &set.splitters[lane];
        inputs[(std::size_t)stale++] = row;
    }
    if (stale == 0 || frames == from)
        return;
    const std::array<std::array<float, 4>, BandTracker::lanes> still{};
    addBandOffsetsTogether (behind.data(), inputs.data(), stale, (int)(frames - from), still.data());
}

void Engine::bringSumsUpTo (BandSet& set, std::int32_t frames, const BandSet::Sums& sums) noexcept
{
    if (set.sumsTo == frames && set.sumsRun == sums)
        return;
    set.sumsTo = frames;
    set.sumsRun = sums;
    const int length = bandHistoryFrames;
    const std::int32_t from = std::max (0, frames - length);
    const int m = (int)(frames - from);
    std::array<Crossover*, BandTracker::lanes> splitters{};
    std::array<float*, BandTracker::lanes> rows{};
    std::array<bool, BandTracker::lanes> begun{};
    for (int j = 0; j < sums.count; ++j)
    {
        clearStates (set.sumSplitters[(std::size_t)j]);
        splitters[(std::size_t)j] = &set.sumSplitters[(std::size_t)j];
        rows[(std::size_t)j] = bandWarmScratch.data() + (std::size_t)j * (std::size_t)length;
    }
    if (m == 0)
        return;
    // The lanes' history summed as the render sums them: lane after lane, each at its gain.
    for (std::size_t lane = 0; lane < sums.of.size(); ++lane)
        for (std::size_t k = 0; k < 2; ++k)
        {
            const int j = sums.of[lane][k];
            if (j < 0)
                continue;
            float* row = rows[(std::size_t)j];
            const float w = sums.weight[lane][k];
            const float* ring = set.history.data() + lane * (std::size_t)length;
            for (int i = 0; i < m; ++i)
            {
                const float x = ring[(std::size_t) ((from + i) % length)] * w;
                row[i] = begun[(std::size_t)j] ? row[i] + x : x;
            }
            begun[(std::size_t)j] = true;
        }
    const std::array<std::array<float, 4>, BandTracker::lanes> still{};
    addBandOffsetsTogether (splitters.data(), rows.data(), sums.count, m, still.data());
}
} // namespace halvek::sampler
