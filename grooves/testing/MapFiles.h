// Drum-map files for tests and fixtures: ".hmap" JSON as the map editing writes it (CR LF, the
// properties in order) and ".nka" arrays in any layout.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace halvek::drums::testing
{
// "notes" holds raw JSON values per trigger id (for example "[36,38]", "\"36\"", "127.9").
std::string hmapJson (const std::string& name, const std::vector<std::pair<std::string, std::string>>& notes,
                      int hihatCC = 4, bool invertCC = false, const std::string& version = "1");

// "%name" and one integer a line, CR LF line ends.
std::string nkaText (const std::string& arrayName, const std::vector<std::int64_t>& integers);
} // namespace halvek::drums::testing
