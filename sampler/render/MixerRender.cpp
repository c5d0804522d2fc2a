// The mixer render: buses through width, inserts, routing fade, compensation, fader and pan into
// sends and the master; returns through their effect, inserts and fader; the master chain and
// fader; alignment delays and the meters of buses and returns.
#include "sampler/engine/Engine.h"
#include "sampler/engine/RenderCrew.h"
#include "sampler/render/BusOutput.h"
#include "sampler/render/PeakMagnitude.h"

#include "fx/module/RunModule.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace halvek::sampler
{
void stepFade (ChannelFade& fade, float* gain, int n, float stepOut, float stepIn) noexcept
{
    for (int t = 0; t < n; ++t)
    {
        // Fading out goes before the hold: hold frames are not counted down while it lasts and are
        // still there when the flag clears.
        if (fade.fadingOut)
            fade.gain = std::max (fade.gain - stepOut, 0.0f);
        else if (fade.holdFrames > 0)
            --fade.holdFrames;
        else
            fade.gain = std::min (fade.gain + stepIn, 1.0f);
        gain[t] = fade.gain;
    }
}

namespace
{
constexpr std::int32_t quietLimit = quietFramesLimit;

// Frame t is t + 1 steps past start, so the first frame has already moved and frame n - 1 sits at
// start + n x step. With start 0.5 and step 0.125, frame 0 gets 0.625 and frame 3 gets 1.0.
inline float rampAt (const GainSlots::Ramp& ramp, int t) noexcept
{
    return ramp.start + (float)(t + 1) * ramp.step;
}

// The comparison is exact on both fields: a moving ramp that merely begins at 1 must still be
// applied. Where this holds, callers leave the multiplication out.
inline bool constantOne (const GainSlots::Ramp& ramp) noexcept
{
    return ramp.step == 0.0f && ramp.start == 1.0f;
}

// A bus's, return's or master's fade in and out over the sub-block, its gains made in `gain`.
void fadeChannel (ChannelFade& fade, float* left, float* right, int n, float* gain, float stepOut,
                  float stepIn) noexcept
{
    // A fade at rest at full gain leaves both the audio and the gain buffer untouched. A channel
    // that has faded out does not take this exit: its zero gains must go on silencing the buffers.
    if (n <= 0 || !(fade.fadingOut || fade.gain < 1.0f))
        return;
    stepFade (fade, gain, n, stepOut, stepIn);
    for (int t = 0; t < n; ++t)
    {
        left[t] *= gain[t];
        right[t] *= gain[t];
    }
}

// Callers ask this before running the fade for the sub-block, so the sub-block in which a fade
// reaches 1 still counts as not quiet.
bool settled (const ChannelFade& fade) noexcept
{
    return !fade.fadingOut && fade.gain >= 1.0f;
}

fx::BlockContext contextOf (const BlockInstruction& instruction) noexcept
{
    return {instruction.mode,
            instruction.rampSamples,
            instruction.changing,
            {instruction.softCount, instruction.hardCount}};
}

void runModule (fx::Module& module, float* left, float* right, int n,
                const BlockInstruction& instruction) noexcept
{
    // An inactive module passes the audio through unchanged; its meters are reset so that they do
    // not keep an old reading.
    if (module.inactive)
    {
        module.resetMeters();
        return;
    }
    // Bypass is the published tables' to say: the caller has already chosen this path.
    fx::processModule (module, contextOf (instruction), left, right, n);
}

// Merges `value` into both values of a meter pair with an atomic maximum.
void raisePair (std::atomic<std::uint64_t>& word, float value) noexcept
{
    using Record = Meters::Record;
    auto current = word.load (std::memory_order_relaxed);
    for (;;)
    {
        const float a = Record::first (current), b = Record::second (current);
        // Nothing is written when neither half would rise. Written as negated comparisons, the
        // test also returns when `value` is NaN, which therefore never enters the pair.
        if (!(a < value) && !(b < value))
            return;
        // A failed exchange reloads `current`, so the maxima are worked out again from what
        // another thread has just stored. Raising (0.25, 0.5) by 0.3 stores (0.3, 0.5): a half
        // that is already higher stays.
        if (word.compare_exchange_weak (current, Record::pairOf (std::max (a, value), std::max (b, value)),
                                        std::memory_order_relaxed))
            return;
    }
}

// Lifts the negative values of a meter pair (taken down by a reader) to 0.
void liftPair (std::atomic<std::uint64_t>& word) noexcept
{
    using Record = Meters::Record;
    auto current = word.load (std::memory_order_relaxed);
    for (;;)
    {
        const float a = Record::first (current), b = Record::second (current);
        // Halves at or above zero keep their value: (-0.5, 0.2) becomes (0, 0.2), and a pair
        // without a negative half is not written.
        if (!(a < 0.0f) && !(b < 0.0f))
            return;
        if (word.compare_exchange_weak (current, Record::pairOf (std::max (a, 0.0f), std::max (b, 0.0f)),
                                        std::memory_order_relaxed))
            return;
    }
}
void runReturnUnit (void* engine, int worker, int r) noexcept
{
    static_cast<Engine*> (engine)->renderReturnOn (worker, r);
}
} // namespace

// Merges the block's peak into each side's peak pair, then adds the squares to a level window that
// runs on across calls. With a window of 256 and 100 frames already counted, a block of 200 gives
// 156 frames to finish that window and 44 to start the next.
void Engine::measureMeter (int channel, const float* left, const float* right, int n) noexcept
{
    if (channel < 0 || channel >= meters.channelCount)
        return;
    auto& record = meters.levels[(std::size_t)channel];
    const int sides = std::min (record.sides(), 2);
    const float* buffers[2] = {left, right};
    for (int side = 0; side < sides; ++side)
    {
        if (n <= 0)
        {
            liftPair (record.peaks[(std::size_t)side]);
            continue;
        }
        const float peak = peakMagnitude (buffers[side], n);
        raisePair (record.peaks[(std::size_t)side], peak);
    }
    record.updates.fetch_add (1, std::memory_order_relaxed);

    // References into the render state: the sum and the count of an unfinished window have to
    // survive until the next call.
    auto& sums = render.meterSums[(std::size_t)channel];
    auto& counted = render.meterWindowCount[(std::size_t)channel];
    const int window = std::max (meters.windowFrames, 1);
    if (sides == 0)
    {
        // With no sides there is nothing to sum, but the window position still moves on. The sum
        // is made in 64 bits so that it cannot overflow before the remainder is taken.
        counted = (int)(((std::int64_t)counted + std::max (n, 0)) % window);
        return;
    }
    for (int t = 0; t < n;)
    {
        // Stops at the window's end or the block's end, whichever comes first, so no sum covers
        // more than one window.
        const int take = std::min (n - t, window - counted);
        for (int side = 0; side < sides; ++side)
            for (int i = t; i < t + take; ++i)
                sums[(std::size_t)side] += (double)buffers[side][i] * buffers[side][i];
        counted += take;
        t += take;
        if (counted >= window)
        {
            for (int side = 0; side < sides; ++side)
            {
                // The level is the root of the mean square over the window. It is merged as a
                // maximum, so a quieter window does not hide a louder one that has not been taken
                // yet.
                raisePair (record.levels[(std::size_t)side],
                           (float)std::sqrt (sums[(std::size_t)side] / window));
                sums[(std::size_t)side] = 0.0;
            }
            record.levelUpdates.fetch_add (1, std::memory_order_relaxed);
            counted = 0;
        }
    }
}

// Gives the meters what measureMeter would give for n frames of zeros, without needing a buffer,
// and keeps the same window position so that the two can alternate on one channel.
void Engine::measureSilence (int channel, int n) noexcept
{
    if (channel < 0 || channel >= meters.channelCount)
        return;
    auto& record = meters.levels[(std::size_t)channel];
    const int sides = std::min (record.sides(), 2);
    // A peak of zero only lifts a pair a reader took down.
    for (int side = 0; side < sides; ++side)
        liftPair (record.peaks[(std::size_t)side]);
    record.updates.fetch_add (1, std::memory_order_relaxed);

    auto& sums = render.meterSums[(std::size_t)channel];
    auto& counted = render.meterWindowCount[(std::size_t)channel];
    const int window = std::max (meters.windowFrames, 1);
    int left = std::max (n, 0);
    if (sides == 0)
    {
        counted = (int)(((std::int64_t)counted + left) % window);
        return;
    }
    // Zeros add nothing to a window's sum: the window under way ends with what it has, and each
    // whole window after it is a level of zero.
    while (counted + left >= window)
    {
        // With a window of 100, counted 30 and left 350, 70 frames close the window under way and
        // 280 remain. Two whole silent windows are then taken at once, which makes three level
        // updates, and 80 frames stay counted. Less than a window is left after that, so the loop
        // body runs at most once.
        left -= window - counted;
        counted = 0;
        for (int side = 0; side < sides; ++side)
        {
            // Divides by the full window, not by the frames that had sound: the silent frames
            // belong to the mean.
            raisePair (record.levels[(std::size_t)side], (float)std::sqrt (sums[(std::size_t)side] / window));
            sums[(std::size_t)side] = 0.0;
        }
        record.levelUpdates.fetch_add (1, std::memory_order_relaxed);
        if (const int whole = left / window; whole > 0)
        {
            left -= whole * window;
            for (int side = 0; side < sides; ++side)
                liftPair (record.levels[(std::size_t)side]);
            record.levelUpdates.fetch_add ((std::uint32_t)whole, std::memory_order_relaxed);
        }
    }
    counted += left;
}

void Engine::setMetering (bool on) noexcept
{
    // Only the change from off to on restarts the windows; switching on again while on keeps the
    // sums under way. Without the restart, a window could join frames from before and after the
    // gap.
    if (on && !renderFlag)
        for (int c = 0; c < meters.channelCount; ++c)
            restartMeterWindow (c);
    renderFlag = on;
}

void Engine::restartMeterWindow (int channel) noexcept
{
    if (channel < 0 || channel >= (int)render.meterSums.size() ||
        channel >= (int)render.meterWindowCount.size())
        return;
    render.meterSums[(std::size_t)channel] = {};
    render.meterWindowCount[(std::size_t)channel] = 0;
}

// Runs one slot in place and carries its wet level from block to block: 1 is the module alone, 0
// the dry path. At its target level the slot takes a single path; otherwise module and dry signal
// both run and are crossfaded.
void Engine::processInsertSlot (int row, int slot, fx::Module* module, float* left, float* right, int n,
                                const BlockInstruction& instruction, float* const* scratch) noexcept
{
    if (module == nullptr)
        return;
    Tables& live = *liveTables;
    const bool bypassed = live.chainBypassed[(std::size_t)row][(std::size_t)slot] != 0;
    const bool fading = live.slotFading ((std::size_t)row, slot);
    // A removed module fades towards dry just as a bypassed one does; they differ once they
    // arrive, where the removed one is left uncalled.
    const float target = bypassed || fading ? 0.0f : 1.0f;
    float& level = render.slotLevels[(std::size_t)row][(std::size_t)slot];
    const auto ringIndex = ((std::size_t)row * Tables::chainCapacity + (std::size_t)slot) * 2;
    DelayLine* dry = ringIndex + 1 < live.slotDelays.size() ? &live.slotDelays[ringIndex] : nullptr;
    // Exact equality is enough because the crossfade clamps to exactly 0 or 1.
    if (level == target)
    {
        if (fading)
            return; // a removed module that has faded out is no longer called
        // At rest the dry rings only keep their history, ready for the next crossfade.
        if (dry != nullptr)
        {
            DelayLine::process (dry[0], left, n, 0);
            DelayLine::process (dry[1], right, n, 0);
        }
        if (bypassed)
            module->processBypassed (left, right, n);
        else
            runModule (*module, left, right, n, instruction);
        return;
    }
    // A bypass switch in progress: the module runs while the slot crossfades to the dry path,
    // which is delayed by the module's latency as its bypassed processing would be.
    float* dryLeft = scratch != nullptr ? scratch[0] : mixBuffers[0].data();
    // The mixBuffers belong to the whole engine, so returns running side by side must pass scratch
    // of their own.
    float* dryRight = scratch != nullptr ? scratch[1] : mixBuffers[1].data();
    // The dry signal has to be copied first, because the module overwrites left and right in
    // place.
    std::memcpy (dryLeft, left, (std::size_t)n * sizeof (float));
    std::memcpy (dryRight, right, (std::size_t)n * sizeof (float));
    if (dry != nullptr)
    {
        const int latency = module->latencySamples();
        DelayLine::process (dry[0], dryLeft, n, latency);
        DelayLine::process (dry[1], dryRight, n, latency);
    }
    runModule (*module, left, right, n, instruction);
    float lev = level;
    for (int t = 0; t < n; ++t)
    {
        // The level moves before it is used, so the first frame is already one step along. At
        // level 0.25, with dry 0.8 and wet 0.4, the output is 0.8 - 0.4 x 0.25 = 0.7.
        lev = target == 0.0f ? std::max (lev - rampStep20, 0.0f) : std::min (lev + rampStep20, 1.0f);
        left[t] = dryLeft[t] + (left[t] - dryLeft[t]) * lev;
        right[t] = dryRight[t] + (right[t] - dryRight[t]) * lev;
    }
    level = lev;
}

// Runs a mono bus's chain on the left side alone for as long as both sides carry the same signal,
// and goes over to the stereo path for slots that need it. `rightStale` marks a right buffer that
// lags behind the left. It can be true only while `mono` is, so once the sides differ the right
// one is current.
void Engine::processMonoChain (int bus, float* left, float* right, int n,
                               const BlockInstruction& instruction) noexcept
{
    Tables& live = *liveTables;
    const auto row = (std::size_t)bus;
    bool mono = true, rightStale = true;
    const auto copyRight = [&]
    {
        if (rightStale && n > 0)
            std::memcpy (right, left, (std::size_t)n * sizeof (float));
        rightStale = false;
    };
    // Compares bits, not values: 0.0 against -0.0 counts as a difference. After a stereo slot that
    // leaves both sides identical, the chain can go back to the left side alone.
    const auto compare = [&]
    {
        rightStale = false;
        mono = std::memcmp (left, right, (std::size_t)n * sizeof (float)) == 0;
    };
    const int length = std::min (live.chainLengths[row], Tables::chainCapacity);
    for (int k = 0; k < length; ++k)
    {
        fx::Module* module = live.chains[row][(std::size_t)k];
        if (module == nullptr)
            continue;
        const bool bypassed = live.chainBypassed[row][(std::size_t)k] != 0;
        const bool fading = live.slotFading (row, k);
        const float target = bypassed || fading ? 0.0f : 1.0f;
        const float level = render.slotLevels[row][(std::size_t)k];
        // Skipped before any copy or comparison, so a faded-out slot does not push the chain onto
        // the stereo path.
        if (fading && level == 0.0f)
            continue;
        // A crossfade, a bypass or sides that already differ need both buffers. The copy is made
        // only when mono, since otherwise it would wipe out a distinct right side.
        if (level != target || !mono || bypassed)
        {
            if (mono)
                copyRight();
            processInsertSlot (bus, k, module, left, right, n, instruction);
            compare();
            continue;
        }
        if (module->inactive)
        {
            module->resetMeters();
            continue;
        }
        const auto ringIndex = (row * Tables::chainCapacity + (std::size_t)k) * 2;
        DelayLine* dry = ringIndex + 1 < live.slotDelays.size() ? &live.slotDelays[ringIndex] : nullptr;
        // The write positions are remembered because the module may turn the mono run down, and
        // the dry history recorded before it then has to be taken back. Without that the same
        // frames would enter the history twice.
        const std::int32_t writes[2] = {dry != nullptr ? dry[0].write : 0, dry != nullptr ? dry[1].write : 0};
        if (dry != nullptr)
        {
            // The dry history of both sides is the mono signal, kept for a later crossfade.
            DelayLine::process (dry[0], left, n, 0);
            DelayLine::process (dry[1], left, n, 0);
        }
        // On true only the left side holds the result, and the copy to the right waits until
        // something needs it.
        if (fx::processModuleMono (*module, contextOf (instruction), left, n))
        {
            rightStale = true;
            continue;
        }
        if (dry != nullptr)
        {
            // The stereo run below records the same frames again.
            dry[0].write = writes[0];
            dry[1].write = writes[1];
        }
        copyRight();
        // The level is at its target of 1 here, so this call takes the slot's resting path and
        // does not crossfade.
        processInsertSlot (bus, k, module, left, right, n, instruction);
        compare();
    }
    if (rightStale && n > 0)
        std::memcpy (right, left, (std::size_t)n * sizeof (float));
}

// Tells whether a bus may still have something to put out. It stays alive while its input has been
// quiet no longer than the summed latencies plus one block: with 256, 0, 64 and a block of 512, up
// to and including 832 frames. With a chain, it also lives on until the output has been quiet for
// more than five seconds, 240000 frames at 48 kHz, which leaves room for tails.
bool Engine::busAlive (int b) const noexcept
{
    const Tables& live = *liveTables;
    const auto bi = (std::size_t)b;
    const auto fiveSeconds = (std::int32_t) (5.0 * settings.sampleRate);
    return live.maxReturnLatency + live.busCompensation[bi] + live.masterLatency + settings.blockSize >=
               render.inputQuietFrames[bi] ||
           (live.chainLengths[bi] > 0 && render.outputQuietFrames[bi] <= fiveSeconds);
}

// Puts the fade and the slot levels of a bus that is not rendered straight at their end values, as
// there is no sound to ramp. When input returns, the bus does not resume a half-finished
// crossfade.
void Engine::settleQuietBus (int b, int n) noexcept
{
    const Tables& live = *liveTables;
    const auto bi = (std::size_t)b;
    // Read by renderMixer when the bus next runs its chain.
    render.chainReset[bi] = 1;
    auto& fade = render.channelFades[bi];
    fade.gain = fade.fadingOut ? 0.0f : 1.0f;
    fade.holdFrames = 0;
    const int length = std::min (live.chainLengths[bi], Tables::chainCapacity);
    for (int k = 0; k < length; ++k)
    {
        const auto* module = live.chains[bi][(std::size_t)k];
        render.slotLevels[bi][(std::size_t)k] = (module == nullptr || live.slotDry (bi, k)) ? 0.0f : 1.0f;
    }
    // Bus b is metered on channel b + 1, the same channel renderMixer uses while the bus sounds.
    if (renderFlag)
        measureSilence (b + 1, n);
}

// Renders return r from its gathered sends to its own output pair and, where the master pointers
// are not null, on into the master. Answers true only if it had no input, its chain rested and its
// fade was settled. `scratch` must hold three buffers that no other return uses at the same time.
bool Engine::renderReturn (int r, float* const* out, float* masterLeft, float* masterRight, int n,
                           float* const* scratch) noexcept
{
    const Tables& live = *liveTables;
    const int B = (int)kit->buses.size();
    const auto& g = gainSlots;
    const auto& ramps = g.ramps;
    const auto& instruction = render.mixRead.blockInstruction;
    bool quiet = true;
    const auto ri = (std::size_t)r;
    float* L = returnInBuffers[2 * ri].data();
    float* Rt = returnInBuffers[2 * ri + 1].data();
    for (int side = 0; side < 2; ++side)
    {
        // These sends are delayed by maxBusLatency before they join what the buses have already
        // added to the return's input.
        float* sends = returnOutBuffers[2 * ri + (std::size_t)side].data();
        DelayLine::process (delayLines[5][2 * ri + (std::size_t)side], sends, n, live.maxBusLatency);
        float* into = side == 0 ? L : Rt;
        for (int t = 0; t < n; ++t)
            into[t] += sends[t];
    }
    returnDirtyFrames[ri] = std::max (returnDirtyFrames[ri], n); // the delay above wrote them
    if (returnInput[ri] != 0)
        quiet = false;
    // The flag covers one sub-block: it is read, then cleared for the next.
    returnInput[ri] = 0;
    // Chain rows run buses, returns, master. With 8 buses and 3 returns, return 2 is row 10 and
    // the master row 11.
    const auto row = (std::size_t)B + ri;
    if (!chainRests ((int)row, L, Rt, n))
    {
        quiet = false;
        if (ri < returnEffects.size() && returnEffects[ri] != nullptr)
        {
            // Noted before the effect runs, since processing overwrites the input in place; the
            // slots below keep the same order.
            noteSlotInput ((int)row, ChainRest::effectSlot, L, Rt, n);
            returnEffects[ri]->process (L, Rt, n);
        }
        const int length = std::min (live.chainLengths[row], Tables::chainCapacity);
        for (int k = 0; k < length; ++k)
        {
            noteSlotInput ((int)row, k, L, Rt, n);
            processInsertSlot ((int)row, k, live.chains[row][(std::size_t)k], L, Rt, n, instruction, scratch);
        }
        noteChainOutput ((int)row, L, Rt, n);
    }
    // Must come before the fade is stepped, or a fade ending in this sub-block would pass for
    // quiet.
    quiet = quiet && settled (render.channelFades[row]);
    fadeChannel (render.channelFades[row], L, Rt, n, scratch[2], rampStep10, rampStep30);
    const int compensation = live.returnCompensation.empty() ? 0 : live.returnCompensation[ri];
    DelayLine::process (delayLines[2][2 * ri], L, n, compensation);
    DelayLine::process (delayLines[2][2 * ri + 1], Rt, n, compensation);
    // Like a bus, the return's meter shows it before its fader.
    if (renderFlag)
        measureMeter (meters.returnChannelBase + r, L, Rt, n);
    if (n >= 1)
    {
        // Outputs are laid out as a pair for each bus, the master pair, then a pair for each
        // return. With 8 buses, return 1 writes to outputs 20 and 21.
        float* outLeft = out[2 * B + 2 + 2 * r];
        float* outRight = out[2 * B + 3 + 2 * r];
        const auto& gain = ramps[(std::size_t)g.returnBase + ri];
        // The same ramp serves both sides: a return has a fader but no pan.
        applyBusFader (L, Rt, gain.start, gain.step, gain.start, gain.step, outLeft, outRight, masterLeft,
                       masterRight, n);
        // The buses add their sends into these buffers, so they must start the next sub-block at
        // zero.
        std::memset (L, 0, (std::size_t)n * sizeof (float));
        std::memset (Rt, 0, (std::size_t)n * sizeof (float));
    }
    return quiet;
}

void Engine::renderReturnOn (int worker, int r) noexcept
{
    float* scratch[3] = {mixBuffers[0].data(), mixBuffers[1].data(), mixBuffers[2].data()};
    if (worker > 0)
    {
        const auto block = (std::size_t)std::max (settings.blockSize, 1);
        // Worker 0 uses the engine's mixBuffers; the others each own three consecutive blocks of
        // the shared scratch. With blocks of 512, worker 2 starts at 3 x 512 x 1 = 1536.
        float* own = spread.mixerScratch.data() + 3 * block * (std::size_t) (worker - 1);
        for (std::size_t k = 0; k < 3; ++k)
            scratch[k] = own + k * block;
    }
    // The master pointers are null because several workers adding to it at once would race. The
    // verdict goes into the return's own entry, and renderMixer gathers both afterwards.
    spread.returnsQuiet[(std::size_t)r] =
        renderReturn (r, spread.mixerOut, nullptr, nullptr, spread.mixerFrames, scratch) ? 1 : 0;
}

// The order follows the signal: buses first, as they fill the returns' inputs, then returns, then
// the master chain on the finished sum. The master fader comes last and scales only the master
// pair.
void Engine::renderMixer (float* const* out, int n) noexcept
{
    const Tables& live = *liveTables;
    const int B = (int)kit->buses.size();
    const int R = (int)kit->returns.size();
    const auto& g = gainSlots;
    const auto& ramps = g.ramps;
    float* masterLeft = out[2 * B];
    float* masterRight = out[2 * B + 1];
    if (n > 0)
    {
        std::memset (masterLeft, 0, (std::size_t)n * sizeof (float));
        std::memset (masterRight, 0, (std::size_t)n * sizeof (float));
    }
    const auto& instruction = render.mixRead.blockInstruction;
    const auto channelFade = [&] (ChannelFade& fade, float* left, float* right)
    { fadeChannel (fade, left, right, n, mixBuffers[2].data(), rampStep10, rampStep30); };
    bool quiet = true; // no bus sounded or was alive, no return had input, every chain rested

    for (int b = 0; b < B; ++b)
    {
        const auto bi = (std::size_t)b;
        float* L = busBuffers[2 * bi].data();
        float* Rt = busBuffers[2 * bi + 1].data();
        const bool stereo = kit->buses[bi].stereo;
        const bool had = busInput[bi] != 0;
        busInput[bi] = 0;
        // Input restarts both quiet counts. Without it the input count grows only up to a limit,
        // so a long silence cannot overflow it.
        if (had)
            render.inputQuietFrames[bi] = render.outputQuietFrames[bi] = 0;
        else
            render.inputQuietFrames[bi] = std::min (render.inputQuietFrames[bi] + n, quietLimit);
        float* outLeft = out[2 * b];
        float* outRight = out[2 * b + 1];
        const int length = std::min (live.chainLengths[bi], Tables::chainCapacity);

        // A bus that is no longer alive skips its chain, sends and master sum. Its outputs still
        // have to be cleared, as nothing else in this pass writes them.
        if (!had && !busAlive (b))
        {
            std::memset (outLeft, 0, (std::size_t)n * sizeof (float));
            std::memset (outRight, 0, (std::size_t)n * sizeof (float));
            settleQuietBus (b, n);
            continue;
        }
        quiet = false;
        busDirtyFrames[bi] = std::max (busDirtyFrames[bi], n);

        const auto& width = ramps[(std::size_t)g.busWidthBase + bi];
        if (stereo && !constantOne (width))
            for (int t = 0; t < n; ++t)
            {
                const float w = rampAt (width, t);
                // Width 1 gives a = 1, c = 0 and changes nothing; width 0 gives 0.5 and 0.5, so
                // both sides become their mean; width 2 gives 1.5 and -0.5, which strengthens the
                // difference.
                const float a = (1.0f + w) * 0.5f, c = (1.0f - w) * 0.5f;
                // Both inputs are read first because each output needs both.
                const float l = L[t], r = Rt[t];
                L[t] = a * l + c * r;
                Rt[t] = a * r + c * l;
            }

        if (length > 0)
        {
            BlockInstruction used = instruction;
            // The first run after a silence replaces everything but `changing` with fixed values,
            // so the chain does not follow a ramp begun while it was not running.
            if (render.chainReset[bi] != 0)
                used = {1, 0, instruction.changing, 0, 0};
            if (stereo)
                for (int k = 0; k < length; ++k)
                    processInsertSlot (b, k, live.chains[bi][(std::size_t)k], L, Rt, n, used);
            else
                processMonoChain (b, L, Rt, n, used);
            // While the instruction is still changing the reset stays pending, and the next
            // sub-block gets the fixed values too.
            if (!used.changing)
                render.chainReset[bi] = 0;
            const float peak =
                stereo ? std::max (peakMagnitude (L, n), peakMagnitude (Rt, n)) : peakMagnitude (L, n);
            // Output counts as quiet only without input and with a peak below 1e-6 (-120 dB). One
            // louder sub-block starts the count again and keeps the bus alive through a tail.
            render.outputQuietFrames[bi] =
                (!had && peak < 1e-6f) ? std::min (render.outputQuietFrames[bi] + n, quietLimit) : 0;
        }

        channelFade (render.channelFades[bi], L, Rt);
        const int compensation = live.busCompensation.empty() ? 0 : live.busCompensation[bi];
        DelayLine::process (delayLines[0][2 * bi], L, n, compensation);
        // A mono bus reads only its left side from here on, so its right line needs no
        // compensation.
        DelayLine::process (delayLines[0][2 * bi + 1], Rt, n, stereo ? compensation : 0);

        const float* S = stereo ? Rt : L;
        const auto& left = ramps[(std::size_t)g.busLeftBase + bi];
        const auto& right = ramps[(std::size_t)g.busRightBase + bi];
        const bool toMaster =
            mixState.busToMaster.empty() || mixState.busToMaster[bi].load (std::memory_order_relaxed) != 0;
        // Without return latency the fader's products go into the master in the same pass.
        const bool masterNow = live.maxReturnLatency == 0 && toMaster;
        // The fader writes the bus's own outputs in either case; null master pointers leave the
        // master to the delayed sum further down.
        applyBusFader (L, S, left.start, left.step, right.start, right.step, outLeft, outRight,
                       masterNow ? masterLeft : nullptr, masterNow ? masterRight : nullptr, n);
        if (renderFlag)
            measureMeter (b + 1, L, S, n);
        for (int r = 0; r < R; ++r)
        {
            // A bus's sends lie side by side: bus 2 with 3 returns has its send to return 1 at
            // offset 2 x 3 + 1 = 7.
            const auto x = (std::size_t)g.busSendBase + bi * (std::size_t)R + (std::size_t)r;
            const auto& send = ramps[x];
            // Both fields must be zero: a send rising from 0 has start 0 but must not be skipped.
            if (send.start == 0.0f && send.step == 0.0f)
                continue;
            const bool pre = g.sendPreApplied[bi * (std::size_t)R + (std::size_t)r] != 0;
            // A send before the fader takes the compensated bus signal, one after it the faded
            // output.
            const float* sourceLeft = pre ? L : outLeft;
            const float* sourceRight = pre ? S : outRight;
            float* inLeft = returnInBuffers[2 * (std::size_t)r].data();
            float* inRight = returnInBuffers[2 * (std::size_t)r + 1].data();
            for (int t = 0; t < n; ++t)
            {
                const float gain = rampAt (send, t);
                inLeft[t] += gain * sourceLeft[t];
                inRight[t] += gain * sourceRight[t];
            }
        }
        // Must follow the sends, which read these outputs undelayed. The delay holds the direct
        // signal back by the returns' largest latency, so that dry and returned sound meet in the
        // master.
        DelayLine::process (delayLines[1][2 * bi], outLeft, n, live.maxReturnLatency);
        DelayLine::process (delayLines[1][2 * bi + 1], outRight, n, live.maxReturnLatency);
        // The exact complement of masterNow, so a routed bus enters the master once.
        if (live.maxReturnLatency != 0 && toMaster)
            for (int t = 0; t < n; ++t)
            {
                masterLeft[t] += outLeft[t];
                masterRight[t] += outRight[t];
            }
    }

    // Offline with render threads, the returns (each with its own effect, chain and lines) run side
    // by side; their outputs go into the master in their order after.
    const bool spreadReturns =
        R > 1 && spread.crew != nullptr && offline.load (std::memory_order_relaxed) != 0;
    if (spreadReturns)
    {
        // The workers read the output pointers and the frame count from here, so both are set
        // before the crew starts.
        spread.mixerOut = out;
        spread.mixerFrames = n;
        spread.crew->run (runReturnUnit, this, R);
        ++render.spreadReturnBlocks;
    }
    for (int r = 0; r < R; ++r)
    {
        const auto ri = (std::size_t)r;
        const bool toMaster = mixState.returnToMaster.empty() ||
                              mixState.returnToMaster[ri].load (std::memory_order_relaxed) != 0;
        if (!spreadReturns)
        {
            float* scratch[3] = {mixBuffers[0].data(), mixBuffers[1].data(), mixBuffers[2].data()};
            // The call stands to the left of && on purpose: with `quiet` first, one sounding bus
            // would stop the returns from being rendered at all.
            quiet = renderReturn (r, out, toMaster ? masterLeft : nullptr, toMaster ? masterRight : nullptr,
                                  n, scratch) &&
                    quiet;
            continue;
        }
        quiet = spread.returnsQuiet[ri] != 0 && quiet;
        if (n >= 1 && toMaster)
        {
            const float* outLeft = out[2 * B + 2 + 2 * r];
            const float* outRight = out[2 * B + 3 + 2 * r];
            for (int t = 0; t < n; ++t)
            {
                masterLeft[t] += outLeft[t];
                masterRight[t] += outRight[t];
            }
        }
    }

    const auto masterRow = (std::size_t) (B + R);
    const int masterLength = std::min (live.chainLengths[masterRow], Tables::chainCapacity);
    if (!chainRests (B + R, masterLeft, masterRight, n))
    {
        quiet = false;
        for (int k = 0; k < masterLength; ++k)
        {
            noteSlotInput (B + R, k, masterLeft, masterRight, n);
            processInsertSlot (B + R, k, live.chains[masterRow][(std::size_t)k], masterLeft, masterRight, n,
                               instruction);
        }
        noteChainOutput (B + R, masterLeft, masterRight, n);
    }
    // Taken before the master fade is stepped, as for the returns; the verdict then covers the
    // whole mixer for these n frames.
    quiet = quiet && settled (render.channelFades[masterRow]);
    channelFade (render.channelFades[masterRow], masterLeft, masterRight);
    countMixerQuiet (quiet, n);

    // Delays the separate outputs by the master chain's latency to keep them in line with the
    // master. c / 2 is the bus of channel c: channel 5 is the right side of bus 2.
    for (int c = 0; c < 2 * B; ++c)
        if (busAlive (c / 2))
            DelayLine::process (delayLines[3][(std::size_t)c], out[c], n, live.masterLatency);
    for (int c = 0; c < 2 * R; ++c)
        DelayLine::process (delayLines[4][(std::size_t)c], out[2 * B + 2 + c], n, live.masterLatency);

    const auto& master = ramps[(std::size_t)g.masterSlot];
    if (!constantOne (master))
        for (int t = 0; t < n; ++t)
        {
            const float gain = rampAt (master, t);
            masterLeft[t] *= gain;
            masterRight[t] *= gain;
        }
}
} // namespace halvek::sampler
