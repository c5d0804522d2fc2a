// Preparing every piece on the build's crew of load workers, installing prepared pieces into their
// slots, the order in which deferred takes load, return effects and mapping selection.
#include "sampler/engine/Engine.h"

#include "sampler/engine/FundamentalEstimation.h"
#include "sampler/engine/LoadWorkers.h"

#include <algorithm>
#include <thread>

namespace halvek::sampler
{
// Prepares the kit's pieces on a crew of workers, installs them into their slots and queues the
// takes whose loading was deferred. Installing waits until the crew has joined, and the queue is
// built last because it reads the slots. swapPiece publishes a raw pointer while ownedPieces keeps
// the object alive, and notes the piece it replaced. Loaders then draw entries from nextTakeLoad,
// which serves urgent requests before the priority order, and a flag per entry ensures that it is
// handed out once.
void Engine::prepareAll (const std::function<void()>& alongside)
{
    const int count = pieceCount();
    std::vector<std::unique_ptr<PreparedPiece>> results ((std::size_t) count);
    {
        // Pieces, and within them take loads and natural cells, share one crew; it is joined here,
        // so nothing of the build runs once this returns or throws. The job beside them is the
        // first, so that it starts at once and a failure of it stops the pieces not yet started.
        LoadWorkers workers (LoadWorkers::threadCountFor (settings.preparationThreads,
                                                          (int) std::thread::hardware_concurrency()));
        workers.run (count + 1, [&] (int job) {
            if (job == 0)
            {
                alongside();
                return;
            }
            const int i = job - 1;
            const auto& piece = kit->pieces[(std::size_t) i];
            const int variant = (std::size_t) i < settings.variants.size() ? settings.variants[(std::size_t) i]
                                                                            : piece.defaultVariant;
            // A variant outside the piece's list leaves the result null, and the loop below then
            // leaves that slot alone.
            if (variant >= 0 && (std::size_t) variant < piece.variants.size())
                results[(std::size_t) i] = prepare (i, variant, settings.deferTakeLoads, &workers);
        });
    }
    for (int i = 0; i < count; ++i)
        if (results[(std::size_t) i] != nullptr)
            swapPiece (i, results[(std::size_t) i]);
    if (settings.deferTakeLoads)
        orderTakeLoads();
}

// Installs a piece, or empties the slot when given null. Round-robin groups are resolved before
// the exchange, since the piece is visible to other threads afterwards. An index out of range
// leaves the caller's piece untouched.
void Engine::swapPiece (int index, std::unique_ptr<PreparedPiece>& piece)
{
    if (index < 0 || index >= pieceCount())
        return;
    PreparedPiece* raw = piece.get();
    if (raw != nullptr)
    {
        for (auto& articulation : raw->articulations)
            for (auto& alteration : articulation.alterations)
            {
                alteration.robinGroup = -1;
                if (robinCounters.empty())
                    continue;
                for (std::size_t g = 0; g < robinGroups.size(); ++g)
                {
                    const auto& group = robinGroups[g];
                    if (group.piece == index && group.articulation == articulation.id && group.alteration == alteration.id)
                    {
                        alteration.robinGroup = (std::int32_t) g;
                        break;
                    }
                }
            }
        // Moving the owner does not move the object, so raw stays valid.
        ownedPieces.push_back (std::move (piece));
    }
    PreparedPiece* previous = pieceSlots[(std::size_t) index].exchange (raw);
    // Released after the exchange, so a thread that acquires the new count also sees the new slot.
    pieceSwaps.fetch_add (1, std::memory_order_release);
    // The old piece is not freed here; it is listed with the current block count.
    if (previous != nullptr)
        retiredPieces.push_back ({ previous, index, blockCounter.load() });
}

// Rebuilds the queue without taking its mutex, so it must finish before any thread calls
// nextTakeLoad.
void Engine::orderTakeLoads()
{
    std::vector<TakeLoad> order;
    for (int i = 0; i < pieceCount(); ++i)
    {
        PreparedPiece* slot = pieceSlots[(std::size_t) i].load();
        if (slot == nullptr)
            continue;
        const int regular = findArticulation (*slot, "Regular", 7);
        for (std::size_t j = 0; j < slot->articulations.size(); ++j)
            for (auto& alteration : slot->articulations[j].alterations)
                for (auto& layer : alteration.layers)
                    for (std::size_t k = 0; k < layer.takes.size(); ++k)
                    {
                        auto& take = layer.takes[k];
                        if (take.ready == nullptr || (take.ready->load() & 1) != 0)
                            continue;
                        // First takes of the regular articulation get 0, its later takes 1, first
                        // takes of the others 2 and their later takes 3. The stable sort keeps kit
                        // order among equals.
                        const int priority = (k != 0 ? 1 : 0) + ((int) j != regular ? 2 : 0);
                        order.push_back ({ &take, &kit->pieces[(std::size_t) i], priority });
                    }
    }
    std::stable_sort (order.begin(), order.end(), [] (const TakeLoad& a, const TakeLoad& b) { return a.priority < b.priority; });
    takeLoadTaken = std::make_unique<std::atomic<std::uint8_t>[]> (order.size());
    for (std::size_t p = 0; p < order.size(); ++p)
    {
        takeLoadTaken[p].store (0);
        order[p].take->loadIndex = (std::int32_t) p;
    }
    takeLoadOrder = std::move (order);
    loadNext = 0;
}

// The mutex admits one consumer at a time. The write position is read once, so requests arriving
// during the loop wait for a later call. Returns -1 when nothing is left.
int Engine::nextTakeLoad()
{
    const std::lock_guard lock (loadQueueMutex);
    const auto entries = takeLoadOrder.size();
    const std::uint32_t written = urgentWrite.load (std::memory_order_acquire);
    std::uint32_t read = urgentRead.load (std::memory_order_relaxed);
    while (read != written)
    {
        const std::int32_t entry = urgentLoads[read % urgentLoadSize];
        // The entry is copied out first, because this store lets the producer reuse its place.
        urgentRead.store (++read, std::memory_order_release);
        if (entry >= 0 && (std::size_t) entry < entries && takeLoadTaken[(std::size_t) entry].exchange (1) == 0)
            return entry;
    }
    while (loadNext < entries)
    {
        const auto entry = loadNext++;
        // Entries already handed out as urgent are passed over here.
        if (takeLoadTaken[entry].exchange (1) == 0)
            return (int) entry;
    }
    return -1;
}

// Expects one calling thread at a time, since the write position is advanced by a plain load and
// store. It takes no lock, and returns false when the ring is full.
bool Engine::requestUrgentLoad (std::int32_t entry) noexcept
{
    const std::uint32_t written = urgentWrite.load (std::memory_order_relaxed);
    // The unsigned difference stays right when the counters wrap: 2 minus 4294967295 gives 3.
    if (written - urgentRead.load (std::memory_order_acquire) >= (std::uint32_t) urgentLoadSize)
        return false;
    urgentLoads[written % urgentLoadSize] = entry;
    // Stored after the entry, so a consumer that sees the new position also sees the entry.
    urgentWrite.store (written + 1, std::memory_order_release);
    return true;
}

void Engine::setReturnEffect (int index, fx::Module* module)
{
    if (index < 0 || (std::size_t) index >= returnEffects.size())
        return;
    returnEffects[(std::size_t) index] = module;
    // The current tables are copied and republished, not changed in place.
    auto copy = std::make_unique<Tables> (*tables);
    publishTables (std::move (copy), RetiredTables {});
}

const SincTable* Engine::chooseTable (double ratio) const
{
    const int live = qualities[offline.load (std::memory_order_relaxed) != 0 ? 1 : 0].load (std::memory_order_relaxed);
    const auto& sets = sincTables();
    // Clamping keeps an out-of-range quality setting inside the table sets.
    return chooseSincTable (sets[(std::size_t) std::clamp (live, 0, resamplingQualities - 1)], ratio);
}

// Gives each stem a bus, replacing the shared "oh" and "room" buses by the piece's first other
// bus. Stems on "oh", bus 3 and "room" yield 3, 3, 3. If all are shared, the first stem's bus
// serves for each.
std::vector<std::vector<std::int32_t>> analysisBusPerPiece (const KitDescription& kit)
{
    const auto isShared = [&] (std::int32_t bus) {
        if (bus < 0 || (std::size_t) bus >= kit.buses.size())
            return false;
        const auto& id = kit.buses[(std::size_t) bus].id;
        return id == "oh" || id == "room";
    };
    std::vector<std::vector<std::int32_t>> result;
    for (const auto& piece : kit.pieces)
    {
        std::int32_t close = -1;
        if (! piece.stems.empty())
        {
            close = piece.stems.front().bus;
            for (const auto& stem : piece.stems)
                if (! isShared (stem.bus))
                {
                    // A negative bus counts as not shared and ends the search, but the first
                    // stem's bus is used in its place.
                    close = stem.bus < 0 ? piece.stems.front().bus : stem.bus;
                    break;
                }
        }
        auto& entry = result.emplace_back();
        for (const auto& stem : piece.stems)
            entry.push_back (isShared (stem.bus) ? close : stem.bus);
    }
    return result;
}
} // namespace halvek::sampler
