// Leases of cell scratches under the process's memory budget.
#include "sampler/engine/CellScratchPool.h"

#include <algorithm>

namespace halvek::sampler
{
namespace
{
// Room for three cells of a 2.3 s take of eight microphones at 48 kHz: more cells at once hardly
// speed a load (the analyses overlap the file reads of other pieces) and each costs its memory.
constexpr std::size_t sharedBudget = 24u << 20;
} // namespace

CellScratchPool::Lease::Lease (Lease&& other) noexcept
    : pool (other.pool), scratch (std::move (other.scratch)), bytes (other.bytes)
{
    other.pool = nullptr;
}

CellScratchPool::Lease::~Lease()
{
    if (pool != nullptr && scratch != nullptr)
        pool->giveBack (std::move (scratch), bytes);
}

CellScratchPool::Lease CellScratchPool::acquire (std::size_t bytes)
{
    std::unique_ptr<CellScratch> scratch;
    {
        std::unique_lock lock (mutex);
        released.wait (lock, [&] { return out == 0 || inUse + bytes <= budget; });
        inUse += bytes;
        ++out;
        if (!spare.empty())
        {
            scratch = std::move (spare.back());
            spare.pop_back();
        }
    }
    if (scratch == nullptr)
        scratch = std::make_unique<CellScratch>();
    return Lease (*this, std::move (scratch), bytes);
}

void CellScratchPool::giveBack (std::unique_ptr<CellScratch> scratch, std::size_t bytes)
{
    // No pointer into a kit outlives the analysis.
    scratch->cell.sources.clear();
    std::vector<std::unique_ptr<CellScratch>> freed;
    {
        const std::lock_guard lock (mutex);
        inUse -= bytes;
        --out;
        spare.push_back (std::move (scratch));
        if (out == 0)
            freed.swap (spare); // no analysis runs: its memory goes back
    }
    released.notify_all();
}

std::size_t CellScratchPool::cellBytes (std::int64_t frames, std::size_t channels) noexcept
{
    return (std::size_t)std::max<std::int64_t> (frames, 0) *
           (channels * sizeof (float) + 4 * sizeof (double));
}

CellScratchPool& CellScratchPool::shared()
{
    static CellScratchPool pool (sharedBudget);
    return pool;
}

int CellScratchPool::leasesOut() const
{
    const std::lock_guard lock (mutex);
    return out;
}

std::size_t CellScratchPool::bytesOut() const
{
    const std::lock_guard lock (mutex);
    return inUse;
}
} // namespace halvek::sampler
