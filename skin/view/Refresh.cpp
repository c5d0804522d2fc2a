// Refresh: the shown background layer, then every placed item brought in line with the model.
#include "skin/model/Visibility.h"
#include "skin/view/ItemRefresh.h"
#include "skin/view/SkinView.h"

#include <utility>

namespace halvek::drums::skin
{
void SkinView::refresh()
{
    const bool ready = rebuildAllowed();
    if (ready && !deferredShown)
        deferredShown =
            std::any_of (deferred.begin(), deferred.end(), [this] (const Element& e) { return shows (e); });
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
    // Items that share an expression take the first one's answer within this refresh.
    ++refreshCount;
    for (auto& item : items)
        refreshItem (*item, ready, changed);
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
