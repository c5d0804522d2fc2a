// Collecting the art names of elements and pages.
#include "skin/model/ArtNames.h"

namespace halvek::drums::skin
{
namespace
{
// A condition that mentions "piece:" anywhere counts as always needed, just like no condition at
// all; any other makes the element conditional.
bool alwaysNeeded (const Element& element)
{
    return element.visibleWhen.empty() || element.visibleWhen.find ("piece:") != std::string::npos;
}

void collectOne (const Element& element, ArtNames& names)
{
    if (! element.image.empty())
        names.insert (element.image);
    for (const auto& [value, image] : element.imageBy.images)
        names.insert (image);
    if (! element.popup.image.empty())
        names.insert (element.popup.image);
    if (! element.loadedImage.empty())
        names.insert (element.loadedImage);
    // Template elements can hold templates of their own, so this recurses through collectArt.
    // Their conditions are not tested: a needed element brings in the art of its whole template.
    collectArt (element.templateElements, names);
}

void collectAlwaysNeeded (const std::vector<Element>& elements, ArtNames& names)
{
    for (const auto& element : elements)
        if (alwaysNeeded (element))
            collectOne (element, names);
}
} // namespace

void collectArt (const std::vector<Element>& elements, ArtNames& names)
{
    for (const auto& element : elements)
        collectOne (element, names);
}

ArtNames elementArt (const Element& element)
{
    ArtNames names;
    collectOne (element, names);
    return names;
}

bool isConditional (const Element& element)
{
    return ! alwaysNeeded (element);
}

ArtNames pageArt (const Skin& skin, const std::string& pageId)
{
    ArtNames names;
    for (const auto& page : skin.pages)
    {
        // The search goes on after a match, so pages sharing an id all contribute.
        if (page.id != pageId)
            continue;
        for (const auto& layer : page.background)
            if (layer.visibleWhen.empty())
            {
                names.insert (layer.image);
                break;
            }
        collectAlwaysNeeded (page.elements, names);
    }
    // The overlay and popup art are added for any page id, even one that matches no page.
    collectAlwaysNeeded (skin.overlay, names);
    if (! skin.style.popupImage.empty())
        names.insert (skin.style.popupImage);
    return names;
}
} // namespace halvek::drums::skin
