// The registry of insert kinds whose module is built: one factory per key. A folder that adds a
// kind's module (fx/dynamics, fx/tone, fx/reverb ...) adds its line to the table in
// InsertFactories.cpp and its library to this folder's dependencies.
#pragma once

#include "fx/kinds/InsertKind.h"

#include <string_view>

namespace halvek::fx
{
// The factory of `key`'s module; null while the kind's module is not built.
ModuleFactory builtModuleFactory (std::string_view key) noexcept;
} // namespace halvek::fx
