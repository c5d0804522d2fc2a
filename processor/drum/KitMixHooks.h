// What the processor's kit and preset glue asks of the mix while kits change: bound by the owner
// of the mixer host once it exists; each hook may be empty (then that part is skipped). Message
// thread.
#pragma once

#include "mixer/mix/OtherMixes.h"

#include <functional>
#include <string>

namespace halvek::drums
{
struct KitMixHooks
{
    // Puts the current mix under the kit name into the per-kit mixes about to be written back.
    std::function<void (OtherMixes& others, const std::string& kitName)> storeMix;
    // Takes back the mix kept for the kit when it differs from the current one.
    std::function<void (const std::string& kitName)> restoreMix;
    // Writes the empty text into "solo" (no undo label).
    std::function<void()> clearSolo;
    // A return's level offset in dB of the loaded kit's description (0 removes it).
    std::function<void (const std::string& returnId, float offsetDb)> setReturnLevelOffset;
};
} // namespace halvek::drums
