// The block protocol of insert modules.
#include "fx/module/RunModule.h"

namespace halvek::fx
{
namespace
{
void enterBlock (Module& module, const BlockContext& context) noexcept
{
    module.rampMode = context.rampMode;
    module.rampLength = context.rampLength;
    module.freeze = context.freeze;
    module.reserved = context.reserved;
    // A pending jump overrides whatever ramp the context asks for: a module fresh from prepare()
    // or reset() has no earlier value worth gliding from.
    if (module.jumpNext)
        module.rampMode = 1;
}

void leaveBlock (Module& module) noexcept
{
    if (!module.freeze)
        module.jumpNext = false;
}
} // namespace

void processModule (Module& module, const BlockContext& context, float* left, float* right,
                    std::int32_t frames) noexcept
{
    enterBlock (module, context);
    module.process (left, right, frames);
    leaveBlock (module);
}

bool processModuleMono (Module& module, const BlockContext& context, float* mono, std::int32_t frames) noexcept
{
    enterBlock (module, context);
    // A refusal leaves before leaveBlock(), so a pending jump is still raised when the caller
    // repeats the block in stereo; the fields already copied in are simply written again.
    if (!module.processMono (mono, frames))
        return false;
    leaveBlock (module);
    return true;
}

void runModule (Module& module, const BlockContext& context, float* left, float* right,
                std::int32_t frames) noexcept
{
    if (module.bypassed.load (std::memory_order_relaxed))
    {
        // The block fields are not refreshed on this path and jumpNext is not cleared, so a jump
        // requested during bypass is carried out by the first active block.
        module.processBypassed (left, right, frames);
        return;
    }
    processModule (module, context, left, right, frames);
}

bool runModuleMono (Module& module, const BlockContext& context, float* mono, std::int32_t frames) noexcept
{
    if (module.bypassed.load (std::memory_order_relaxed))
        return false;
    return processModuleMono (module, context, mono, frames);
}
} // namespace halvek::fx
