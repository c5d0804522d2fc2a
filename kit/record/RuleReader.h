// Reads one rule of a rule set of a kit description's "rules" object.
#pragma once

#include "kit/record/JsonValues.h"
#include "kit/record/DrumRecord.h"
#include "kit/record/Rule.h"

#include <string>
#include <vector>

namespace halvek::sampler
{
// "history", "marks" (case matters); `other` for any other text.
FadeMode fadeModeFromText (const std::string& text);

// One rule object; its piece is named by id among `pieces`. Throws the JSON library's errors or
// "rule piece <id>".
Rule readRule (const Json& rule, const std::vector<Piece>& pieces);
} // namespace halvek::sampler
