// The visibility expression language and ui assignments.
#include "skin/model/Visibility.h"

#include <algorithm>
#include <vector>

namespace halvek::drums::skin
{
namespace
{
// JUCE's trim: the blank, tab, line feed, vertical tab, form feed and carriage return.
bool isSpace (char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

std::string trimSpaces (const std::string& text)
{
    // For text of blanks alone, begin runs up to end, the second loop does nothing and the result
    // is empty.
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
    // The search resumes after the whole separator, so matches never overlap. "a||b||" gives "a",
    // "b" and an empty last piece, which readTerm then treats as a term that holds.
    for (auto found = text.find (separator); found != std::string::npos; found = text.find (separator, start))
    {
        pieces.push_back (text.substr (start, found - start));
        start = found + separator.size();
    }
    pieces.push_back (text.substr (start));
    return pieces;
}

bool isQuote (char c)
{
    return c == '\'' || c == '"';
}

// One term read: its kind, and the name and value it compares.
void readTerm (const std::string& rawTerm, TermKind& kind, std::string& name, std::string& wanted)
{
    const auto term = trimSpaces (rawTerm);
    // An empty term holds, so "a==1 &&" means the same as "a==1", while "a==1 ||" is true whatever
    // a is.
    kind = TermKind::always;
    if (term.empty())
        return;
    // "!=" takes precedence wherever it stands in the term: "a==b!=c" compares the name "a==b"
    // with "c".
    const bool notEqual = term.find ("!=") != std::string::npos;
    const auto at = term.find (notEqual ? "!=" : "==");
    if (at == std::string::npos)
    {
        // A bare name is not a truth test: without an operator the term fails for every value.
        kind = TermKind::never;
        return;
    }
    kind = notEqual ? TermKind::notEqual : TermKind::equal;
    name = trimSpaces (term.substr (0, at));
    // Both operators are two characters long, so the value begins at the same distance for either.
    wanted = unquoteValue (term.substr (at + 2));
}

// Calls the lookup only for the two comparing kinds, so name and wanted may stay empty for the
// others.
bool holds (TermKind kind, const std::string& name, const std::string& wanted, const Lookup& lookup)
{
    switch (kind)
    {
    case TermKind::always:
        return true;
    case TermKind::never:
        return false;
    case TermKind::equal:
        return lookup (name) == wanted;
    case TermKind::notEqual:
        return lookup (name) != wanted;
    }
    return false;
}

// Reads a lone term where it is evaluated: a short expression evaluated once allocates nothing.
bool evalTerm (const std::string& rawTerm, const Lookup& lookup)
{
    TermKind kind;
    std::string name, wanted;
    readTerm (rawTerm, kind, name, wanted);
    return holds (kind, name, wanted, lookup);
}
} // namespace

std::string unquoteValue (const std::string& text)
{
    auto value = trimSpaces (text);
    // Only a leading quote starts the unquoting, and the closing one may be missing or of the
    // other kind. Blanks inside the quotes stay, since trimming came first. A lone quote becomes
    // empty text, which is why emptiness is tested again before back().
    if (!value.empty() && isQuote (value.front()))
    {
        value.erase (0, 1);
        if (!value.empty() && isQuote (value.back()))
            value.pop_back();
    }
    return value;
}

// Splits at "||" first and "&&" second, so "&&" binds tighter: "a==1 || b==2 && c==3" becomes the
// alternatives [a==1] and [b==2, c==3]. Quotes do not shield a separator, so one inside a quoted
// value splits as well.
VisibleWhen::VisibleWhen (const std::string& expression) : source (expression)
{
    const auto alternativesOf = expression.find ("||") != std::string::npos
                                    ? splitAt (expression, "||")
                                    : std::vector<std::string>{expression};
    for (const auto& alternative : alternativesOf)
    {
        auto& terms = alternatives.emplace_back();
        const auto termsOf = alternative.find ("&&") != std::string::npos
                                 ? splitAt (alternative, "&&")
                                 : std::vector<std::string>{alternative};
        for (const auto& rawTerm : termsOf)
        {
            auto& t = terms.emplace_back();
            readTerm (rawTerm, t.kind, t.name, t.wanted);
        }
    }
}

bool VisibleWhen::eval (const Lookup& lookup) const
{
    // One alternative is enough, but all its terms must hold. Both searches stop once the answer
    // is settled, so the lookup may not be called for every name.
    return std::any_of (alternatives.begin(), alternatives.end(),
                        [&] (const auto& terms)
                        {
                            return std::all_of (terms.begin(), terms.end(),
                                                [&] (const Term& t)
                                                { return holds (t.kind, t.name, t.wanted, lookup); });
                        });
}

bool evalVisible (const std::string& expression, const Lookup& lookup)
{
    // Gives the same answer as VisibleWhen without keeping a parsed form. The pieces contain no
    // further "||", so the recursion goes one level deep.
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
            if (!evalTerm (term, lookup))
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
                            // An unset name reads as empty text, so for a missing x both "x == ''"
                            // and "x != on" hold.
                            const auto found = vars.find (name);
                            return found != vars.end() ? found->second : std::string();
                        });
}

bool checkVisibleWhen (const std::string& expression)
{
    if (trimSpaces (expression).empty())
        return true;
    // Stricter than evaluation: "a==1 &&" is refused for its empty last piece, although
    // evalVisible would let that piece hold. Only a wholly blank expression is accepted without an
    // operator.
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
    // Splits at the first "=", so the value may contain more of them: "ui.tab = 'a=b'" gives the
    // name "ui.tab" and the value "a=b".
    const auto equals = text.find ('=');
    if (equals == std::string::npos || !text.starts_with ("ui."))
        return false;
    name = trimSpaces (text.substr (0, equals));
    value = unquoteValue (text.substr (equals + 1));
    // At least one character must follow "ui.", so "ui. = 1" is refused. The outputs have been
    // written by then, so they count only when the answer is true.
    return name.size() > 3;
}
} // namespace halvek::drums::skin
