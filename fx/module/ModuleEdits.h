// A process-wide count of module settings changed off the audio thread: a parameter, a bypass or
// an asset the insert host set, a convolver set offered to a reverb. A render that stopped looking
// at its resting modules sees one of them change by this count moving.
#pragma once

#include <atomic>
#include <cstdint>

namespace halvek::fx
{
inline std::atomic<std::uint32_t> moduleEdits{0};

// After the change is stored.
inline void noteModuleEdit() noexcept
{
    moduleEdits.fetch_add (1, std::memory_order_release);
}
} // namespace halvek::fx
