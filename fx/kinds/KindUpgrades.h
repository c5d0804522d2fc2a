// The two rules that bring parameters stored under an older layout of a kind up to date.
#pragma once

#include "fx/kinds/InsertKind.h"

namespace halvek::fx::kinds
{
// Layout 1 stored "ratio" as steps 0, 1, 2 of three; layout 2 has six steps (1, 3, 5 are those).
void upgradeBusComp (std::int32_t savedVersion, StoredParameters& parameters);
// Layouts 1 and 2 had a second voicing ("voicing" 1), now folded into the first: its Q values
// (layout 1 only) are mirrored and the voicing returns to 0.
void upgradeChannelEq (std::int32_t savedVersion, StoredParameters& parameters);
} // namespace halvek::fx::kinds
