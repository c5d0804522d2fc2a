// Visibility expressions ("name==value" terms joined by "&&" and "||") and ui assignments
// ("ui.name=value"): pure functions over texts and a lookup.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace halvek::drums::skin
{
using Lookup = std::function<std::string (const std::string& name)>;

enum class TermKind
{
    always, // an empty term
    never,  // a term without an operator
    equal,
    notEqual
};

// "&&" binds tighter than "||"; no parentheses. A term compares name with value byte for byte
// ("==" or "!="); an empty term is true; a term without an operator is false.
bool evalVisible (const std::string& expression, const Lookup& lookup);

// An expression split once into its alternatives and their terms, for a view that evaluates it on
// every tick: evaluating it only looks names up. Reads as evalVisible does.
class VisibleWhen
{
public:
    explicit VisibleWhen (const std::string& expression = {});

    bool eval (const Lookup& lookup) const;
    // The expression it was made from.
    const std::string& text() const { return source; }

private:
    struct Term
    {
        TermKind kind = TermKind::always;
        std::string name, wanted;
    };

    std::string source;
    std::vector<std::vector<Term>> alternatives; // any of them, each with all its terms
};

// evalVisible with names looked up in the map; absent names read as the empty text.
bool visible (const std::string& expression, const std::map<std::string, std::string>& vars);

// Syntax check: empty (or blank), or every piece between "||" and "&&" holds "==" or "!=".
bool checkVisibleWhen (const std::string& expression);

// "ui." + name + "=" + value; name keeps its "ui." prefix. False when the text has no "=",
// does not begin with "ui." or names nothing after "ui.".
bool parseUiAssignment (const std::string& text, std::string& name, std::string& value);

// Trimmed, then one leading quotation mark (single or double) dropped and, after it, one trailing.
std::string unquoteValue (const std::string& text);
} // namespace halvek::drums::skin
