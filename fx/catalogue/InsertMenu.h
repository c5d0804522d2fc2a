// The insert menu: every kind but "empty", grouped by category under the group titles.
#pragma once

#include "fx/kinds/InsertKind.h"

#include <string>
#include <vector>

namespace halvek::fx
{
struct InsertMenuGroup
{
    std::string title;                    // "EQ", "Dynamics", "Colour", "Amp", "Space" or "Utility"
    std::vector<const InsertKind*> kinds; // catalogue order
};

// Groups in the order EQ, Dynamics, Colour, Amp, Space, Utility; a group without kinds is left out.
std::vector<InsertMenuGroup> insertMenu();
} // namespace halvek::fx
