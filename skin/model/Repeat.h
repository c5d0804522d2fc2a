// Expanding a repeat element into one shifted copy of its template per item.
#pragma once

#include "skin/model/Element.h"

#include <string>
#include <vector>

namespace halvek::drums::skin
{
struct RepeatItem
{
    std::string id;
    std::string name;
};

// Copies of the template, item by item (template order within an item), shifted by the repeat's
// origin plus the item's offset, with ${id}, ${name} and ${index} replaced in the texts that name
// things (ids, binds, expressions, lists, slots, tips, drop zone pieces, and the entries of alsoBind,
// move and light pieces). The copies are not checked again.
std::vector<Element> expandRepeat (const Element& repeat, const std::vector<RepeatItem>& items);
} // namespace halvek::drums::skin
