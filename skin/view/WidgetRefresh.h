// Lookups the refresh uses to feed the skin's widgets.
#pragma once

#include "grooves/surface/KitSurface.h"

#include <string>
#include <string_view>

namespace halvek::drums::skin
{
// The index of the loaded kit's piece with this id when it is a user piece (the pieces that take
// dropped samples); -1 without a kit, for an unknown id or for a piece of another kind.
int userPieceIndex (const KitSurface& surface, const std::string& pieceId);

// The kind key of the insert in the slot a state id names (after its alias); "" for an id of
// no insert slot or an empty slot. A control's display spec stays valid while this holds.
std::string insertSlotKind (const KitSurface& surface, std::string_view id);
} // namespace halvek::drums::skin
