// The parameter cells of a compressor kind: N atomic floats written on the message thread, read by
// the audio thread, and a dirty flag raised (release) after the cells, so a block that takes the
// flag (acquire) sees every value stored before it.
#pragma once

#include <array>
#include <atomic>

namespace halvek::fx
{
template <int N> class ParameterCells
{
public:
    using Values = std::array<float, N>;

    // Stores every value and raises the flag.
    void fill (const Values& values) noexcept
    {
        for (int i = 0; i < N; ++i)
            store (i, values[(std::size_t)i]);
        markDirty();
    }

    // Stores `value` in cell `index` and raises the flag; an index outside 0..N-1 changes nothing.
    void set (int index, float value) noexcept
    {
        if (index < 0 || index >= N)
            return;
        store (index, value);
        markDirty();
    }

    // Stores without raising the flag, for a kind that publishes more state before raising it.
    void store (int index, float value) noexcept
    {
        cells[(std::size_t)index].store (value, std::memory_order_relaxed);
    }

    void markDirty() noexcept { dirty.store (true, std::memory_order_release); }

    // Audio thread: true (once) when values were stored since the last call.
    bool takeDirty() noexcept { return dirty.exchange (false, std::memory_order_acq_rel); }

    float operator[] (int index) const noexcept
    {
        return cells[(std::size_t)index].load (std::memory_order_relaxed);
    }

    Values load() const noexcept
    {
        Values values;
        for (int i = 0; i < N; ++i)
            values[(std::size_t)i] = (*this)[i];
        return values;
    }

private:
    std::array<std::atomic<float>, N> cells{};
    std::atomic<bool> dirty{false};
};
} // namespace halvek::fx
