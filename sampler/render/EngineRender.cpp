// The engine's side of a render: chunks into sub-blocks, table-set adoption with its fades, the
// mixer snapshot and gain ramps, piece hand-over, commands, events and due hits in time order,
// voices in segments, the output ramp, silence detection and meters.
#include "sampler/engine/Engine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace halvek::sampler
{
namespace
{

// Gives a linear gain: 20 dB becomes 10, −20 dB becomes 0.1. Exactly 0 dB returns 1.0f without
// calling pow, so a unity slot stays at an exact 1.
float dbToGain (float db) noexcept
{
    return db == 0.0f ? 1.0f : std::pow (10.0f, db / 20.0f);
}

// The gain of `db` for target `slot`, worked out again only when the slot's decibels changed.
float slotGain (GainSlots& g, std::size_t slot, float db) noexcept
{
    // The comparison is exact, so the cached gain is returned only for the very same decibels.
    // Callers that negate or pan the result do so on their own copy; the cached gain stays as
    // dbToGain gave it.
    if (db == g.targetDecibels[slot])
        return g.decibelGains[slot];
    const float gain = dbToGain (db);
    g.targetDecibels[slot] = db;
    g.decibelGains[slot] = gain;
    return gain;
}

// A relaxed load orders nothing by itself. For the mixer state, readMixSnapshot's sequence check
// is what tells whether the values read belong together.
template <typename T> T load (const std::atomic<T>& value) noexcept
{
    return value.load (std::memory_order_relaxed);
}

// Clears the frames of a stereo pair written since its last clear, `dirty` of them: a pair that
// nothing wrote into costs nothing.
void clearDirtyPair (float* left, float* right, std::int32_t& dirty) noexcept
{
    if (dirty <= 0)
        return;
    std::memset (left, 0, (std::size_t)dirty * sizeof (float));
    std::memset (right, 0, (std::size_t)dirty * sizeof (float));
    dirty = 0;
}
} // namespace

// Two channels per bus and per return, plus one more pair: 8 buses and 4 returns make 26. The
// upper limit matches the 256 pointers that renderChunk keeps on its stack.
int Engine::outputChannelCount() const noexcept
{
    const auto k = 2 * (kit->buses.size() + kit->returns.size()) + 2;
    return (int)std::clamp<std::size_t> (k, 1, 256);
}

// Cuts the chunk into sub-blocks of at most blockSize frames: 150 frames at a block of 64 become
// 64, 64 and 22. The events must be sorted by offset, counted from the chunk's start, since one
// forward pass hands them out. Pending tables are looked at only between sub-blocks, so one
// sub-block runs on one set.
void Engine::renderChunk (const MidiEvent* events, int count, float* const* outputs, int frames) noexcept
{
    wake();
    if (streamPool != nullptr)
    {
        const int quality =
            std::clamp (load (qualities[offline.load (std::memory_order_relaxed) != 0 ? 1 : 0]), 0,
                        resamplingQualities - 1);
        streamPool->tables.store (&sincTables()[(std::size_t)quality], std::memory_order_release);
    }
    const int channels = outputChannelCount();
    const int block = std::max (settings.blockSize, 1);
    // Only the kit's channels are set and read; zeroing all 256 would write 2 KB a chunk.
    std::array<float*, 256> pointers;
    int next = 0;
    bool silent = true;
    for (int s = 0; s < frames; s += block)
    {
        applyPendingTables();
        const int m = std::min (block, frames - s);
        const int first = next;
        while (next < count && events[next].offset < s + m)
            ++next;
        for (int c = 0; c < channels; ++c)
            pointers[(std::size_t)c] = outputs[c] + s;
        // The call stands left of && so that it runs even after an earlier sub-block returned
        // false; the other way round, the rest of the chunk would be skipped.
        silent = renderSubBlock (events + first, next - first, s, pointers.data(), m) && silent;
    }
    // Without the frame check, an empty chunk would count as silent, because `silent` starts as
    // true and the loop doesn't run.
    lastChunkSilent = silent && frames > 0;
    audioPosition.fetch_add (frames, std::memory_order_acq_rel);
    blockCounter.fetch_add (1, std::memory_order_acq_rel);
}

// Reads the mixer state without a lock. An odd sequence means a write is under way, so nothing is
// computed. Otherwise the targets are worked out and the sequence is read again: if it moved, the
// values may mix two states, and targetsValid tells that the targets must not be used.
void Engine::readMixSnapshot() noexcept
{
    const auto seq = mixState.sequence.load (std::memory_order_acquire);
    if ((seq & 1) != 0)
    {
        render.mixRead.targetsValid = false;
        return;
    }
    computeTargets();
    // Keeps the relaxed reads in computeTargets ahead of the second sequence read. Without it that
    // read could come early and miss a write that overlapped them.
    std::atomic_thread_fence (std::memory_order_seq_cst);
    render.mixRead.targetsValid = mixState.sequence.load (std::memory_order_relaxed) == seq;
}

// Turns levels, mutes, solos and pans into one target gain per slot, laid out by the base indices
// in gainSlots. It only fills `targets` and `sendPreNow`; the gains in use change through
// applyTargets and advanceRamps.
void Engine::computeTargets() noexcept
{
    auto& g = gainSlots;
    const auto& m = mixState;
    const auto P = (std::size_t)g.pieceCount, B = (std::size_t)g.busCount, R = (std::size_t)g.returnCount;
    const bool busSoloed = load (m.soloedBuses) > 0;
    auto& targets = g.targets;
    for (std::size_t p = 0; p < P; ++p)
    {
        const auto first = (std::size_t)g.firstStem[p];
        const bool pieceMuted = load (m.pieceMute[p]) != 0;
        const bool stemsSoloed = load (m.soloedStems[p]) > 0;
        const bool phase = load (m.piecePhase[p]) != 0;
        const float pieceDb = load (m.pieceLevelDb[p]);
        // One stem routed to a soloed bus is enough for the whole piece to count as on it, even if
        // that stem is muted. The flag must be complete before the sends below read it, hence the
        // separate loop over stems first.
        bool onSoloedBus = false;
        for (std::size_t j = 0; j < (std::size_t)g.stemCount[p]; ++j)
        {
            const auto s = first + j;
            const int bus = m.stemBus[s];
            if (bus >= 0 && (std::size_t)bus < B && load (m.busSolo[(std::size_t)bus]) != 0)
                onSoloedBus = true;
            float value = 0.0f;
            // A stem sounds only if neither it nor its piece is muted and, once some stem of the
            // piece is soloed, it is soloed too. The decibels add up before the conversion: −6, 0,
            // −6 and +2 give −10 dB, a gain of about 0.316.
            if (!pieceMuted && load (m.stemMute[s]) == 0 && !(stemsSoloed && load (m.stemSolo[s]) == 0))
            {
                value = slotGain (
                    g, s, m.stemVolumeDb[s] + load (m.stemLevelDb[s]) + pieceDb + load (m.stemTrimDb[s]));
                // Piece phase and stem invert cancel each other: the sign flips when exactly one
                // of them is set.
                if (phase != (load (m.stemInvert[s]) != 0))
                    value = -value;
            }
            targets[s] = value;
        }
        for (std::size_t r = 0; r < R; ++r)
        {
            const auto slot = (std::size_t)g.pieceSendBase + p * R + r;
            targets[slot] =
                (busSoloed && !onSoloedBus) ? 0.0f : slotGain (g, slot, load (m.pieceSendDb[p * R + r]));
        }
    }
    for (std::size_t b = 0; b < B; ++b)
    {
        const bool silenced = load (m.busMute[b]) != 0 || (busSoloed && load (m.busSolo[b]) == 0);
        // The bus's decibel gain is cached under its left slot only. The right slot gets its
        // target from the same `c`, and the pan is applied after the cache.
        const float c =
            silenced ? 0.0f : slotGain (g, (std::size_t)g.busLeftBase + b, load (m.busVolumeDb[b]));
        const float d = std::clamp (load (m.busPan[b]), -1.0f, 1.0f);
        float left = c, right = c;
        // On a stereo bus the pan is a balance that only turns the opposite side down: at 0.5 the
        // left becomes 0.5c and the right stays at c.
        if (m.busStereo[b])
        {
            left = c * (d > 0.0f ? 1.0f - d : 1.0f);
            right = c * (d < 0.0f ? 1.0f + d : 1.0f);
        }
        else if (d != 0.0f)
        {
            // Constant-power pan for a mono bus, scaled by √2 so that it meets the unpanned gain
            // at the centre: fully right gives an angle of π/2, so about 0 on the left and 1.414c
            // on the right. A pan of exactly 0 skips this and keeps both sides at c.
            const float angle = (d + 1.0f) * 3.14159265f / 4.0f;
            left = std::cos (angle) * c * 1.4142135f;
            right = std::sin (angle) * c * 1.4142135f;
        }
        targets[(std::size_t)g.busLeftBase + b] = left;
        targets[(std::size_t)g.busRightBase + b] = right;
        targets[(std::size_t)g.busWidthBase + b] = load (m.busWidth[b]);
        for (std::size_t r = 0; r < R; ++r)
        {
            // A muted or soloed-out bus zeroes only its pre sends here. The others keep their own
            // gain, while the bus's left and right targets are already zero. The choice is noted
            // in sendPreNow so that applyTargets can notice a switch.
            const bool pre = load (m.busSendPre[b * R + r]) != 0;
            const auto slot = (std::size_t)g.busSendBase + b * R + r;
            targets[slot] = (silenced && pre) ? 0.0f : slotGain (g, slot, load (m.busSendDb[b * R + r]));
            g.sendPreNow[b * R + r] = pre ? 1 : 0;
        }
    }
    for (std::size_t r = 0; r < R; ++r)
        targets[(std::size_t)g.returnBase + r] =
            slotGain (g, (std::size_t)g.returnBase + r, load (m.returnLevelDb[r]));
    targets[(std::size_t)g.masterSlot] = slotGain (g, (std::size_t)g.masterSlot, load (m.masterDb));
}

// Hands the computed targets to the slots, either at once or as ramps of the instruction's mode
// and length. jumpNext and pending are one-shot requests and are cleared here; `settled` is
// cleared so that advanceRamps does its work again.
void Engine::applyTargets (const BlockInstruction& instruction, bool force) noexcept
{
    auto& g = gainSlots;
    const bool jump = force || g.jumpNext != 0 || g.pending != 0 || instruction.mode == 1;
    g.jumpNext = 0;
    g.pending = 0;
    g.settled = 0;
    for (std::size_t i = 0; i < g.slots.size(); ++i)
    {
        if (jump)
            g.slots[i].jumpTo (g.targets[i]);
        else
            g.slots[i].setTarget (instruction.mode, instruction.rampSamples, g.targets[i]);
    }
    // A send switched between pre and post takes its new gain at once, even when the other slots
    // ramp: a ramp would start from a gain that was meant for the other tap point.
    for (std::size_t i = 0; i < g.sendPreNow.size(); ++i)
        if (g.sendPreNow[i] != g.sendPreApplied[i])
        {
            g.sendPreApplied[i] = g.sendPreNow[i];
            const auto slot = (std::size_t)g.busSendBase + i;
            g.slots[slot].jumpTo (g.targets[slot]);
        }
}

// Moves each slot on by one sub-block and stores its start gain and its step per frame: going from
// 0.5 to 0.75 in 64 frames gives a step of about 0.0039. Once all slots are settled it returns
// early and the stored ramps stay valid.
void Engine::advanceRamps (int frames) noexcept
{
    auto& g = gainSlots;
    if (g.settled != 0)
        return;
    const float n = (float)std::max (frames, 1);
    bool settled = true;
    for (std::size_t i = 0; i < g.slots.size(); ++i)
    {
        auto& slot = g.slots[i];
        // The state is judged before the advance, so the sub-block that finishes a ramp still
        // counts as unsettled. The next call then stores a ramp that starts from the target before
        // the early return may take over.
        const float start = slot.current;
        // Equal bits: a ramp from −0 to +0 compares equal but would leave its start's sign behind.
        settled = settled && slot.remaining == 0 &&
                  std::bit_cast<std::uint32_t> (start) == std::bit_cast<std::uint32_t> (slot.target);
        slot.advance (frames);
        g.ramps[i] = {start, (slot.current - start) / n};
    }
    g.settled = settled ? 1 : 0;
}

// Tells whether swapping this row's chain would be heard as a break: active modules change order,
// an active or still audible module leaves, or a module with latency leaves or joins. A new module
// without latency needs no fade, since applyTables starts it at level 0 in a sounding row.
bool Engine::chainNeedsFade (const Tables& live, const Tables& next, int row) const noexcept
{
    const auto r = (std::size_t)row;
    const int liveLength = std::min (live.chainLengths[r], Tables::chainCapacity);
    const int nextLength = std::min (next.chainLengths[r], Tables::chainCapacity);
    const auto bypassedIn = [] (const Tables& set, std::size_t rowIndex, int slot)
    { return set.chains[rowIndex][(std::size_t)slot] == nullptr || set.slotDry (rowIndex, slot); };
    const auto lastPosition = [&] (const Tables& set, int length, const fx::Module* module, bool activeOnly)
    {
        int found = -1, position = 0;
        for (int k = 0; k < length; ++k)
        {
            // With activeOnly, bypassed slots don't count as positions, so moving a bypassed
            // module between two active ones isn't taken for a new order.
            if (activeOnly && bypassedIn (set, r, k))
                continue;
            if (set.chains[r][(std::size_t)k] == module)
                found = position;
            ++position;
        }
        return found;
    };
    int previous = -1;
    for (int k = 0; k < nextLength; ++k)
    {
        if (bypassedIn (next, r, k))
            continue;
        const int at = lastPosition (live, liveLength, next.chains[r][(std::size_t)k], true);
        if (at < 0)
            continue;
        // The live positions must not fall when read in the new order. With A, B live and B, A
        // next, B is found at 1 and then A at 0, so the row needs a fade. Modules that weren't
        // active before were skipped above.
        if (at < previous)
            return true;
        previous = at;
    }
    for (int k = 0; k < liveLength; ++k)
    {
        const auto* module = live.chains[r][(std::size_t)k];
        const bool active = !bypassedIn (live, r, k);
        // A slot bypassed a moment ago may still have a level above zero; taking its module away
        // then would be heard just like removing an active one.
        if ((active || render.slotLevels[r][(std::size_t)k] > 0.0f) &&
            lastPosition (next, nextLength, module, false) < 0)
            return true;
        // A bypassed module keeps its latency: only a latency module leaving the chain needs the fade.
        if (module != nullptr && module->maxLatencySamples() > 0 &&
            lastPosition (next, nextLength, module, false) < 0)
            return true;
    }
    for (int k = 0; k < nextLength; ++k)
    {
        const auto* module = next.chains[r][(std::size_t)k];
        if (module != nullptr && module->maxLatencySamples() > 0 &&
            lastPosition (live, liveLength, module, false) < 0)
            return true;
    }
    return false;
}

// Returns the largest growth among the latencies and compensations, at least 0: totals going from
// 100 to 164 give 64, and a decrease gives 0. applyTables uses it as the output ramp's hold.
std::int32_t Engine::latencyIncrease (const Tables& live, const Tables& next) noexcept
{
    std::int32_t most = 0;
    most =
        std::max ({most, next.totalLatency - live.totalLatency, next.maxBusLatency - live.maxBusLatency,
                   next.maxReturnLatency - live.maxReturnLatency, next.masterLatency - live.masterLatency});
    for (std::size_t i = 0; i < std::min (live.busCompensation.size(), next.busCompensation.size()); ++i)
        most = std::max (most, next.busCompensation[i] - live.busCompensation[i]);
    for (std::size_t i = 0; i < std::min (live.returnCompensation.size(), next.returnCompensation.size());
         ++i)
        most = std::max (most, next.returnCompensation[i] - live.returnCompensation[i]);
    return most;
}

// Runs before each sub-block. A newly published set is compared with the live one once, which may
// start fades; later calls wait until those fades reach zero, and then applyTables adopts the set.
// If the last output was silent and no ramp is running, it is adopted straight away.
void Engine::applyPendingTables() noexcept
{
    Tables* next = publishedTables.load (std::memory_order_acquire);
    if (next == nullptr || next == liveTables)
        return;
    const auto B = (int)kit->buses.size();
    const auto rows = (int)render.channelFades.size();
    const Tables& live = *liveTables;
    auto& ramp = render.outputRamp;
    // A bus counts as quiet when its output has been quiet for over 5 seconds, 240000 frames at 48
    // kHz, or it has no chain, and its input has been quiet for longer than the delays still ahead
    // of the output plus a block. Such a bus can change its chain without a fade.
    const auto busQuiet = [&] (int b)
    {
        const int length = live.chainLengths[(std::size_t)b];
        return (length == 0 ||
                render.outputQuietFrames[(std::size_t)b] > (std::int32_t) (5.0 * settings.sampleRate)) &&
               render.inputQuietFrames[(std::size_t)b] > live.maxReturnLatency +
                                                             live.busCompensation[(std::size_t)b] +
                                                             live.masterLatency + settings.blockSize;
    };
    // If another set is published while the fades still run, it is compared afresh with the live
    // set. Fades already begun keep going, so the newer set waits for them too.
    if (next != render.examinedTables)
    {
        render.examinedTables = next;
        if (!render.mixRead.silent || ramp.fadingOut || ramp.gain < 1.0f)
        {
            // Any latency difference, a decrease included, shifts signals against each other in
            // time, so the whole output fades and not just one row.
            if (live.totalLatency != next->totalLatency || live.maxBusLatency != next->maxBusLatency ||
                live.maxReturnLatency != next->maxReturnLatency ||
                live.masterLatency != next->masterLatency || live.busCompensation != next->busCompensation ||
                live.returnCompensation != next->returnCompensation)
                ramp.fadingOut = true;
            for (int j = 0; j < rows; ++j)
                if (chainNeedsFade (live, *next, j) && !(j < B && busQuiet (j)))
                    render.channelFades[(std::size_t)j].fadingOut = true;
        }
    }
    if (ramp.fadingOut && ramp.gain > 0.0f)
        return;
    for (const auto& fade : render.channelFades)
        if (fade.fadingOut && fade.gain > 0.0f)
            return;
    applyTables();
}

// Adopts the examined set, with the needed fades already at zero. For each row it carries levels
// and dry rings over to the modules' new slots, and only then makes the set live.
void Engine::applyTables() noexcept
{
    Tables* next = render.examinedTables;
    if (next == nullptr)
        return;
    const Tables& live = *liveTables;
    const auto B = (int)kit->buses.size();
    const auto rows = (int)render.channelFades.size();
    auto& ramp = render.outputRamp;
    for (int j = 0; j < rows; ++j)
    {
        const auto r = (std::size_t)j;
        // A copy is needed because slotLevels is overwritten slot by slot. When A, B becomes B, A,
        // slot 0 takes B's level first, and A's old level is then found only here.
        const auto saved = render.slotLevels[r];
        auto& fade = render.channelFades[r];
        // A fresh row can't be heard at this point, so its slots go straight to 0 or 1. In a
        // sounding row a module that stays keeps its level and a new one starts at 0, which avoids
        // a step.
        bool fresh = render.mixRead.silent || ramp.fadingOut || fade.fadingOut;
        if (!fresh && j < B)
        {
            const int length = live.chainLengths[r];
            fresh =
                (length == 0 || render.outputQuietFrames[r] > (std::int32_t) (5.0 * settings.sampleRate)) &&
                render.inputQuietFrames[r] >
                    live.maxReturnLatency + live.busCompensation[r] + live.masterLatency + settings.blockSize;
        }
        std::int32_t added = 0;
        const int nextLength = std::min (next->chainLengths[r], Tables::chainCapacity);
        const int liveLength = std::min (live.chainLengths[r], Tables::chainCapacity);
        for (int k = 0; k < nextLength; ++k)
        {
            auto* module = next->chains[r][(std::size_t)k];
            const bool bypassed = module == nullptr || next->slotDry (r, k);
            int previous = -1;
            for (int q = 0; q < liveLength; ++q)
                if (live.chains[r][(std::size_t)q] == module)
                    previous = q;
            float level = bypassed ? 0.0f : 1.0f;
            if (!fresh)
                level = previous >= 0 ? saved[(std::size_t)previous] : 0.0f;
            if (previous < 0 && module != nullptr)
                added += module->latencySamples(); // bypassed or not, a new module delays its row
            // The dry rings of a module that stays move on with it (a swap: nothing is allocated).
            const auto to = (r * Tables::chainCapacity + (std::size_t)k) * 2;
            // Two rings per slot, left and right: with a capacity of 8, row 2 and slot 3 start at
            // index 38. The max keeps the index in range for a new module, which the check below
            // then leaves out.
            const auto from = (r * Tables::chainCapacity + (std::size_t)std::max (previous, 0)) * 2;
            if (previous >= 0 && to + 1 < next->slotDelays.size() && from + 1 < liveTables->slotDelays.size())
                for (std::size_t side = 0; side < 2; ++side)
                {
                    std::swap (next->slotDelays[to + side].ring, liveTables->slotDelays[from + side].ring);
                    std::swap (next->slotDelays[to + side].write, liveTables->slotDelays[from + side].write);
                }
            render.slotLevels[r][(std::size_t)k] = level;
        }
        if (fade.fadingOut)
        {
            fade.holdFrames = std::max (fade.holdFrames, added);
            fade.fadingOut = false;
        }
    }
    if (ramp.fadingOut)
    {
        ramp.holdFrames = std::max (ramp.holdFrames, latencyIncrease (live, *next));
        ramp.fadingOut = false;
    }
    // The old set must not be used after this point. Its ring swaps and latency comparison are
    // done, and the release store of the sequence lets another thread that acquires it see them
    // finished.
    liveTables = next;
    // Forgetting the examined set makes a later one count as new even if it comes at the same
    // address.
    render.examinedTables = nullptr;
    adoptedSequence.store (next->sequence, std::memory_order_release);
    // The counts were measured on the old chains. Starting from zero, a bus with a chain must be
    // quiet for the full time again before it passes as quiet.
    std::fill (render.outputQuietFrames.begin(), render.outputQuietFrames.end(), 0);
    // Chains of returns and the master run again for their modules' tails, as bus chains do.
    std::fill (render.chainRests.begin(), render.chainRests.end(), ChainRest{});
    render.mixerQuietFrames = 0;
}

// Decides for each stem channel whether it is metered in this sub-block, then clears what the last
// one left. Channels lie one after another as left and right blocks: with a block of 64, channel
// 10 starts at 1280 and its right side at 1344.
void Engine::prepareStemMeters() noexcept
{
    const int block = std::max (settings.blockSize, 1);
    for (int c = meters.busCount + 1; c < meters.returnChannelBase; ++c)
    {
        const bool on = renderFlag && meters.levels[(std::size_t)c].taps.load (std::memory_order_relaxed) > 0;
        // A stem shown again measures from a window of its own.
        if (on && stemActive[(std::size_t)c] == 0)
            restartMeterWindow (c);
        stemActive[(std::size_t)c] = on ? 1 : 0;
        float* left = stemBuffers.data() + (std::size_t) (2 * c) * (std::size_t)block;
        clearDirtyPair (left, left + block, stemDirtyFrames[(std::size_t)c]);
    }
}

// Renders n frames from chunk frame s, in a fixed order: gains, piece hand-over, clearing,
// commands, voices in segments, mixer, output ramp, meters. Returns whether the mixer rested,
// which is not the same as the silence measured on the outputs.
bool Engine::renderSubBlock (const MidiEvent* events, int count, int s, float* const* outputs, int n) noexcept
{
    // Read before the stem meters' taps and the modules' rest checks below: a change after this is
    // one the render may fall asleep without having seen, and it wakes the render again.
    noteSubBlockCounts();
    advanceRamps (n);
    render.mixRead.subBlockFrames = n;

    // Piece hand-over: acknowledge every slot; an old piece whose natural voices still sound is
    // kept in use until they end.
    for (int i = 0; i < pieceCount(); ++i)
    {
        const auto index = (std::size_t)i;
        PreparedPiece* p = pieceSlots[index].load (std::memory_order_acquire);
        // Acknowledges the piece and reads the slot again; if it was replaced in between, the
        // newer piece is acknowledged instead. seenPieces changes only after the loop, so `old`
        // stays the same on a repeat and the `held` check keeps it from being counted twice.
        for (;;)
        {
            PreparedPiece* old = seenPieces[index];
            if (p != old && old != nullptr && old->natural != nullptr && naturalSounding (*old))
            {
                bool held = false;
                for (int k = 0; k < retiredInUseCount; ++k)
                    held = held || retiredInUse[(std::size_t)k] == old;
                if (!held && retiredInUseCount < retiredInUseCapacity)
                {
                    // The use count must rise before the exchange below: once the new piece is
                    // acknowledged, only this count shows that the old one is still being played.
                    // dropRetiredIfSilent gives it back.
                    old->useCount.fetch_add (1, std::memory_order_acq_rel);
                    retiredInUse[(std::size_t)retiredInUseCount++] = old;
                }
                else if (!held)
                    stopNaturalSlots (*old); // no room to keep it: its voices stop before it goes
            }
            ackedSlots[index].exchange (p, std::memory_order_acq_rel);
            PreparedPiece* again = pieceSlots[index].load (std::memory_order_acquire);
            if (again == p)
                break;
            p = again;
        }
        livePieces[index] = seenPieces[index] = p;
    }

    // Only the frames written since the last clear are cleared: a silent bus costs nothing.
    const auto clearDirty = [] (std::vector<std::vector<float>>& buffers, std::vector<std::int32_t>& dirty)
    {
        for (std::size_t i = 0; i < dirty.size(); ++i)
            clearDirtyPair (buffers[2 * i].data(), buffers[2 * i + 1].data(), dirty[i]);
    };
    clearDirty (busBuffers, busDirtyFrames);
    clearDirty (returnOutBuffers, returnDirtyFrames);
    prepareStemMeters();

    const auto stopAudition = [this]
    {
        if (auditionVoice != nullptr)
        {
            // The old audition fades out over 10 ms, 480 frames at 48 kHz, instead of being cut.
            // The minimum of 1 avoids a zero-length fade at very low rates.
            const auto f = (std::uint32_t)std::max<long> (std::lround (settings.sampleRate * 0.01), 1);
            auditionVoice->closeFade.shortenTo (f);
            auditionVoice->farFade.shortenTo (f);
            auditionVoice = nullptr;
        }
    };
    // The stop is handled before the start, so when both are waiting it ends the audition already
    // playing and the new one still begins.
    if (auditionStop.exchange (false, std::memory_order_acq_rel))
        stopAudition();
    if (PreparedPiece* audition = auditionSlot.exchange (nullptr, std::memory_order_acq_rel))
    {
        stopAudition();
        startAudition (*audition);
    }

    const auto nowTime = (std::int64_t)now;
    // The counters run on freely and are masked into the ring, which needs a size that is a power
    // of two. The read counter is stored only after the command was used, as the writer may fill
    // the slot again from then on.
    for (auto read = triggerRead.load (std::memory_order_relaxed);
         read != triggerWrite.load (std::memory_order_acquire); ++read)
    {
        const auto& command = triggerCommands[read & (commandRingSize - 1)];
        // A time already past is raised to the start of this sub-block. New hits go behind those
        // waiting, and the remaining room is passed along so that the array can't overflow.
        pendingHitCount += trigger (command.trigger, command.velocity, std::max (command.time, nowTime),
                                    pendingHits + pendingHitCount, pendingHitCapacity - pendingHitCount,
                                    false, -1, command.plain != 0);
        triggerRead.store (read + 1, std::memory_order_release);
    }
    for (auto read = auditionRead.load (std::memory_order_relaxed);
         read != auditionWrite.load (std::memory_order_acquire); ++read)
    {
        auditionCommand (auditionCommands[read & (commandRingSize - 1)]);
        auditionRead.store (read + 1, std::memory_order_release);
    }
    pendingHitCount +=
        emitRolls (nowTime + n, pendingHits + pendingHitCount, pendingHitCapacity - pendingHitCount);

    const bool masking = ruleMode.load (std::memory_order_relaxed) == 1;
    int b = 0, e = 0;
    // Each pass carries out what is due at frame b and then renders up to the next thing in time.
    // With n = 64, a hit due at 20 and an event at 40, the segments are 0–20, 20–40 and 40–64.
    for (;;)
    {
        while (e < count && events[e].offset - s <= b)
            handleMidi (events[e++], nowTime + b);
        for (int i = 0; i < pendingHitCount;)
        {
            // The hit is copied and removed before it is executed, so the list is already
            // consistent by then. The shift keeps the others in order, and i stays put because the
            // next hit has moved into its place.
            if (pendingHits[i].due <= nowTime + b)
            {
                const PendingHit due = pendingHits[i];
                for (int k = i; k + 1 < pendingHitCount; ++k)
                    pendingHits[k] = pendingHits[k + 1];
                --pendingHitCount;
                executeHit (due);
            }
            else
                ++i;
        }
        int d = n;
        if (e < count)
            d = std::min (n, std::max (b + 1, events[e].offset - s));
        // Ends the segment at the next multiple of cymbalMaskFrames in absolute time, where
        // renderSegment runs the masking. If the interval were 64 and the time 100, the segment
        // would end 28 frames on, at 128.
        if (masking)
            d = std::min (d, b + cymbalMaskFrames - (int)((nowTime + b) % cymbalMaskFrames));
        for (int i = 0; i < pendingHitCount; ++i)
        {
            const auto due = pendingHits[i].due;
            if (due > nowTime + b && due - nowTime <= d)
                d = (int)(due - nowTime);
        }
        renderSegment (b, d - b);
        if (d >= n)
            break;
        b = d;
    }

    const bool rested = mixerMayRest();
    if (rested)
    {
        restMixer (n);
        zeroRestedOutputs (outputs, s, n);
    }
    else
    {
        renderMixer (outputs, n);
        // The mixer has just written from frame s on, so the count of frames known to be zero may
        // reach no further than s.
        render.zeroOutputFrames = std::min (render.zeroOutputFrames, s);
    }

    const int channels = outputChannelCount();
    auto& ramp = render.outputRamp;
    if (ramp.fadingOut || ramp.gain < 1.0f)
    {
        float* gain = mixBuffers[2].data();
        stepFade (ramp, gain, n, rampStep10, rampStep30);
        // A rested mixer's outputs are zeros: the ramp only moves on.
        for (int c = 0; c < channels && !rested; ++c)
            for (int t = 0; t < n; ++t)
                outputs[c][t] *= gain[t];
    }
    auto& instruction = render.mixRead.blockInstruction;
    // An instruction holds for one sub-block; only `changing` is carried over to the next.
    instruction = {0, 0, instruction.changing, 0, 0};

    bool silent = true;
    // Silent means that all samples lie below 1e-5, which is −100 dB; a rested mixer passes
    // without a scan. applyPendingTables reads the result before the next sub-block to decide
    // whether fades are needed.
    for (int c = 0; c < channels && silent && !rested; ++c)
        for (int t = 0; t < n; ++t)
            if (std::abs (outputs[c][t]) >= 1e-5f)
            {
                silent = false;
                break;
            }
    render.mixRead.silent = silent;

    if (renderFlag)
    {
        const int B = (int)kit->buses.size();
        if (rested)
            measureSilence (0, n);
        else
            measureMeter (0, outputs[2 * B], outputs[2 * B + 1], n);
        const int block = std::max (settings.blockSize, 1);
        // A stem that nothing played into this sub-block holds zeros: its meter falls without
        // reading them.
        for (int c = B + 1; c < meters.returnChannelBase; ++c)
        {
            if (stemActive[(std::size_t)c] == 0)
                continue;
            if (stemDirtyFrames[(std::size_t)c] > 0)
            {
                const float* left = stemBuffers.data() + (std::size_t) (2 * c) * (std::size_t)block;
                measureMeter (c, left, left + block, n);
                ++render.stemMeterReads;
            }
            else
                measureSilence (c, n);
        }
    }
    // The clock moves only here, so everything above can use `now` as the time of the sub-block's
    // first frame.
    now += (std::uint64_t)n;
    render.publishedNow.store (now, std::memory_order_relaxed);
    auditionPlaying.store (auditionVoice != nullptr, std::memory_order_relaxed);
    return rested;
}

// Releases a replaced piece once its natural voices have ended. The last entry moves into the
// freed place, so after a true result the caller must look at the same index again.
bool Engine::dropRetiredIfSilent (int index) noexcept
{
    PreparedPiece* piece = retiredInUse[(std::size_t)index];
    if (naturalSounding (*piece))
        return false;
    piece->useCount.fetch_sub (1, std::memory_order_acq_rel);
    retiredInUse[(std::size_t)index] = retiredInUse[(std::size_t)--retiredInUseCount];
    retiredInUse[(std::size_t)retiredInUseCount] = nullptr;
    return true;
}

// Renders the voices for one stretch in which no event or hit falls. If renderSpread takes the
// segment, the work on this lane is skipped and only its counters are folded in.
void Engine::renderSegment (int start, int length) noexcept
{
    if (length < 1)
        return;
    // Tests absolute time, not the position in the sub-block, so the masking grid stays the same
    // whatever the chunk or block size.
    if (((std::int64_t)now + start) % cymbalMaskFrames == 0)
        maskCymbalVoices();
    if (renderSpread (start, length))
    {
        foldLaneCounters (mainLane);
        return;
    }
    for (auto* piece : livePieces)
        if (piece != nullptr && piece->natural != nullptr)
            renderNaturalSlots (mainLane, *piece, start, length);
    // A replaced piece plays its segment first and is checked afterwards, so voices that end
    // within it are still heard to their end.
    for (int i = 0; i < retiredInUseCount;)
    {
        renderNaturalSlots (mainLane, *retiredInUse[(std::size_t)i], start, length);
        if (!dropRetiredIfSilent (i))
            ++i;
    }
    renderVoices (start, length);
    foldLaneCounters (mainLane);
}
} // namespace halvek::sampler
