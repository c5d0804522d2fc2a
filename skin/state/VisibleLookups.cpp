// Term lookups of the visibility expressions.
#include "skin/state/VisibleLookups.h"

namespace halvek::drums::skin
{
std::string visibleLookup (const TermText& stateText, const std::string& id)
{
    return stateText (id);
}

std::string staleVisibleLookup (const TermText& stateText, const std::string& id)
{
    return id.starts_with ("piece:") ? std::string ("?") : stateText (id);
}
} // namespace halvek::drums::skin
