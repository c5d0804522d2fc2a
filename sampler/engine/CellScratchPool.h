// The scratches of the cells being analysed, shared by every preparation thread of the process and
// bounded by a memory budget instead of by the number of threads: a cell's analysis waits while the
// cells already in flight hold the budget. Scratches are reused from take to take while analyses
// run, and freed once none does. Preparation threads only.
#pragma once

#include "sampler/engine/CellScratch.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace halvek::sampler
{
class CellScratchPool
{
public:
    explicit CellScratchPool (std::size_t budgetBytes) : budget (budgetBytes) {}

    // A scratch held for one cell's analysis; gives it back when it ends.
    class Lease
    {
    public:
        Lease (Lease&& other) noexcept;
        Lease& operator= (Lease&&) = delete;
        ~Lease();
        CellScratch& operator*() const noexcept { return *scratch; }
        CellScratch* operator->() const noexcept { return scratch.get(); }

    private:
        friend class CellScratchPool;
        Lease (CellScratchPool& owner, std::unique_ptr<CellScratch> held, std::size_t size) noexcept
            : pool (&owner), scratch (std::move (held)), bytes (size)
        {
        }
        CellScratchPool* pool;
        std::unique_ptr<CellScratch> scratch;
        std::size_t bytes;
    };

    // A scratch for a cell of about `bytes`: waits while the leases out and this one would pass the
    // budget (a cell larger than the whole budget waits until it is alone).
    Lease acquire (std::size_t bytes);

    // The bytes a cell of `frames` frames and `channels` stem channels holds while it is analysed:
    // its decoded channels and the split's filter buffer (four channels of doubles).
    static std::size_t cellBytes (std::int64_t frames, std::size_t channels) noexcept;

    // The pool of the process's kit builds.
    static CellScratchPool& shared();

    // How many leases are out and the bytes they hold.
    int leasesOut() const;
    std::size_t bytesOut() const;

private:
    void giveBack (std::unique_ptr<CellScratch> scratch, std::size_t bytes);

    const std::size_t budget;
    mutable std::mutex mutex;
    std::condition_variable released;
    std::vector<std::unique_ptr<CellScratch>> spare;
    std::size_t inUse = 0;
    int out = 0;
};
} // namespace halvek::sampler
