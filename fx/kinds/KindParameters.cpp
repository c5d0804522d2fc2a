// Parameter cells of an insert kind.
#include "fx/kinds/KindParameters.h"

#include "fx/kinds/InsertKindTable.h"

#include <cmath>

namespace halvek::fx
{
KindParameters::KindParameters (std::string_view key)
{
    const auto values = parameterDefaults (key);
    count = values.size();
    cells = std::make_unique<std::atomic<float>[]> (count);
    defaults = std::make_unique<float[]> (count);
    for (std::size_t i = 0; i < count; ++i)
    {
        cells[i].store (values[i], std::memory_order_relaxed);
        defaults[i] = values[i];
    }
}

void KindParameters::set (std::int32_t index, float value) noexcept
{
    if (index < 0 || (std::size_t)index >= count)
        return;
    const auto i = (std::size_t)index;
    cells[i].store (std::isfinite (value) ? value : defaults[i], std::memory_order_relaxed);
    // Raised after the cell is written. The release pairs with the acquire in takeChanges, so a
    // block that sees the flag also sees the value.
    changed.store (true, std::memory_order_release);
}

float KindParameters::operator[] (std::size_t index) const noexcept
{
    return index < count ? cells[index].load (std::memory_order_relaxed) : 0.0f;
}

bool KindParameters::takeChanges (const Module& module) noexcept
{
    if (module.freeze)
        return false;
    // The exchange runs before rampMode is looked at. Folded into the return behind a rampMode
    // test, it could be skipped, leaving the flag up for a needless second rebuild. A set that
    // arrives after it raises the flag again for the next block.
    const bool wasChanged = changed.exchange (false, std::memory_order_acquire);
    return wasChanged || module.rampMode != 0;
}
} // namespace halvek::fx
