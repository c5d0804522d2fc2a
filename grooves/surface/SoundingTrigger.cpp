// Fallback resolution of the trigger that sounds, and the counterpart of a trigger on another piece.
#include "grooves/surface/SoundingTrigger.h"

namespace halvek::drums
{
// Resolves a trigger index in falling order of preference: the trigger itself, the kit's named
// fallback trigger, then a counterpart on the first loaded fallback piece. soundingPiece hands t
// back for an index out of range, a trigger without a piece and a search that finds nothing, so
// callers get a valid index whenever they passed one. It needs counterpartTrigger only for the
// last step, and turns that method's -1 into t.
int soundingPiece (const sampler::KitDescription& kit, int t, const FallbackPieces& fallbacks,
                   const PieceLoaded& loaded, const FallbackTriggers& fallbackTriggers)
{
    if (t < 0 || t >= (int)kit.triggers.size())
        return t;
    const auto& trigger = kit.triggers[(std::size_t)t];
    if (trigger.piece < 0)
        return t;
    // With an empty callback no piece counts as loaded, so the result is always t.
    const auto isLoaded = [&] (int piece) { return loaded && loaded (piece); };
    if (isLoaded (trigger.piece))
        return t;

    if (const auto stand = fallbackTriggers.find (trigger.id); stand != fallbackTriggers.end())
        for (std::size_t i = 0; i < kit.triggers.size(); ++i)
        {
            const auto& other = kit.triggers[i];
            if (other.id == stand->second && other.piece >= 0 && isLoaded (other.piece))
                return (int)i;
        }

    // Only the fallback pieces need the piece's id, so this bound is checked after the fallback
    // trigger has had its chance.
    if (trigger.piece >= (int)kit.pieces.size())
        return t;
    if (const auto list = fallbacks.find (kit.pieces[(std::size_t)trigger.piece].id); list != fallbacks.end())
        for (const auto& pieceId : list->second)
        {
            // A fallback id that the kit doesn't have leaves -1 here and is passed over like an
            // unloaded piece.
            int piece = -1;
            for (std::size_t p = 0; p < kit.pieces.size() && piece < 0; ++p)
                if (kit.pieces[p].id == pieceId)
                    piece = (int)p;
            if (piece < 0 || !isLoaded (piece))
                continue;
            // The first loaded fallback piece decides, even when it has no counterpart.
            const int counterpart = counterpartTrigger (kit, t, piece);
            return counterpart >= 0 ? counterpart : t;
        }
    return t;
}

int counterpartTrigger (const sampler::KitDescription& kit, int t, int b)
{
    if (t < 0 || t >= (int)kit.triggers.size() || b < 0 || b >= (int)kit.pieces.size())
        return -1;
    const auto& trigger = kit.triggers[(std::size_t)t];
    std::string suffix; // "_choke" of "crash_l1_choke" on piece "crash_l1"
    // The suffix stays empty when the trigger's id doesn't start with its piece's id or equals it;
    // the id match below is then off.
    if (trigger.piece >= 0 && trigger.piece < (int)kit.pieces.size())
        if (const auto& own = kit.pieces[(std::size_t)trigger.piece].id; trigger.id.rfind (own, 0) == 0)
            suffix = trigger.id.substr (own.size());
    const auto& target = kit.pieces[(std::size_t)b].id;

    int first = -1, sameArticulation = -1;
    for (std::size_t i = 0; i < kit.triggers.size(); ++i)
    {
        const auto& other = kit.triggers[i];
        if (other.piece != b || other.kind != trigger.kind)
            continue;
        // For "crash_l1_choke" and target "crash_r1" this looks for "crash_r1_choke". It returns
        // at once, while the weaker matches are only noted, since a later trigger may still match
        // by id.
        if (!suffix.empty() && other.id == target + suffix)
            return (int)i;
        if (first < 0)
            first = (int)i;
        if (sameArticulation < 0 && !trigger.articulation.empty() &&
            other.articulation == trigger.articulation)
            sameArticulation = (int)i;
    }
    if (sameArticulation >= 0)
        return sameArticulation;
    if (first >= 0)
        return first;
    // Reached only when piece b has no trigger of the choke kind, so the one found here is of
    // another kind.
    if (trigger.kind == sampler::TriggerKind::choke)
        for (std::size_t i = 0; i < kit.triggers.size(); ++i)
            if (kit.triggers[i].piece == b && kit.triggers[i].articulation == "ChokeLong")
                return (int)i;
    return -1;
}
} // namespace halvek::drums
