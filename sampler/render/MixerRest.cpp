// The mixer at rest: once no bus has sounded, nothing has been sent to a return and every return's
// and the master's chain has rested for longer than the alignment delays' rings, the mixer's
// output is zeros, and a sub-block only moves what must move (the chains' modules, the quiet
// counts, the meters' fall) instead of running every bus, delay and chain over silence.
#include "sampler/engine/Engine.h"

#include <algorithm>
#include <cstring>

namespace halvek::sampler
{
bool Engine::mixerMayRest() const noexcept
{
    // Every ring has taken in nothing but zeros since it was last written with sound.
    if (!settings.restWhenSilent || render.mixerQuietFrames <= delayLineFrames ||
        render.examinedTables != nullptr)
        return false;
    const auto B = (int)kit->buses.size();
    const auto R = (int)kit->returns.size();
    for (int b = 0; b < B; ++b)
        if (busInput[(std::size_t)b] != 0 || busAlive (b))
            return false;
    for (const auto input : returnInput)
        if (input != 0)
            return false;
    for (int row = B; row <= B + R; ++row)
    {
        const auto& fade = render.channelFades[(std::size_t)row];
        if (!render.chainRests[(std::size_t) (row - B)].resting || fade.fadingOut || fade.gain < 1.0f ||
            !chainMayRest (row, 0.0f))
            return false;
    }
    return true;
}

void Engine::restMixer (int n) noexcept
{
    const auto B = (int)kit->buses.size();
    const auto R = (int)kit->returns.size();
    for (int b = 0; b < B; ++b)
    {
        addBusQuiet (b, n);
        settleQuietBus (b, n);
    }
    for (int r = 0; r < R; ++r)
    {
        restChain (B + r, n);
        if (renderFlag)
            measureSilence (meters.returnChannelBase + r, n);
    }
    restChain (B + R, n);
    countMixerQuiet (true, n);
    render.mixerRestFrames += (std::uint64_t)n;
}

void Engine::addBusQuiet (int b, std::int64_t frames) noexcept
{
    auto& quiet = render.inputQuietFrames[(std::size_t)b];
    quiet = (std::int32_t)std::min<std::int64_t> (quiet + frames, quietFramesLimit);
}

void Engine::countMixerQuiet (bool quiet, int n) noexcept
{
    render.mixerQuietFrames =
        quiet ? std::min<std::int64_t> (render.mixerQuietFrames + n, quietFramesLimit) : 0;
}

void Engine::zeroRestedOutputs (float* const* outputs, int start, int n) noexcept
{
    const float* at = outputs[0] - start;
    if (!outputsKept || at != render.zeroOutputsAt)
    {
        render.zeroOutputFrames = 0;
        render.zeroOutputsAt = at;
    }
    if (start + n <= render.zeroOutputFrames)
        return;
    const int channels = outputChannelCount();
    for (int c = 0; c < channels; ++c)
        std::memset (outputs[c], 0, (std::size_t)n * sizeof (float));
    if (start <= render.zeroOutputFrames)
        render.zeroOutputFrames = start + n;
}
} // namespace halvek::sampler
