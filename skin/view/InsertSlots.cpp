// Presses on the skin view and its insert slot buttons: a modifier click or double click switches
// an insert's bypass, a right or control click opens the automation menu of the control.
#include "skin/view/SkinView.h"
#include "skin/view/StateWiring.h"

#include <cctype>

namespace halvek::drums::skin
{
namespace
{
// Finds out whether a pressed component is an insert slot button and turns the press into a bypass
// switch, an automation menu or the start of a drag. A slot is recognised by the state id its
// image follows, which also yields the channel and slot number. mouseDown tries bypass first, then
// the menu, then the drag, and each step that applies ends the handling.
constexpr std::string_view slotPrefix = "insert:";
constexpr std::string_view slotSuffix = ".state";

// "insert:<channel>.<digits>.state", the channel free text.
bool isSlotStateId (std::string_view id)
{
    // Fourteen characters are the prefix, the suffix and one more, so the two cannot overlap.
    // "insert:a.3.state" passes with one digit after the dot; "insert:a.state" fails for lack of
    // digits.
    if (id.size() < 14 || ! id.starts_with (slotPrefix) || ! id.ends_with (slotSuffix))
        return false;
    const auto body = id.substr (0, id.size() - slotSuffix.size());
    std::size_t digits = 0;
    // The cast matters because isdigit is undefined for negative char values.
    while (digits < body.size() && std::isdigit (static_cast<unsigned char> (body[body.size() - 1 - digits])))
        ++digits;
    return digits > 0 && digits < body.size() && body[body.size() - 1 - digits] == '.';
}

bool occupied (const std::string& kind)
{
    return ! kind.empty() && kind != "empty";
}
} // namespace

bool isInsertSlotButton (const Element& element)
{
    return element.type == "button" && isSlotStateId (element.imageBy.value);
}

bool SkinView::insertSlotOf (const Item& item, std::string& channel, int& slot) const
{
    if (! isInsertSlotButton (item.element))
        return false;
    // The pattern was tested on the text before expansion, so the channel may hold variables while
    // the slot number has to be written out as digits.
    const auto id = expandVars (item.element.imageBy.value);
    if (id.size() < slotPrefix.size() + slotSuffix.size())
        return false;
    const auto body = id.substr (slotPrefix.size(), id.size() - slotPrefix.size() - slotSuffix.size());
    // The last dot is the separator, as a channel may contain dots itself: "a.b.2" gives channel
    // "a.b" and slot 2.
    const auto dot = body.rfind ('.');
    if (dot == std::string::npos)
        return false;
    channel = body.substr (0, dot);
    slot = juce::String (body.substr (dot + 1)).getIntValue();
    return true;
}

bool SkinView::toggleInsertBypass (juce::Component& component)
{
    for (const auto& item : items)
    {
        std::string channel;
        int slot = -1;
        if (item->component.get() != &component || ! insertSlotOf (*item, channel, slot))
            continue;
        // False for an empty slot lets mouseDown go on and treat the press as a menu click or a
        // plain one.
        if (! occupied (surface.insertTypeAt (channel, slot)))
            return false;
        const auto id = std::string (slotPrefix) + channel + "." + std::to_string (slot) + ".bypass";
        surface.setStateValue (id, surface.stateValue (id) > 0.5f ? 0.0f : 1.0f);
        refresh();
        return true;
    }
    return false;
}

void SkinView::mouseDown (const juce::MouseEvent& e)
{
    const auto& mods = e.mods;
    const bool menuClick = mods.isRightButtonDown() || mods.isCtrlDown();
    // The skin's widgets hand their menu clicks to the view themselves; as a listener of a slot
    // button the view would see them twice.
    if (menuClick && e.eventComponent != this)
        return;
    // Cleared ahead of the returns below, so a press that starts nothing does not keep the source
    // of an earlier drag or swallowed click.
    drag = {};
    swallowedClick = nullptr;
    auto* source = e.originalComponent;
    if (source == nullptr)
        return;
    // A control click with the left button counts both as a bypass click and as a menu click: it
    // switches an occupied slot and opens the menu elsewhere.
    const bool bypassClick = mods.isShiftDown() || mods.isAltDown() || mods.isCommandDown()
                             || (mods.isCtrlDown() && ! mods.isRightButtonDown());
    if (bypassClick && toggleInsertBypass (*source))
    {
        swallowedClick = source;
        return;
    }
    if (menuClick)
    {
        showAutomationMenu (*source);
        return;
    }
    for (const auto& item : items)
    {
        if (item->component.get() != source)
            continue;
        std::string channel;
        int slot = -1;
        if (insertSlotOf (*item, channel, slot) && occupied (surface.insertTypeAt (channel, slot)))
        {
            drag.source = source;
            drag.channel = channel;
            drag.sourceSlot = slot;
            // Converted to the view's coordinates, since the event's own position is relative to
            // the component that received it.
            drag.down = e.getEventRelativeTo (this).getPosition();
        }
        return;
    }
}

void SkinView::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.originalComponent != nullptr)
        toggleInsertBypass (*e.originalComponent);
}
} // namespace halvek::drums::skin
