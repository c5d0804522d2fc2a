// Element activation ("set", "toggle", "action") and the skin's small action language.
#include "skin/model/Visibility.h"
#include "skin/view/SkinView.h"

#include <vector>

namespace halvek::drums::skin
{
namespace
{
std::vector<std::string> splitAtSpaces (const std::string& text)
{
    std::vector<std::string> tokens;
    if (text.empty())
        return tokens;
    std::size_t start = 0;
    for (;;)
    {
        const auto space = text.find (' ', start);
        tokens.push_back (text.substr (start, space == std::string::npos ? std::string::npos : space - start));
        if (space == std::string::npos)
            return tokens;
        start = space + 1;
    }
}

// The text after the token's first "="; empty without one.
std::string valueOf (const std::string& token)
{
    const auto equals = token.find ('=');
    return equals == std::string::npos ? std::string() : token.substr (equals + 1);
}

// Leading decimal digits with an optional sign; 0 when there are none.
int leadingInteger (const std::string& text)
{
    return juce::String (text).getIntValue();
}

} // namespace

void SkinView::activate (const Element& clicked)
{
    // A page switch rebuilds the page at once and destroys the clicked element's item.
    const Element element = clicked;
    std::string name, value;
    if (! element.set.empty() && parseUiAssignment (element.set, name, value))
        applySet (name, value);
    if (! element.toggle.empty())
        setVar (element.toggle, var (element.toggle) == "1" ? "0" : "1");
    if (! element.action.empty())
        runAction (element.action);
}

void SkinView::applySet (const std::string& name, const std::string& value)
{
    if (name == "ui.page" && overlayPages.contains (value) && var ("ui.page") == value)
    {
        // The open overlay's own button closes it again, back to where it was opened from.
        const auto back = var ("ui.returnPage");
        setVar ("ui.page", hasPage (back) && ! overlayPages.contains (back) ? back : value);
        return;
    }
    setVar (name, value);
}

void SkinView::runAction (const std::string& action)
{
    const auto tokens = splitAtSpaces (expandVars (action));
    if (tokens.empty())
        return;
    const auto& verb = tokens[0];
    const auto count = tokens.size();

    if (verb == "addGrooves" && count == 1)
    {
        if (onAddGrooves)
            onAddGrooves();
    }
    else if (verb == "learn" && count == 3)
        surface.drumMaps.toggleNoteLearn (valueOf (tokens[1]), leadingInteger (valueOf (tokens[2])));
    else if (verb == "learnCC" && count == 1)
        surface.drumMaps.toggleControllerLearn();
    else if (verb == "invertCC" && count == 1)
    {
        auto& maps = surface.drumMaps;
        if (maps.invertCC && maps.setInvertCC)
            maps.setInvertCC (! maps.invertCC());
    }
    else if (verb == "clearMap" && count == 1)
    {
        if (onClearMap)
            onClearMap();
    }
    else if (verb == "resetCurves" && count == 1)
    {
        if (auto* tweaks = surface.attached().tweaks)
        {
            auto edited = tweaks->tweakSet();
            edited.curves = {};
            tweaks->apply (edited, "Reset curves");
        }
        if (surface.resetCurves)
            surface.resetCurves();
    }
    else if (verb == "unload" && count == 2 && tokens[1].starts_with ("piece="))
        surface.setUserSample (valueOf (tokens[1]), {});
}
} // namespace halvek::drums::skin
