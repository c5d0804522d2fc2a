// Stem filters, robin groups and routing table sets of an engine, with their delay compensation.
#include "sampler/engine/Engine.h"

#include <algorithm>

namespace halvek::sampler
{
// Builds the routing sets the audio thread plays from and keeps what they replace alive until that
// thread has moved on. A set is filled in, completed by publishTables and swapped in; the old one
// is queued with the block counter's value at that moment. collectRetired frees queued sets,
// pieces and auditions once the counter has passed that stamp and their other conditions hold. A
// removed module first fades out in a published set, then releaseRetiredModules publishes a copy
// without it. Stem filters are instead rewritten in place, between two steps of a sequence count.
EngineTables::EngineTables (int channels)
    : chains ((std::size_t) std::max (channels, 0), Chain{}),
      chainLengths ((std::size_t) std::max (channels, 0), 0),
      chainBypassed ((std::size_t) std::max (channels, 0), std::array<std::uint8_t, chainCapacity>{}),
      chainFading ((std::size_t) std::max (channels, 0), std::array<std::uint8_t, chainCapacity>{}),
      rowWords ((std::size_t) std::max (channels, 0), 0)
{
}

// Works on a set that is not yet published. slotDelays is not shifted here, so the set must still
// go through publishTables, which lays the rings out again for the new slot order.
bool EngineTables::removeFromRow (int row, const fx::Module* module) noexcept
{
    if (row < 0 || (std::size_t) row >= chains.size() || module == nullptr)
        return false;
    const auto r = (std::size_t) row;
    const int length = std::clamp (chainLengths[r], 0, chainCapacity);
    for (int k = 0; k < length; ++k)
        if (chains[r][(std::size_t) k] == module)
        {
            // The pointer and both flags move together, or a later module would take on its
            // neighbour's bypass or fade. Removing slot 1 of 3 moves slot 2 to slot 1, clears slot
            // 2 and leaves a length of 2.
            for (int j = k; j + 1 < length; ++j)
            {
                chains[r][(std::size_t) j] = chains[r][(std::size_t) j + 1];
                chainBypassed[r][(std::size_t) j] = chainBypassed[r][(std::size_t) j + 1];
                chainFading[r][(std::size_t) j] = chainFading[r][(std::size_t) j + 1];
            }
            chains[r][(std::size_t) length - 1] = nullptr;
            chainBypassed[r][(std::size_t) length - 1] = 0;
            chainFading[r][(std::size_t) length - 1] = 0;
            chainLengths[r] = length - 1;
            return true;
        }
    return false;
}

// Empty slots add nothing, and a row outside the set has latency 0. Bypassed modules are counted
// too, because they keep their latency while bypassed.
std::int32_t EngineTables::chainLatency (int row) const
{
    if (row < 0 || (std::size_t) row >= chains.size())
        return 0;
    std::int32_t latency = 0;
    const int length = std::clamp (chainLengths[(std::size_t) row], 0, chainCapacity);
    for (int i = 0; i < length; ++i)
        if (const auto* module = chains[(std::size_t) row][(std::size_t) i])
            latency += module->latencySamples();
    return latency;
}

// Records lie piece by piece, then row by row, then stem by stem. With a base of 10 and 4 stems,
// row 2 and stem 3 give 10 + 2 x 4 + 3 = 21. Row 0 is the general row and row r belongs to
// articulation name r - 1. No index is checked, so the caller must pass valid ones.
const Engine::StemFilter& Engine::stemFilter (int piece, int row, int stem) const
{
    const auto stems = kit->pieces[(std::size_t) piece].stems.size();
    return stemFilters[stemFilterBase[(std::size_t) piece] + (std::size_t) row * stems + (std::size_t) stem];
}

// Fills one record per row and stem, using the same index formula as stemFilter. A piece without
// eq entries returns early and its records stay as they are.
void Engine::designStemFilters (int p)
{
    if (p < 0 || p >= pieceCount())
        return;
    const auto& piece = kit->pieces[(std::size_t) p];
    if (piece.eq.empty())
        return;
    const auto& names = articulationNames[(std::size_t) p];
    const auto stems = piece.stems.size();
    for (std::size_t row = 0; row <= names.size(); ++row)
    {
        // Entry 0 is the fallback for row 0 and for articulations that no later entry lists. The
        // search therefore starts at 1, and the first entry that lists the name wins.
        std::size_t entry = 0;
        if (row >= 1)
            for (std::size_t i = 1; i < piece.eq.size(); ++i)
            {
                const auto& listed = piece.eq[i].articulations;
                if (std::find (listed.begin(), listed.end(), names[row - 1]) != listed.end())
                {
                    entry = i;
                    break;
                }
            }
        const auto& set = piece.eq[entry];
        for (std::size_t s = 0; s < stems; ++s)
        {
            // A leading 1 followed by zeros passes the signal unchanged, so a section that no band
            // fills has no effect.
            EqCascade cascade;
            for (auto& section : cascade.sections)
                section = { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
            // The piece's bands come first in the cascade, then the stem's own, or the default
            // bands when the entry has none for that stem.
            appendEqBands (cascade, set.piece, settings.sampleRate);
            const auto own = set.mics.find (piece.stems[s].id);
            appendEqBands (cascade, own != set.mics.end() ? own->second : defaultEqBands(), settings.sampleRate);

            auto& record = stemFilters[stemFilterBase[(std::size_t) p] + row * stems + s];
            // The count changes before and after the write, so a reader that compares it around
            // its copy can tell when the coefficients changed meanwhile. Both steps must stay
            // around the two assignments, and two writers must not overlap.
            record.sequence.fetch_add (1);
            record.sectionCount = cascade.sectionCount;
            record.sections = cascade.sections;
            record.sequence.fetch_add (1);
        }
    }
}

// Returns the index of an equal group if there is one, otherwise appends. Groups are not reordered
// here, so indices handed out earlier still name the same group.
int Engine::addRobinGroup (int piece, const std::string& articulation, const std::string& alteration)
{
    for (std::size_t i = 0; i < robinGroups.size(); ++i)
    {
        const auto& group = robinGroups[i];
        if (group.piece == piece && group.articulation == articulation && group.alteration == alteration)
            return (int) i;
    }
    robinGroups.push_back ({ piece, articulation, alteration });
    return (int) robinGroups.size() - 1;
}

// Lists each pair once, in the order the triggers first mention it. A piece that no trigger plays
// still gets one default pair, so the result is never empty.
std::vector<std::pair<std::string, std::string>> Engine::articulationChoices (int piece) const
{
    std::vector<std::pair<std::string, std::string>> choices;
    for (const auto& trigger : kit->triggers)
        for (const auto& layer : trigger.layers)
            if (layer.piece == piece)
            {
                std::pair<std::string, std::string> pair { layer.articulation, layer.alteration };
                if (std::find (choices.begin(), choices.end(), pair) == choices.end())
                    choices.push_back (std::move (pair));
            }
    if (choices.empty())
        choices.emplace_back ("Regular", "C");
    return choices;
}

// Delays each bus to match the slowest bus and each return to match the slowest return. The chain
// rows must be final by now, as the figures come from their modules' latencies.
void Engine::computeTableDelays (Tables& set) const
{
    const int buses = (int) kit->buses.size(), returns = (int) kit->returns.size();
    set.busCompensation.assign ((std::size_t) buses, 0);
    set.returnCompensation.assign ((std::size_t) returns, 0);

    std::int32_t maxBus = 0;
    for (int b = 0; b < buses; ++b)
        maxBus = std::max (maxBus, set.chainLatency (b));
    // Bus latencies of 64, 0 and 256 give compensations of 192, 256 and 0, so all three arrive 256
    // samples late.
    for (int b = 0; b < buses; ++b)
        set.busCompensation[(std::size_t) b] = maxBus - set.chainLatency (b);
    set.maxBusLatency = maxBus;

    std::vector<std::int32_t> returnLatency ((std::size_t) returns, 0);
    std::int32_t maxReturn = 0;
    for (int r = 0; r < returns; ++r)
    {
        // returnEffects may be shorter than the kit's list of returns; a missing effect counts as
        // latency 0. Return rows follow the bus rows, hence buses + r.
        const auto* effect = (std::size_t) r < returnEffects.size() ? returnEffects[(std::size_t) r] : nullptr;
        returnLatency[(std::size_t) r] = (effect != nullptr ? effect->latencySamples() : 0) + set.chainLatency (buses + r);
        maxReturn = std::max (maxReturn, returnLatency[(std::size_t) r]);
    }
    for (int r = 0; r < returns; ++r)
        set.returnCompensation[(std::size_t) r] = maxReturn - returnLatency[(std::size_t) r];
    set.maxReturnLatency = maxReturn;

    // The master row comes after buses and returns. The three parts are added in 64 bits so that
    // the sum cannot overflow before it is capped at 16384.
    set.masterLatency = set.chainLatency (buses + returns);
    set.totalLatency = (std::int32_t) std::min<std::int64_t> (
        (std::int64_t) set.masterLatency + set.maxBusLatency + set.maxReturnLatency, 16384);
}

// Takes over a finished set and whatever must live as long as the set it replaces.
void Engine::publishTables (std::unique_ptr<Tables> next, RetiredTables retired)
{
    // The bypass the host set on a module counts from this set on; the audio thread reads only
    // the set's flags. Slots whose module has latency get the rings of their dry path.
    const auto rows = next->chains.size();
    next->chainBypassed.resize (rows, std::array<std::uint8_t, Tables::chainCapacity>{});
    next->chainFading.resize (rows, std::array<std::uint8_t, Tables::chainCapacity>{});
    next->slotDelays.assign (rows * Tables::chainCapacity * 2, DelayLine {});
    for (std::size_t row = 0; row < rows; ++row)
        for (int k = 0; k < std::clamp (next->chainLengths[row], 0, Tables::chainCapacity); ++k)
            if (const auto* module = next->chains[row][(std::size_t) k])
            {
                next->chainBypassed[row][(std::size_t) k] = module->bypassed ? 1 : 0;
                // The ring has room for the largest latency the module reports, not just its
                // present one. The clamp keeps latency + 1 within delayLineFrames. Row 2, slot 3,
                // side 1 uses ring (2 x 8 + 3) x 2 + 1 = 39.
                const auto latency = std::clamp (module->maxLatencySamples(), 0, delayLineFrames - 1);
                if (latency > 0)
                    for (std::size_t side = 0; side < 2; ++side)
                        next->slotDelays[(row * Tables::chainCapacity + (std::size_t) k) * 2 + side]
                            .ring.assign ((std::size_t) latency + 1, 0.0f);
            }
    // Delays and sequence must be written before the exchange, since the audio thread may pick the
    // set up right after it.
    computeTableDelays (*next);
    next->sequence = ++tableSequence;
    publishedTables.exchange (next.get());
    // The old set moves into the record before `tables` is overwritten, which would otherwise
    // destroy it while a block may still be reading it. The stamp is read after the exchange, so
    // it covers blocks that began earlier.
    retired.tables = std::move (tables);
    retired.stamp = blockCounter.load();
    retiredTables.push_back (std::move (retired));
    tables = std::move (next);
}
void Engine::releaseRetiredModules()
{
    const auto applied = adoptedSequence.load();
    const auto position = audioPosition.load();
    // The wait is 30 ms plus two blocks: at 48000 Hz with blocks of 512 that is 1440 + 1024 = 2464
    // frames.
    const auto hold = (std::int64_t) (0.03 * settings.sampleRate) + 2 * (std::int64_t) settings.blockSize;
    for (std::size_t i = 0; i < fadingModules.size();)
    {
        auto& fading = fadingModules[i];
        if (fading.sequence == 0 || applied < fading.sequence)
        {
            ++i;
            continue;
        }
        // A negative start means the wait has not begun. It is counted from the first pass that
        // finds the fading set adopted.
        if (fading.start < 0)
            fading.start = position;
        if (position < fading.start + hold)
        {
            ++i;
            continue;
        }
        // The published set must not change, so the slot is removed from a copy. The module
        // travels with the replaced set, which still points at it, and the index stays put because
        // erase moves the next entry into its place.
        auto next = std::make_unique<Tables> (*tables);
        next->removeFromRow (fading.chain, fading.module.get());
        RetiredTables bundle;
        bundle.modules.push_back (std::move (fading.module));
        fadingModules.erase (fadingModules.begin() + (std::ptrdiff_t) i);
        publishTables (std::move (next), std::move (bundle));
    }
}

void Engine::collectRetired()
{
    releaseRetiredModules();
    const std::uint64_t block = blockCounter.load();
    const std::uint64_t adopted = adoptedSequence.load();
    std::erase_if (retiredTables, [&] (const RetiredTables& record) {
        // Two conditions must hold: a later block has begun, and the audio thread has adopted a
        // newer set. A record without a set needs just the first.
        return record.stamp < block && (record.tables == nullptr || record.tables->sequence < adopted);
    });

    const bool takesIdle = loadWorkers.load() == 0
                           && (takesLoaded.load() >= (std::int32_t) takeLoadOrder.size() || stopping.load());
    if (takesIdle)
        std::erase_if (retiredPieces, [&] (const RetiredPiece& retired) {
            // A block that started before the piece was replaced may still take it from its slot,
            // so the counter must have moved on before the acknowledgement is trusted.
            if (retired.stamp >= block || ackedSlots[(std::size_t) retired.index].load() == retired.piece
                || retired.piece->useCount.load() != 0)
                return false;
            // The record merely points at the piece and ownedPieces holds it, so this destroys it
            // and must follow the last test that reads it.
            std::erase_if (ownedPieces, [&] (const auto& owned) { return owned.get() == retired.piece; });
            return true;
        });

    std::erase_if (retiredAuditions, [&] (const RetiredAudition& retired) {
        return retired.stamp < block && (retired.piece == nullptr || retired.piece->useCount.load() == 0);
    });
    if (pool != nullptr)
        pool->purgeUnused();
    for (auto& [uid, entry] : moduleMap)
        if (entry.module != nullptr)
            entry.module->collectGarbage();
    for (auto& fading : fadingModules)
        fading.module->collectGarbage();
}

void Engine::retireAudition (std::unique_ptr<PreparedPiece> piece)
{
    if (piece != nullptr)
        retiredAuditions.push_back ({ std::move (piece), blockCounter.load() });
}

void Engine::retireAudition()
{
    retireAudition (std::move (lastAudition));
}

// The exchange comes before retiring, so the old piece is stamped when no new block can take it
// from the slot.
void Engine::publishAudition (std::unique_ptr<PreparedPiece> piece)
{
    // Only this thread stores a piece into the slot, so what the exchange returns is either
    // nothing or `lastAudition`, which is retired below.
    auditionSlot.exchange (piece.get(), std::memory_order_acq_rel);
    retireAudition();
    lastAudition = std::move (piece);
}

void Engine::stopAudition()
{
    // The slot is emptied before the stop flag is released, so a thread that acquires the flag
    // does not find the stopped piece still waiting there.
    auditionSlot.exchange (nullptr, std::memory_order_acq_rel);
    auditionStop.store (true, std::memory_order_release);
    retireAudition();
}

// Whatever swapPiece leaves in the argument is destroyed on return.
void Engine::installPiece (int index, std::unique_ptr<PreparedPiece> piece)
{
    swapPiece (index, piece);
}

// Goes through the modules of liveTables rather than `tables`. The return effects are reset even
// when there is no live set.
void Engine::resetInserts() noexcept
{
    wake();
    if (const auto* live = liveTables)
        for (std::size_t row = 0; row < live->chains.size(); ++row)
            for (int i = 0; i < live->chainLengths[row] && i < Tables::chainCapacity; ++i)
                if (auto* module = live->chains[row][(std::size_t) i])
                {
                    module->jumpNext = true;
                    module->reset();
                }
    for (auto* effect : returnEffects)
        if (effect != nullptr)
            effect->reset();
}
} // namespace halvek::sampler
