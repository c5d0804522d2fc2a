// The insert kinds in catalogue order with their whole descriptions but no factories: what the
// modules themselves may read (their parameter defaults) without depending on every other kind.
// The insert catalogue adds the factories.
#pragma once

#include "fx/kinds/InsertKind.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace halvek::fx
{
inline constexpr std::size_t insertKindCount = 25;

// Built once on first use from any thread; constant afterwards. Every `create` is null.
const std::vector<InsertKind>& insertKindTable();

// The catalogue defaults of a kind's parameters in setParam order; empty for an unknown key.
std::vector<float> parameterDefaults (std::string_view key);
} // namespace halvek::fx
