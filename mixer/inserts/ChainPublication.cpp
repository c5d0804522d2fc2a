// One chain row of a new table set, composed on the message thread and published by one pointer
// exchange. Modules that leave the audio thread's view go into the set's retire bundle or fade out
// in their old slot; nothing is freed here.
#include "mixer/inserts/InsertHost.h"

#include <algorithm>

namespace halvek::drums
{
namespace
{
using Tables = sampler::EngineTables;

// Rebuilds one chain's row in a copy of the engine's tables. rebuildChain settles ownership first:
// new modules enter the engine's map, live ones are carried over, and those the chain no longer
// wants are collected. buildChainRow then compares the current row with the new one and decides
// whether a collected module fades in place or goes to the retire bundle. The row holds raw
// pointers, so a module in it has to stay owned by the map or the fading list while the row is
// published.
std::int32_t rowLatency (const Tables& set, int row, bool activeOnly)
{
    std::int32_t latency = 0;
    const auto r = (std::size_t)row;
    for (int k = 0; k < std::min (set.chainLengths[r], Tables::chainCapacity); ++k)
        if (const auto* module = set.chains[r][(std::size_t)k];
            module != nullptr && !(activeOnly && set.slotFading (r, k)))
            latency += module->latencySamples();
    return latency;
}
} // namespace

void InsertHost::rebuildChain (sampler::Engine& engine, int chain, std::vector<ChainEntry>& entries)
{
    const int rows = (int)(engine.kit->buses.size() + engine.kit->returns.size()) + 1;
    if (chain < 0 || chain >= rows || engine.tables == nullptr || (int)engine.tables->chains.size() < rows)
        return;
    auto next = std::make_unique<Tables> (*engine.tables);
    std::vector<fx::Module*> modules;
    std::vector<std::int64_t> uids;
    std::vector<std::unique_ptr<fx::Module>> removed;
    sampler::Engine::RetiredTables bundle;

    for (auto& entry : entries)
    {
        // Entries past the capacity get no slot. A live module among them is missing from uids, so
        // the loop over the map below takes it out of the chain.
        if ((int)modules.size() >= Tables::chainCapacity)
            break;
        auto live = engine.moduleMap.find (entry.uid);
        if (entry.module != nullptr)
        {
            if (!entry.alreadyPrepared)
            {
                entry.module->jumpNext = true;
                entry.module->prepare (engine.settings.sampleRate, engine.settings.blockSize);
            }
            if (live != engine.moduleMap.end())
            {
                // A module replaced within this chain may still fade, so buildChainRow decides
                // about it. One that sat in another chain leaves that row at once and retires
                // without a fade, because only this chain's row is composed here.
                if (live->second.chain == chain)
                    removed.push_back (std::move (live->second.module));
                else
                {
                    next->removeFromRow (live->second.chain, live->second.module.get());
                    bundle.modules.push_back (std::move (live->second.module));
                }
            }
            auto& slot = engine.moduleMap[entry.uid];
            slot.module = std::move (entry.module);
            slot.chain = chain;
            // The lookup is repeated because the uid may have been missing before, in which case
            // live was the end iterator.
            live = engine.moduleMap.find (entry.uid);
        }
        else
        {
            if (live == engine.moduleMap.end() || live->second.module == nullptr)
                continue;
            if (live->second.chain != chain)
            {
                // A module that changes chains keeps its running state. It must leave its old row
                // in the same table set, or two rows would hold it at once.
                next->removeFromRow (live->second.chain, live->second.module.get());
                live->second.chain = chain;
            }
        }
        modules.push_back (live->second.module.get());
        uids.push_back (entry.uid);
    }

    for (auto it = engine.moduleMap.begin(); it != engine.moduleMap.end();)
        if (it->second.chain == chain && std::find (uids.begin(), uids.end(), it->first) == uids.end())
        {
            removed.push_back (std::move (it->second.module));
            it = engine.moduleMap.erase (it);
        }
        else
            ++it;

    buildChainRow (engine, *next, chain, modules, removed, bundle);
    engine.publishTables (std::move (next), std::move (bundle));
    // Sequence 0 marks a fade begun by this rebuild. The number is known only after publication;
    // fades from earlier rebuilds keep theirs.
    for (auto& fading : engine.fadingModules)
        if (fading.sequence == 0)
            fading.sequence = engine.tables->sequence;
}

void InsertHost::buildChainRow (sampler::Engine& engine, Tables& next, int chain,
                                const std::vector<fx::Module*>& modules,
                                std::vector<std::unique_ptr<fx::Module>>& removed,
                                sampler::Engine::RetiredTables& bundle)
{
    const auto& current = *engine.tables;
    const auto r = (std::size_t)chain;
    const std::int32_t oldLatency = rowLatency (current, chain, true);
    std::int32_t newLatency = 0;
    for (const auto* module : modules)
        newLatency += module->latencySamples();

    std::vector<std::pair<fx::Module*, std::uint8_t>> row;
    for (auto* module : modules)
        row.emplace_back (module, 0);

    for (int i = 0; i < std::min (current.chainLengths[r], Tables::chainCapacity); ++i)
    {
        auto* held = current.chains[r][(std::size_t)i];
        if (held == nullptr || std::find (modules.begin(), modules.end(), held) != modules.end())
            continue;
        const auto inRemoved =
            std::find_if (removed.begin(), removed.end(), [&] (const auto& m) { return m.get() == held; });
        const auto inFading = std::find_if (engine.fadingModules.begin(), engine.fadingModules.end(),
                                            [&] (const auto& f) { return f.module.get() == held; });
        if (inRemoved == removed.end() && inFading == engine.fadingModules.end())
            continue; // it went to another chain
        // A fade needs an unchanged latency sum, a module that can have no latency, and a free
        // slot. With latencies 0 and 64, dropping the first keeps the sum at 64 and may fade;
        // dropping the second changes 64 to 0 and retires it at once.
        if (oldLatency != newLatency || held->maxLatencySamples() != 0 ||
            row.size() >= (std::size_t)Tables::chainCapacity)
        {
            if (inRemoved != removed.end())
            {
                bundle.modules.push_back (std::move (*inRemoved));
                removed.erase (inRemoved);
            }
            else
            {
                bundle.modules.push_back (std::move (inFading->module));
                engine.fadingModules.erase (inFading);
            }
            continue;
        }
        // The fading module returns to its old position: if B leaves A, B, C, the new row A, C
        // becomes A, B, C with B flagged 1. The minimum keeps the position inside a shorter row.
        row.insert (row.begin() + (std::ptrdiff_t)std::min ((std::size_t)i, row.size()), {held, 1});
        if (inRemoved != removed.end())
        {
            engine.fadingModules.push_back ({std::move (*inRemoved), chain, 0, -1});
            removed.erase (inRemoved);
        }
    }
    for (auto& module : removed)
        if (module != nullptr)
            bundle.modules.push_back (std::move (module));
    removed.clear();

    next.chainLengths[r] = (std::int32_t)row.size();
    for (std::size_t k = 0; k < (std::size_t)Tables::chainCapacity; ++k)
    {
        // The set began as a copy, so slots past the new length are cleared of the old row's
        // pointers.
        next.chains[r][k] = k < row.size() ? row[k].first : nullptr;
        next.chainFading[r][k] = k < row.size() ? row[k].second : 0;
        next.chainBypassed[r][k] = 0;
    }
}
} // namespace halvek::drums
