// The render's side of the kit hand-over.
#include "host/kits/KitPublication.h"

namespace halvek::drums
{
LoadedKit* KitPublication::acquire() noexcept
{
    // Announce first, then check the kit is still the published one: a kit replaced in between
    // may already be on its way to being freed, so take the newer one instead.
    LoadedKit* kit = published.load (std::memory_order_seq_cst);
    for (;;)
    {
        inUse.exchange (kit, std::memory_order_seq_cst);
        LoadedKit* again = published.load (std::memory_order_seq_cst);
        if (again == kit)
            return kit;
        kit = again;
    }
}
} // namespace halvek::drums
