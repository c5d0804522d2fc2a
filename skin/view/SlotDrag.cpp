// Dragging an insert slot button onto another slot of its chain moves the insert there.
#include "skin/model/Visibility.h"
#include "skin/view/InsertMoves.h"
#include "skin/view/SkinView.h"
#include "skin/view/StateWiring.h"

#include <cmath>

namespace halvek::drums::skin
{
namespace
{
// Turns a drag of an insert slot button into a move within its channel's chain. The shared drag
// state carries everything: mouseDrag starts the drag past a small distance and updates the target
// on later moves, paintOverChildren draws the ghost and indicator from it, and mouseUp clears it
// and carries out the move. The source, channel, source slot and press position must be in drag
// before the first mouseDrag, which does nothing while the source is null.
constexpr int dragThreshold = 4;
constexpr int repaintMargin = 3;
constexpr int catchMargin = 6;
constexpr float ghostScale = 2.0f;
constexpr float ghostOpacity = 0.75f;
constexpr juce::uint32 indicatorColour = 0xffd6b778;

bool occupied (const std::string& kind)
{
    return ! kind.empty() && kind != "empty";
}

// "<text>.<digits>.<text>": an insert parameter bind, whose variables are expanded first.
bool hasSlotForm (const std::string& bind)
{
    // Needs at least one digit between the dots and some text after the second: "a.2.b" passes,
    // "a..b" and "a.2." fail.
    const auto first = bind.find ('.');
    if (first == std::string::npos || first == 0)
        return false;
    auto end = first + 1;
    while (end < bind.size() && std::isdigit (static_cast<unsigned char> (bind[end])))
        ++end;
    return end > first + 1 && end + 1 < bind.size() && bind[end] == '.';
}

// A "slot" key: anything ending in "." and digits.
bool endsInSlotNumber (const std::string& slot)
{
    // Counts digits from the end; the size check keeps an all-digit text such as "12" from reading
    // before its start.
    std::size_t digits = 0;
    while (digits < slot.size() && std::isdigit (static_cast<unsigned char> (slot[slot.size() - 1 - digits])))
        ++digits;
    return digits > 0 && digits < slot.size() && slot[slot.size() - 1 - digits] == '.';
}
} // namespace

// Gives one rectangle per slot, indexed by slot number, in the view's coordinates. The first pass
// places the visible slot buttons, the second widens each to cover the other visible widgets of
// that slot, so that the whole row takes the drop.
std::vector<juce::Rectangle<int>> SkinView::slotRects (const std::string& channel) const
{
    std::vector<juce::Rectangle<int>> rects;
    for (const auto& item : items)
    {
        std::string itemChannel;
        int slot = -1;
        if (item->component->isVisible() && insertSlotOf (*item, itemChannel, slot) && itemChannel == channel && slot >= 0)
        {
            // Buttons may come in any order: slot 3 seen first leaves 0 to 2 as empty rectangles,
            // which callers have to skip.
            if (rects.size() <= static_cast<std::size_t> (slot))
                rects.resize (static_cast<std::size_t> (slot) + 1);
            rects[static_cast<std::size_t> (slot)] = getLocalArea (item->component.get(), item->component->getLocalBounds());
        }
    }
    for (const auto& item : items)
    {
        if (! item->component->isVisible())
            continue;
        const auto& e = item->element;
        const auto slotKey = endsInSlotNumber (e.slot) ? expandVars (e.slot) : std::string();
        const auto bind = hasSlotForm (e.bind) ? expandVars (e.bind) : e.bind;
        const auto area = getLocalArea (item->component.get(), item->component->getLocalBounds());
        for (std::size_t i = 0; i < rects.size(); ++i)
        {
            if (rects[i].isEmpty())
                continue;
            const auto name = channel + "." + std::to_string (i);
            // The closing dot keeps slot 1 from claiming the binds of slot 12.
            if ((! slotKey.empty() && slotKey == name) || bind.starts_with ("insert:" + name + "."))
                rects[i] = rects[i].getUnion (area);
        }
    }
    return rects;
}

void SkinView::updateDropTarget()
{
    // Cleared first, so that each early return below means there is nowhere to drop.
    drag.target = -1;
    const auto rects = slotRects (drag.channel);
    juce::Rectangle<int> all;
    int first = -1;
    for (std::size_t i = 0; i < rects.size(); ++i)
        if (! rects[i].isEmpty())
        {
            all = all.isEmpty() ? rects[i] : all.getUnion (rects[i]);
            if (first < 0)
                first = static_cast<int> (i);
        }
    if (first < 0)
        return;
    const auto p = drag.current;
    // The margin widens the catch area above and below the chain, not to its sides.
    if (p.x < all.getX() || p.x >= all.getRight() || p.y < all.getY() - catchMargin || p.y >= all.getBottom() + catchMargin)
        return;

    // Picks the last slot whose top is at or above the pointer, so a gap between rows belongs to
    // the row above. Starting from the first slot covers the margin over the chain.
    int e = first;
    for (std::size_t i = 0; i < rects.size(); ++i)
        if (! rects[i].isEmpty() && p.y >= rects[i].getY())
            e = static_cast<int> (i);
    const auto& r = rects[static_cast<std::size_t> (e)];
    if (! occupied (surface.insertTypeAt (drag.channel, e)))
    {
        drag.target = e;
        drag.ontoEmpty = true;
        drag.indicator = { all.getX(), r.getY(), all.getWidth(), r.getHeight() };
        return;
    }
    // From here e is a gap between slots: the lower half of a row means the gap after it.
    if (p.y >= r.getY() + r.getHeight() / 2)
        ++e;
    // Taking the source out shifts later slots down by one. Source 1 dropped in gap 3 lands on
    // slot 2; gaps 1 and 2 both give 1, its own place, so nothing moves.
    const int onto = drag.sourceSlot < e ? e - 1 : e;
    if (onto == drag.sourceSlot)
        return;
    drag.target = onto;
    drag.ontoEmpty = false;
    int y = 0;
    const auto count = static_cast<int> (rects.size());
    if (e == 0)
        y = rects.front().getY();
    else if (e >= count)
        y = rects.back().getBottom();
    else
        y = (rects[static_cast<std::size_t> (e - 1)].getBottom() + rects[static_cast<std::size_t> (e)].getY()) / 2;
    drag.indicator = { all.getX(), y - 1, all.getWidth(), 2 };
}

juce::Rectangle<int> SkinView::dragArea() const
{
    if (! drag.dragging)
        return {};
    auto area = drag.sourceBounds.withPosition (drag.current - drag.grab);
    if (drag.target >= 0 && ! drag.indicator.isEmpty())
        area = area.getUnion (drag.indicator);
    return area.expanded (repaintMargin);
}

void SkinView::mouseDrag (const juce::MouseEvent& e)
{
    if (drag.source == nullptr || e.originalComponent != drag.source)
        return;
    // Taken before the state changes, so that the ghost's old place is repainted along with the
    // new one.
    const auto before = dragArea();
    drag.current = e.getEventRelativeTo (this).getPosition();
    if (! drag.dragging)
    {
        // The distance is cut to a whole number: 3.9 pixels count as 3 and start nothing, while 3
        // across and 3 down (4.2) do.
        if (static_cast<int> (std::hypot (drag.current.x - drag.down.x, drag.current.y - drag.down.y)) < dragThreshold)
            return;
        drag.dragging = true;
        drag.sourceBounds = getLocalArea (drag.source, drag.source->getLocalBounds());
        // Where in the button the press fell; subtracting it from the pointer position keeps the
        // ghost from jumping.
        drag.grab = drag.down - drag.sourceBounds.getPosition();
        drag.ghost = drag.source->createComponentSnapshot (drag.source->getLocalBounds(), true, ghostScale);
    }
    updateDropTarget();
    repaint (before.getUnion (dragArea()));
}

void SkinView::mouseUp (const juce::MouseEvent& e)
{
    // Must come before the reset, since dragArea is empty once dragging is false.
    const auto area = dragArea();
    const auto done = std::exchange (drag, {});
    if (! done.dragging || e.originalComponent != done.source)
        return;
    repaint (area);
    if (done.target < 0 || surface.attached().insertHost == nullptr)
        return;
    if (! moveInsert (*surface.attached().insertHost, done.channel, done.sourceSlot, done.target))
        return;
    // Applies the assignment of the button at the target slot, so the variable it sets follows the
    // insert to its new place.
    for (const auto& item : items)
    {
        std::string channel;
        int slot = -1;
        std::string name, value;
        if (insertSlotOf (*item, channel, slot) && channel == done.channel && slot == done.target
            && parseUiAssignment (item->element.set, name, value))
            setVar (name, value);
    }
}

void SkinView::paintOverChildren (juce::Graphics& g)
{
    if (! drag.dragging)
        return;
    // Drawn before the ghost, which therefore lies on top. An outline marks an empty slot to fill,
    // a solid bar the gap to insert at.
    if (drag.target >= 0)
    {
        g.setColour (juce::Colour (indicatorColour));
        if (drag.ontoEmpty)
            g.drawRect (drag.indicator, 2);
        else
            g.fillRect (drag.indicator);
    }
    if (drag.ghost.isValid())
    {
        g.setOpacity (ghostOpacity);
        g.drawImage (drag.ghost, drag.sourceBounds.withPosition (drag.current - drag.grab).toFloat());
    }
}
} // namespace halvek::drums::skin
