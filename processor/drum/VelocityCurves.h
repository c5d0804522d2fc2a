// Velocity curve tables of the trigger state: the bent curve of an amount, and filling or
// resetting a named curve. Audio thread; no allocation.
#pragma once

#include "sampler/engine/TriggerState.h"

#include <string_view>

namespace halvek::drums
{
// The curve of an amount (clamped to -50..50): every entry in 1..127, entry 127 = 127. A positive
// amount makes soft hits louder, a negative one softer.
sampler::TriggerState::Table bentVelocityCurve (int amount) noexcept;

// Fills the curve of that name for an amount; false when the trigger state has no such curve.
bool setCurve (sampler::TriggerState& state, std::string_view name, int amount) noexcept;

// Makes the curve of that name the identity; false when there is no such curve.
bool resetCurve (sampler::TriggerState& state, std::string_view name) noexcept;
} // namespace halvek::drums
