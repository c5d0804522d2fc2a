// Stream pool construction.
#include "sampler/engine/StreamPool.h"

#include <algorithm>
#include <numeric>

namespace halvek::sampler
{
// Lays out the storage that pitched voices draw on and hands out pitch jobs by index. Construction
// sizes the storage and fills two stacks of free indices; a claim then only pops an index and
// updates counters, so it allocates nothing. A processor's four work areas share one buffer, whose
// size and lookup both follow the same table of area lengths.
std::uint32_t* StreamPool::Processor::area (int index)
{
    std::size_t offset = 0;
    for (int i = 0; i < index; ++i)
        offset += (std::size_t)workAreaWords[(std::size_t)i] + 1;
    return work.data() + offset;
}

StreamPool::StreamPool (int voices, int pieces)
    : count (std::max (1, voices)), jobs ((std::size_t)count),
      spliceReaders ((std::size_t)count, leftAsZeros), pieceCount (std::max (1, pieces))
{
    const auto n = (std::size_t)count;
    const std::size_t words =
        std::accumulate (workAreaWords.begin(), workAreaWords.end(), (std::size_t)0) + workAreaWords.size();
    processors.resize (n);
    for (auto& processor : processors)
    {
        processor.work.resize (words); // zeros, untouched until a voice writes them
        // The returned pointer is the count word itself, one word ahead of the area's data: area 1
        // starts at word 12324 and area 2 at 24648.
        for (int a = 0; a < (int)workAreaWords.size(); ++a)
            *processor.area (a) = 1;
    }
    pieceStates = std::make_unique<PieceState[]> ((std::size_t)pieceCount);
    freeProcessors.resize (n);
    freeJobs.resize (n);
    for (std::size_t i = 0; i < n; ++i)
        freeProcessors[i] = freeJobs[i] = (std::int32_t) (n - 1 - i);
    freeProcessorCount = freeJobCount = count;
    (void)CubicWeights();
    tables.exchange (&sincTables()[1]);
}

std::int32_t StreamPool::claimPitchJob (void* owner, int processorsNeeded, int pieceIndex) noexcept
{
    auto* statistics = pieceStateOf (pieceIndex);
    // Processors are only counted here, not popped from their stack; a refusal leaves both stacks
    // as they were.
    if (processorsNeeded <= 0 || processorsNeeded > freeProcessorCount || freeJobCount == 0)
    {
        if (statistics != nullptr)
            statistics->refused.fetch_add (1, std::memory_order_relaxed);
        return -1;
    }
    const auto index = freeJobs[(std::size_t)--freeJobCount];
    jobs[(std::size_t)index].owner = owner;
    jobs[(std::size_t)index].count = 0;
    if (statistics != nullptr)
        statistics->started.fetch_add (1, std::memory_order_relaxed);
    return index;
}
} // namespace halvek::sampler
