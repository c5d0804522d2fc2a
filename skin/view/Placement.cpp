// Element placement: one item per element whose type makes a widget, added on top of the view.
#include "skin/view/ItemArt.h"
#include "skin/view/SkinView.h"

namespace halvek::drums::skin
{
void SkinView::place (const Element& element)
{
    auto item = std::make_unique<Item>();
    item->element = element;
    item->imageName = element.image;
    item->component = makeWidget (*item);
    if (item->component == nullptr)
        return;
    item->component->setComponentID (juce::String (element.id));
    addAndMakeVisible (*item->component, -1);
    items.push_back (std::move (item));
}

std::unique_ptr<juce::Component> SkinView::makeWidget (Item&)
{
    return nullptr;
}
} // namespace halvek::drums::skin
