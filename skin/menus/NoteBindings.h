// Note slots of the drum map bound to skin menus: the "map:<trigger>.<slot>" binding, the triggers
// the kit's default mapping gives notes, and the note picker of one slot. Message thread.
#pragma once

#include "editor/menu/Menu.h"
#include "grooves/surface/KitSurface.h"

#include <optional>
#include <string>
#include <vector>

namespace halvek::drums::skin
{
struct MapBinding
{
    std::string trigger;
    int slot = 0;
};

// "map:" then the trigger id, a point and the slot number (the slot after the last point).
std::optional<MapBinding> parseMapBinding (const std::string& text);

struct MapTriggerRow
{
    std::string id;
    std::string name;
};
// The triggers the loaded kit's default mapping gives at least one note, sorted by display name.
std::vector<MapTriggerRow> mapTriggerRows (const KitSurface& surface);

// The note picker of a slot: "----" (clears it, id "-1"), then eleven octave submenus of notes,
// each labelled with the trigger already holding it (dimmed in `takenColour`). Value rows whose
// value is the note in decimal.
std::unique_ptr<Menu<std::string>> notesMenu (const KitSurface& surface, const MapBinding& binding,
                                              int currentNote, juce::Colour takenColour);
} // namespace halvek::drums::skin
