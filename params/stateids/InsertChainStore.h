// What the state-id layer needs from the insert host: its chains and the one undoable write that
// stores all of them.
#pragma once

#include "params/ids/InsertState.h"

#include <juce_core/juce_core.h>

namespace halvek::drums
{
class InsertChainStore
{
public:
    virtual ~InsertChainStore() = default;

    /** Every chain by channel id, in slot order. Message thread. */
    virtual const InsertChains& chains() const = 0;

    /** Stores all chains as one undo step with that label, then rebuilds and publishes the changed
        chains. */
    virtual void setStates (const InsertChains& chains, const juce::String& undoLabel) = 0;
};
} // namespace halvek::drums
