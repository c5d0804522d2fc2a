// Binding the triggers of a kit to their pieces' velocity curves.
#include "kit/record/TriggerCurves.h"

#include <cstdint>
#include <vector>

namespace halvek::sampler
{
namespace
{
bool isPiece (const KitDescription& kit, std::int32_t index)
{
    return index >= 0 && (std::size_t)index < kit.pieces.size();
}

std::int32_t curvePieceOf (const KitDescription& kit, const Trigger& trigger)
{
    if (trigger.piece >= 0)
        return trigger.piece;
    if (trigger.ranges.empty())
        return -1;
    const auto first = trigger.ranges.front().trigger;
    if (first < 0 || (std::size_t)first >= kit.triggers.size())
        return -1;
    const auto piece = kit.triggers[(std::size_t)first].piece;
    if (isPiece (kit, piece) && kit.pieces[(std::size_t)piece].velocityCurve == trigger.velocityCurve)
        return piece;
    return -1;
}
} // namespace

void bindTriggerCurves (KitDescription& kit)
{
    // Every trigger's piece is found before any name changes: a controller trigger compares its
    // own name as the kit wrote it.
    std::vector<std::int32_t> pieces;
    pieces.reserve (kit.triggers.size());
    for (const auto& trigger : kit.triggers)
        pieces.push_back (curvePieceOf (kit, trigger));
    for (std::size_t t = 0; t < kit.triggers.size(); ++t)
        if (isPiece (kit, pieces[t]))
            kit.triggers[t].velocityCurve = kit.pieces[(std::size_t)pieces[t]].id;
}
} // namespace halvek::sampler
