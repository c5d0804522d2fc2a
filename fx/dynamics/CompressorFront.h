// What every compressor insert shows its host, whatever model runs inside: N stored parameters,
// the block context, and meter 0, the gain reduction, as a latest value and a cell that keeps the
// largest reduction since its reader last cleared it.
//
// Threads: setParam, param, meterValue and meterBuffer may run on any thread beside the audio
// thread (the cells are atomics stored before the release of the dirty flag; the meter is atomic).
// openMeter runs in prepare, while the audio thread cannot reach the object; the rest on the audio
// thread.
#pragma once

#include "fx/dynamics/BlockControl.h"
#include "fx/dynamics/MaxMeterCell.h"
#include "fx/dynamics/ParameterCells.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace halvek::fx
{
template <int N> class CompressorFront
{
public:
    static constexpr int paramCount = N;
    using Params = std::array<float, N>;

    virtual ~CompressorFront() = default;

    // Copied from the host's block context before each block.
    BlockControl control;

    std::int32_t latencySamples() const noexcept { return 0; }

    // Parameter `index` of the kind's catalogue list, in the catalogue's units; others are ignored.
    void setParam (int index, float value) noexcept { params.set (index, value); }
    float param (int index) const noexcept { return params[index]; }

    // Meter 0: the latest block's gain reduction, negative dB (0 when none).
    virtual float meterValue (int index) const noexcept
    {
        return index == 0 ? reductionMeter.load (std::memory_order_relaxed) : 0.0f;
    }

    // Meter 0's cell: the largest reduction (positive dB) since its reader last cleared it.
    MaxMeterCell* meterBuffer (int index) noexcept { return index == 0 && meterOpen() ? &cell : nullptr; }
    std::int32_t meterBlockCount() const noexcept { return meterBlocks.load (std::memory_order_acquire); }

protected:
    explicit CompressorFront (const Params& defaults) noexcept { params.fill (defaults); }

    Params loadParams() const noexcept { return params.load(); }

    // True (once) when parameters were stored since the last call.
    bool takeParamsDirty() noexcept { return params.takeDirty(); }
    void markParamsDirty() noexcept { params.markDirty(); }

    // Clears the cell and lets blocks report: prepare calls it.
    void openMeter() noexcept
    {
        cell.clear();
        hasCell = true;
    }
    bool meterOpen() const noexcept { return hasCell; }

    void clearMeterValue() noexcept { reductionMeter.store (0.0f, std::memory_order_relaxed); }

    // A block's report: the reduction the meter shows and the one the cell keeps (positive dB).
    void reportBlock (float shownDb, float keptDb) noexcept
    {
        reductionMeter.store (-shownDb, std::memory_order_relaxed);
        if (! hasCell)
            return;
        cell.raise (keptDb);
        meterBlocks.fetch_add (1, std::memory_order_release);
    }

private:
    ParameterCells<N> params;
    std::atomic<float> reductionMeter { 0.0f };
    MaxMeterCell cell;
    bool hasCell = false;
    std::atomic<std::int32_t> meterBlocks { 0 };
};
} // namespace halvek::fx
