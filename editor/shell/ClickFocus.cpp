// Turning off focus-on-click for a component tree.
#include "editor/shell/ClickFocus.h"

namespace halvek
{
void disableClickFocus (juce::Component& root)
{
    if (dynamic_cast<juce::TextEditor*> (&root) == nullptr)
        root.setMouseClickGrabsKeyboardFocus (false);
    for (auto* child : root.getChildren())
        disableClickFocus (*child);
}
} // namespace halvek
