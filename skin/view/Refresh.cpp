// Refresh: the shown background layer, then every placed item brought in line with the model.
#include "skin/model/Visibility.h"
#include "skin/view/ItemRefresh.h"
#include "skin/view/SkinView.h"

namespace halvek::drums::skin
{
void SkinView::refresh()
{
    const bool ready = rebuildAllowed();
    if (ready && ! deferredShown)
        deferredShown = std::any_of (deferred.begin(), deferred.end(), [this] (const Element& e) { return shows (e); });
    if (deferredShown && ! (pointerDown && pointerDown()))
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
    ItemRefresh step { *this, item, ready, changed };
    step.visibility();
    step.widgetSteps();
}
} // namespace halvek::drums::skin
