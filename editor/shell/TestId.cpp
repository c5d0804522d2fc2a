// Test ids and volatile areas of components.
#include "editor/shell/TestId.h"

#include "editor/shell/UiConstants.h"

namespace halvek
{
// Keeps automation data in the component's own property set, so there is no separate table to keep
// in step. setTestId writes the id that testId reads back, and markVolatile stores areas as text
// under a second key.
void setTestId (juce::Component& component, const juce::String& id)
{
    component.getProperties().set (ui::testIdProperty(), id);
    // Filled only while empty, so a later call with another id changes the property but leaves the
    // component ID alone.
    if (component.getComponentID().isEmpty())
        component.setComponentID (id);
}

juce::String testId (const juce::Component& component)
{
    return component.getProperties()[ui::testIdProperty()].toString();
}
} // namespace halvek

namespace halvek::testing
{
void markVolatile (juce::Component& component, const std::vector<juce::Rectangle<int>>& areas)
{
    auto& properties = component.getProperties();
    if (areas.empty())
    {
        properties.remove (ui::volatileProperty());
        return;
    }
    juce::Array<juce::var> list;
    for (const auto& r : areas)
        list.add (juce::String (r.getX()) + " " + juce::String (r.getY()) + " " + juce::String (r.getWidth()) + " " +
                  juce::String (r.getHeight()));
    // Replaces the earlier list as a whole, so areas do not add up over calls.
    properties.set (ui::volatileProperty(), list);
}
} // namespace halvek::testing
