// The skin view's variables and page choice.
#include "editor/skinload/SkinViewBase.h"

#include <algorithm>

namespace halvek::drums::skin
{
// The document must not be null, as its pages are read at once. Without pages the shown page stays
// empty.
SkinViewBase::SkinViewBase (std::shared_ptr<const SkinDocument> document) : skin (std::move (document))
{
    if (const auto pages = skin->pageIds(); !pages.empty())
        shownPage = pages.front();
}

std::string SkinViewBase::var (const std::string& name) const
{
    bool fromGetter = false;
    return var (name, fromGetter);
}

std::string SkinViewBase::var (const std::string& name, bool& fromGetter) const
{
    fromGetter = false;
    if (const auto b = bound.find (name); b != bound.end() && b->second.first)
    {
        fromGetter = true;
        return b->second.first();
    }
    const auto v = values.find (name);
    return v != values.end() ? v->second : std::string();
}

void SkinViewBase::setVar (const std::string& name, const std::string& value)
{
    // Runs before the write, while "ui.page" still names the page being left. Going from "main" to
    // overlay "setup" stores "main"; going on to overlay "about" leaves "main" in place, because
    // the current page is already an overlay.
    if (name == "ui.page" && overlayPages.count (value) > 0 && overlayPages.count (var ("ui.page")) == 0)
        values["ui.returnPage"] = var ("ui.page").empty() ? shownPage : var ("ui.page");
    ++writes;
    // The hook runs before the value is stored, so var still gives the old one there.
    beforeWrite (name, value);
    if (const auto b = bound.find (name); b != bound.end() && b->second.second)
        b->second.second (value);
    else
        values[name] = value;
    if (name == "ui.page")
        followPage();
    varsWritten();
    repaint();
    if (onVariablesChanged)
        onVariablesChanged();
}

void SkinViewBase::setVars (const Vars& next)
{
    // Remembered so that the page switches once, after all values are in place. Unlike setVar,
    // this records no return page; the given set has to bring its own.
    const auto page = var ("ui.page");
    ++writes;
    for (const auto& [name, value] : next)
    {
        beforeWrite (name, value);
        if (const auto b = bound.find (name); b != bound.end() && b->second.second)
            b->second.second (value);
        else
            values[name] = value;
    }
    if (var ("ui.page") != page)
        followPage();
    varsWritten();
    repaint();
    if (onVariablesChanged)
        onVariablesChanged();
}

void SkinViewBase::bindVar (const std::string& name, std::function<std::string()> getter,
                            std::function<void (const std::string&)> setter)
{
    ++writes;
    // Drops the map's value so that it cannot show through behind the binding. Binding a name
    // again replaces both functions.
    values.erase (name);
    bound[name] = {std::move (getter), std::move (setter)};
    varsWritten();
}

SkinViewBase::Vars SkinViewBase::variables() const
{
    auto all = values;
    // Bound values overwrite map entries of the same name, matching the precedence in var.
    for (const auto& [name, accessors] : bound)
        if (accessors.first)
            all[name] = accessors.first();
    return all;
}

bool SkinViewBase::hasPage (const std::string& id) const
{
    const auto pages = skin->pageIds();
    return std::find (pages.begin(), pages.end(), id) != pages.end();
}

bool SkinViewBase::canSetTo (const std::string&, const std::string&) const
{
    return true;
}

juce::LookAndFeel* SkinViewBase::menuLook() const
{
    // The provider may be unset or return null; both fall back to the component's own look.
    if (menuLookProvider)
        if (auto* look = menuLookProvider())
            return look;
    return &const_cast<SkinViewBase*> (this)->getLookAndFeel();
}

void SkinViewBase::followPage()
{
    const auto page = var ("ui.page");
    if (page.empty() || page == shownPage || !hasPage (page))
        return;
    // Asked only when the page would really change. After a refusal "ui.page" keeps its value
    // while the old page stays shown, so a later write of "ui.page" can try again.
    if (rebuildCheck && !rebuildCheck())
        return;
    // Set before the hook, so pageShown already names the new page inside showPage.
    shownPage = page;
    showPage (page);
}
} // namespace halvek::drums::skin
