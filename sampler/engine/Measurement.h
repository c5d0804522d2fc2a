// Load-time measurement: loading and profiling deferred takes, and the report that says why a
// piece must be measured as it loads.
#pragma once

#include "kit/record/KitDescription.h"
#include "sampler/engine/PreparedDrum.h"
#include "sampler/samples/SamplePool.h"

#include <string>
#include <vector>

namespace halvek::sampler
{
// Loads the take's files and, for hi-hat, ride and cymbal pieces, profiles its bands; then marks
// it ready. Nothing for a take already ready or loaded at build. Throws what loading throws.
void measureTake (SamplePool& pool, PreparedPiece::Take& take, const Piece& piece);

// Mean square of four bands (split at 500, 2000, 8000 Hz) of every channel, 60 to 160 ms in.
std::vector<PreparedPiece::BandEnergies> takeBandEnergies (const PreparedPiece::Take& take, const Piece& piece);

// Fills channelBandEnergies and their mean over present samples into bandEnergies.
void applyBandEnergies (PreparedPiece::Take& take, const Piece& piece);

// Empty when the kit's stored analysis fits the prepared piece, else why it does not.
std::string analysisReport (const KitDescription& kit, int pieceIndex, const PreparedPiece& prepared);

inline constexpr const char* noAnalysisText = "the kit carries no analysis of it";
} // namespace halvek::sampler
