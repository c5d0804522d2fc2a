// Whether the map in effect is the chosen map as it came (no edits of notes, hi-hat controller or
// inversion): a kit load then lets the map follow the new kit. Message thread.
#include "grooves/maps/DrumMapState.h"
#include "grooves/maps/MapText.h"

namespace halvek::drums
{
bool DrumMapState::differsFromKit()
{
    const auto loaded = kit();
    if (loaded == nullptr)
        return false;
    DiffersInputs inputs;
    inputs.basis = readTextInputs (loaded);
    if (inputs.basis.user)
        inputs.userFile = userMapVersion (userMapFile (inputs.basis.name));
    inputs.hihatCC = hihatCC ? hihatCC() : 4;
    inputs.invertCC = invertCC && invertCC();
    const auto& last = differsInputs;
    if (last.has_value() && last->basis == inputs.basis && last->userFile == inputs.userFile &&
        last->hihatCC == inputs.hihatCC && last->invertCC == inputs.invertCC)
        return differsAnswer;
    differsAnswer = compareWithKit (loaded);
    differsInputs = std::move (inputs);
    return differsAnswer;
}

bool DrumMapState::compareWithKit (const std::shared_ptr<const MapKit>& loaded)
{
    ++comparisons;
    const auto chosen = chosenMap();
    if (!chosen.has_value())
        return true;
    if (writeMapText (entries()) != writeMapText (normalize (loaded->record, chosen->entries)))
        return true;
    if ((hihatCC ? hihatCC() : 4) != chosen->hihatCC)
        return true;
    return (invertCC && invertCC()) != chosen->invertCC;
}
} // namespace halvek::drums
