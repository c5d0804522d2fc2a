// The rule reader: members are read in a fixed order and the first problem throws.
#include "kit/record/RuleReader.h"

#include "kit/record/IndexById.h"

namespace halvek::sampler
{
// Reads one rule and resolves its piece id to an index, so the pieces must be read beforehand and
// keep their order. Each key is required, yet an unknown fade mode becomes `other` instead of an
// error.
FadeMode fadeModeFromText (const std::string& text)
{
    if (text == "history")
        return FadeMode::history;
    if (text == "marks")
        return FadeMode::marks;
    return FadeMode::other;
}

Rule readRule (const Json& json, const std::vector<Piece>& pieces)
{
    Rule rule;
    rule.piece = indexById (pieces, json.at ("piece").get<std::string>(), "rule piece");

    const auto& articulations = json.at ("articulations");
    // Null stands for all articulations. An empty array is different: it gives allArticulations
    // false with no names, and a missing key throws.
    rule.allArticulations = articulations.is_null();
    if (! rule.allArticulations)
        rule.articulations = articulations.get<std::vector<std::string>>();

    const auto& fade = json.at ("fade");
    rule.fadeMode = fadeModeFromText (fade.at ("mode").get<std::string>());
    const auto& close = fade.at ("close");
    rule.closeLow = jsonToFloat (close.at (0));
    rule.closeHigh = jsonToFloat (close.at (1));
    const auto& far = fade.at ("far");
    rule.farLow = jsonToFloat (far.at (0));
    rule.farHigh = jsonToFloat (far.at (1));
    rule.guarded = fade.at ("guarded").get<bool>();

    rule.marked = json.at ("marked").get<bool>();
    return rule;
}
} // namespace halvek::sampler
