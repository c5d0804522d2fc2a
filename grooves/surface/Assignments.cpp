// Parsing of the per-piece assignment texts.
#include "grooves/surface/Assignments.h"

namespace halvek::drums
{
namespace
{
// Turns assignment text into a map: parseAssignments cuts it at line ends and addLine stores each
// range from begin up to, not including, end. sameAssignments compares the maps, so line order
// doesn't matter.
void addLine (Assignments& into, const std::string& text, std::size_t begin, std::size_t end)
{
    const auto equals = text.find ('=', begin);
    // The search runs on past this line, so an "=" at or after end belongs to a later one.
    if (equals == std::string::npos || equals >= end || equals + 1 == end)
        return;
    into.insert_or_assign (text.substr (begin, equals - begin), text.substr (equals + 1, end - equals - 1));
}
} // namespace

Assignments parseAssignments (const std::string& text)
{
    Assignments result;
    std::size_t begin = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '\n' && text[i] != '\r')
            continue;
        addLine (result, text, begin, i);
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        begin = i + 1;
    }
    // Adds a last line without a line end, such as "b=2".
    if (begin < text.size())
        addLine (result, text, begin, text.size());
    return result;
}

bool sameAssignments (const std::string& a, const std::string& b)
{
    return parseAssignments (a) == parseAssignments (b);
}
} // namespace halvek::drums
