// Raises a state's restoring flag for one scope, so the writes made inside make no undo step, and
// puts the previous value back when the scope ends (also on an exception). Message thread.
#pragma once

#include "core/state/State.h"

namespace halvek
{
class ScopedRestoring
{
public:
    explicit ScopedRestoring (State& s) : state (s), was (s.isRestoring()) { state.setRestoring (true); }
    ~ScopedRestoring() { state.setRestoring (was); }
    ScopedRestoring (const ScopedRestoring&) = delete;
    ScopedRestoring& operator= (const ScopedRestoring&) = delete;

private:
    State& state;
    const bool was;
};
} // namespace halvek
