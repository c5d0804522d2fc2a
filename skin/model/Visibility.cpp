// The visibility expression language and ui assignments.
#include "skin/model/Visibility.h"

#include <vector>

namespace halvek::drums::skin
{
namespace
{
// JUCE's trim: the blank, tab, line feed, vertical tab, form feed and carriage return.
bool isSpace (char c) { return c == ' ' || (c >= 9 && c <= 13); }

std::string trimSpaces (const std::string& text)
{
    std::size_t begin = 0, end = text.size();
    while (begin < end && isSpace (text[begin]))
        ++begin;
    while (end > begin && isSpace (text[end - 1]))
        --end;
    return text.substr (begin, end - begin);
}

// Every occurrence splits; empty pieces stay.
std::vector<std::string> splitAt (const std::string& text, const std::string& separator)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (auto found = text.find (separator); found != std::string::npos; found = text.find (separator, start))
    {
        pieces.push_back (text.substr (start, found - start));
        start = found + separator.size();
    }
    pieces.push_back (text.substr (start));
    return pieces;
}

bool isQuote (char c) { return c == '\'' || c == '"'; }

bool evalTerm (const std::string& rawTerm, const Lookup& lookup)
{
    const auto term = trimSpaces (rawTerm);
    if (term.empty())
        return true;
    const bool notEqual = term.find ("!=") != std::string::npos;
    const std::string op = notEqual ? "!=" : "==";
    const auto at = term.find (op);
    if (at == std::string::npos)
        return false;
    const auto name = trimSpaces (term.substr (0, at));
    const auto wanted = unquoteValue (term.substr (at + op.size()));
    const auto actual = lookup (name);
    return notEqual ? actual != wanted : actual == wanted;
}
} // namespace

std::string unquoteValue (const std::string& text)
{
    auto value = trimSpaces (text);
    if (! value.empty() && isQuote (value.front()))
    {
        value.erase (0, 1);
        if (! value.empty() && isQuote (value.back()))
            value.pop_back();
    }
    return value;
}

bool evalVisible (const std::string& expression, const Lookup& lookup)
{
    if (expression.size() >= 2 && expression.find ("||") != std::string::npos)
    {
        for (const auto& alternative : splitAt (expression, "||"))
            if (evalVisible (alternative, lookup))
                return true;
        return false;
    }
    if (expression.find ("&&") != std::string::npos)
    {
        for (const auto& term : splitAt (expression, "&&"))
            if (! evalVisible (term, lookup))
                return false;
        return true;
    }
    return evalTerm (expression, lookup);
}

bool visible (const std::string& expression, const std::map<std::string, std::string>& vars)
{
    return evalVisible (expression,
                        [&vars] (const std::string& name)
                        {
                            const auto found = vars.find (name);
                            return found != vars.end() ? found->second : std::string();
                        });
}

bool checkVisibleWhen (const std::string& expression)
{
    if (trimSpaces (expression).empty())
        return true;
    for (const auto& alternative : splitAt (expression, "||"))
        for (const auto& piece : splitAt (alternative, "&&"))
            if (piece.find ("==") == std::string::npos && piece.find ("!=") == std::string::npos)
                return false;
    return true;
}

bool parseUiAssignment (const std::string& text, std::string& name, std::string& value)
{
    if (text.empty())
        return false;
    const auto equals = text.find ('=');
    if (equals == std::string::npos || ! text.starts_with ("ui."))
        return false;
    name = trimSpaces (text.substr (0, equals));
    value = unquoteValue (text.substr (equals + 1));
    return name.size() > 3;
}
} // namespace halvek::drums::skin
