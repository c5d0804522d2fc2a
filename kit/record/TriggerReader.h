// Reads the "triggers" array of a kit description: one trigger at a time, then the hi-hat pedal
// ranges of all of them once every trigger exists (a range may name a later trigger).
#pragma once

#include "kit/record/JsonValues.h"
#include "kit/record/DrumRecord.h"
#include "kit/record/Trigger.h"

#include <optional>
#include <string>
#include <vector>

namespace halvek::sampler
{
// "hit", "flam", "choke", "hihatCC", "strokes" (case matters); nothing for any other text.
std::optional<TriggerKind> triggerKindFromText (const std::string& text);

// One element of "triggers", with `ranges` left empty. Pieces are named by id among `pieces`.
// Throws the JSON library's errors, "trigger kind <text>" or "piece <id>".
Trigger readTrigger (const Json& trigger, const std::vector<Piece>& pieces);

// Fills the `ranges` of triggers[i] from element i of the "triggers" array. Throws the JSON
// library's errors or "trigger <id>".
void readPedalRanges (const Json& triggersArray, std::vector<Trigger>& triggers);
} // namespace halvek::sampler
