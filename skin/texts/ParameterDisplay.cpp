// Display specs of state ids: the insert catalogue's for inserts, built here for the mixer and the
// kit's targets.
#include "skin/texts/ParameterDisplay.h"

#include "mixer/host/MixerHost.h"
#include "mixer/mix/MixText.h"
#include "params/ids/MixerRanges.h"
#include "params/ids/TargetIds.h"

namespace halvek::drums::skin
{
namespace
{
// Fills the fields that targetSpec and mixerParameterSpec share. The default is set to 0 here,
// which stands for the kit's targets, while mixerParameterSpec overwrites it and adds its choices
// afterwards.
fx::InsertParamSpec specOf (std::string id, std::string label, float minimum, float maximum,
                            std::vector<std::string> choices, std::string unit)
{
    fx::InsertParamSpec spec;
    spec.id = std::move (id);
    spec.label = std::move (label);
    spec.minValue = minimum;
    spec.maxValue = maximum;
    spec.defaultValue = 0.0f;
    spec.choices = std::move (choices);
    spec.unit = std::move (unit);
    return spec;
}

// Ranges are in the unit named last, so a trim runs from -12 to 12 dB. The two-way kinds use the
// range 0 to 1 with one choice for each end, the choice for 0 first.
fx::InsertParamSpec targetSpec (TargetKind kind)
{
    switch (kind)
    {
        case TargetKind::trim: return specOf ("trim", "Trim", -12.0f, 12.0f, {}, "dB");
        case TargetKind::curve: return specOf ("curve", "Curve", -50.0f, 50.0f, {}, "");
        case TargetKind::curveOn: return specOf ("curveOn", "Curve On", 0.0f, 1.0f, {"Off", "On"}, "");
        case TargetKind::stemVolume: return specOf ("volume", "Level", -60.0f, 12.0f, {}, "dB");
        case TargetKind::stemInvert: return specOf ("invert", "Polarity", 0.0f, 1.0f, {"Normal", "Inverted"}, "");
        case TargetKind::stemDelay: return specOf ("delay", "Delay", 0.0f, 10.0f, {}, "ms");
    }
    // Reached only for a value that matches no case, since each case returns; the caller then gets
    // a default-constructed spec.
    return {};
}
} // namespace

int stereoOutputCount (const KitSurface& surface)
{
    // The cast yields null both when no mixer host is attached and when the attached one is of
    // another type, so 16 answers for both.
    const auto* host = dynamic_cast<const mixer::MixerHost*> (surface.attached().mixerHost);
    return host != nullptr ? host->stereoOutputs : 16;
}

fx::InsertParamSpec mixerParameterSpec (const KitSurface& surface, const mixer::ParameterAddress& address)
{
    const auto mixerSpec = mixer::parameterSpec (address);
    // The id is rebuilt from the address, so a parameter reached through an alias still shows its
    // canonical id, and the name is looked up under that id too.
    const auto id = mixer::targetKey (address);
    const auto* kit = surface.currentKit();
    auto spec = specOf (id, surface.stateName (id), mixerSpec.range.start, mixerSpec.range.end, {},
                        address.what == mixer::What::volume || address.what == mixer::What::send ? "dB" : "");
    // With a kit loaded its own default replaces the mixer's general one.
    spec.defaultValue = kit != nullptr ? mixer::kitDefault (address, kit) : mixerSpec.defaultValue;

    // Phase is tested before the general toggle case, so it reads "Normal"/"Inverted" even if the
    // mixer marks it as a toggle. Without a mixer host an output keeps an empty choice list.
    if (address.what == mixer::What::output)
    {
        if (const auto* host = surface.attached().mixerHost)
            for (const auto& name : host->outputChoiceNames (address.scope == mixer::scopeMaster))
                spec.choices.push_back (name.toStdString());
    }
    else if (address.what == mixer::What::phase)
        spec.choices = {"Normal", "Inverted"};
    else if (mixerSpec.toggle)
        spec.choices = {"Off", "On"};
    return spec;
}

std::optional<fx::InsertParamSpec> parameterSpec (const KitSurface& surface, std::string_view id)
{
    // Aliases are resolved first because the prefix test and both parsers below work on the
    // resolved id. An insert id ends the search at once, whatever the surface answers for it.
    const auto resolved = surface.resolveAlias (id);
    if (resolved.starts_with (insertIdPrefix))
        return surface.describeInsertParameter (resolved);
    if (const auto address = surface.mixerAddress (resolved))
        return mixerParameterSpec (surface, *address);
    if (const auto target = parseTargetId (surface.currentKit(), resolved))
        return targetSpec (target->kind);
    return std::nullopt;
}

bool isParameterId (const KitSurface& surface, std::string_view id)
{
    // An insert id counts by its prefix alone, with no look at the slot it names. Mixer ids and
    // targets must resolve to an address or a target.
    const auto resolved = surface.resolveAlias (id);
    return resolved.starts_with (insertIdPrefix) || parseTargetId (surface.currentKit(), resolved).has_value()
           || surface.mixerAddress (resolved).has_value();
}
} // namespace halvek::drums::skin
