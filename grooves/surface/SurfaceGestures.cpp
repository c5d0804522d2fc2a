// Undo steps around the drags of the skin's controls, and the automation slots told about them.
#include "grooves/surface/KitSurface.h"

#include "params/ids/InsertParameterId.h"

namespace halvek::drums
{
namespace
{
enum class Owner
{
    none,
    inserts,
    mixer,
    tweaks
};

Owner ownerOf (const KitSurface& surface, const std::string& resolved)
{
    if (resolved.starts_with (insertIdPrefix))
        return surface.attached().insertHost != nullptr ? Owner::inserts : Owner::none;
    if (surface.mixerAddress (resolved))
        return Owner::mixer;
    return surface.attached().tweaks != nullptr ? Owner::tweaks : Owner::none;
}
} // namespace

void KitSurface::beginGesture (const std::string& id)
{
    const auto resolved = resolveAlias (id);
    const auto owner = ownerOf (*this, resolved);
    if (owner == Owner::none)
        return;
    if (openUndoStep)
        openUndoStep (owner == Owner::inserts ? juce::String ("Insert parameter")
                      : owner == Owner::mixer ? juce::String (stateName (resolved))
                                              : juce::String ("Edit"));
    if (owner == Owner::mixer && automationHooks.gesture)
        automationHooks.gesture (resolved, true);
}

void KitSurface::endGesture (const std::string& id)
{
    const auto resolved = resolveAlias (id);
    const auto owner = ownerOf (*this, resolved);
    if (owner == Owner::none)
        return;
    if (closeUndoStep)
        closeUndoStep();
    if (owner == Owner::mixer && automationHooks.gesture)
        automationHooks.gesture (resolved, false);
}

void KitSurface::noteMoving (const std::string& id, bool moving)
{
    const auto resolved = resolveAlias (id);
    if (mixerAddress (resolved) && automationHooks.gesture)
        automationHooks.gesture (resolved, moving);
}
} // namespace halvek::drums
