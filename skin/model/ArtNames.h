// Which images an element or a page needs, so that art can be decoded ahead of time or on demand.
#pragma once

#include "skin/model/Skin.h"

#include <set>
#include <string>
#include <vector>

namespace halvek::drums::skin
{
using ArtNames = std::set<std::string>;

// Adds, per element in order: image, imageBy's images, the popup image, loadedImage, then the
// same for its template elements.
void collectArt (const std::vector<Element>& elements, ArtNames& names);

// The art of one element and its template.
ArtNames elementArt (const Element& element);

// True when visibleWhen is set and does not depend on a piece's state: its art is needed only
// while its expression holds.
bool isConditional (const Element& element);

// The art a page needs whenever it shows: its first unconditional background layer, its and the
// overlay's elements that are not conditional, and the style's popup image.
ArtNames pageArt (const Skin& skin, const std::string& pageId);
} // namespace halvek::drums::skin
