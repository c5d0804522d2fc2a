// The fixed set of channel processors and pitch jobs that pitched voices of one engine take while
// they play: taken and returned by index on the audio thread, never allocated there.
#pragma once

#include "core/memory/ZeroPages.h"
#include "sampler/engine/SincTable.h"
#include "sampler/render/SpliceReader.h"

#include <memory>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace halvek::sampler
{
class StreamPool
{
public:
    static constexpr int headerWords = 14;
    static constexpr std::array<int, 4> workAreaWords{12323, 12323, 8227, 8199};
    static constexpr int jobFloats = 2048;

    // A channel processor: a header, then four work areas each led by a count word (1 at start).
    struct Processor
    {
        std::array<std::uint64_t, headerWords> header{};
        // The four areas, each with its count word first; in zero pages, resident where written.
        std::vector<std::uint32_t, ZeroPageAllocator<std::uint32_t>> work;

        std::uint32_t* area (int index);
    };

    // Made only in the pool's zero pages, which hold a null owner, a count of 0 and zeroed floats
    // until a job is claimed: left without initialisers, the records of jobs that never run cost
    // no resident memory.
    struct Job
    {
        void* owner;
        std::int32_t count;
        std::array<float, jobFloats> work;
    };

    // Per-piece working state handed to the piece's slot bank, with its pitch-job statistics.
    struct PieceState
    {
        std::array<std::uint64_t, 8> words{};
        std::atomic<std::int64_t> started{0}, refused{0}, streamShortfalls{0};
        SpliceCounters splices;
    };

    // `voices` below 1 count as 1; `pieces` below 1 as 1.
    StreamPool (int voices, int pieces);

    // The piece's statistics; null for a piece outside the pool.
    PieceState* pieceStateOf (int pieceIndex) noexcept
    {
        return pieceIndex >= 0 && pieceIndex < pieceCount ? &pieceStates[(std::size_t)pieceIndex] : nullptr;
    }

    // Takes a pitch job for `owner` when `processorsNeeded` (above 0) channel processors and a job
    // are free, counting the start or refusal in the piece's statistics; -1 when refused. Audio thread.
    std::int32_t claimPitchJob (void* owner, int processorsNeeded, int pieceIndex) noexcept;

    const std::int32_t count;
    std::vector<Processor> processors;
    ZeroPageArray<Job> jobs;
    std::unique_ptr<PieceState[]> pieceStates;
    // One splice reader per channel processor: the pitch reader of the stem or source it serves.
    // Left as zeros until a voice sets one up (setup() writes what a reader reads), so that a
    // reader is resident only once it has played.
    ZeroPageArray<SpliceReader> spliceReaders;
    const std::int32_t pieceCount;
    std::vector<std::int32_t> freeProcessors, freeJobs; // stacks: n-1 at the bottom, 0 on top
    std::int32_t freeProcessorCount = 0, freeJobCount = 0;
    std::int32_t processorsInUse = 0, processorsPeak = 0;
    std::atomic<const SincTableList*> tables{nullptr};
};
} // namespace halvek::sampler
