// History steps of skin slider edits and the values inverted sliders write.
#include "skin/state/StateEdits.h"

#include "params/ids/InsertParameterId.h"
#include "skin/state/StateRange.h"

namespace halvek::drums::skin
{
namespace
{
// The label of the edit's step; none when the id's kind has no store to edit.
std::optional<juce::String> editLabel (const KitSurface& surface, std::string_view id)
{
    const auto resolved = surface.resolveAlias (id);
    if (resolved.starts_with (insertIdPrefix))
        return surface.attached().insertHost != nullptr ? std::optional<juce::String> ("Insert parameter")
                                                        : std::nullopt;
    if (surface.mixerAddress (resolved))
        return juce::String (surface.stateName (resolved));
    if (surface.attached().tweaks != nullptr)
        return juce::String ("Edit");
    return std::nullopt;
}
} // namespace

void beginStateEdit (const KitSurface& surface, State& state, std::string_view id)
{
    if (const auto label = editLabel (surface, id))
        state.beginUndoStep (*label);
}

void endStateEdit (const KitSurface& surface, State& state, std::string_view id)
{
    if (editLabel (surface, id))
        state.endUndoStep();
}

double sliderStateValue (const KitSurface& surface, std::string_view id, double position, bool inverted)
{
    if (!inverted)
        return position;
    return stateRange (surface, id).convertFrom0to1 (juce::jlimit (0.0, 1.0, 1.0 - position));
}
} // namespace halvek::drums::skin
