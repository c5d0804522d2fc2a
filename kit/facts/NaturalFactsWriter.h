// Writes natural-facts files for tests, fuzz seeds and tools.
#pragma once

#include "kit/facts/DrumFacts.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace halvek::sampler
{
// Piece records in file order; unlike the map, a key may repeat.
using NaturalFactsRecords = std::vector<std::pair<std::string, PieceFacts>>;

// "HNAT", the version, the record count and the records in the order given.
std::string encodeNaturalFacts (const NaturalFactsRecords& records, std::uint32_t version = 1);
} // namespace halvek::sampler
