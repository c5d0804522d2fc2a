// The inserts description: every channel's chain of insert states as one-line JSON, read with the
// kinds' upgrades applied and with every uid made unique.
#pragma once

#include "fx/kinds/InsertKind.h"
#include "params/ids/InsertState.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <set>
#include <string>
#include <string_view>

namespace halvek::drums
{
// The insert kinds the host knows; null for a key it does not know.
using InsertKindLookup = std::function<const fx::InsertKind*(std::string_view key)>;

// Text that is not a JSON object gives no chains. An insert whose uid is 0 or already taken by an
// earlier one gets a fresh uid above every uid in the text, so no two inserts share one; the same
// text always gives the same uids.
InsertChains readInserts (const juce::String& text, const InsertKindLookup& kinds);

// Channels in byte order, inserts in chain order; "assets" only when the insert has some.
juce::String writeInserts (const InsertChains& chains);
juce::var insertsJson (const InsertChains& chains);

// Every asset id the chains name.
std::set<std::string> assetIdsOf (const InsertChains& chains);
} // namespace halvek::drums
