// Finding the menu presentation of a component.
#include "editor/shell/MenuPresentation.h"

namespace halvek
{
MenuPresentation* findMenuPresentation (juce::Component* component)
{
    for (auto* c = component; c != nullptr; c = c->getParentComponent())
        if (auto* presentation = dynamic_cast<MenuPresentation*> (c))
            return presentation;
    return nullptr;
}
} // namespace halvek
