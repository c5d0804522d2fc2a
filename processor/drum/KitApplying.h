// Raises the kit surface's kit-application flag for one scope and puts back what it was, so
// choices the processor applies for a loaded kit are not taken for the user's. Message thread.
#pragma once

#include "grooves/surface/KitSurface.h"

namespace halvek::drums
{
class KitApplying
{
public:
    explicit KitApplying (KitSurface& surface) : surface (surface), was (surface.kitApplying)
    {
        surface.kitApplying = true;
    }
    ~KitApplying() { surface.kitApplying = was; }
    KitApplying (const KitApplying&) = delete;
    KitApplying& operator= (const KitApplying&) = delete;

private:
    KitSurface& surface;
    const bool was;
};
} // namespace halvek::drums
