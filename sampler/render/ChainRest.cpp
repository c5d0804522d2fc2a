// The rest of the chains of returns and of the master: a chain whose input has been silent long
// enough for every module in it to have rung out is not processed until its input sounds again.
#include "sampler/engine/Engine.h"
#include "sampler/render/PeakMagnitude.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace halvek::sampler
{
namespace
{
constexpr std::int64_t quietLimit = std::int64_t { 1 } << 40;
constexpr float silentOutput = 1e-6f; // −120 dBFS

float peakOf (const float* left, const float* right, int n) noexcept
{
    return std::max (peakMagnitude (left, n), peakMagnitude (right, n));
}
} // namespace

void Engine::noteSlotInput (int row, int slot, const float* left, const float* right, int n) noexcept
{
    auto& quiet = render.chainRests[(std::size_t) row - kit->buses.size()].quietFrames[(std::size_t) slot];
    quiet = peakOf (left, right, n) < fx::Module::silentInput ? std::min (quiet + n, quietLimit) : 0;
}

void Engine::noteChainOutput (int row, const float* left, const float* right, int n) noexcept
{
    render.chainRests[(std::size_t) row - kit->buses.size()].outputSilent = peakOf (left, right, n) < silentOutput;
}

bool Engine::chainMayRest (int row, float inputPeak) const noexcept
{
    const auto B = kit->buses.size();
    const auto& rest = render.chainRests[(std::size_t) row - B];
    const Tables& live = *liveTables;
    const auto r = (std::size_t) row;
    const int length = std::min (live.chainLengths[r], Tables::chainCapacity);
    const fx::Module* effect = r - B < returnEffects.size() ? returnEffects[r - B] : nullptr;
    if (! settings.restWhenSilent || ! rest.outputSilent || inputPeak >= fx::Module::silentInput)
        return false;
    if (effect != nullptr && ! effect->restsAfter (rest.quietFrames[ChainRest::effectSlot]))
        return false;
    for (int k = 0; k < length; ++k)
    {
        const fx::Module* module = live.chains[r][(std::size_t) k];
        if (module == nullptr)
            continue;
        const bool bypassed = live.chainBypassed[r][(std::size_t) k] != 0;
        const bool fading = live.slotFading (r, k);
        // A bypass crossfade or a removal fade under way finishes while the chain runs.
        if (render.slotLevels[r][(std::size_t) k] != (bypassed || fading ? 0.0f : 1.0f))
            return false;
        if (fading || module->inactive)
            continue;
        const auto quiet = rest.quietFrames[(std::size_t) k];
        if (bypassed ? quiet < module->latencySamples() : ! module->restsAfter (quiet))
            return false;
    }
    return true;
}

void Engine::restChain (int row, int n) noexcept
{
    const auto B = kit->buses.size();
    auto& rest = render.chainRests[(std::size_t) row - B];
    const Tables& live = *liveTables;
    const auto r = (std::size_t) row;
    const int length = std::min (live.chainLengths[r], Tables::chainCapacity);
    fx::Module* effect = r - B < returnEffects.size() ? returnEffects[r - B] : nullptr;
    const bool starting = ! rest.resting;
    rest.resting = true;
    const auto restModule = [&] (fx::Module& module, bool bypassed) {
        // The first block after the rest takes the settings of its time at once, as a module that
        // had run through the silence would have reached them by then.
        if (starting)
            module.jumpNext = true;
        if (! bypassed)
            module.rest (n);
    };
    if (effect != nullptr)
        restModule (*effect, false);
    for (int k = 0; k < length; ++k)
        if (fx::Module* module = live.chains[r][(std::size_t) k]; module != nullptr && ! live.slotFading (r, k))
            restModule (*module, live.chainBypassed[r][(std::size_t) k] != 0 || module->inactive);
    addChainQuiet (row, n);
}

void Engine::addChainQuiet (int row, std::int64_t frames) noexcept
{
    for (auto& quiet : render.chainRests[(std::size_t) row - kit->buses.size()].quietFrames)
        quiet = std::min (quiet + frames, quietLimit);
}

bool Engine::chainRests (int row, float* left, float* right, int n) noexcept
{
    if (! chainMayRest (row, peakOf (left, right, n)))
    {
        render.chainRests[(std::size_t) row - kit->buses.size()].resting = false;
        return false;
    }
    restChain (row, n);
    std::memset (left, 0, (std::size_t) n * sizeof (float));
    std::memset (right, 0, (std::size_t) n * sizeof (float));
    return true;
}
} // namespace halvek::sampler
