// Writing drum-map files for tests.
#include "grooves/testing/MapFiles.h"

namespace halvek::drums::testing
{
// Name, ids, note values and version are inserted as they are, without escaping, so a caller can
// put any JSON value, or malformed text, into the file. Passing "1" as version writes the number
// 1.
std::string hmapJson (const std::string& name, const std::vector<std::pair<std::string, std::string>>& notes,
                      int hihatCC, bool invertCC, const std::string& version)
{
    std::string text = "{\r\n  \"format\": \"halvek-drum-map\",\r\n";
    // An empty version leaves the property out altogether.
    if (!version.empty())
        text += "  \"version\": " + version + ",\r\n";
    text += "  \"name\": \"" + name + "\",\r\n  \"notes\": {";
    for (std::size_t i = 0; i < notes.size(); ++i)
        text += (i > 0 ? ",\r\n    \"" : "\r\n    \"") + notes[i].first + "\": " + notes[i].second;
    text += "\r\n  },\r\n  \"hihatCC\": " + std::to_string (hihatCC) +
            ",\r\n  \"invertCC\": " + (invertCC ? "true" : "false") + "\r\n}\r\n";
    return text;
}

// An empty list gives just the "%name" line.
std::string nkaText (const std::string& arrayName, const std::vector<std::int64_t>& integers)
{
    std::string text = "%" + arrayName + "\r\n";
    for (const auto value : integers)
        text += std::to_string (value) + "\r\n";
    return text;
}
} // namespace halvek::drums::testing
