// Splitting scoped state ids.
#include "params/ids/ScopedId.h"

namespace halvek::drums
{

std::optional<ScopedIdParts> splitScopedId (std::string_view id) noexcept
{
    const auto colon = id.find (':');
    const auto dot = id.rfind ('.');

    // With the last dot before the first colon, as in "a.b:c", the unsigned length dot - colon - 1
    // below would wrap round.
    if (colon == std::string_view::npos || dot == std::string_view::npos || dot < colon)
        return std::nullopt;

    return ScopedIdParts{id.substr (0, colon), id.substr (colon + 1, dot - colon - 1), id.substr (dot + 1)};
}

} // namespace halvek::drums
