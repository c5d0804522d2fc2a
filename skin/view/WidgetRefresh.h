// Lookups the refresh uses to feed the skin's widgets.
#pragma once

#include "grooves/surface/KitSurface.h"

#include <string>

namespace halvek::drums::skin
{
// The index of the loaded kit's piece with this id when it is a user piece (the pieces that take
// dropped samples); -1 without a kit, for an unknown id or for a piece of another kind.
int userPieceIndex (const KitSurface& surface, const std::string& pieceId);
} // namespace halvek::drums::skin
