// Read-only questions about the insert chains: which insert sits in a slot, what a parameter of
// it reads, what the kit's default chain says, and the legacy return-size alias.
#pragma once

#include "kit/record/KitDescription.h"
#include "params/ids/InsertCatalogueView.h"
#include "params/ids/InsertState.h"

#include <optional>
#include <string>
#include <string_view>

namespace halvek::drums
{

/** The insert at `slot` of the chain of `channel`; null when the chain or slot is missing. */
const InsertState* insertAt (const InsertChains& chains, std::string_view channel, int slot);

/** The `type` of the insert at that slot; empty when the chains, the chain or the slot are missing. */
std::string insertTypeAt (const InsertChains* chains, std::string_view channel, int slot);

/** The stored value of a parameter of the insert at that slot when it is a finite float; else the
    catalogue's default for the insert's kind; else 0. A missing chain or slot gives 0. */
float chainParameterValue (const InsertChains& chains, std::string_view channel, int slot,
                           const std::string& parameter, const InsertCatalogueView& catalogue);

/** The value an insert id reads: the stepped release of "bus_comp" ("release_steps", 0..5 with
    5 = Auto), the bypass flag as 0/1, or the parameter's value. 0 when the id does not parse or
    there are no chains. */
float insertParameterValue (const InsertChains* chains, std::string_view id,
                            const InsertCatalogueView& catalogue);

/** The kit's own value for a parameter of an insert of its declared chain of `channel`. */
std::optional<float> kitChainValue (const sampler::KitDescription* kit, std::string_view channel, int slot,
                                    const std::string& parameter);

/** The id itself, except for the legacy return size "return:<id>.size", which becomes the "size"
    parameter id of the first "reverb" insert of that return's chain when there is one. */
std::string resolveAlias (const InsertChains* chains, std::string_view id);
/** Whether `resolveAlias` can answer anything but the id itself (a return's size). */
bool mayHaveAlias (std::string_view id);

/** The label an insert parameter id shows: fixed labels for "link", "bypass" and the stepped
    release of "bus_comp", else the catalogue's label for the insert's kind; none when the id does
    not parse, the slot is empty or the catalogue does not know the parameter. */
std::optional<std::string> insertParameterLabel (const InsertChains* chains, std::string_view id,
                                                 const InsertCatalogueView& catalogue);

} // namespace halvek::drums
