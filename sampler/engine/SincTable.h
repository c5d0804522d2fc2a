// Polyphase interpolation tables: 513 phases of 2h taps each, every phase summing to 1; the
// process-wide sets of the four resampling qualities (each built when first asked for), the cubic
// table and the table chooser.
#pragma once

#include "core/memory/HugePageAllocator.h"

#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace halvek::sampler
{
// The taps' allocator: from a shared huge-page block where one is given (the process-wide
// tables), else from the heap; elements are left uninitialised by resize, since every tap is
// written next.
template <typename T> struct TapAllocator : HugePageAllocator<T>
{
    TapAllocator() noexcept = default;
    explicit TapAllocator (HugePageBlock* from) noexcept : HugePageAllocator<T> (from) {}
    template <typename U> TapAllocator (const TapAllocator<U>& other) noexcept : HugePageAllocator<T> (other)
    {
    }

    template <typename U> void construct (U* p) noexcept { ::new (static_cast<void*> (p)) U; }
    template <typename U, typename... A> void construct (U* p, A&&... args)
    {
        ::new (static_cast<void*> (p)) U (std::forward<A> (args)...);
    }
};

struct SincTable
{
    static constexpr int phases = 512; // rows 0..512: the last is the next frame itself

    double cutoff = 1.0; // fraction of the source's Nyquist frequency
    std::int32_t halfWidth = 1;
    // 513 x 2h, phase-major; tap k weighs frame offset k - h + 1.
    std::vector<float, TapAllocator<float>> taps;

    SincTable() = default;
    // A windowed-sinc table (Kaiser window of parameter `kaiser`); h is limited to 1..32. Its taps
    // come from `storage` when given and not full (it must outlive the table).
    SincTable (int halfWidth, double cutoff, double kaiser, HugePageBlock* storage = nullptr);

    const float* row (int phase) const
    {
        return taps.data() + (std::size_t)phase * (std::size_t) (2 * halfWidth);
    }
    int width() const { return 2 * halfWidth; }
};

using SincTableList = std::vector<std::unique_ptr<const SincTable>>;

constexpr int resamplingQualities = 4;
constexpr double kaiserParameter = 8.6;

// Half-width 0: the single cubic table; otherwise 13 quarter-semitone then 21 semitone cutoffs.
SincTableList makeSincTableSet (int halfWidth);

// The process-wide sets of the four qualities (half-widths 2 cubic, 8, 16, 32): a set is empty until
// sincTableSet() builds it, then complete and unchanging. Never builds anything: any thread, the
// audio thread included, which may read only the sets of qualities built before it was given them.
const std::array<SincTableList, resamplingQualities>& sincTables() noexcept;

// The process-wide set of `quality` (clamped to 0..3), built on the first call for it; a call
// while another thread builds it waits for that build, and a build that throws is retried next
// call. Each set is built only when asked for, so a process keeps the taps of the qualities it
// plays at and no others. Never called on the audio thread.
const SincTableList& sincTableSet (int quality);

// Whether the set of `quality` is built. Any thread.
bool sincTableSetBuilt (int quality) noexcept;

// Catmull-Rom weights shaped as a half-width-2 table; built on first use.
const SincTable& CubicWeights();

// The table of `list` for speed ratio `ratio` (input frames per output frame).
const SincTable* chooseSincTable (const SincTableList& list, double ratio);
} // namespace halvek::sampler
