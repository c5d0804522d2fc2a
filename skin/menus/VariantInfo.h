// One row of a skin menu built from a row list: the choice id handed back when it is picked, the
// text shown, and attributes such as "category" and "off" (shown but disabled).
#pragma once

#include <map>
#include <string>

namespace halvek::drums
{
struct VariantInfo
{
    std::string id;
    std::string label;
    std::map<std::string, std::string> attrs;
};
} // namespace halvek::drums
