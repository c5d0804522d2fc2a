// The insert catalogue behind the id layer's view.
#include "grooves/surface/InsertCatalogueLink.h"

#include "fx/catalogue/InsertCatalogue.h"

namespace halvek::drums
{
namespace
{
// Answers the id layer's questions about inserts from the insert catalogue: insertCatalogueLink
// fills a view with three functions that look the kind up at each call, two of them through
// findSpec.
const fx::InsertParamSpec* findSpec (const std::string& type, const std::string& parameter)
{
    if (const auto* kind = fx::findInsertKind (type))
        for (const auto& spec : kind->params)
            if (spec.id == parameter)
                return &spec;
    return nullptr;
}
} // namespace

InsertCatalogueView insertCatalogueLink()
{
    InsertCatalogueView view;
    // The functions capture nothing, so the view stays usable after this call returns.
    view.parameterDefault = [] (const std::string& type, const std::string& parameter) -> std::optional<float>
    {
        if (const auto* spec = findSpec (type, parameter))
            return spec->defaultValue;
        return std::nullopt;
    };
    view.parameterLabel = [] (const std::string& type,
                              const std::string& parameter) -> std::optional<std::string>
    {
        if (const auto* spec = findSpec (type, parameter))
            return spec->label;
        return std::nullopt;
    };
    // Unlike the two lookups above, an unknown kind gives an empty string, not nullopt.
    view.displayName = [] (const std::string& type)
    {
        const auto* kind = fx::findInsertKind (type);
        return kind != nullptr ? kind->displayName : std::string();
    };
    return view;
}
} // namespace halvek::drums
