// The natural facts of a kit as an engine analysed them: for every prepared piece with a natural
// part, its fingerprint, fundamental and the decay levels of each take, keyed "<piece>/<variant>",
// ready for the natural-facts writer. Read on the message thread once the pieces are prepared
// (a prepared natural part is immutable).
#pragma once

#include "kit/facts/DrumFacts.h"

namespace halvek::sampler
{
class Engine;
struct KitDescription;

NaturalFactsMap naturalFactsOf (const KitDescription& kit, const Engine& engine);
} // namespace halvek::sampler
