// The parameter array every insert kind keeps: one atomic cell per catalogue parameter, filled with
// the kind's defaults, written by setParam on the message thread, and a changed flag the audio
// thread takes at the start of a block to decide whether to rebuild its coefficients.
#pragma once

#include "fx/module/Module.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace halvek::fx
{
class KindParameters
{
public:
    // The cells of kind `key`, holding its catalogue defaults; none for an unknown key. Message
    // thread (it allocates).
    explicit KindParameters (std::string_view key);

    std::size_t size() const noexcept { return count; }

    // Message thread: stores `value` into cell `index` and raises the changed flag. An index at or
    // past the count changes nothing; a value that is not finite stores the default.
    void set (std::int32_t index, float value) noexcept;

    // Raises the changed flag without a new value (prepare: the next block rebuilds everything).
    void markChanged() noexcept { changed.store (true, std::memory_order_release); }

    // Any thread: the current value of cell `index` (0 past the count).
    float operator[] (std::size_t index) const noexcept;

    // Audio thread, once at the start of process(): true when the module must rebuild its
    // coefficients from the cells (a change arrived, or the block jumps or ramps). A frozen block
    // answers false and leaves the changed flag raised for a later block.
    bool takeChanges (const Module& module) noexcept;

private:
    std::size_t count = 0;
    std::unique_ptr<std::atomic<float>[]> cells;
    std::unique_ptr<float[]> defaults;
    std::atomic<bool> changed{true};
};
} // namespace halvek::fx
