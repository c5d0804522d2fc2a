// Reads the elements of a kit description's "pieces" array into piece records.
#pragma once

#include "kit/record/JsonValues.h"
#include "kit/record/KitBus.h"
#include "kit/record/DrumRecord.h"

#include <string>
#include <vector>

namespace halvek::sampler
{
// One element of "pieces"; stems name their bus by id among `buses`. Throws the JSON library's
// errors, or std::runtime_error "bus <id>", "stem <id>" or "variant <id>" for unknown ids.
Piece readPiece (const Json& piece, const std::vector<KitBus>& buses);

PieceRole pieceRoleFromText (const std::string& text);
EqBandType eqBandTypeFromText (const std::string& text);

// A piece's "eq" value (null when absent): never empty, set 0 first.
std::vector<Piece::EqSet> readEqSets (const Json& eq);

// A band list: the default bands, with up to the first four elements read over them.
EqBands readEqBands (const Json& bands);
} // namespace halvek::sampler
