// An offline render's segments spread over several threads. The per-piece work of a segment (a
// piece's natural slots, those of its retired copies still sounding, and its voices) is one unit;
// a unit writes only its own voices, slots and meters, its thread's lane and its piece's own mix,
// so the units run side by side. Everything that crosses pieces stays on the calling thread,
// between segments: events, hits and chokes, masking, the release of ended voices in their order,
// and the sum of the pieces' mixes into the buses, piece after piece, so that the output does not
// depend on the number of threads or on which thread took which piece.
#include "sampler/engine/Engine.h"
#include "sampler/engine/RenderCrew.h"

#include <algorithm>
#include <cstring>

namespace halvek::sampler
{
namespace
{
void runUnit (void* engine, int worker, int unit) noexcept
{
    static_cast<Engine*> (engine)->renderUnit (worker, unit);
}
} // namespace

void Engine::setRenderThreads (int threads)
{
    spread = Spread{};
    if (threads <= 1)
        return;
    const auto units = (std::size_t)pieceCount() + 1;
    const auto block = (std::size_t)std::max (settings.blockSize, 1);
    const auto rows = busInput.size() + returnOutBuffers.size() / 2;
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
    made.mixes.resize (units);
    for (auto& mix : made.mixes)
    {
        mix.buffers.assign (2 * rows * block, 0.0f);
        mix.touched.assign (rows, 0);
    }
    const auto voices = (std::size_t)std::max (voiceRecordCount, 1);
    made.unitFirst.assign (units, 0);
    made.unitCount.assign (units, 0);
    made.unitCost.assign (units, 0);
    made.units.assign (units, 0);
    made.voiceOrder.assign (voices, 0);
    made.voiceList.assign (voices, nullptr);
    made.aliveInOrder.assign (voices, 0);
    made.aliveByIndex.assign (voices, 0);
    made.crew = std::make_unique<RenderCrew> (threads);
    spread = std::move (made);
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

bool Engine::renderSpread (int start, int length) noexcept
{
    auto& sp = spread;
    if (sp.crew == nullptr || length < spreadMinimumFrames || offline.load (std::memory_order_relaxed) == 0 ||
        streamPool != nullptr || activeVoiceCount > (int)sp.voiceOrder.size())
        return false;
    const int P = pieceCount();
    const auto unitOf = [P] (int piece) { return piece >= 0 && piece < P ? piece : P; };
    std::fill (sp.unitCount.begin(), sp.unitCount.end(), 0);
    std::fill (sp.unitCost.begin(), sp.unitCost.end(), 0);
    // A unit's cost, to start the costliest first: its voices' stems (a tracked voice's band work
    // counts four times) and its sounding slots' channels.
    for (int i = 0; i < activeVoiceCount; ++i)
    {
        const Voice& v = *activeVoices[i];
        const auto u = (std::size_t)unitOf (v.pieceIndex);
        ++sp.unitCount[u];
        sp.unitCost[u] += (std::uint64_t)std::max (v.channels, 1) * (v.bandSet >= 0 ? 4u : 1u);
    }
    const auto slotCost = [] (const PreparedPiece& piece) -> std::uint64_t
    {
        const auto& bank = *piece.natural->bank;
        return 1 + (std::uint64_t)bank.activeSlots() *
                       std::max<std::uint64_t> (piece.natural->stemChannels.size(), 1);
    };
    for (auto* piece : livePieces)
        if (piece != nullptr && piece->natural != nullptr && piece->natural->bank != nullptr &&
            piece->natural->bank->sounding())
            sp.unitCost[(std::size_t)unitOf (piece->pieceIndex)] += slotCost (*piece);
    for (int i = 0; i < retiredInUseCount; ++i)
    {
        const PreparedPiece& piece = *retiredInUse[(std::size_t)i];
        sp.unitCost[(std::size_t)unitOf (piece.pieceIndex)] +=
            piece.natural != nullptr && piece.natural->bank != nullptr ? slotCost (piece) : 1;
    }
    int unitCount = 0;
    for (int u = 0; u <= P; ++u)
        if (sp.unitCost[(std::size_t)u] > 0)
            sp.units[(std::size_t)unitCount++] = u;
    if (unitCount < 2)
        return false;
    for (int k = 1; k < unitCount; ++k) // a few dozen units at most
        for (int j = k; j > 0 && sp.unitCost[(std::size_t)sp.units[(std::size_t)j]] >
                                     sp.unitCost[(std::size_t)sp.units[(std::size_t)j - 1]];
             --j)
            std::swap (sp.units[(std::size_t)j], sp.units[(std::size_t)j - 1]);

    // Each unit's voices in their order among the active voices.
    std::int32_t first = 0;
    for (int u = 0; u <= P; ++u)
    {
        sp.unitFirst[(std::size_t)u] = first;
        first += sp.unitCount[(std::size_t)u];
        sp.unitCount[(std::size_t)u] = 0;
    }
    for (int i = 0; i < activeVoiceCount; ++i)
    {
        const auto u = (std::size_t)unitOf (activeVoices[i]->pieceIndex);
        const auto at = (std::size_t) (sp.unitFirst[u] + sp.unitCount[u]++);
        sp.voiceOrder[at] = i;
        sp.voiceList[at] = activeVoices[i];
    }
    // A drained bank only clears its delay rings: that stays here.
    for (auto* piece : livePieces)
        if (piece != nullptr && piece->natural != nullptr && piece->natural->bank != nullptr &&
            !piece->natural->bank->sounding())
            renderNaturalSlots (mainLane, *piece, start, length);

    sp.start = start;
    sp.length = length;
    sp.crew->run (runUnit, this, unitCount);

    // The pieces' mixes into the buses and sends, piece after piece.
    const int rows = (int)(busInput.size() + returnOutBuffers.size() / 2);
    const auto block = (std::size_t)std::max (settings.blockSize, 1);
    for (auto& mix : sp.mixes)
        for (int row = 0; row < rows; ++row)
        {
            if (mix.touched[(std::size_t)row] == 0)
                continue;
            mix.touched[(std::size_t)row] = 0;
            for (int side = 0; side < 2; ++side)
            {
                const float* from = mix.buffers.data() + (2 * (std::size_t)row + (std::size_t)side) * block;
                float* to = mixLine (mainLane, row, side);
                for (int i = start; i < start + length; ++i)
                    to[i] += from[i];
            }
        }
    for (std::size_t k = 1; k < sp.lanes.size(); ++k)
        foldLaneCounters (sp.lanes[k]);

    for (int i = 0; i < retiredInUseCount;)
    {
        PreparedPiece* piece = retiredInUse[(std::size_t)i];
        if (!naturalSounding (*piece))
        {
            piece->useCount.fetch_sub (1, std::memory_order_acq_rel);
            retiredInUse[(std::size_t)i] = retiredInUse[(std::size_t)--retiredInUseCount];
            retiredInUse[(std::size_t)retiredInUseCount] = nullptr;
        }
        else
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

void Engine::renderUnit (int worker, int unitIndex) noexcept
{
    auto& sp = spread;
    const int P = pieceCount();
    const int u = sp.units[(std::size_t)unitIndex];
    RenderLane& lane = worker == 0 ? mainLane : sp.lanes[(std::size_t)worker];
    lane.mix = &sp.mixes[(std::size_t)u];
    lane.segmentStart = sp.start;
    lane.segmentLength = sp.length;
    const auto unitOf = [P] (int piece) { return piece >= 0 && piece < P ? piece : P; };
    for (auto* piece : livePieces)
        if (piece != nullptr && unitOf (piece->pieceIndex) == u && piece->natural != nullptr &&
            piece->natural->bank != nullptr && piece->natural->bank->sounding())
            renderNaturalSlots (lane, *piece, sp.start, sp.length);
    for (int i = 0; i < retiredInUseCount; ++i)
        if (PreparedPiece* piece = retiredInUse[(std::size_t)i]; unitOf (piece->pieceIndex) == u)
            renderNaturalSlots (lane, *piece, sp.start, sp.length);
    const auto first = (std::size_t)sp.unitFirst[(std::size_t)u];
    renderVoiceList (lane, sp.voiceList.data() + first, sp.unitCount[(std::size_t)u], sp.start, sp.length,
                     sp.aliveInOrder.data() + first);
    lane.mix = nullptr;
}
} // namespace halvek::sampler
