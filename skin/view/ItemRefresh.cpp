// The per-item refresh steps.
#include "skin/view/ItemRefresh.h"

#include "params/ids/InsertParameterId.h"
#include "skin/model/Visibility.h"

#include <cmath>

namespace halvek::drums::skin
{
long ItemRefresh::nearest (float value)
{
    return std::lround (value);
}

void ItemRefresh::visibility()
{
    auto& component = *item.component;
    const auto& when = item.element.visibleWhen;
    const bool pieceTerms = when.find ("piece:") != std::string::npos;
    if (! (pieceTerms && ! ready && item.visibilitySettled))
    {
        bool visible = true;
        if (! when.empty())
            visible = evalVisible (view.expandVars (when),
                                   [this] (const std::string& name)
                                   {
                                       if (! ready && name.starts_with ("piece:"))
                                           return std::string ("?");
                                       return view.stateText (name);
                                   });
        if (component.isVisible() != visible)
            component.setVisible (visible);
        item.visibilitySettled = true;
    }
    if (item.filter != nullptr && item.filter->isVisible() != component.isVisible())
        item.filter->setVisible (component.isVisible());
}

void ItemRefresh::widgetSteps()
{
    auto* component = item.component.get();
    const auto& element = item.element;
    if (auto* button = dynamic_cast<juce::Button*> (component); button != nullptr && ! element.toggle.empty())
        onFromToggle (*button);
}

void ItemRefresh::onFromInsertValue (juce::Button& button)
{
    const auto& element = item.element;
    const auto id = view.expandVars (element.bind);
    const auto parsed = parseInsertParameterId (id, insertIdPrefix, true);
    auto& surface = view.kitSurface();
    bool occupied = false;
    if (parsed)
    {
        const auto kind = surface.insertTypeAt (parsed->channel, parsed->slot);
        occupied = ! kind.empty() && kind != "empty";
    }
    const float v = surface.insertParameterValue (id);
    bool on = false;
    if (element.valueSet)
        on = nearest (v) == nearest (element.value) || (element.altValueSet && nearest (v) == nearest (element.altValue));
    else
        on = (v > 0.5f) != element.invert;
    button.setToggleState (on && occupied, juce::dontSendNotification);
}

void ItemRefresh::onFromAssignment (juce::Button& button)
{
    std::string name, value;
    if (parseUiAssignment (item.element.set, name, value))
        button.setToggleState (view.var (name) == value, juce::dontSendNotification);
}

void ItemRefresh::onFromToggle (juce::Button& button)
{
    button.setToggleState (view.var (item.element.toggle) == "1", juce::dontSendNotification);
}
} // namespace halvek::drums::skin
