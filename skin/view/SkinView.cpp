// The skin view's construction, variables and page builds.
#include "skin/view/SkinView.h"

#include "skin/art/ArtDecoding.h"
#include "skin/art/DecodedArt.h"
#include "skin/model/ArtNames.h"

#include <algorithm>

namespace halvek::drums::skin
{
// Builds one skin page at a time from the document and replaces it whenever another is asked for.
// Construction stores the variables and sorts the art before the first build, because the build
// reads "ui.page" to choose its page and the on-demand set to decide which images to drop. Each
// build plans the page, clears the old widgets, decodes art, places the visible elements and
// defers the hidden ones, then stacks and refreshes. The kit surface and parameters are held by
// reference and must outlive the view.
SkinView::SkinView (KitSurface& kitSurface, ParamSet& parameterSet, std::shared_ptr<const SkinDocument> document)
    : SkinViewBase (std::move (document)), surface (kitSurface), params (parameterSet)
{
    look.applyStyle (skin().style);
    setLookAndFeel (&look);
    setUpVariables();
    collectOnDemandArt();
    pointerDown = [this] { return isMouseButtonDown (true); };
    // A request made before the view existed does not switch its page.
    seenGroovesRequest = surface.grooveRequests;
    installMenuHooks();
    onAddGrooves = [this] { addGrooves(); };
    setSize (std::max (skin().canvasWidth, 1), std::max (skin().canvasHeight, 1));
    buildPage();
}

SkinView::~SkinView()
{
    // A learn in progress lives in the surface's drum maps, which outlast this view, so it is
    // ended here.
    cancelLearn();
    clearItems();
    // JUCE does not own the look, so the view lets go of it before the member is destroyed.
    setLookAndFeel (nullptr);
    noteDrawScale (this, 0.0f);
}

void SkinView::setUpVariables()
{
    // The first page is stored ahead of the skin's own variables and the surface's defaults, so
    // either of those can still name another starting page.
    if (! skin().pages.empty())
        storeVar ("ui.page", skin().pages.front().id);
    for (const auto& [name, value] : skin().vars)
        storeVar (name, value);
    for (const auto& [name, value] : surface.uiDefaults)
        storeVar (name, value);
    if (surface.userGroovesFolder != juce::File())
        storeVar ("ui.canAddGrooves", "1");
}

void SkinView::collectOnDemandArt()
{
    ArtNames needed;
    if (! skin().style.popupImage.empty())
        needed.insert (skin().style.popupImage);
    const auto sortElement = [&] (const Element& element)
    {
        auto names = elementArt (element);
        (isConditional (element) ? onDemandArt : needed).merge (names);
    };
    for (const auto& p : skin().pages)
    {
        for (const auto& layer : p.background)
            (layer.visibleWhen.empty() ? needed : onDemandArt).insert (layer.image);
        for (const auto& element : p.elements)
            sortElement (element);
    }
    for (const auto& element : skin().overlay)
        sortElement (element);
    // One unconditional use anywhere outweighs conditional ones: an image shown conditionally on
    // one page and always on another is not released between builds.
    for (const auto& name : needed)
        onDemandArt.erase (name);
}

bool SkinView::hasPage (const std::string& id) const
{
    return std::any_of (skin().pages.begin(), skin().pages.end(), [&] (const Page& p) { return p.id == id; });
}

// The id is not needed here, since buildPage reads "ui.page" itself.
void SkinView::showPage (const std::string&)
{
    buildPage();
}

void SkinView::beforeWrite (const std::string& name, const std::string& value)
{
    // This runs before the write, so var still gives the old value; writing the same page again
    // leaves a learn running.
    if ((name == "ui.page" || name == "ui.settingsPage") && var (name) != value)
        cancelLearn();
}

void SkinView::cancelLearn()
{
    surface.drumMaps.cancelLearn();
}

void SkinView::setRebuildCheck (std::function<bool()> check)
{
    SkinViewBase::setRebuildCheck (std::move (check));
    for (auto& item : items)
        item->visibilitySettled = false;
    refresh();
}

void SkinView::clearItems()
{
    // Attachments refer to the widgets, so they go before the widgets are destroyed.
    attachments.clear();
    while (! items.empty())
    {
        auto& item = *items.back();
        for (auto* companion : { item.searchBox.get(), item.filter.get(), item.spinner.get(), item.pill.get() })
            if (companion != nullptr)
                removeChildComponent (companion);
        if (item.component != nullptr)
            removeChildComponent (item.component.get());
        // Destroys the item that the reference above points into, so it must come last in the
        // loop.
        items.pop_back();
    }
    visibilities.clear();
    removeAllChildren();
}

void SkinView::buildPage()
{
    const auto id = var ("ui.page");
    const auto plan = planPage (id);
    // The first build never waits. Later, if page B's art is not decoded yet, page A stays up and
    // is still reported as shown, and buildPage has to be called again to finish the switch.
    if (built && wantsArtOffThread() && ! decodePageArt (plan))
    {
        setPageShown (shownPageId);
        return;
    }

    clearItems();
    builtKitGeneration = surface.kitGeneration ? surface.kitGeneration() : -1;
    shownPageId = id;
    built = true;
    // The editor reports pages asked for that are not up; an unknown page shows the overlay alone.
    if (plan.page != nullptr)
        setPageShown (id);
    // Forget what was seen for the old page, so that the refresh at the end starts afresh.
    backgroundLayer = -1;
    background.reset();
    seenChangeCount = -1;
    page = plan.page;
    deferred.clear();
    deferredVisibility.clear();
    deferredShown = false;

    decodeArt (skin(), plan.art);

    placing = true;
    placedSheets = 0;
    for (std::size_t i = 0; i < plan.elements.size(); ++i)
    {
        // Hidden elements get no widget at all; they are kept aside until one of them has to show.
        if (plan.hidden[i])
            deferred.push_back (plan.elements[i]);
        else
            place (plan.elements[i]);
    }
    placing = false;
    settleGrooveBrowsers();
    for (auto& item : items)
        placeGrooveSearch (*item);

    releaseOnDemandArt (plan);
    // Records the placing order in each item; stacking sorts a separate list and leaves this one
    // alone.
    for (std::size_t i = 0; i < items.size(); ++i)
        items[i]->order = static_cast<int> (i);
    stackItems();
    hints.rescan();
    refresh();
    repaint();
}

void SkinView::releaseOnDemandArt (const PagePlan& plan)
{
    for (const auto& name : onDemandArt)
    {
        // Art the new page needs stays, and a name the skin has no image for has nothing to free.
        const auto entry = skin().images.find (name);
        if (plan.art.contains (name) || entry == skin().images.end())
            continue;
        imageCache.erase (name);
        imageDensity.erase (name);
        // Sheets are keyed with the image name after a "#", so every sheet of this image matches,
        // whatever comes before it.
        const auto suffix = "#" + name;
        std::erase_if (sheets, [&] (const auto& kept) { return kept.first.ends_with (suffix); });
        for (const auto& p : skin().pages)
            for (std::size_t layer = 0; layer < p.background.size(); ++layer)
                if (p.background[layer].image == name && ! (&p == page && static_cast<int> (layer) == backgroundLayer))
                    backgroundSheets.erase (p.id + "#" + std::to_string (layer));
        // Only tries the lock: if another thread holds the image, its pixels are kept rather than
        // making the message thread wait. The flag is cleared together with the pixels, so a later
        // decode knows to load them again.
        if (auto& decoded = entry->second.decoded)
            if (std::unique_lock lock (decoded->mutex, std::try_to_lock); lock.owns_lock())
            {
                decoded->pixels = {};
                decoded->decoded = false;
            }
    }
}

void SkinView::stackItems()
{
    std::vector<Item*> byLayer;
    for (auto& item : items)
        byLayer.push_back (item.get());
    // Stable, so items on the same layer keep their placing order: layers 1, 0, 1 stack as second,
    // first, third, with the last one on top.
    std::stable_sort (byLayer.begin(), byLayer.end(),
                      [] (const Item* a, const Item* b) { return a->element.layer < b->element.layer; });
    for (auto* item : byLayer)
        item->component->toFront (false);
    // A second pass, so that companions end up above every widget, including those on higher
    // layers.
    for (auto* item : byLayer)
        for (auto* companion : { item->filter.get(), item->searchBox.get(), item->pill.get(), item->spinner.get() })
            if (companion != nullptr)
                companion->toFront (false);
}

void installSkinView()
{
    skinFormat().makeView = [] (KitSurface& surface, ParamSet& params, std::shared_ptr<const SkinDocument> skin)
    { return std::unique_ptr<SkinViewBase> (new SkinView (surface, params, std::move (skin))); };
}
} // namespace halvek::drums::skin
