// The model the skin and the editor bind to. It reaches the kit host, insert host, tweaks and
// mixer host it was attached to (each may be null) and answers every state id through its
// state-id layer. Message thread.
#pragma once

#include "fx/kinds/InsertParamSpec.h"
#include "params/stateids/StateIds.h"

#include <juce_core/juce_core.h>

namespace halvek::drums
{
class KitSurface : public StateIds
{
public:
    /** A surface whose insert questions the insert catalogue answers. */
    KitSurface();

    /** The description of an "insert:" parameter id: fixed ones for "link", "bypass" and the
        stepped release of "bus_comp", else a copy of the catalogue's spec for the kind at that slot
        (a reverb's "size" defaults to the kit's own value for that slot when it has one). None when
        the id does not parse, the slot is empty, or the catalogue does not know kind or parameter. */
    std::optional<fx::InsertParamSpec> describeInsertParameter (std::string_view id) const;

    /** Replaces the return read offsets with those of a kit description's "returns" list. */
    void applyReturnReadOffsets (const juce::var& returns);
};
} // namespace halvek::drums
