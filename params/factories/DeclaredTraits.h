// The traits a parameter declares for itself: empty unless its creator fills them in.
#pragma once

#include "params/factories/ParameterTraitsProvider.h"

namespace halvek::params
{
class DeclaredTraits : public ParameterTraitsProvider
{
public:
    std::optional<Traits> traits() const override { return declared; }

    std::optional<Traits> declared;
};
} // namespace halvek::params
