// The menu of one insert slot (list "effects"): "None", the catalogue's kinds under their
// categories (or only the element's "types", in their order), "Copy Insert" and "Paste Insert".
// Message thread only.
#pragma once

#include "skin/menus/SkinMenus.h"

namespace halvek::drums::skin
{
struct InsertKindEntry
{
    std::string key;      // catalogue key
    std::string name;     // catalogue display name
    std::string category; // "EQ", "Dynamics", "Colour", "Amp", "Space" or "Utility"
};

// Every offered kind: by category in the order EQ, Dynamics, Colour, Amp, Space, Utility, each in
// catalogue order; never the placeholder "empty" nor a kind of another category.
const std::vector<InsertKindEntry>& insertKindList();
VariantInfo kindRow (const InsertKindEntry& entry);

// The rows of the element's menu: "None", then the kinds it offers.
std::vector<VariantInfo> effectsRows (const Element& element);
// A paste is possible and the element's "types" (when it has any) admit the clipboard's kind.
bool canPasteInsert (SkinView& view, const Element& element);

ListMenu effectsListMenu();
} // namespace halvek::drums::skin
