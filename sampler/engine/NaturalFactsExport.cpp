/*
 * Collects the natural analysis of an engine's prepared pieces into a map that findNaturalFacts
 * can later match by key and fingerprint. Pieces without a natural bank are skipped.
 */
#include "sampler/engine/NaturalFactsExport.h"

#include "sampler/engine/Engine.h"

namespace halvek::sampler
{
NaturalFactsMap naturalFactsOf (const KitDescription& kit, const Engine& engine)
{
    NaturalFactsMap facts;
    for (int p = 0; p < engine.pieceCount(); ++p)
    {
        // The acquire load makes the piece's contents visible along with its pointer, provided the
        // pointer was published with release order.
        const PreparedPiece* prepared = engine.pieceSlots[(std::size_t)p].load (std::memory_order_acquire);
        if (prepared == nullptr || prepared->natural == nullptr || prepared->natural->bank == nullptr)
            continue;
        const auto& piece = kit.pieces[(std::size_t)p];
        // A variant outside the list has no fingerprint: its facts could never be used.
        if (prepared->variantIndex < 0 || (std::size_t)prepared->variantIndex >= piece.variants.size())
            continue;
        PieceFacts record;
        record.fingerprint = naturalFingerprint (kit, piece, prepared->variantIndex);
        record.reference = prepared->natural->fundamentalHz;
        // Group order is kept because build hands stored cells to takes by position.
        for (const auto& group : prepared->natural->bank->prepared)
            for (const auto& slot : group)
                record.cells.push_back (slot->levels);
        facts[piece.id + "/" + piece.variants[(std::size_t)prepared->variantIndex].id] = std::move (record);
    }
    return facts;
}
} // namespace halvek::sampler
