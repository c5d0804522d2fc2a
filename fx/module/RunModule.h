// The one way a module is run for a block, by the render and by kinds that hold inner modules.
#pragma once

#include "fx/module/BlockContext.h"
#include "fx/module/Module.h"

#include <cstdint>

namespace halvek::fx
{
// Audio thread. Bypassed: processBypassed() only. Otherwise copies the context in, forces a jump
// while `jumpNext` is set, processes, and clears `jumpNext` unless the block froze.
void runModule (Module& module, const BlockContext& context, float* left, float* right,
                std::int32_t frames) noexcept;

// Audio thread. The same protocol for a single channel through processMono(); false (and
// `jumpNext` untouched) when the module is bypassed or needs two channels, in which case the
// caller runs runModule() on a stereo pair.
bool runModuleMono (Module& module, const BlockContext& context, float* mono, std::int32_t frames) noexcept;

// Audio thread. The protocol of an active block without looking at `bypassed`, for a host that
// keeps the bypass state in tables of its own (the render crossfades a bypass switch).
void processModule (Module& module, const BlockContext& context, float* left, float* right,
                    std::int32_t frames) noexcept;
// The same for a single channel; false (and `jumpNext` untouched) when the module needs two.
bool processModuleMono (Module& module, const BlockContext& context, float* mono, std::int32_t frames) noexcept;
} // namespace halvek::fx
