// Preparing again the pieces whose sample files changed on disk while the kit plays.
#include "sampler/engine/Engine.h"

#include "kit/reader/SamplePath.h"

#include <set>

namespace halvek::sampler
{
namespace
{
bool usesAny (const KitDescription& kit, const Piece::Variant& variant, const std::set<std::string>& keys)
{
    for (const auto& articulation : variant.articulations)
        for (const auto& alteration : articulation.alterations)
            for (const auto& layer : alteration.layers)
                for (const auto& robin : layer.robins)
                    for (const auto& name : robin.files)
                        if (!name.empty() && keys.count (resolveSamplePath (kit, name)) != 0)
                            return true;
    return false;
}
} // namespace

int Engine::refreshChangedSamples (std::uint64_t limit)
{
    const auto changed = pool->changedFiles (limit);
    if (changed.empty())
        return 0;
    const std::set<std::string> keys (changed.begin(), changed.end());
    // The preparation below must read the files as they are now, not the data read before.
    pool->forget (keys);

    int prepared = 0;
    for (int b = 0; b < pieceCount(); ++b)
    {
        const auto* slot = pieceSlots[(std::size_t)b].load();
        if (slot == nullptr || slot->variantIndex < 0)
            continue;
        const auto& piece = kit->pieces[(std::size_t)b];
        if ((std::size_t)slot->variantIndex >= piece.variants.size() ||
            !usesAny (*kit, piece.variants[(std::size_t)slot->variantIndex], keys))
            continue;
        try
        {
            installPiece (b, prepare (b, slot->variantIndex, false));
            ++prepared;
        }
        catch (const std::exception&)
        {
            // The piece keeps its current preparation.
        }
    }
    return prepared;
}
} // namespace halvek::sampler
