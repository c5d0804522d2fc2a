// Lets a parameter carry the traits it declares for itself, for sets that are given none.
#pragma once

#include "core/state/Traits.h"

#include <optional>

namespace halvek
{
class ParameterTraitsProvider
{
public:
    virtual ~ParameterTraitsProvider() = default;
    virtual std::optional<Traits> traits() const = 0;
};
} // namespace halvek
