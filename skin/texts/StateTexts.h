// What the skin's expressions, text elements and menu labels read from the kit surface: state
// texts, text sources, insert labels, piece variants and the pan lock of buses on mono outputs.
#pragma once

#include "fx/catalogue/InsertCatalogue.h"
#include "grooves/surface/KitSurface.h"
#include "params/ids/InsertParameterId.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace halvek::drums::skin
{
/** The skin's variables by name ("" when unset). */
using VarLookup = std::function<std::string (const std::string& name)>;

/** The text `visibleWhen` expressions and `imageBy` tables compare against: an insert's bypass
    ("0"/"1"), type key or state (key, with ":off" when bypassed), a piece's current variant or
    its type word ("piece:<id>.type"), the note of a map slot ("map:<trigger>.<slot>", "" for a
    trigger the kit lacks), or else the variable of that name. The key is already expanded. */
std::string stateText (KitSurface& surface, std::string_view key, const VarLookup& var);
/** stateText's answer for the keys the kit surface answers; none for a key that names a variable. */
std::optional<std::string> surfaceStateText (KitSurface& surface, std::string_view key);

/** The text of a text element's source ("asset:<channel>.<n>.<asset>", "hihatCC", "version", "kitCaption",
    "pedalPosition", else the loaded groove's name); `expand` expands an asset source's variables. */
std::string sourceText (const KitSurface& surface, const std::string& source,
                        const std::function<std::string (const std::string&)>& expand);
/** The stored name of the asset an insert holds under the asset key; "" when there is none. */
std::string insertAssetText (const KitSurface& surface, const std::string& channel, int index,
                             const std::string& assetKey);

/** A slot text ("bus:kick.0") cut at its last '.' into the target and the slot number. */
struct Binding
{
    std::string target;
    int number = 0;
};
Binding splitBinding (const std::string& expandedSlot);
/** The display name of the insert in the slot an effects menu's expanded "slot" names; the kind
    key itself for a kind outside the catalogue, "" for an empty slot. */
std::string insertLabel (const KitSurface& surface, const std::string& expandedSlot);

/** (kind key, display name) of every insert kind, in catalogue order. */
inline std::vector<std::pair<std::string, std::string>> insertKindNames()
{
    return fx::insertKindNames();
}

/** The piece id inside a piece menu's list "piece:<id>.variants". */
std::string variantsListPiece (const std::string& list);
/** The name of the variant the piece has or will have: the newest queued variant request, else the
    running job's variant, else the loaded variant; "" without a kit or for an unknown piece. */
std::string currentVariant (KitSurface& surface, const std::string& pieceId);
/** The id of variant `variant` of piece `piece` of the playing kit; "" when there is none. */
std::string variantNameAt (const KitSurface& surface, int piece, int variant);

/** A bus pan whose bus goes to a mono output cannot be used. */
bool panLocked (const KitSurface& surface, std::string_view id);
} // namespace halvek::drums::skin
