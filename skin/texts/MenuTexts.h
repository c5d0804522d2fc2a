// What the skin's notes, map-preset and piece menus show, and how full a gain-reduction meter is.
#pragma once

#include "grooves/surface/KitSurface.h"

#include <map>
#include <string>
#include <vector>

namespace halvek::drums::skin
{
/** A notes menu's note as decimal text ("-1" when its slot has none, or its bind is not
    "map:<trigger>.<0 or 1>"); for a "mapPresets" list, the chosen drum map's name. */
std::string noteText (const KitSurface& surface, const std::string& list, const std::string& bind);
/** A map-presets menu's label: the map's name, with a kit map named "GM" called "General MIDI". */
std::string mapPresetLabel (const KitSurface& surface, const std::string& list, const std::string& bind);

/** One row of a piece menu: a variant of the piece as the kit lists it. */
struct VariantEntry
{
    std::string name;
    std::string label;
    std::map<std::string, std::string> attributes;
};
/** The piece's variants in kit order; empty without a kit or for an unknown piece. */
std::vector<VariantEntry> variantEntries (const KitSurface& surface, const std::string& pieceId);

/** True while the variant chosen for the piece (else the one it plays) is one the kit marks as
    not downloaded ("download" among its attributes). */
bool variantUnavailable (KitSurface& surface, const std::string& pieceId);

/** True while the playing kit loads its samples in the background and a sample of the piece is not
    loaded yet; pieces found complete are remembered for the kit's generation. */
bool pieceStillLoading (KitSurface& surface, const std::string& pieceId);

/** The gain reduction in dB (0 or below) that the insert a "reduction:<channel>.<slot>" key names
    shows on its "gr" meter (meter 0 for a kind outside the catalogue); 0 when there is none. */
float reductionDb (const KitSurface& surface, const std::string& key);
/** How full a reduction meter is: its reduction over the start of its range, 0..1; always 0 for
    a range that does not start below 0. */
float reductionFraction (const KitSurface& surface, const std::string& expandedKey, float rangeStart);
} // namespace halvek::drums::skin
