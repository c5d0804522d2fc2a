// The members of a JSON text's top-level object, found by a byte scan: for reading a few keys of a
// large description that a strict parser has already accepted, without parsing the rest again.
#pragma once

#include <string_view>
#include <vector>

namespace halvek::sampler
{
struct JsonMember
{
    std::string_view key;   // as written between its quotes, escapes kept
    std::string_view value; // the value's text, without the whitespace around it
};

// The top-level object's members in the order written (repeated keys each time). `json` must be
// valid JSON (as nlohmann-json accepts it); a text whose value is not an object has none.
std::vector<JsonMember> topLevelMembers (std::string_view json);
} // namespace halvek::sampler
