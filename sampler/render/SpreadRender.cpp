// An offline render's segments spread over several threads. The per-piece work of a segment (a
// piece's natural slots, those of its retired copies still sounding, and its voices, in runs of a
// few voices where no meter of a stem or piece is on) falls into units; a unit writes only its own
// voices and slots, the piece's meters, its thread's lane and a mix of its own, so the units run
// side by side. Everything that crosses pieces stays on the calling thread, between segments:
// events, hits and chokes, masking, the stem filters' copies, the release of ended voices in their
// order, the return of ended slots' pitch jobs to the shared stream pool (held in their banks while
// the units run), and the sum of the units' mixes into the buses in a fixed order (piece after
// piece, voices in their order), so that the output does not depend on the number of threads or on
// which thread took which unit.
#include "sampler/engine/Engine.h"
#include "sampler/engine/RenderCrew.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace halvek::sampler
{
namespace
{
void runUnit (void* engine, int worker, int unit) noexcept
{
    static_cast<Engine*> (engine)->renderUnit (worker, unit);
}

// A piece's natural slot bank, or null (no piece, or a piece without natural voices).
SlotBank* bankOf (const PreparedPiece* piece) noexcept
{
    return piece != nullptr && piece->natural != nullptr ? piece->natural->bank.get() : nullptr;
}
} // namespace

void Engine::setRenderThreads (int threads)
{
    spread = Spread{};
    if (threads <= 1)
        return;
    const auto pieces = (std::size_t)pieceCount() + 1;
    const auto voices = (std::size_t)std::max (voiceRecordCount, 1);
    const auto units = pieces + voices / spreadVoicesPerUnit + 1;
    const auto block = (std::size_t)std::max (settings.blockSize, 1);
    const auto rows = (std::size_t)mixRows();
    Spread made;
    made.lanes.resize ((std::size_t)threads);
    for (std::size_t k = 1; k < made.lanes.size(); ++k)
    {
        auto& lane = made.lanes[k];
        lane.ownArena = std::make_unique<EngineArena>();
        lane.ownArena->reserve (voiceBatchWindows * scratchWindow);
        lane.ownRunEnds.assign (batchRunEnds.size(), 0);
        lane.ownRunOffsets.assign (batchRunOffsets.size(), {});
        lane.ownReports.assign (batchReports.size(), 0.0f);
        lane.arena = lane.ownArena.get();
        lane.runEnds = lane.ownRunEnds.data();
        lane.runOffsets = lane.ownRunOffsets.data();
        lane.reports = lane.ownReports.data();
    }
    made.units.assign (units, SpreadUnit{});
    made.order.assign (units, 0);
    made.mixes.resize (units);
    for (auto& mix : made.mixes)
    {
        mix.buffers = std::make_unique_for_overwrite<float[]> (std::max<std::size_t> (2 * rows * block, 1));
        mix.touched.assign (rows, 0);
    }
    made.pieceFirst.assign (pieces, 0);
    made.pieceCount.assign (pieces, 0);
    made.pieceCost.assign (pieces, 0);
    made.voiceOrder.assign (voices, 0);
    made.voiceList.assign (voices, nullptr);
    made.aliveInOrder.assign (voices, 0);
    made.aliveByIndex.assign (voices, 0);
    made.positionOf.assign (units, 0);
    made.mixerScratch.assign (3 * block * (std::size_t) (threads - 1), 0.0f);
    made.returnsQuiet.assign (returnOutBuffers.size() / 2, 0);
    made.crew = std::make_unique<RenderCrew> (threads, (int)units);
    spread = std::move (made);
}

int Engine::mixRows() const noexcept
{
    return (int)(busInput.size() + returnOutBuffers.size() / 2);
}

int Engine::renderThreads() const noexcept
{
    return spread.crew != nullptr ? spread.crew->threadCount() : 1;
}

void Engine::foldLaneCounters (RenderLane& lane) noexcept
{
    render.voiceChannelFrames += lane.voiceChannelFrames;
    render.restedSlotFrames += lane.restedSlotFrames;
    render.slotSplitCatchUps += lane.slotSplitCatchUps;
    render.quietSlotFrames += lane.quietSlotFrames;
    lane.voiceChannelFrames = lane.restedSlotFrames = lane.slotSplitCatchUps = lane.quietSlotFrames = 0;
}

void Engine::sumMixRow (int row) noexcept
{
    auto& sp = spread;
    const auto block = (std::size_t)std::max (settings.blockSize, 1);
    const auto r = (std::size_t)row;
    for (int index = 0; index < sp.unitCount; ++index)
    {
        sp.crew->waitForUnit (sp.positionOf[(std::size_t)index]);
        auto& mix = sp.mixes[(std::size_t)index];
        if (mix.touched[r] == 0)
            continue;
        mix.touched[r] = 0;
        for (int side = 0; side < 2; ++side)
        {
            const float* from = mix.buffers.get() + (2 * r + (std::size_t)side) * block;
            float* to = busLine (row, side);
            for (int i = sp.start; i < sp.start + sp.length; ++i)
                to[i] += from[i];
        }
    }
}

bool Engine::renderSpread (int start, int length) noexcept
{
    auto& sp = spread;
    if (sp.crew == nullptr || length < spreadMinimumFrames || offline.load (std::memory_order_relaxed) == 0 ||
        activeVoiceCount > (int)sp.voiceOrder.size())
        return false;
    const int P = pieceCount();
    const auto unitOf = [P] (int piece) { return (std::size_t) (piece >= 0 && piece < P ? piece : P); };
    std::fill (sp.pieceCount.begin(), sp.pieceCount.end(), 0);
    std::fill (sp.pieceCost.begin(), sp.pieceCost.end(), 0);
    // The cost of natural slots: their sounding channels (retired copies at least 1).
    const auto slotCost = [] (const PreparedPiece& piece) -> std::uint64_t
    {
        if (bankOf (&piece) == nullptr)
            return 1;
        return 1 + (std::uint64_t)piece.natural->bank->activeSlots() *
                       std::max<std::uint64_t> (piece.natural->stemChannels.size(), 1);
    };
    for (auto* piece : livePieces)
        if (const auto* bank = bankOf (piece); bank != nullptr && bank->sounding())
            sp.pieceCost[unitOf (piece->pieceIndex)] += slotCost (*piece);
    for (int i = 0; i < retiredInUseCount; ++i)
        sp.pieceCost[unitOf (retiredInUse[(std::size_t)i]->pieceIndex)] +=
            slotCost (*retiredInUse[(std::size_t)i]);
    for (int i = 0; i < activeVoiceCount; ++i)
        ++sp.pieceCount[unitOf (activeVoices[i]->pieceIndex)];
    std::int32_t first = 0;
    for (int u = 0; u <= P; ++u)
    {
        sp.pieceFirst[(std::size_t)u] = first;
        first += sp.pieceCount[(std::size_t)u];
        sp.pieceCount[(std::size_t)u] = 0;
    }
    for (int i = 0; i < activeVoiceCount; ++i)
    {
        const auto u = unitOf (activeVoices[i]->pieceIndex);
        const auto at = (std::size_t) (sp.pieceFirst[u] + sp.pieceCount[u]++);
        sp.voiceOrder[at] = i;
        sp.voiceList[at] = activeVoices[i];
    }

    // The units, piece after piece: the first takes the slots; voices in runs where no meter of a
    // stem or piece is on (voices of one piece write its meters), else all in one. A voice's cost
    // is its stems, a tracked voice's band work four times over.
    bool metered = false;
    for (int c = meters.busCount + 1; c < meters.returnChannelBase && !metered; ++c)
        metered = stemActive[(std::size_t)c] != 0;
    const int run = metered ? std::numeric_limits<int>::max() : spreadVoicesPerUnit;
    int units = 0;
    for (int u = 0; u <= P; ++u)
    {
        const int voices = sp.pieceCount[(std::size_t)u];
        const bool slots = sp.pieceCost[(std::size_t)u] > 0;
        for (int taken = 0; taken < voices || (taken == 0 && slots);)
        {
            if (units == (int)sp.units.size()) // not reached: the records are sized for every voice
                return false;
            auto& unit = sp.units[(std::size_t)units++];
            unit.piece = u;
            unit.first = sp.pieceFirst[(std::size_t)u] + taken;
            unit.count = std::min (voices - taken, run);
            unit.slots = taken == 0 && slots;
            unit.cost = unit.slots ? sp.pieceCost[(std::size_t)u] : 0;
            for (int k = 0; k < unit.count; ++k)
            {
                const Voice& v = *sp.voiceList[(std::size_t) (unit.first + k)];
                unit.cost += (std::uint64_t)std::max (v.channels, 1) * (v.bandSet >= 0 ? 4u : 1u);
            }
            taken += std::max (unit.count, 1);
        }
    }
    std::uint64_t work = 0;
    for (int k = 0; k < units; ++k)
        work += sp.units[(std::size_t)k].cost;
    if (units < 2 || work * (std::uint64_t)length < spreadMinimumWork)
        return false;
    for (int k = 0; k < units; ++k)
        sp.order[(std::size_t)k] = k;
    for (int k = 1; k < units; ++k) // a few dozen units at most
        for (int j = k; j > 0 && sp.units[(std::size_t)sp.order[(std::size_t)j]].cost >
                                     sp.units[(std::size_t)sp.order[(std::size_t)j - 1]].cost;
             --j)
            std::swap (sp.order[(std::size_t)j], sp.order[(std::size_t)j - 1]);

    // A drained bank only clears its delay rings: that stays here, as do the filter copies.
    for (auto* piece : livePieces)
        if (const auto* bank = bankOf (piece); bank != nullptr && !bank->sounding())
            renderNaturalSlots (mainLane, *piece, start, length);
    for (std::size_t i = 0; i < stemFilterCopies.size(); ++i)
        readStemFilter (i);
    stemFilterCopiesRead = true;
    // Slots that end while the units run hold their pitch jobs back from the shared pool.
    for (auto* piece : livePieces)
        if (auto* bank = bankOf (piece))
            bank->holdPoolReturns();
    for (int i = 0; i < retiredInUseCount; ++i)
        if (auto* bank = bankOf (retiredInUse[(std::size_t)i]))
            bank->holdPoolReturns();
    sp.unitCount = units;
    sp.start = start;
    sp.length = length;
    for (int k = 0; k < units; ++k)
        sp.positionOf[(std::size_t)sp.order[(std::size_t)k]] = k;
    // After the units, one more per bus and return: it adds the units' mixes of its row in the
    // units' order, each as soon as that unit has ended, so that the threads the last units leave
    // idle sum while those still render. Every unit is taken before a sum, so a sum only ever
    // waits for units that run.
    sp.crew->run (runUnit, this, units + mixRows());
    ++render.spreadSegments;
    stemFilterCopiesRead = false;

    for (std::size_t k = 1; k < sp.lanes.size(); ++k)
        foldLaneCounters (sp.lanes[k]);
    // The held pool returns go back as one thread makes them: live pieces, then retired copies in
    // the order their list takes as ended ones leave it, all before the voices'.
    for (auto* piece : livePieces)
        if (auto* bank = bankOf (piece))
            bank->returnHeldToPool();

    for (int i = 0; i < retiredInUseCount;)
    {
        if (auto* bank = bankOf (retiredInUse[(std::size_t)i]))
            bank->returnHeldToPool();
        if (!dropRetiredIfSilent (i))
            ++i;
    }
    // Ended voices leave in their order, as the calling thread alone releases them.
    const int count = activeVoiceCount;
    for (int k = 0; k < count; ++k)
        sp.aliveByIndex[(std::size_t)sp.voiceOrder[(std::size_t)k]] = sp.aliveInOrder[(std::size_t)k];
    for (int i = 0, index = 0; i < count; ++i)
    {
        if (sp.aliveByIndex[(std::size_t)i] != 0)
            ++index;
        else
            releaseVoice (index);
    }
    return true;
}

void Engine::renderUnit (int worker, int k) noexcept
{
    auto& sp = spread;
    if (k >= sp.unitCount)
    {
        sumMixRow (k - sp.unitCount);
        return;
    }
    const int P = pieceCount();
    const int index = sp.order[(std::size_t)k];
    const auto& unit = sp.units[(std::size_t)index];
    RenderLane& lane = worker == 0 ? mainLane : sp.lanes[(std::size_t)worker];
    lane.mix = &sp.mixes[(std::size_t)index];
    lane.segmentStart = sp.start;
    lane.segmentLength = sp.length;
    const auto unitOf = [P] (int piece) { return piece >= 0 && piece < P ? piece : P; };
    if (unit.slots)
    {
        for (auto* piece : livePieces)
            if (const auto* bank = bankOf (piece);
                bank != nullptr && unitOf (piece->pieceIndex) == unit.piece && bank->sounding())
                renderNaturalSlots (lane, *piece, sp.start, sp.length);
        for (int i = 0; i < retiredInUseCount; ++i)
            if (PreparedPiece* piece = retiredInUse[(std::size_t)i]; unitOf (piece->pieceIndex) == unit.piece)
                renderNaturalSlots (lane, *piece, sp.start, sp.length);
    }
    renderVoiceList (lane, sp.voiceList.data() + unit.first, unit.count, sp.start, sp.length,
                     sp.aliveInOrder.data() + unit.first);
    lane.mix = nullptr;
}
} // namespace halvek::sampler
