// Test ids of components.
#include "editor/shell/TestId.h"

namespace halvek
{
void setTestId (juce::Component& component, const juce::String& id)
{
    component.getProperties().set ("test-id", id);
    if (component.getName().isEmpty())
        component.setName (id);
}

juce::String testId (const juce::Component& component)
{
    return component.getProperties()["test-id"].toString();
}
} // namespace halvek
