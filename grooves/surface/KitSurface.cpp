// The kit surface model.
#include "grooves/surface/KitSurface.h"

#include "fx/catalogue/InsertCatalogue.h"
#include "grooves/surface/InsertCatalogueLink.h"
#include "grooves/surface/ReturnReadOffsets.h"
#include "params/ids/FixedInsertParameters.h"
#include "params/ids/InsertParameterId.h"

namespace halvek::drums
{
namespace
{
// A fixed description as an ordinary linear, shown parameter without an off end.
fx::InsertParamSpec specOf (const FixedInsertParameter& fixed, const std::string& id)
{
    fx::InsertParamSpec spec;
    spec.id = id;
    spec.label = fixed.label;
    spec.minValue = fixed.minimum;
    spec.maxValue = fixed.maximum;
    spec.defaultValue = fixed.defaultValue;
    spec.choices = fixed.choices;
    spec.unit = fixed.unit;
    return spec;
}
} // namespace

KitSurface::KitSurface()
{
    insertCatalogue = insertCatalogueLink();
}

std::optional<fx::InsertParamSpec> KitSurface::describeInsertParameter (std::string_view id) const
{
    const auto parsed = parseInsertParameterId (id, insertIdPrefix, true);
    if (!parsed)
        return std::nullopt;
    const auto type = insertTypeAt (parsed->channel, parsed->slot);
    if (type.empty())
        return std::nullopt;
    if (const auto fixed = fixedInsertParameter (type, parsed->parameter))
        return specOf (*fixed, parsed->parameter);

    const auto* kind = fx::findInsertKind (type);
    if (kind == nullptr)
        return std::nullopt;
    for (const auto& spec : kind->params)
        if (spec.id == parsed->parameter)
        {
            auto copy = spec;
            if (type == "reverb" && spec.id == "size")
                if (const auto kitSize = kitChainValue (parsed->channel, parsed->slot, "size"))
                    copy.defaultValue = *kitSize;
            return copy;
        }
    return std::nullopt;
}

void KitSurface::applyReturnReadOffsets (const juce::var& returns)
{
    returnReadOffsets = returnReadOffsetsOf (returns);
}
} // namespace halvek::drums
