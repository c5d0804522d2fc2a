// Moving an insert to another slot of its chain, as one undo step.
#pragma once

#include "params/stateids/InsertChainStore.h"

#include <string>

namespace halvek::drums::skin
{
// Moves the insert at `from` to `to` (0..7) within the channel's chain: the inserts between shift
// toward the nearest empty slot on the way back (`from` at the latest), gaps are filled with
// empty slots and trailing empty slots dropped. False, storing nothing, for an empty or missing
// source, a target outside 0..7 or equal to the source.
bool moveInsert (InsertChainStore& host, const std::string& channel, int from, int to);
} // namespace halvek::drums::skin
