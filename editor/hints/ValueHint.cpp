// The hint property of components.
#include "editor/hints/ValueHint.h"

namespace halvek
{
void setValueHint (juce::Component& component, const ValueHint& hint)
{
    // The property's var holds a reference to the new holder and so keeps it alive; setting
    // another hint releases this one.
    component.getProperties().set (valueHintProperty, juce::var (new detail::ValueHintHolder (hint)));
}

const ValueHint* valueHintOf (const juce::Component& component)
{
    // A missing property yields a null object, which the cast passes on as null.
    auto* holder = dynamic_cast<detail::ValueHintHolder*> (component.getProperties()[valueHintProperty].getObject());
    return holder != nullptr ? &holder->hint : nullptr;
}
} // namespace halvek
