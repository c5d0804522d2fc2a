// Which trigger actually sounds for a trigger whose piece has no sound loaded: the kit's fallback
// trigger when its piece is loaded, else the matching trigger of the first loaded fallback piece.
// Message thread (the keys strip, the key lights, the processor's played notes).
#pragma once

#include "kit/record/KitDescription.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace halvek::drums
{
// From the kit description: "fallbacks" (piece id to piece ids in order of preference) and
// "fallbackTriggers" (trigger id to trigger id).
using FallbackPieces = std::map<std::string, std::vector<std::string>>;
using FallbackTriggers = std::map<std::string, std::string>;
// Whether a piece (by index) has sound loaded.
using PieceLoaded = std::function<bool (int piece)>;

// The index of the trigger that sounds in place of trigger t (t itself when nothing stands in).
int soundingPiece (const sampler::KitDescription& kit, int t, const FallbackPieces& fallbacks,
                   const PieceLoaded& loaded, const FallbackTriggers& fallbackTriggers);

// The trigger of piece b that stands for trigger t: same kind, and the same id suffix after the
// piece id, else the same articulation, else the first of that kind; a choke without one takes
// b's "ChokeLong" trigger. -1 when none does.
int counterpartTrigger (const sampler::KitDescription& kit, int t, int b);
} // namespace halvek::drums
