// One row of a skin menu built from a row list (effects, outputs, piece variants): the choice id
// handed to the menu's choice, the text shown and the row's attributes.
#pragma once

#include <map>
#include <string>

namespace halvek::drums
{
struct VariantInfo
{
    std::string id;                           // empty for the "None" rows
    std::string label;                        // the text shown
    std::map<std::string, std::string> attrs; // "category", "off" = "1" (shown disabled), "download"
};
} // namespace halvek::drums
