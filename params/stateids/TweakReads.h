// Reading the kit tweaks for a kit: a trigger's trim, a piece's velocity curve, and a microphone
// stem's level, polarity and delay with the keys they are stored under.
#pragma once

#include "kit/record/KitDescription.h"
#include "params/stateids/TweakStore.h"

#include <string>

namespace halvek::drums
{
/** The trim stored under the trigger's id, else under "@" and its slot number, else 0 dB. */
float storedTrim (const TweakSet& tweaks, const sampler::Trigger& trigger);

/** The curve stored under the piece's id, else under its velocity curve key, else {0, off};
    {0, off} for an index outside the pieces. */
CurveSetting pieceCurve (const sampler::KitDescription& kit, int pieceIndex, const TweakSet& tweaks);

/** The piece's id, "." and the stem's id; empty for indices outside the kit. */
std::string stemKey (const sampler::KitDescription& kit, int pieceIndex, int stemIndex);

/** For the piece's first stem routed to the kit bus "room" or "oh": "@", the piece index, "." and
    that bus id (the key older sessions shared between pieces); empty for every other stem. */
std::string sharedStemKey (const sampler::KitDescription& kit, int pieceIndex, int stemIndex);

/** Polarity and delay from the tweaks (under the stem key, else the shared key); the level from
    the mixer host's stem levels when it installed them (0 when it has none for the key), else from
    the tweaks. Defaults for indices outside the kit. */
StemTweak stemState (const sampler::KitDescription& kit, int pieceIndex, int stemIndex, const TweakSet& tweaks,
                     const StemLevelHooks& levels);
} // namespace halvek::drums
