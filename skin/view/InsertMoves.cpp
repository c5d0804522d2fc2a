// Moving an insert within its chain.
#include "skin/view/InsertMoves.h"

#include "fx/catalogue/InsertCatalogue.h"

#include <algorithm>

namespace halvek::drums::skin
{
namespace
{
// Moves an insert within a chain by emptying its slot, shifting the inserts in the way toward the
// nearest gap and putting it down at the target. The work is done on a copy of the chains, and the
// store sees one finished result. Empty slots made on the way get uids above the largest found in
// all chains.
constexpr int slotLimit = 8;
constexpr const char* emptyKind = "empty";

// Compared as unsigned, so a negative uid ranks above the positive ones.
std::int64_t largestUid (const InsertChains& chains)
{
    std::uint64_t largest = 0;
    for (const auto& [channel, chain] : chains)
        for (const auto& state : chain)
            largest = std::max (largest, static_cast<std::uint64_t> (state.uid));
    return static_cast<std::int64_t> (largest);
}

InsertState emptySlot (std::int64_t uid)
{
    InsertState state;
    state.uid = uid;
    state.type = emptyKind;
    const auto* kind = fx::findInsertKind (emptyKind);
    state.version = kind != nullptr ? kind->version : 1;
    return state;
}
} // namespace

bool moveInsert (InsertChainStore& host, const std::string& channel, int from, int to)
{
    auto chains = host.chains();
    const auto found = chains.find (channel);
    if (from < 0 || found == chains.end() || from >= static_cast<int> (found->second.size()) || to < 0
        || to >= slotLimit || to == from || found->second[static_cast<std::size_t> (from)].type == emptyKind)
        return false;
    auto& chain = found->second;
    auto uid = largestUid (chains);
    while (static_cast<int> (chain.size()) <= to)
        chain.push_back (emptySlot (++uid));

    auto moved = chain[static_cast<std::size_t> (from)];
    // The moved insert keeps its own uid, so the slot it leaves needs a fresh one.
    chain[static_cast<std::size_t> (from)] = emptySlot (++uid);
    const int step = to < from ? 1 : -1;
    int hole = to;
    while (hole != from && chain[static_cast<std::size_t> (hole)].type != emptyKind)
        hole += step;
    // Copies run from the hole toward the target, so no insert is overwritten before it is copied.
    // With A B C and a move from 0 to 2, the hole ends at 0, B and C go down one slot, and A lands
    // at 2: B C A.
    for (int slot = hole; slot != to; slot -= step)
        chain[static_cast<std::size_t> (slot)] = chain[static_cast<std::size_t> (slot - step)];
    chain[static_cast<std::size_t> (to)] = std::move (moved);
    while (! chain.empty() && chain.back().type == emptyKind)
        chain.pop_back();
    host.setStates (chains, "Move insert");
    return true;
}
} // namespace halvek::drums::skin
