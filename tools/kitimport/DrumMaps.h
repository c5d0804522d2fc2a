// The kit's two drum maps: "GM", the General MIDI drum notes that grooves are written in, each
// played by the nearest thing the kit has; and the kit's own map, which keeps the General MIDI
// notes and gives every further trigger a note of its own.
#pragma once

#include "tools/kitimport/KitPlan.h"

#include <map>
#include <string>
#include <vector>

namespace halvek::tools::kitimport
{
using NoteMap = std::map<int, std::string>; // MIDI note -> trigger id

// A drum map holds at most this many notes for one trigger.
inline constexpr int maxNotesPerTrigger = 2;

// No trigger gets more than maxNotesPerTrigger notes: a note whose nearest trigger is full goes to
// the next nearest, else stays without a trigger.
NoteMap generalMidiMap (const KitPlan& plan);

// The General MIDI map, then each trigger that has no note yet (the hi-hat pedal's own trigger
// among them) on the first free note from 82 up, then from 34 down.
NoteMap kitMap (const KitPlan& plan, const NoteMap& generalMidi);

// The ids of the triggers the plan makes, in kit order.
std::vector<std::string> triggerIds (const KitPlan& plan);
} // namespace halvek::tools::kitimport
