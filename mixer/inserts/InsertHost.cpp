// The insert host's states, their storage and the sync that applies them to the playing engine.
#include "mixer/inserts/InsertHost.h"
#include "fx/module/ModuleEdits.h"

#include <algorithm>

namespace halvek::drums
{
// Keeps the playing engine's modules in step with the stored insert text. An edit is made on a
// copy of the states, written as text and read back by reload(), so the text stays the source and
// states its parsed form. sync() then compares each chain with what it last applied, rebuilds the
// chains whose uids or types differ, and applies parameters and assets to the live modules. The
// applied records describe one engine at one generation and are dropped when either changes.
// poll() relies on them too, so it does nothing until sync() has seen the playing engine.
InsertHost::InsertHost (Field<juce::String>& inserts, PlayingKit& kitHostIn, InsertKindLookup kindsIn)
    : insertsField (inserts), kitHost (kitHostIn), kinds (std::move (kindsIn))
{
    insertsField.onChange = [this] (const juce::String&) { reload(); };
}

void InsertHost::reload()
{
    states = readInserts (textSource ? textSource() : insertsField.get(), kinds);
    sync();
}

// The reload at the end covers storage that does not call back. If the setting's callback has
// already reloaded, the second pass finds the same layouts and creates no modules again.
void InsertHost::setStates (const InsertChains& chains, const juce::String& undoLabel)
{
    const auto text = writeInserts (chains);
    if (storeText)
        storeText (text, undoLabel);
    else
        insertsField.set (text, undoLabel);
    reload();
}

// With 2 buses and 1 return, chains 0 and 1 are buses, 2 is the return and 3 the master. An index
// outside the range also answers "master", so callers must keep to the range.
std::string InsertHost::channelId (const sampler::KitDescription& kit, int chain)
{
    const int buses = (int)kit.buses.size(), returns = (int)kit.returns.size();
    if (chain >= 0 && chain < buses)
        return "bus:" + kit.buses[(std::size_t)chain].id;
    if (chain >= buses && chain < buses + returns)
        return "return:" + kit.returns[(std::size_t) (chain - buses)].id;
    return "master";
}

bool InsertHost::hasChannel (const sampler::KitDescription& kit, const std::string& channel)
{
    if (channel == "master")
        return true;
    if (channel.rfind ("bus:", 0) == 0)
        return std::any_of (kit.buses.begin(), kit.buses.end(),
                            [&] (const auto& bus) { return bus.id == channel.substr (4); });
    // The whole name is compared here, so a channel with an unknown prefix matches nothing.
    return std::any_of (kit.returns.begin(), kit.returns.end(),
                        [&] (const auto& r) { return "return:" + r.id == channel; });
}

InsertState InsertHost::upgradedCopy (const sampler::InsertSpec& insert, std::int64_t uid) const
{
    InsertState state;
    state.uid = uid;
    state.type = insert.type;
    state.bypass = insert.bypass;
    state.params = insert.params;
    state.version = insert.version;
    // Only older versions are upgraded, and the version is raised even when the kind has no
    // upgrade function. An unknown kind keeps its stored version and parameters untouched.
    if (const auto* kind = kinds ? kinds (state.type) : nullptr;
        kind != nullptr && state.version < kind->version)
    {
        if (kind->upgrade != nullptr)
            kind->upgrade (state.version, state.params);
        state.version = kind->version;
    }
    return state;
}

// Tries a prepared spare of the kit first, then the kind's factory, and falls back to the
// placeholder, so the result is never null. The caller passes `prepared` on to rebuildChain, which
// prepares the module only when it is false.
std::unique_ptr<fx::Module> InsertHost::acquire (LoadedKit& kit, const std::string& type, bool& prepared)
{
    prepared = false;
    if (auto spare = kit.takeSpareInsert (type))
    {
        prepared = true;
        return spare;
    }
    if (const auto* kind = kinds ? kinds (type) : nullptr; kind != nullptr && kind->create != nullptr)
    {
        try
        {
            if (auto module = kind->create())
            {
                ++modulesMadeHere;
                return module;
            }
        }
        catch (const std::exception& refusal)
        {
            // The type is recorded before the log is tested, so a refusal that happens with no log
            // installed is not reported later either. A factory that returns null leads to the
            // placeholder without a message.
            if (refusedKinds.insert (type).second && log)
                log ("insert kind refused: " + juce::String (refusal.what()));
        }
    }
    return std::make_unique<Missing>();
}

void InsertHost::sync()
{
    auto* kit = kitHost.playingKit();
    if (kit == nullptr || kit->engine == nullptr)
        return;
    auto& engine = *kit->engine;
    // The generation is compared as well as the address, because a new engine can be allocated
    // where an old one was. The records name modules of the former engine; kept, they would make
    // sync() skip work the new one needs.
    if (&engine != lastEngine || kitHost.playingGeneration() != lastGeneration)
    {
        lastEngine = &engine;
        lastGeneration = kitHost.playingGeneration();
        appliedLayouts.clear();
        liveTypes.clear();
        appliedAssets.clear();
        latencyMarks.clear();
        explicitParams.clear();
    }
    const auto& record = *engine.kit;
    const int chains = (int)(record.buses.size() + record.returns.size()) + 1;
    for (int i = 0; i < chains; ++i)
    {
        const auto found = states.find (channelId (record, i));
        const auto chain = found != states.end() ? found->second : std::vector<InsertState>{};
        std::vector<std::pair<std::int64_t, std::string>> layout;
        for (const auto& state : chain)
            layout.emplace_back (state.uid, state.type);
        const auto applied = appliedLayouts.find (i);
        // A chain that was never applied and has no inserts needs no rebuild. One that had inserts
        // and lost them differs from its record and is rebuilt empty.
        if (applied == appliedLayouts.end() ? !layout.empty() : applied->second != layout)
        {
            std::vector<ChainEntry> entries;
            for (const auto& state : chain)
            {
                ChainEntry entry;
                entry.uid = state.uid;
                const auto live = engine.moduleMap.find (state.uid);
                const auto type = liveTypes.find (state.uid);
                // A live module is kept only if its type is unchanged; its entry then carries no
                // module. The epoch is noted before the rebuild reads the latency, so a change in
                // between is still seen by poll().
                if (live != engine.moduleMap.end() && live->second.module != nullptr &&
                    type != liveTypes.end() && type->second == state.type)
                    latencyMarks[state.uid] = live->second.module->latencyEpoch.load();
                else
                {
                    // A fresh module has received no parameters or assets yet. Without dropping
                    // these records, applyAssets would take an asset given to the former module as
                    // already set.
                    explicitParams.erase (state.uid);
                    std::erase_if (appliedAssets, [&] (const auto& e) { return e.first.first == state.uid; });
                    entry.module = acquire (*kit, state.type, entry.alreadyPrepared);
                    latencyMarks[state.uid] = 0;
                }
                liveTypes[state.uid] = state.type;
                entries.push_back (std::move (entry));
            }
            rebuildChain (engine, i, entries);
            appliedLayouts[i] = layout;
        }
        // This runs on every sync, also for unchanged layouts, which is how parameter and asset
        // edits reach the modules. It comes after the rebuild because new modules are found
        // through the engine's map.
        for (const auto& state : chain)
            applyState (engine, state);
        // The render takes a slot's bypass from the published set: a changed bypass republishes.
        if (bypassDiffers (engine, i))
        {
            std::vector<ChainEntry> keep;
            for (const auto& [uid, type] : appliedLayouts[i])
                keep.push_back ({uid, nullptr, false});
            rebuildChain (engine, i, keep);
        }
    }
    if (onChainsChanged)
        onChainsChanged();
}

bool InsertHost::bypassDiffers (const sampler::Engine& engine, int chain) const
{
    const auto& set = *engine.tables;
    const auto row = (std::size_t)chain;
    if (row >= set.chains.size())
        return false;
    // Fading slots are passed over: their modules have left the map, so applyState no longer
    // updates them.
    for (int k = 0; k < std::min (set.chainLengths[row], sampler::EngineTables::chainCapacity); ++k)
        if (const auto* module = set.chains[row][(std::size_t)k];
            module != nullptr && !set.slotFading (row, k) &&
            (set.chainBypassed[row][(std::size_t)k] != 0) != module->bypassed.load())
            return true;
    return false;
}

void InsertHost::applyState (sampler::Engine& engine, const InsertState& state)
{
    const auto live = engine.moduleMap.find (state.uid);
    // A state can lack a live module, for instance when its insert lay past the chain's capacity.
    if (live == engine.moduleMap.end() || live->second.module == nullptr)
        return;
    auto& module = *live->second.module;
    const auto* kind = kinds ? kinds (state.type) : nullptr;
    const bool placeholder = kind == nullptr || dynamic_cast<Missing*> (&module) != nullptr;
    module.bypassed = state.bypass || placeholder;
    // The return comes before the parameters because kind may be null here. A known kind whose
    // factory failed also ends here, as its module is a Missing.
    if (placeholder)
    {
        fx::noteModuleEdit();
        return;
    }
    // Remembers which parameters the state has set. If a value is stored in one sync and gone in
    // the next, the parameter returns to its default once; later syncs leave it alone, as they do
    // parameters that were never stored.
    auto& explicitSet = explicitParams[state.uid];
    for (int j = 0; j < (int)kind->params.size(); ++j)
    {
        const auto& spec = kind->params[(std::size_t)j];
        if (const auto value = state.params.find (spec.id); value != state.params.end())
        {
            module.setParam (j, value->second);
            explicitSet.insert (j);
        }
        else if (explicitSet.erase (j) != 0)
            module.setParam (j, spec.defaultValue);
    }
    applyAssets (state, *kind, module, engine.settings.sampleRate);
    fx::noteModuleEdit();
}

// Hands over only assets whose id differs from the one last applied. An empty id clears the slot
// and is recorded, so the clearing is not repeated.
void InsertHost::applyAssets (const InsertState& state, const fx::InsertKind& kind, fx::Module& module,
                              double sampleRate)
{
    for (int a = 0; a < (int)kind.assets.size(); ++a)
    {
        const auto slot = state.assets.find (kind.assets[(std::size_t)a].id);
        const std::string wanted = slot != state.assets.end() ? slot->second : std::string();
        const auto key = std::pair{state.uid, a};
        if (const auto applied = appliedAssets.find (key);
            applied != appliedAssets.end() && applied->second == wanted)
            continue;
        if (wanted.empty())
        {
            module.setAsset (a, nullptr);
            appliedAssets[key] = wanted;
            continue;
        }
        if (assetStore == nullptr)
            continue;
        // An asset that is not available is not recorded, so the next sync tries again. Until then
        // the module keeps what it had.
        if (auto asset = assetStore->asset (wanted, sampleRate))
        {
            module.setAsset (a, std::move (asset));
            appliedAssets[key] = wanted;
        }
    }
}

bool InsertHost::poll()
{
    auto* kit = kitHost.playingKit();
    if (kit == nullptr || kit->engine == nullptr || kit->engine.get() != lastEngine ||
        kitHost.playingGeneration() != lastGeneration)
        return false;
    auto& engine = *kit->engine;
    bool any = false;
    for (const auto& [chain, layout] : appliedLayouts)
    {
        bool changed = false;
        // The loop does not stop at the first change: all marks of the chain are brought up to
        // date, and several changed modules cost one rebuild.
        for (const auto& [uid, type] : layout)
            if (const auto live = engine.moduleMap.find (uid);
                live != engine.moduleMap.end() && live->second.module)
            {
                const auto epoch = live->second.module->latencyEpoch.load();
                auto& mark = latencyMarks[uid];
                if (epoch != mark)
                {
                    mark = epoch;
                    changed = true;
                }
            }
        if (!changed)
            continue;
        // Entries without a module tell rebuildChain to keep the live ones; only the row and its
        // latency are worked out anew.
        std::vector<ChainEntry> keep;
        for (const auto& [uid, type] : layout)
            keep.push_back ({uid, nullptr, false});
        rebuildChain (engine, chain, keep);
        any = true;
    }
    if (any && onChainsChanged)
        onChainsChanged();
    return any;
}

void InsertHost::loadKitInserts (const sampler::KitDescription& kit)
{
    InsertChains next;
    std::uint64_t highest = 0;
    // Channels about to be dropped count towards the highest uid too. If uids 3 and 7 exist, the
    // kit's inserts start at 8; a reused uid of the same type would make sync() keep the old
    // module with its running state.
    for (const auto& [channel, chain] : states)
    {
        for (const auto& state : chain)
            highest = std::max (highest, (std::uint64_t)state.uid);
        if (hasChannel (kit, channel))
            next[channel] = chain;
    }
    auto uid = highest + 1;
    for (const auto& chain : kit.chains)
    {
        auto& list = next[chain.node];
        // Clearing first means that a kit chain without inserts empties its channel, and that the
        // last of two chains for one node wins.
        list.clear();
        for (const auto& insert : chain.inserts)
            list.push_back (upgradedCopy (insert, (std::int64_t)uid++));
    }
    setStates (next, "Load kit");
}

bool InsertHost::addKitDefaults (const sampler::KitDescription& kit)
{
    auto next = states;
    std::uint64_t highest = 0;
    for (const auto& [channel, chain] : states)
        for (const auto& state : chain)
            highest = std::max (highest, (std::uint64_t)state.uid);
    auto uid = highest + 1;
    bool added = false;
    for (const auto& chain : kit.chains)
    {
        // Entries added in this loop count as well, so the first of two chains for one node wins.
        // Empty kit chains are skipped and leave no entry behind.
        if (chain.inserts.empty() || next.count (chain.node) != 0)
            continue;
        auto& list = next[chain.node];
        for (const auto& insert : chain.inserts)
            list.push_back (upgradedCopy (insert, (std::int64_t)uid++));
        added = true;
    }
    if (added)
        setStates (next, {});
    return added;
}

bool InsertHost::setParameter (const std::string& channel, int slot, const std::string& parameter,
                               float value)
{
    // The edit is made on a copy, and states changes only through the reload in setStates. The
    // name and value are stored unchecked; applyState passes on only parameters the kind declares,
    // so an unknown name stays in the text without effect.
    auto next = states;
    const auto found = next.find (channel);
    if (found == next.end() || slot < 0 || slot >= (int)found->second.size())
        return false;
    found->second[(std::size_t)slot].params[parameter] = value;
    setStates (next, "Insert parameter");
    return true;
}
} // namespace halvek::drums
