// State ranges from the mixer's specs and the display specs of other ids.
#include "skin/state/StateRange.h"

#include "params/ids/InsertParameterId.h"
#include "params/ids/MixerRanges.h"
#include "skin/texts/InsertTexts.h"
#include "skin/texts/ParameterDisplay.h"

#include <cmath>

namespace halvek::drums::skin
{
namespace
{
// Turns a control's travel into a parameter value and back. stateRange resolves the alias, then
// asks for a mixer address, which wins over a display description; mixerRange wraps that address's
// own float tapers. Other ids start from plain bounds, then take a centre skew, a symmetric skew
// and a fine interval in that order, with later steps overwriting what earlier ones set.
juce::NormalisableRange<double> mixerRange (const mixer::ParameterAddress& address)
{
    const auto range = mixer::parameterSpec (address).range;
    // The lambdas hold their own copy of the float range and ignore the bounds passed in, so
    // changing start or end on the result would not move the mapping.
    juce::NormalisableRange<double> result (
        range.start, range.end,
        [range] (double, double, double proportion) { return (double)range.convertFrom0to1 ((float)proportion); },
        [range] (double, double, double value)
        { return juce::jlimit (0.0, 1.0, (double)range.convertTo0to1 ((float)value)); },
        [range] (double, double, double value) { return (double)range.snapToLegalValue ((float)value); });
    result.interval = range.interval;
    return result;
}

// The value that sits at mid travel, when a rule gives one.
std::optional<double> skewCentre (const KitSurface& surface, std::string_view id, const fx::InsertParamSpec& spec)
{
    const auto parsed = parseInsertParameterId (id, insertIdPrefix, true);
    const auto kind = parsed ? surface.insertTypeAt (parsed->channel, parsed->slot) : std::string();
    // Tested before the Hz rule, so an equaliser frequency centres on its default; a default on
    // either bound falls through.
    if (parsed && spec.choices.empty() && spec.minValue < spec.defaultValue && spec.defaultValue < spec.maxValue
        && kind == "channel_eq")
        return spec.defaultValue;
    if (spec.unit == "Hz")
        return std::sqrt ((double)spec.minValue * spec.maxValue);
    if (parsed && parsed->parameter == "size" && kind == "reverb" && surface.attached().insertHost != nullptr
        && siblingParameter (surface, *parsed, "mode") >= 0.5f)
    {
        // Size becomes seconds as size * span + low, solved here for 1.8 s: low 0.3 and span 6
        // give a centre of 0.25.
        const double span = siblingParameter (surface, *parsed, "long_decay_low_span");
        const double low = siblingParameter (surface, *parsed, "long_decay_low_min");
        if (span > 0.0)
            if (const double centre = (1.8 - low) / span; centre > 0.0 && centre < 1.0)
                return centre;
    }
    return std::nullopt;
}
} // namespace

juce::NormalisableRange<double> stateRange (const KitSurface& surface, std::string_view id)
{
    const auto resolved = surface.resolveAlias (id);
    if (const auto address = surface.mixerAddress (resolved))
        return mixerRange (*address);

    const auto spec = parameterSpec (surface, resolved);
    if (!spec)
        return {0.0, 1.0};
    juce::NormalisableRange<double> range (spec->minValue, spec->maxValue, spec->choices.empty() ? 0.0 : 1.0);

    if (const auto centre = skewCentre (surface, resolved, *spec))
    {
        // The skew solves proportion^skew = 0.5. For 20 to 20000 Hz the centre 632.5 is proportion
        // 0.031, so the skew is about 0.2. A minimum of 0 puts the geometric centre on the bound,
        // and the range stays linear.
        const double proportion = (*centre - range.start) / (range.end - range.start);
        if (proportion > 0.0 && proportion < 1.0)
            range.skew = std::log (0.5) / std::log (proportion);
    }
    if (spec->scale == fx::InsertParamSpec::centred)
    {
        // Replaces any centre skew. Distance from the middle is squared: on -12..12, travel 0.75
        // gives 3, not 6.
        range.skew = 0.5;
        range.symmetricSkew = true;
    }
    if (fineStepOf (surface, resolved).value_or (false))
        range.interval = stepScale (surface, resolved) * 0.1;
    return range;
}

std::optional<bool> fineStepOf (const KitSurface& surface, std::string_view id)
{
    const auto parsed = parseInsertParameterId (id, insertIdPrefix, true);
    if (!parsed || surface.attached().insertHost == nullptr)
        return std::nullopt;
    const auto spec = surface.describeInsertParameter (id);
    if (!spec || !spec->choices.empty())
        return std::nullopt;

    const auto kind = surface.insertTypeAt (parsed->channel, parsed->slot);
    const auto& name = parsed->parameter;
    const auto& unit = spec->unit;
    // Named exceptions come first, before the unit rules could give them a step.
    if ((kind == "saturation" && name == "amount") || (kind == "reverb" && name == "size")
        || (kind == "tape" && name == "tone"))
        return std::nullopt;
    if ((kind == "tape" || kind == "bus_comp") && unit == "dB")
        return name == "makeup";
    // A maximum of 1 or less means a stored fraction, where a 0.1 step would jump ten percent.
    if (unit == "%")
        return spec->maxValue > 1.0f ? std::optional<bool> (true) : std::nullopt;
    if (unit == "dB" || unit.empty())
        return true;
    return std::nullopt;
}

double stepScale (const KitSurface& surface, std::string_view id)
{
    const auto parsed = parseInsertParameterId (id, insertIdPrefix, true);
    if (!parsed)
        return 1.0;
    return insertDisplayScale (surface.insertTypeAt (parsed->channel, parsed->slot), parsed->parameter);
}
} // namespace halvek::drums::skin
