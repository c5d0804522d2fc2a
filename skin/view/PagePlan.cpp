// The page plan: what a page build places, what is hidden now, and the art it waits for.
#include "core/threads/BackgroundPool.h"
#include "skin/art/DecodedArt.h"
#include "skin/model/ArtNames.h"
#include "skin/model/Repeat.h"
#include "skin/model/Visibility.h"
#include "skin/texts/StateTexts.h"
#include "skin/view/SkinView.h"

#include <mutex>

namespace halvek::drums::skin
{
namespace
{
// The first layer whose expression holds on the variables; -1 when none.
int firstVisibleLayer (const Page& page, const SkinViewBase& view)
{
    // The list order is the priority: the first layer that holds wins and later ones are not
    // asked. Names resolve through var() here, not through stateText() as in shows().
    for (std::size_t i = 0; i < page.background.size(); ++i)
        if (evalVisible (page.background[i].visibleWhen, [&] (const std::string& name) { return view.var (name); }))
            return static_cast<int> (i);
    return -1;
}
} // namespace

// An unknown id leaves plan.page null, and the plan then holds just the overlay. The page pointer
// leads into the skin, so it is good for as long as that skin is held.
SkinView::PagePlan SkinView::planPage (const std::string& id) const
{
    PagePlan plan;
    for (const auto& p : skin().pages)
        if (p.id == id)
            plan.page = &p;

    const auto add = [&] (const Element& element)
    {
        if (element.type != "repeat")
        {
            plan.elements.push_back (element);
            return;
        }
        for (auto& copy : expandRepeat (element, repeatRows (element.list)))
            plan.elements.push_back (std::move (copy));
    };
    if (plan.page != nullptr)
        for (const auto& element : plan.page->elements)
            add (element);
    for (const auto& element : skin().overlay)
        add (element);

    // Sized after the last add(), since hidden[i] answers for elements[i].
    plan.hidden.assign (plan.elements.size(), false);
    if (plan.page != nullptr)
        if (const int layer = firstVisibleLayer (*plan.page, *this); layer >= 0)
            plan.art.insert (plan.page->background[static_cast<std::size_t> (layer)].image);
    if (! skin().style.popupImage.empty())
        plan.art.insert (skin().style.popupImage);
    for (std::size_t i = 0; i < plan.elements.size(); ++i)
    {
        const auto& element = plan.elements[i];
        // An element hidden now stays in the plan with its flag set but adds none of its art, so
        // the page does not wait for pictures it will not show yet.
        if (isConditional (element) && ! shows (element))
        {
            plan.hidden[i] = true;
            continue;
        }
        plan.art.merge (elementArt (element));
    }
    return plan;
}

// Without a kit, or for a list name not matched below, the result is empty.
std::vector<RepeatItem> SkinView::repeatRows (const std::string& list) const
{
    std::vector<RepeatItem> rows;
    const auto* kit = surface.currentKit();
    if (kit == nullptr)
        return rows;
    if (list == "triggers")
        for (const auto& row : surface.pieceRows())
            rows.push_back ({ row.triggerId, row.triggerName });
    else if (list == "pieces")
        for (const auto& piece : surface.pieceList())
            rows.push_back ({ piece.id, piece.name });
    else if (list == "buses")
        for (const auto& bus : kit->buses)
            rows.push_back ({ bus.id, bus.name });
    return rows;
}

bool SkinView::shows (const Element& element) const
{
    if (element.visibleWhen.empty())
        return true;
    // Variables are expanded in the text first, so one can supply part of a state name.
    return evalVisible (expandVars (element.visibleWhen), [this] (const std::string& name) { return stateText (name); });
}

// Gives true once the plan's art is decoded; otherwise the caller has to ask again.
bool SkinView::decodePageArt (const PagePlan& plan)
{
    // While a job runs nothing more is queued, even for another plan.
    if (artDecodeBusy != nullptr && artDecodeBusy->load())
        return false;
    std::vector<const Art*> missing;
    // A name without an image entry is passed over, so it does not hold the page back.
    for (const auto& name : plan.art)
        if (const auto entry = skin().images.find (name); entry != skin().images.end())
            if (! DecodedArt::isDecoded (entry->second))
                missing.push_back (&entry->second);
    if (missing.empty())
        return true;

    // Set before the job is queued, so a call made straight after this one already finds it busy.
    artDecodeBusy = std::make_shared<std::atomic<bool>> (true);
    // The job holds the skin, so the entries it decodes outlive it, and the pool: a pool nobody
    // else holds would drop the queued job with its last holder, and the page would never build.
    auto pool = backgroundPool();
    pool->addJob ([pool, document = sharedDocument(), missing, busy = artDecodeBusy]
                  {
                      for (const auto* entry : missing)
                          DecodedArt::image (*entry);
                      // Cleared after the last decode, so a call that reads false finds the job's
                      // work finished.
                      busy->exchange (false);
                  });
    return false;
}

// In "piece:${ui.pad}.name" open is 6 and close 14, so var() is asked for "ui.pad", prefix
// included, and the scan resumes at 15. Inserted values are not scanned again.
std::string SkinView::expandVars (const std::string& text) const
{
    if (text.find ("${") == std::string::npos)
        return text;
    std::string out;
    std::size_t at = 0;
    for (;;)
    {
        const auto open = text.find ("${ui.", at);
        const auto close = open == std::string::npos ? std::string::npos : text.find ('}', open);
        // An opening without its brace stays in the text as written, as does a "${" that "ui."
        // does not follow.
        if (close == std::string::npos)
            break;
        out.append (text, at, open - at);
        out += var (text.substr (open + 2, close - open - 2));
        at = close + 1;
    }
    out.append (text, at, std::string::npos);
    return out;
}

std::string SkinView::stateText (const std::string& key) const
{
    // Qualified in full because the plain name would find this member instead of the free
    // function.
    return halvek::drums::skin::stateText (surface, key, [this] (const std::string& name) { return var (name); });
}

int SkinView::visibleLayer() const
{
    return page != nullptr ? firstVisibleLayer (*page, *this) : -1;
}
} // namespace halvek::drums::skin
