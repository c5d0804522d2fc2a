// Line formats of the skin variable texts and the restore rules.
#include "editor/skinload/SkinVariables.h"

namespace halvek::drums::skin
{
namespace
{
// An empty text gives no lines, and a text ending in a line break gives one extra empty line at
// the end.
juce::StringArray linesOf (const juce::String& text)
{
    return juce::StringArray::fromLines (text);
}

std::string before (const juce::String& line, int at)
{
    return line.substring (0, at).toStdString();
}

std::string after (const juce::String& line, int at)
{
    // Starts one past the separator: "ui.page=main" with `at` 7 splits into "ui.page" and "main".
    return line.substring (at + 1).toStdString();
}

// Lines without "=" are dropped before `keep` is asked, so the predicates can split at "=" without
// checking for it. Each kept line ends in a line break, which lets callers append the next line
// directly.
juce::String keptLines (const juce::String& text, const std::function<bool (const juce::String&)>& keep)
{
    juce::String out;
    for (const auto& line : linesOf (text))
        if (line.containsChar ('=') && keep (line))
            out << line << "\n";
    return out;
}

bool isOverlay (const VarMap& vars, const VarRules& rules)
{
    const auto page = vars.find ("ui.page");
    return page != vars.end() && rules.overlayPages.count (page->second) > 0;
}
} // namespace

// The stored lines are parsed, cut down for another skin, then for a foreign text, and checked
// against the target last, so values taken from the kit texts pass the same final checks.
// `target.hasPage` and `target.canSetTo` must be set, since calling an empty std::function throws.
VarMap restoreVariables (const VarTexts& texts, const VarRules& rules, const VarTarget& target,
                         const juce::String& lastWritten)
{
    const auto lines = linesOf (texts.skinVars);
    // With no stored variables the kit texts are not consulted either.
    if (lines.isEmpty())
        return {};
    const auto first = lines[0].toStdString();
    const bool sameSkin = first == target.skinName || first == target.skinPath;
    const bool foreign = texts.skinVars != lastWritten;

    VarMap vars;
    for (int i = 1; i < lines.size(); ++i)
        if (const int eq = lines[i].indexOfChar ('='); eq >= 0)
            vars[before (lines[i], eq)] = after (lines[i], eq);

    if (! sameSkin)
    {
        for (auto it = vars.begin(); it != vars.end();)
        {
            const bool keep = it->first == "ui.page" || it->first == "ui.returnPage" ||
                              rules.keptAcrossSkins.count (it->first) > 0;
            // erase returns the next iterator; the erased one must not be advanced.
            it = keep ? std::next (it) : vars.erase (it);
        }
        // The tab closes the name, so skin "Dark" does not pick up the lines of "Darker".
        const auto prefix = juce::String (target.skinName) + "\t";
        for (const auto& line : linesOf (texts.kitVars))
        {
            if (! line.startsWith (prefix))
                continue;
            const auto rest = line.substring (prefix.length());
            if (const int eq = rest.indexOfChar ('='); eq >= 0)
                if (const auto name = before (rest, eq); rules.perSkinVars.count (name) > 0)
                    vars[name] = after (rest, eq);
        }
        const auto stored = kitPageOf (texts.kitPages, target.skinName);
        // If the page carried over is an overlay, the stored page goes beneath it as the page to
        // return to.
        if (! stored.empty() && target.hasPage (stored))
            vars[isOverlay (vars, rules) ? "ui.returnPage" : "ui.page"] = stored;
    }

    if (foreign)
    {
        // A foreign text does not reopen an overlay: with "ui.page" at the overlay "setup" and
        // "ui.returnPage" at "mix", the page becomes "mix". This has to run before the return page
        // is erased below.
        if (isOverlay (vars, rules))
        {
            const auto back = vars.find ("ui.returnPage");
            vars["ui.page"] = back != vars.end() ? back->second : std::string();
        }
        vars.erase ("ui.returnPage");
        for (const auto& name : rules.keptAcrossSkins)
            vars.erase (name);
    }

    if (const auto page = vars.find ("ui.page"); page != vars.end() && ! target.hasPage (page->second))
        vars.erase (page);
    // "ui.page" is exempt because hasPage has already decided on it.
    for (auto it = vars.begin(); it != vars.end();)
        it = it->first != "ui.page" && ! target.canSetTo (it->first, it->second) ? vars.erase (it) : std::next (it);
    return vars;
}

juce::String skinVarsText (const std::string& skinName, const VarMap& vars)
{
    juce::String text = juce::String (skinName) + "\n";
    for (const auto& [name, value] : vars)
        text << juce::String (name) << "=" << juce::String (value) << "\n";
    return text;
}

juce::String kitVarsText (const juce::String& current, const std::string& skinName, const VarRules& rules,
                          const VarMap& vars)
{
    const auto prefix = juce::String (skinName) + "\t";
    auto text = keptLines (current, [&] (const juce::String& line) { return ! line.startsWith (prefix); });
    // A variable that is missing or empty gets no line, so clearing it also removes what was
    // stored for this skin.
    for (const auto& name : rules.perSkinVars)
        if (const auto v = vars.find (name); v != vars.end() && ! v->second.empty())
            text << prefix << juce::String (name) << "=" << juce::String (v->second) << "\n";
    return text;
}

std::string kitPageOf (const juce::String& kitPages, const std::string& skinName)
{
    // The last "=" is the separator, so a skin name may contain one: "A=B=main" is page "main" of
    // skin "A=B".
    for (const auto& line : linesOf (kitPages))
        if (const int eq = line.lastIndexOfChar ('='); eq >= 0 && before (line, eq) == skinName)
            return after (line, eq);
    return {};
}

juce::String kitPagesText (const juce::String& current, const std::string& skinName, const std::string& page)
{
    auto text = keptLines (current, [&] (const juce::String& line)
                           { return before (line, line.lastIndexOfChar ('=')) != skinName; });
    text << juce::String (skinName) << "=" << juce::String (page) << "\n";
    return text;
}

std::string pageToRemember (const VarMap& vars, const VarRules& rules)
{
    // An overlay without a return page yields an empty text, not the overlay's own id.
    const auto pick = isOverlay (vars, rules) ? "ui.returnPage" : "ui.page";
    const auto found = vars.find (pick);
    return found != vars.end() ? found->second : std::string();
}

std::optional<std::string> globalVarOf (const juce::String& skinSettings, const std::string& name)
{
    for (const auto& line : linesOf (skinSettings))
    {
        // A bare name counts as set but empty, which differs from the nullopt given when no line
        // matches.
        if (line.toStdString() == name)
            return std::string();
        if (const int eq = line.indexOfChar ('='); eq >= 0 && before (line, eq) == name)
            return after (line, eq);
    }
    return std::nullopt;
}

juce::String withGlobalVar (const juce::String& skinSettings, const std::string& name, const std::string& value)
{
    // The old line has to go, because globalVarOf stops at the first match and would never reach
    // the new one at the end.
    auto text = keptLines (skinSettings, [&] (const juce::String& line)
                           { return before (line, line.indexOfChar ('=')) != name; });
    text << juce::String (name) << "=" << juce::String (value) << "\n";
    return text;
}
} // namespace halvek::drums::skin
