// The insert host: turns the stored insert states into live modules in the playing engine. Every
// change ends in sync(), which keeps modules by uid, creates new ones through the insert kinds,
// applies bypass, parameters and assets, and publishes each changed chain as a new table set.
// Message thread only; the modules belong to the engine.
#pragma once

#include "core/state/Field.h"
#include "fx/reverb/AssetStore.h"
#include "host/kits/LoadedKit.h"
#include "host/kits/PlayingKit.h"
#include "mixer/inserts/InsertsText.h"
#include "params/stateids/InsertChainStore.h"
#include "sampler/engine/Engine.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace halvek::drums
{
class InsertHost : public InsertChainStore
{
public:
    // One element of a chain handed to rebuildChain: a new module for the uid, or none to keep
    // the live one. `alreadyPrepared`: the module came prepared from the kit's spare inserts.
    struct ChainEntry
    {
        std::int64_t uid = 0;
        std::unique_ptr<fx::Module> module;
        bool alreadyPrepared = false;
    };

    // The placeholder of a kind the host cannot create: audio passes unchanged.
    class Missing : public fx::Module
    {
    public:
        void prepare (double, std::int32_t) override {}
        void process (float*, float*, std::int32_t) noexcept override {}
    };

    // Installs reload() as the change callback of the "inserts" setting.
    InsertHost (Field<juce::String>& inserts, PlayingKit& kitHost, InsertKindLookup kinds);
    ~InsertHost() override = default;
    InsertHost (const InsertHost&) = delete;
    InsertHost& operator= (const InsertHost&) = delete;

    // Re-reads the inserts text (from textSource when installed) and syncs.
    void reload();
    // Stores the chains under the undo label (through storeText when installed), then reloads.
    void setStates (const InsertChains& chains, const juce::String& undoLabel) override;
    const InsertChains& chains() const override { return states; }
    // Brings the engine's live modules in line with the states.
    void sync();
    // The tick: republishes chains whose modules changed latency; true when any was.
    bool poll();
    // The kit's default chains replace those channels; channels the kit lacks are dropped.
    void loadKitInserts (const sampler::KitDescription& kit);
    // Channels the kit has default inserts for and that have no entry yet (an empty list is an
    // entry) get them, with uids above every uid in use; stored with an empty undo label (callers
    // suppress history) only when any was added. True when stored.
    bool addKitDefaults (const sampler::KitDescription& kit);
    // One parameter of the insert at `slot` of `channel`, label "Insert parameter".
    bool setParameter (const std::string& channel, int slot, const std::string& parameter, float value);

    static bool hasChannel (const sampler::KitDescription& kit, const std::string& channel);
    InsertState upgradedCopy (const sampler::InsertSpec& insert, std::int64_t uid) const;
    // Buses, then returns, then the master.
    static std::string channelId (const sampler::KitDescription& kit, int chain);

    // Publishes row `chain` of a copy of the engine's tables with the entries' modules, letting a
    // removed module fade out when the chain's latency stays the same and it has none.
    static void rebuildChain (sampler::Engine& engine, int chain, std::vector<ChainEntry>& entries);
    static void buildChainRow (sampler::Engine& engine, sampler::EngineTables& next, int chain,
                               const std::vector<fx::Module*>& modules,
                               std::vector<std::unique_ptr<fx::Module>>& removed,
                               sampler::Engine::RetiredTables& bundle);

    std::function<juce::String()> textSource;
    std::function<void (const juce::String& text, const juce::String& undoLabel)> storeText;
    std::function<void()> onChainsChanged;
    // Where refusals of a kind's factory are reported, once per kind.
    std::function<void (const juce::String&)> log;
    AssetStore* assetStore = nullptr;
    // Modules this host had to make itself, on the message thread, because the playing kit held
    // no prepared spare of the kind.
    std::int32_t modulesMadeHere = 0;

private:
    std::unique_ptr<fx::Module> acquire (LoadedKit& kit, const std::string& type, bool& prepared);
    void applyState (sampler::Engine& engine, const InsertState& state);
    void applyAssets (const InsertState& state, const fx::InsertKind& kind, fx::Module& module,
                      double sampleRate);
    bool bypassDiffers (const sampler::Engine& engine, int chain) const;

    Field<juce::String>& insertsField;
    PlayingKit& kitHost;
    InsertKindLookup kinds;
    InsertChains states;

    const sampler::Engine* lastEngine = nullptr;
    std::uint64_t lastGeneration = 0;
    std::map<int, std::vector<std::pair<std::int64_t, std::string>>> appliedLayouts;
    std::map<std::int64_t, std::string> liveTypes;
    std::map<std::pair<std::int64_t, int>, std::string> appliedAssets;
    std::map<std::int64_t, std::int32_t> latencyMarks;
    std::map<std::int64_t, std::set<int>> explicitParams;
    std::set<std::string> refusedKinds;
};
} // namespace halvek::drums
