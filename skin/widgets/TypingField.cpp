#include "skin/widgets/TypingField.h"

namespace halvek::drums::skin
{
void retireTypingField (juce::Component& box, std::unique_ptr<juce::TextEditor>& field)
{
    field->onFocusLost = nullptr;
    field->setVisible (false);
    // The field is a member of the box: while the box lives, so does the pointer that owns it.
    juce::MessageManager::callAsync ([owner = juce::Component::SafePointer<juce::Component> (&box), &field]
                                     {
                                         if (owner != nullptr)
                                         {
                                             field.reset();
                                             owner->repaint();
                                         }
                                     });
}
} // namespace halvek::drums::skin
