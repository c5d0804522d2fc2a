// Refresh: the shown background layer, then every placed item brought in line with the model.
#include "skin/model/Visibility.h"
#include "skin/texts/StateTexts.h"
#include "skin/view/ItemRefresh.h"
#include "skin/view/SkinView.h"

#include <utility>

namespace halvek::drums::skin
{
void SkinView::refresh()
{
    const bool ready = rebuildAllowed();
    // Items that share an expression take the first one's answer within this refresh.
    ++refreshCount;
    if (ready && !deferredShown)
        deferredShown = deferredElementShows (ready);
    if (deferredShown && !(pointerDown && pointerDown()))
        return;

    refreshBackground();

    bool changed = false;
    if (ready)
    {
        const auto count = static_cast<std::int64_t> (surface.revision);
        changed = count != seenChangeCount;
        seenChangeCount = count;
    }
    for (auto& item : items)
        refreshItem (*item, ready, changed);
}

bool SkinView::answer (SharedVisibility& shared, bool ready) const
{
    if (shared.evaluatedIn == refreshCount)
        return shared.value;
    const auto writes = variableWrites();
    if (shared.evaluatedIn == 0 || !shared.readVariablesOnly || shared.variableWritesSeen != writes)
    {
        bool variablesOnly = true;
        shared.value = shared.expression.eval (
            [this, ready, &variablesOnly] (const std::string& name)
            {
                if (!ready && name.starts_with ("piece:"))
                {
                    variablesOnly = false;
                    return std::string ("?");
                }
                if (auto text = surfaceStateText (surface, name))
                {
                    variablesOnly = false;
                    return std::move (*text);
                }
                bool fromGetter = false;
                auto value = var (name, fromGetter);
                variablesOnly = variablesOnly && !fromGetter;
                return value;
            });
        shared.readVariablesOnly = variablesOnly;
        shared.variableWritesSeen = writes;
        ++evaluations;
    }
    shared.evaluatedIn = refreshCount;
    return shared.value;
}

bool SkinView::deferredElementShows (bool ready)
{
    deferredVisibility.resize (deferred.size());
    for (std::size_t i = 0; i < deferred.size(); ++i)
    {
        const auto& when = deferred[i].visibleWhen;
        if (when.empty())
            return true;
        auto& shared = deferredVisibility[i];
        const bool expands = when.find ("${") != std::string::npos;
        if (shared == nullptr && !expands)
            shared = visibilityFor (when);
        if (answer (expands ? *visibilityFor (expandVars (when)) : *shared, ready))
            return true;
    }
    return false;
}

bool SkinView::staysHidden (Item& item, bool ready) const
{
    // An expression that expands variables may read otherwise by now; visibility() sees to it.
    auto* shared = item.visibility.get();
    if (shared == nullptr || item.visibilityExpands || item.component == nullptr ||
        item.component->isVisible())
        return false;
    // As visibility() leaves a settled item that names pieces while the surface is not ready.
    if (!ready && item.visibilityNamesPieces && item.visibilitySettled)
        return true;
    return !answer (*shared, ready);
}

std::shared_ptr<SkinView::SharedVisibility> SkinView::visibilityFor (const std::string& expanded)
{
    auto& shared = visibilities[expanded];
    if (shared == nullptr)
        shared = std::make_shared<SharedVisibility> (SharedVisibility{VisibleWhen (expanded)});
    return shared;
}

void SkinView::refreshBackground()
{
    const int layer = visibleLayer();
    if (layer == backgroundLayer)
        return;
    backgroundLayer = layer;
    background.reset();
    backgroundArea = {};
    if (layer >= 0)
        std::tie (background, backgroundArea) = backgroundSheet (*page, layer);
    repaint();
}

void SkinView::refreshItem (Item& item, bool ready, bool changed)
{
    // Most items of a page are hidden (other tabs, pieces, slots): those cost one look each.
    if (item.hiddenRefreshed && staysHidden (item, ready))
        return;
    ItemRefresh{*this, item, ready, changed}.visibility();
    // A hidden widget is brought up to date once as it hides (its steps also hide its companions)
    // and again, as after a change of the surface, in the refresh that shows it, before it is drawn.
    const bool shows = item.component->isVisible();
    if (!shows && item.hiddenRefreshed)
        return;
    const bool reshown = shows && std::exchange (item.hiddenRefreshed, false);
    if (!shows)
        item.hiddenRefreshed = true;
    ItemRefresh{*this, item, ready, changed || (reshown && ready)}.widgetSteps();
}
} // namespace halvek::drums::skin
