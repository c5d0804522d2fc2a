// Insert chain edits of the skin, the insert clipboard and the audio asset store.
#include "skin/menus/InsertSlotEdits.h"
#include "skin/view/InsertAssets.h"

#include "fx/catalogue/InsertCatalogue.h"
#include "fx/reverb/AudioAssetLoading.h"
#include "mixer/inserts/InsertHost.h"

#include <algorithm>
#include <cstdint>

namespace halvek::drums::skin
{
namespace
{
// Edits the insert chains of a host, in two layers. The lower functions change a copy of all
// chains and hand it back through setStates, with a new uid for whatever they put in. The upper
// ones start from a KitSurface, find its host and turn a menu choice into one or more lower edits,
// grouped into a single undo step where several are needed. Copy and paste meet in the
// process-wide clipboard, which carries the asset data along so that a paste can refill the store
// of the receiving host.
constexpr int slotCount = 8;
constexpr const char* emptyKindKey = "empty";

// Fresh uids continue from the largest uid over every chain of the host.
class UidSource
{
public:
    // Scans all channels, not just the edited one, so a new uid is unique across the host. Build
    // it from the same copy of the chains that is about to be changed.
    explicit UidSource (const InsertChains& chains)
    {
        for (const auto& [channel, chain] : chains)
            for (const auto& state : chain)
                largest = std::max (largest, static_cast<std::uint64_t> (state.uid));
    }
    // Counts up before returning: with 41 as the largest uid the results are 42, 43 and so on, and
    // a host without inserts starts at 1.
    std::int64_t next() { return static_cast<std::int64_t> (++largest); }

private:
    std::uint64_t largest = 0;
};

InsertState freshInsert (std::int64_t uid, const std::string& kind,
                         const std::map<std::string, float>& params)
{
    InsertState state;
    state.uid = uid;
    state.type = kind;
    state.params = params;
    state.version = insertKindVersion (kind);
    return state;
}

// The cast gives null both for a missing host and for one that is not an InsertHost, so callers
// need a single null test before they use the store.
AssetStore* assetStoreOf (const KitSurface& surface)
{
    const auto* host = dynamic_cast<const InsertHost*> (surface.attached().insertHost);
    return host != nullptr ? host->assetStore : nullptr;
}

// Runs the edits as one undo step when the surface can open one.
template <typename Edits> bool asOneStep (KitSurface& surface, const juce::String& label, Edits edits)
{
    // Both callbacks are required, since a step opened without a way to close it would stay open.
    // Without the pair the edits still run, each stored under its own undo name.
    const bool grouped = surface.openUndoStep && surface.closeUndoStep;
    if (grouped)
        surface.openUndoStep (label);
    const bool result = edits();
    if (grouped)
        surface.closeUndoStep();
    return result;
}
} // namespace

InsertClipboard& insertClipboard()
{
    static InsertClipboard clipboard;
    return clipboard;
}

bool insertKindKnown (const std::string& kind)
{
    return fx::findInsertKind (kind) != nullptr;
}

int insertKindVersion (const std::string& kind)
{
    return fx::insertKindVersion (kind);
}

bool pasteInsert (InsertChainStore& host, const std::string& channel, int slot, InsertState state)
{
    if (!insertKindKnown (state.type) || state.type == emptyKindKey || slot < 0 || slot >= slotCount)
        return false;
    auto chains = host.chains();
    auto& chain = chains[channel];
    UidSource uids (chains);
    // Pads the chain until the slot exists. With two inserts, slot 4 and 9 as the largest uid,
    // placeholders 10, 11 and 12 fill positions 2 to 4; the pasted state then takes uid 13 and
    // overwrites the one at 4.
    while (static_cast<int> (chain.size()) <= slot)
        chain.push_back (freshInsert (uids.next(), emptyKindKey, {}));
    // The copied state still carries the uid of its source, which may well be in a chain already.
    state.uid = uids.next();
    chain[static_cast<std::size_t> (slot)] = std::move (state);
    host.setStates (chains, "Paste insert");
    return true;
}

bool replaceInsert (InsertChainStore& host, const std::string& channel, int slot, const std::string& kind,
                    const std::map<std::string, float>& params)
{
    if (!insertKindKnown (kind))
        return false;
    auto chains = host.chains();
    const auto found = chains.find (channel);
    // Unlike pasteInsert this never grows the chain; the slot must exist. The placeholder kind is
    // not refused here, because setInsertKind uses this function to empty a slot.
    if (found == chains.end() || slot < 0 || slot >= static_cast<int> (found->second.size()))
        return false;
    UidSource uids (chains);
    // The whole state is exchanged, so parameters and asset references of the former insert do not
    // carry over to the new kind.
    found->second[static_cast<std::size_t> (slot)] = freshInsert (uids.next(), kind, params);
    host.setStates (chains, "Replace insert");
    return true;
}

bool removeInsert (InsertChainStore& host, const std::string& channel, int slot)
{
    auto chains = host.chains();
    const auto found = chains.find (channel);
    if (found == chains.end() || slot < 0 || slot >= static_cast<int> (found->second.size()))
        return false;
    // Inserts behind the slot move up by one, so this suits the end of a chain; setInsertKind
    // empties slots further forward with a placeholder instead.
    found->second.erase (found->second.begin() + slot);
    host.setStates (chains, "Remove insert");
    return true;
}

bool addInsert (InsertChainStore& host, const std::string& channel, int position, const std::string& kind,
                const std::map<std::string, float>& params)
{
    if (!insertKindKnown (kind))
        return false;
    auto chains = host.chains();
    auto& chain = chains[channel];
    if (chain.size() >= static_cast<std::size_t> (slotCount))
        return false;
    UidSource uids (chains);
    // A position past the end appends: 5 in a chain of two becomes 2. The full-chain test above
    // comes first, so the result stays within the eight slots.
    position = std::clamp (position, 0, static_cast<int> (chain.size()));
    chain.insert (chain.begin() + position, freshInsert (uids.next(), kind, params));
    host.setStates (chains, "Add insert");
    return true;
}

bool clipboardInsertUsable (const KitSurface& surface)
{
    const auto& clipboard = insertClipboard();
    // The test for a host also protects pasteClipboardInsert, which dereferences the host once
    // this has returned true.
    return surface.attached().insertHost != nullptr && clipboard.filled &&
           insertKindKnown (clipboard.state.type);
}

bool copyInsert (KitSurface& surface, const std::string& channel, int slot)
{
    const auto* host = surface.attached().insertHost;
    if (host == nullptr)
        return false;
    const auto found = host->chains().find (channel);
    if (found == host->chains().end() || slot < 0 || slot >= static_cast<int> (found->second.size()))
        return false;
    const auto& state = found->second[static_cast<std::size_t> (slot)];
    if (state.type == emptyKindKey)
        return false;
    std::map<std::string, AssetStore::Entry> assets;
    // An asset the store lacks is left out and does not stop the copy. Keying by id keeps one
    // entry when several of the insert's keys refer to the same asset.
    if (const auto* store = assetStoreOf (surface))
        for (const auto& [key, id] : state.assets)
            if (const auto* entry = store->entry (id))
                assets[id] = *entry;
    // Written after the last refusal, so a failed copy leaves the earlier clipboard content as it
    // was.
    auto& clipboard = insertClipboard();
    clipboard.state = state;
    clipboard.assets = std::move (assets);
    clipboard.filled = true;
    return true;
}

bool pasteClipboardInsert (KitSurface& surface, const std::string& channel, int slot)
{
    if (!clipboardInsertUsable (surface))
        return false;
    const auto& clipboard = insertClipboard();
    // The assets go in before the insert, so that the store already holds them when the host
    // receives a state that refers to them. A host without a store still gets the insert.
    if (auto* store = assetStoreOf (surface))
        for (const auto& [id, entry] : clipboard.assets)
            storeAudioAsset (*store, entry.name, entry.data);
    return pasteInsert (*surface.attached().insertHost, channel, slot, clipboard.state);
}

bool setInsertKind (KitSurface& surface, const std::string& channel, int slot, const std::string& kind,
                    const std::map<std::string, float>& params)
{
    auto* host = surface.attached().insertHost;
    if (slot < 0 || host == nullptr)
        return false;
    // A channel the host has no chain for counts as length 0, so choosing a kind there starts a
    // new chain.
    const auto chainLength = [host, &channel]
    {
        const auto found = host->chains().find (channel);
        return found != host->chains().end() ? static_cast<int> (found->second.size()) : 0;
    };
    const int length = chainLength();
    if (!kind.empty())
    {
        if (!insertKindKnown (kind))
            return false;
        if (slot < length)
            return replaceInsert (*host, channel, slot, kind, params);
        // With length 2 and slot 4, placeholders go to positions 2 and 3 and the kind to 4: three
        // stored edits that undo as one. The result is that of the last addition.
        return asOneStep (surface, "Add insert",
                          [&]
                          {
                              for (int position = length; position < slot; ++position)
                                  addInsert (*host, channel, position, emptyKindKey, {});
                              return addInsert (*host, channel, slot, kind, params);
                          });
    }
    // A slot with others behind it gets a placeholder, because erasing it would shift the later
    // inserts into different slots.
    if (slot < length - 1)
        return replaceInsert (*host, channel, slot, emptyKindKey, {});
    if (slot >= length)
        return false;
    return asOneStep (surface, "Remove insert",
                      [&]
                      {
                          removeInsert (*host, channel, slot);
                          // Clearing the last slot of "A, empty, B" removes B, then the
                          // placeholder, and leaves just A. The chain is looked up afresh on each
                          // pass because each removal stores new chains; the loop ends at a real
                          // insert or when nothing is left.
                          while (true)
                          {
                              const auto found = host->chains().find (channel);
                              if (found == host->chains().end() || found->second.empty() ||
                                  found->second.back().type != emptyKindKey)
                                  break;
                              removeInsert (*host, channel, static_cast<int> (found->second.size()) - 1);
                          }
                          return true;
                      });
}
} // namespace halvek::drums::skin
