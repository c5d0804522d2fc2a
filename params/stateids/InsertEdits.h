// The insert writes of the state ids: each edits a copy of all chains and stores the copy through
// the insert host's one write, so each call is one undo step.
#pragma once

#include "params/stateids/InsertChainStore.h"

#include <map>
#include <string>
#include <string_view>

namespace halvek::drums
{
/** Sets the bypass of the insert at that slot, label "Bypass insert"; false (nothing stored) when
    the channel or slot is missing. */
bool setChainBypass (InsertChainStore& inserts, std::string_view channel, int slot, bool bypass);

/** Sets or adds each given parameter of the insert at that slot in one step, label "Insert
    parameter"; false (nothing stored) when the channel or slot is missing. */
bool setChainParameters (InsertChainStore& inserts, std::string_view channel, int slot,
                         const std::map<std::string, float>& values);

/** One parameter, as setChainParameters. */
bool setChainParameter (InsertChainStore& inserts, std::string_view channel, int slot, const std::string& parameter,
                        float value);
} // namespace halvek::drums
