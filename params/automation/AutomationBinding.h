// The message thread's record of one automation parameter and the mixer value it follows.
#pragma once

#include "params/host/AutomationParameter.h"

#include <string>

namespace halvek::drums
{
struct AutomationBinding
{
    /** The host parameter of the slot; never null. */
    AutomationParameter* parameter = nullptr;
    /** The slot's target while the binding is active; empty while it is not. */
    std::string boundTarget;
    /** The parameter's normalised value as last seen. */
    float lastHostValue = 0.0f;
    /** The target's value, normalised through its range, as last seen. */
    float lastStateValue = 0.0f;
    /** A drag of the bound control is in progress (kept by the owner's gesture relay). */
    bool gestureActive = false;
};
} // namespace halvek::drums
