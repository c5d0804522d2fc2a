// What the id layer asks the insert catalogue about insert kinds; the owner of the catalogue
// fills it in, so the id layer does not depend on the effects themselves.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace halvek::drums
{

struct InsertCatalogueView
{
    /** The default of a kind's parameter; none for an unknown kind or parameter. */
    std::function<std::optional<float> (const std::string& type, const std::string& parameter)>
        parameterDefault;
    /** The label of a kind's parameter; none for an unknown kind or parameter. */
    std::function<std::optional<std::string> (const std::string& type, const std::string& parameter)>
        parameterLabel;
    /** The display name of a kind; empty for an unknown kind. */
    std::function<std::string (const std::string& type)> displayName;
};

} // namespace halvek::drums
