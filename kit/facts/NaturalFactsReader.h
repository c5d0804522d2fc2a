// Reading a kit's natural-facts file ("HNAT", version 1). Nothing is ever reported: every
// failure leaves the kit without facts, and a failure never yields part of the facts.
#pragma once

#include "kit/facts/ByteReader.h"
#include "kit/facts/DrumFacts.h"

#include <string>
#include <string_view>

namespace halvek::sampler
{
inline constexpr std::string_view naturalFactsMagic = "HNAT";
inline constexpr std::uint32_t naturalFactsVersion = 1;
inline constexpr std::uint32_t maxNaturalFactsKeyLength = 65536;
inline constexpr std::uint32_t maxNaturalFactsProfileLength = 16777216;

// Reads the piece count and piece records from a reader placed after the 8-byte header. The
// result may be used only when the reader is still ok and has reached the end of the file.
NaturalFactsMap parseNaturalFacts (ByteReader& reader);

// The facts of a whole file's bytes; null when they cannot be used (short, another magic or
// version, truncated, a length over its limit, or bytes left over).
NaturalFacts readNaturalFacts (std::string_view bytes);

// Where the kit's "natural" value points: inside the kit's container when the kit file is one,
// else beside the kit file (its folder, or "." when the path names none).
std::string naturalFactsPath (const std::string& kitPath, const std::string& naturalValue);

// readNaturalFacts of the file read with readKitText (so sealed or packed files are read the
// same way); null when it cannot be read or used.
NaturalFacts loadNaturalFacts (const std::string& kitPath, const std::string& naturalValue);
} // namespace halvek::sampler
