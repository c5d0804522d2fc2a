// Undo steps around the drags of the skin's controls, and the automation slots told about them.
#include "grooves/surface/KitSurface.h"

#include "params/ids/InsertParameterId.h"

namespace halvek::drums
{
namespace
{
// Brackets a control's drag with an undo step and tells the automation hook when a mixer control
// starts and stops moving. beginGesture and endGesture share one path: the alias is resolved,
// ownerOf finds what holds the value, and an id without an owner does nothing. noteMoving reports
// movement of a mixer control alone and leaves the undo steps untouched.
enum class Owner
{
    none,
    inserts,
    mixer,
    tweaks
};

// The prefix decides first: an insert id without an insert host has no owner and doesn't fall
// through to the mixer or the tweaks.
Owner ownerOf (const KitSurface& surface, const std::string& resolved)
{
    if (resolved.starts_with (insertIdPrefix))
        return surface.attached().insertHost != nullptr ? Owner::inserts : Owner::none;
    if (surface.mixerAddress (resolved))
        return Owner::mixer;
    return surface.attached().tweaks != nullptr ? Owner::tweaks : Owner::none;
}

// Opens (begin) or closes the undo step of a control's gesture on the id.
void gesture (KitSurface& surface, const std::string& id, bool begin)
{
    const auto resolved = surface.resolveAlias (id);
    const auto owner = ownerOf (surface, resolved);
    if (owner == Owner::none)
        return;
    if (begin && surface.openUndoStep)
        surface.openUndoStep (owner == Owner::inserts ? juce::String ("Insert parameter")
                              : owner == Owner::mixer ? juce::String (surface.stateName (resolved))
                                                      : juce::String ("Edit"));
    if (! begin && surface.closeUndoStep)
        surface.closeUndoStep();
    // The hook gets the resolved id, not the alias, and hears of the start after the undo step has
    // opened and of the end after it has closed.
    if (owner == Owner::mixer && surface.automationHooks.gesture)
        surface.automationHooks.gesture (resolved, begin);
}
} // namespace

void KitSurface::beginGesture (const std::string& id)
{
    gesture (*this, id, true);
}

void KitSurface::endGesture (const std::string& id)
{
    gesture (*this, id, false);
}

void KitSurface::noteMoving (const std::string& id, bool moving)
{
    const auto resolved = resolveAlias (id);
    if (mixerAddress (resolved) && automationHooks.gesture)
        automationHooks.gesture (resolved, moving);
}
} // namespace halvek::drums
