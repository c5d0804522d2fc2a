// The skin view's tick (kit changes, rebuilds, hits, meters, the playing groove) and the painting
// of the page background.
#include "params/sets/ParamSet.h"
#include "skin/art/DecodedArt.h"
#include "skin/model/Visibility.h"
#include "skin/view/SkinView.h"

#include <cmath>
#include <mutex>

namespace halvek::drums::skin
{
namespace
{
// Advances the view by one tick and paints its background. A tick rebuilds the page if needed,
// lights widgets for new hits, steps the meters, follows the playing groove and refreshes last, so
// that the widgets show the tick's results. The hidden tick still polls and collects hits, but
// marks them as seen without lighting anything. Painting also prepares the scaled backgrounds of
// the skin's pages ahead of their being shown.
template <typename List> bool lists (const List& list, const std::string& name)
{
    return std::find (list.begin(), list.end(), name) != list.end();
}

// The piece id and articulation id a hit played, as the loaded kit names them (the articulation
// of the variant the piece plays).
std::pair<std::string, std::string> hitNames (KitSurface& surface, const KitSurface::Hit& hit)
{
    const auto* kit = surface.currentKit();
    const auto& e = hit.event;
    // An event that fits no piece of the current kit falls back to the name recorded with the hit,
    // without an articulation.
    if (kit == nullptr || e.piece < 0 || e.piece >= static_cast<int> (kit->pieces.size()))
        return {hit.pieceName, {}};
    const auto& piece = kit->pieces[static_cast<std::size_t> (e.piece)];
    const auto& playing = surface.variantIndices();
    // A piece beyond the end of the variant list plays variant 0.
    const int variant =
        e.piece < static_cast<int> (playing.size()) ? playing[static_cast<std::size_t> (e.piece)] : 0;
    if (variant < 0 || variant >= static_cast<int> (piece.variants.size()))
        return {piece.id, {}};
    const auto& articulations = piece.variants[static_cast<std::size_t> (variant)].articulations;
    if (e.articulation < 0 || e.articulation >= static_cast<int> (articulations.size()))
        return {piece.id, {}};
    return {piece.id, articulations[static_cast<std::size_t> (e.articulation)].id};
}
} // namespace

void SkinView::tickAt (double time)
{
    now = time;
    const int generation = surface.kitGeneration ? surface.kitGeneration() : -1;
    const bool held = pointerDown && pointerDown();
    // A new kit waits while the pointer is held or rebuilding is not allowed; the generations
    // still differ at the next tick, which tries again.
    const bool kitChanged = generation != builtKitGeneration && !held && rebuildAllowed();

    // Groove play was switched on with no groove loaded: show the grooves to choose from.
    if (surface.grooveRequests != seenGroovesRequest)
    {
        // Done before the page check below, so the grooves page is built in this same tick.
        seenGroovesRequest = surface.grooveRequests;
        setVar ("ui.page", "grooves");
    }

    // A page change rebuilds even while the pointer is held, unlike a new kit or a deferred
    // rebuild.
    if ((deferredShown && (kitChanged || !held)) || kitChanged || var ("ui.page") != builtPage())
        buildPage();

    surface.poll();
    surface.collectHits();
    // hitsSeen and hitsDropped are running totals, while hits holds what came after the dropped
    // ones. With 10 dropped and 7 seen, three are lost and reading resumes at 10; with 12 seen, it
    // starts at index 2.
    surface.hitsSeen = std::max (surface.hitsSeen, surface.hitsDropped);
    while (surface.hitsSeen < surface.hitsDropped + surface.hits.size())
    {
        lightFor (surface.hits[static_cast<std::size_t> (surface.hitsSeen - surface.hitsDropped)]);
        ++surface.hitsSeen;
    }

    for (auto& item : items)
        if (auto* tap = item->meterTap.get())
        {
            tap->rebind();
            // Tested after rebind, which may change the index; a negative one has no meter to
            // step.
            if (tap->index >= 0)
            {
                tap->left.tick (now);
                tap->right.tick (now);
            }
        }

    trackGroovePlay();
    refresh();
}

void SkinView::setWindowShowing (bool showing)
{
    hints.setWindowShowing (showing);
    windowShows = showing;
    // Nothing draws the meters while the window is out of sight: their taps let the engine's
    // meters go (at rest, the render then steps none), and take them again as the window shows.
    for (auto& item : items)
        if (auto* tap = item->meterTap.get())
            surface.showMeter (*tap, showing);
}

void SkinView::tickHidden (double time)
{
    now = time;
    // Hits seen while hidden light nothing: by the time the view shows they would be over.
    surface.poll();
    surface.collectHits();
    // Counts all collected hits as seen, so the next visible tick starts with newer ones.
    surface.hitsSeen = std::max (surface.hitsSeen, surface.hitsDropped + surface.hits.size());
    trackGroovePlay();
}

// Applies one hit to each matching rule of each widget. Where several rules of a widget match, the
// level and end time are merged and the last rule's frame stays.
void SkinView::lightFor (const KitSurface::Hit& hit)
{
    const auto [piece, articulation] = hitNames (surface, hit);
    for (auto& item : items)
    {
        const auto& element = item->element;
        if (element.type == "dropzone" && element.piece == piece)
            item->hitTime = now;
        for (const auto& rule : element.light)
        {
            if (!lists (rule.pieces, piece))
                continue;
            // An empty articulation list accepts every articulation, whereas an empty piece list
            // matches nothing.
            if (!rule.articulations.empty() && !lists (rule.articulations, articulation))
                continue;
            float level = 1.0f;
            // Even the softest hit stays visible: velocity 0 gives 0.35, 64 about 0.62 and 127
            // gives 1.
            if (rule.byVelocity)
                level = 0.35f + 0.65f * std::pow (std::clamp (hit.event.velocity / 127.0f, 0.0f, 1.0f), 1.3f);
            // A soft hit does not dim a light that is still on from a harder one.
            if (item->lightHit || now < item->lightUntil)
                level = std::max (level, item->lightLevel);
            item->lightLevel = level;
            // Keeps the later end: at 1000 with a hold of 80, a light due to last until 1150 still
            // does.
            item->lightUntil = std::max (now + rule.holdMs, item->lightUntil);
            item->lightHit = true;
            item->lightFrame = rule.frame;
        }
    }
}

void SkinView::trackGroovePlay()
{
    const auto* play = params.find ("groovePlay");
    if (play != nullptr && play->getValue() > 0.5f && !surface.grooveId().empty())
    {
        // Noted once per start or change of groove, not on each tick. Stopping clears
        // playingGroove, so starting the same groove again notes it anew.
        if (surface.grooveId() != playingGroove)
            surface.noteRecentGroove (surface.grooveId());
        playingGroove = surface.grooveId();
    }
    else
        playingGroove.clear();
}

std::pair<std::shared_ptr<ScaledSheet>, juce::Rectangle<float>> SkinView::backgroundSheet (const Page& p,
                                                                                           int layer)
{
    // Sheets are cached by page id and layer number, so the crop below is made on the first
    // request alone.
    auto& sheet = backgroundSheets[p.id + "#" + std::to_string (layer)];
    if (sheet == nullptr)
    {
        const auto& entry = p.background[static_cast<std::size_t> (layer)];
        const int scale = densityOf (entry.image);
        const auto& image = imageFor (entry.image);
        // Offset and view size are in view units and the image in pixels: at density 2, an offset
        // of 10 starts at pixel 20.
        const auto crop = image.isValid()
                              ? image.getClippedImage ({entry.offset.x * scale, entry.offset.y * scale,
                                                        getWidth() * scale, getHeight() * scale})
                              : juce::Image();
        sheet = std::make_shared<ScaledSheet> (crop, 1);
    }
    const int scale = densityOf (p.background[static_cast<std::size_t> (layer)].image);
    const auto& cropped = sheet->image();
    // Measured from the crop, which is smaller than the view where the image ends early, and
    // divided by the density to return to view units.
    return {sheet,
            {0.0f, 0.0f, static_cast<float> (cropped.getWidth()) / static_cast<float> (scale),
             static_cast<float> (cropped.getHeight()) / static_cast<float> (scale)}};
}

void SkinView::paint (juce::Graphics& g)
{
    followDrawScale (g.getInternalContext().getPhysicalPixelScaleFactor());
    g.fillAll (juce::Colour (0xff000000));
    if (background != nullptr && backgroundArea.getWidth() > 0.0f && backgroundArea.getHeight() > 0.0f)
        background->draw (g, *this, 0, backgroundArea.getX(), backgroundArea.getY(),
                          backgroundArea.getWidth(), backgroundArea.getHeight(), 1.0f);
    prepareBackgrounds (g);
}

void SkinView::prepareBackgrounds (juce::Graphics& g)
{
    const auto area = ScaledSheet::physicalArea (*this, getLocalBounds().toFloat(),
                                                 g.getInternalContext().getPhysicalPixelScaleFactor());
    // Warming depends on the physical size and place, so repaints with an unchanged area skip it.
    if (area == lastPaintArea)
        return;
    lastPaintArea = area;
    const auto& vars = variables();
    for (const auto& p : skin().pages)
        for (std::size_t i = 0; i < p.background.size(); ++i)
        {
            // The first visible layer of a page is the one considered; both breaks below end the
            // search there, ready or not.
            const auto& layer = p.background[i];
            if (!visible (layer.visibleWhen, vars))
                continue;
            const auto entry = skin().images.find (layer.image);
            if (entry == skin().images.end() || entry->second.decoded == nullptr)
                break;
            bool ready = false;
            // Tries the lock without waiting, so painting does not stall behind a decode in
            // progress; a lock not obtained counts as not ready.
            if (std::unique_lock lock (entry->second.decoded->mutex, std::try_to_lock); lock.owns_lock())
                ready = entry->second.decoded->decoded;
            if (ready)
            {
                const auto [sheet, rect] = backgroundSheet (p, static_cast<int> (i));
                sheet->warm (g, *this, 0, rect.getX(), rect.getY(), rect.getWidth(), rect.getHeight());
            }
            break;
        }
}
} // namespace halvek::drums::skin
