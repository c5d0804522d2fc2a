// The render asleep: what a block wholly at rest would change, moved without rendering it; see
// RenderSleep.h.
#include "fx/module/ModuleEdits.h"
#include "sampler/engine/Engine.h"

#include <algorithm>

namespace halvek::sampler
{
namespace
{
template <typename T> bool allZero (const std::vector<T>& values) noexcept
{
    return std::all_of (values.begin(), values.end(), [] (const T& v) { return v == T{}; });
}
} // namespace

void Engine::fallAsleep() noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    if (sleep.asleep)
        return;
    // Read before what they guard: a change after this wakes the first block asleep. The module
    // edits and meter taps were read as the last sub-block began, before its rest checks and stem
    // meters read what they guard; the tables and pieces are compared below.
    const auto swaps = pieceSwaps.load (std::memory_order_acquire);
    const auto edits = sleep.subBlockEdits;
    const auto taps = sleep.subBlockTaps;
    const Tables* published = publishedTables.load (std::memory_order_acquire);

    // The last chunk rested in the mixer from its first sub-block to its last, with nothing
    // moving that a sub-block would move: no gain ramp, fade or table hand-over.
    const auto& ramp = render.outputRamp;
    if (!lastChunkSilent || !settings.restWhenSilent || gainSlots.settled == 0 ||
        render.examinedTables != nullptr || published != liveTables || ramp.fadingOut || ramp.gain < 1.0f ||
        sounding() || auditionStop.load (relaxed) || !allZero (busDirtyFrames) ||
        !allZero (returnDirtyFrames) || !allZero (stemDirtyFrames))
        return;
    const auto P = (std::size_t)pieceCount();
    for (std::size_t i = 0; i < P; ++i)
    {
        const auto* piece = livePieces[i];
        if (piece != pieceSlots[i].load (std::memory_order_acquire) ||
            (piece != nullptr && piece->natural != nullptr && piece->natural->bank != nullptr &&
             piece->natural->bank->ringsDirty))
            return;
    }

    // The modules the mixer's rest moves: every return's effect and its chain's active slots,
    // then the master's.
    int count = 0;
    const auto take = [&] (fx::Module* module)
    {
        if (module == nullptr || !module->movesAtRest())
            return true;
        if (count == RenderSleep::moverCapacity)
            return false;
        sleep.movers[(std::size_t)count++] = module;
        return true;
    };
    const auto B = kit->buses.size();
    const auto R = kit->returns.size();
    const Tables& live = *liveTables;
    for (std::size_t row = B; row <= B + R; ++row)
    {
        if (row - B < returnEffects.size() && !take (returnEffects[row - B]))
            return;
        for (int k = 0; k < std::min (live.chainLengths[row], Tables::chainCapacity); ++k)
            if (fx::Module* module = live.chains[row][(std::size_t)k];
                module != nullptr && !live.slotFading (row, k) &&
                live.chainBypassed[row][(std::size_t)k] == 0 && !module->inactive && !take (module))
                return;
    }
    // The meters a sub-block at rest steps: with metering on, the buses', the returns', the
    // master's and those of the stems shown.
    int metered = 0;
    const auto meter = [&] (int channel)
    {
        if (metered == RenderSleep::meterCapacity)
            return false;
        sleep.meters[(std::size_t)metered++] = channel;
        return true;
    };
    if (renderFlag)
    {
        for (int c = 0; c <= (int)B; ++c)
            if (!meter (c))
                return;
        for (int r = 0; r < (int)R; ++r)
            if (!meter (meters.returnChannelBase + r))
                return;
        for (int c = (int)B + 1; c < meters.returnChannelBase; ++c)
            if (stemActive[(std::size_t)c] != 0 && !meter (c))
                return;
    }
    sleep.meterCount = metered;
    sleep.moverCount = count;
    sleep.tables = published;
    sleep.pieceSwaps = swaps;
    sleep.moduleEdits = edits;
    sleep.tapChanges = taps;
    sleep.frames = 0;
    sleep.asleep = true;
}

void Engine::noteSubBlockCounts() noexcept
{
    sleep.subBlockEdits = fx::moduleEdits.load (std::memory_order_acquire);
    sleep.subBlockTaps = meters.tapChanges.load (std::memory_order_acquire);
}

bool Engine::staysAsleep() const noexcept
{
    return sleep.asleep && settings.restWhenSilent &&
           publishedTables.load (std::memory_order_acquire) == sleep.tables &&
           pieceSwaps.load (std::memory_order_acquire) == sleep.pieceSwaps &&
           fx::moduleEdits.load (std::memory_order_acquire) == sleep.moduleEdits &&
           meters.tapChanges.load (std::memory_order_acquire) == sleep.tapChanges;
}

void Engine::sleepChunk (int frames) noexcept
{
    // Sub-block by sub-block as renderChunk would: each resting module moves by the sub-block.
    const int block = std::max (settings.blockSize, 1);
    int last = 0;
    for (int s = 0; s < frames; s += block)
    {
        last = std::min (block, frames - s);
        for (int m = 0; m < sleep.moverCount; ++m)
            sleep.movers[(std::size_t)m]->rest (last);
        // The meters fall over the zeros as at every sub-block: a reader sees them move.
        for (int c = 0; c < sleep.meterCount; ++c)
            measureSilence (sleep.meters[(std::size_t)c], last);
        now += (std::uint64_t)last;
        sleep.frames += last;
        countMixerQuiet (true, last);
        render.mixerRestFrames += (std::uint64_t)last;
    }
    if (frames > 0)
    {
        render.mixRead.subBlockFrames = last;
        auto& instruction = render.mixRead.blockInstruction;
        instruction = {0, 0, instruction.changing, 0, 0};
    }
    render.publishedNow.store (now, std::memory_order_relaxed);
    ++sleep.chunks;
    audioPosition.fetch_add (frames, std::memory_order_acq_rel);
    blockCounter.fetch_add (1, std::memory_order_acq_rel);
}

void Engine::wake() noexcept
{
    if (!sleep.asleep)
        return;
    sleep.asleep = false;
    const auto frames = sleep.frames;
    sleep.frames = 0;
    if (frames == 0)
        return;
    // The mixer's rest, its sub-blocks at once: the buses' and the chains' quiet counts grow (both
    // stop at their limits, so one sum is the sum of the steps).
    const auto B = (int)kit->buses.size();
    const auto R = (int)kit->returns.size();
    for (int b = 0; b < B; ++b)
        addBusQuiet (b, frames);
    for (int row = B; row <= B + R; ++row)
        addChainQuiet (row, frames);
}
} // namespace halvek::sampler
