// The split shared by every scoped state id ("bus:kick.volume", "stem:kick.in.delay"): the scope
// word before the first ":", the name up to the last ".", the word after it.
#pragma once

#include <optional>
#include <string_view>

namespace halvek::drums
{

struct ScopedIdParts
{
    std::string_view scope; // text before the first ":"
    std::string_view name;  // text between that ":" and the last "." (may hold "." and ":")
    std::string_view word;  // text after the last "."
};

/** The parts of an id, or none when it has no ":", no "." or its last "." lies before its first
    ":". The parts view the given text. */
std::optional<ScopedIdParts> splitScopedId (std::string_view id) noexcept;

} // namespace halvek::drums
