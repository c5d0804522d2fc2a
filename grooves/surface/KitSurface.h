// The model the skin and the editor bind to. It reaches the kit host, insert host, tweaks and
// mixer host it was attached to (each may be null) and answers every state id through its
// state-id layer. Message thread.
#pragma once

#include "params/stateids/StateIds.h"

#include <juce_core/juce_core.h>

namespace halvek::drums
{
class KitSurface : public StateIds
{
public:
    KitSurface() = default;

    /** Replaces the return read offsets with those of a kit description's "returns" list. */
    void applyReturnReadOffsets (const juce::var& returns);
};
} // namespace halvek::drums
