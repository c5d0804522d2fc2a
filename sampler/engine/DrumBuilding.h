// Gathering the samples of one piece variant from the sample pool.
#pragma once

#include "kit/record/KitDescription.h"
#include "sampler/engine/PreparedDrum.h"
#include "sampler/samples/SamplePool.h"

#include <vector>

namespace halvek::sampler
{
// Per articulation, alteration and layer, the takes with one shared sample per stem (null where
// the take has no file or its file failed). Deferred: pending entries, nothing decoded.
std::vector<PreparedPiece::SourceArticulation> gatherTakeSources (SamplePool& pool, const KitDescription& kit,
                                                                  const Piece::Variant& variant, bool deferTakeLoads);

// The kind of piece whose takes carry a band energy profile: hi-hats, rides and cymbals.
bool hasBandProfile (const Piece& piece);
} // namespace halvek::sampler
