// Value texts of insert parameters by kind, parameter and unit.
#include "skin/texts/InsertTexts.h"

#include "params/stateids/Rounding.h"
#include "skin/texts/NumberTexts.h"

#include <algorithm>
#include <cmath>

namespace halvek::drums::skin
{
namespace
{
// The parsed id, its kind, description and shown value, or none.
struct Shown
{
    InsertParameterId id;
    std::string kind;
    fx::InsertParamSpec spec;
    // Stored value plus insertDisplayOffset, not yet divided by insertDisplayScale.
    float value = 0.0f;
};

std::optional<Shown> shownValue (const KitSurface& surface, std::string_view id)
{
    auto spec = surface.describeInsertParameter (id);
    auto parsed = parseInsertParameterId (id, insertIdPrefix, true);
    if (!spec || !parsed)
        return std::nullopt;
    // The offset needs the kind and parameter name, so the value is filled in once those are in
    // place. A fet_comp output stored as -10 reads 0.
    Shown shown{*parsed, surface.insertTypeAt (parsed->channel, parsed->slot), std::move (*spec), 0.0f};
    shown.value = surface.insertParameterValue (id) + insertDisplayOffset (shown.kind, shown.id.parameter);
    return shown;
}

bool readsOff (const Shown& shown)
{
    if (shown.spec.offEnd == fx::InsertParamSpec::noOffEnd)
        return false;
    const float end = shown.spec.offEnd == fx::InsertParamSpec::offAtMin ? shown.spec.minValue : shown.spec.maxValue;
    // The tolerance is a thousandth of the end's size: an end of -60 takes in -59.95, while an end
    // of 0 needs an exact match.
    return std::abs (end) * 0.001f >= std::abs (shown.value - end);
}

// Rounds to the nearest index and clamps it, so with three choices 7 picks the last. The list must
// not be empty, which the callers check first, and the reference lives only as long as the spec.
const std::string& choiceAt (const fx::InsertParamSpec& spec, float value)
{
    const long index = std::clamp<long> (std::lroundf (value), 0, (long)spec.choices.size() - 1);
    return spec.choices[(size_t)index];
}

juce::String reverbSizeText (const KitSurface& surface, const Shown& shown)
{
    const float v = shown.value;
    if (siblingParameter (surface, shown.id, "mode") < 0.5f)
    {
        const float shortest = siblingParameter (surface, shown.id, "short_scale_min");
        // With v 0.5 and a shortest scale of 0.2 the scale is 0.6, which gives 0.6252 s and reads
        // "625 ms".
        const double scale = std::clamp (v * (1.0 - shortest) + shortest, 0.05, 1.0);
        return timeText ((scale * 0.887 + 0.093) * 1000.0);
    }
    // skewCentre in the state ranges solves this same line for 1.8 s, so a change here must be
    // made there too.
    const double seconds = v * siblingParameter (surface, shown.id, "long_decay_low_span")
                           + siblingParameter (surface, shown.id, "long_decay_low_min");
    return secondsText (1, std::max (seconds, 0.05));
}
} // namespace

float insertDisplayOffset (const std::string& kind, const std::string& parameter)
{
    if (kind != "fet_comp")
        return 0.0f;
    return parameter == "output" ? 10.0f : parameter == "input" ? -10.0f : 0.0f;
}

// stepScale passes this on to the slider range, so the divisor also sets the step: at 10, one
// stored unit is 0.1 shown.
float insertDisplayScale (const std::string& kind, const std::string& parameter)
{
    return kind == "transient" && (parameter == "attack" || parameter == "sustain") ? 10.0f : 1.0f;
}

// Reads the stored value, without the display offset that shownValue adds.
float siblingParameter (const KitSurface& surface, const InsertParameterId& id, const std::string& name)
{
    return surface.insertParameterValue (formatInsertParameterId ({id.channel, name, id.slot}));
}

juce::String insertHintText (const KitSurface& surface, std::string_view id)
{
    if (surface.attached().insertHost == nullptr)
        return {};
    const auto shown = shownValue (surface, id);
    if (!shown)
        return {};
    const auto& spec = shown->spec;
    const auto& kind = shown->kind;
    const auto& name = shown->id.parameter;
    const float v = shown->value;

    // Tested first, since the end value would otherwise print as a choice or a number.
    if (readsOff (*shown))
        return "Off";
    if (!spec.choices.empty())
        return choiceText (choiceAt (spec, v), spec.unit);
    if (const float scale = insertDisplayScale (kind, name); scale != 1.0f)
        return signedText (1, v / scale);
    // Stored 0..1 reads as -10..+10 around the middle: 0.75 gives "+5".
    if (kind == "tape" && name == "tone")
        return signedText (0, (v - 0.5) * 20.0);
    // Only makeup keeps a decimal, matching the fine step that fineStepOf grants it.
    if ((kind == "tape" || kind == "bus_comp") && spec.unit == "dB")
        return signedText (name == "makeup" ? 1 : 0, v);
    if (kind == "reverb" && name == "size")
        return reverbSizeText (surface, *shown);
    if (kind == "saturation" && name == "amount")
        return percentText (v);
    // A maximum of 1 or less marks a fraction, so 0.5 reads "50%"; larger ranges print the stored
    // number signed, without a percent sign.
    if (spec.unit == "%")
        return spec.maxValue <= 1.0f ? percentText (v) : signedText (1, v);
    if (spec.unit == "Hz")
        return frequencyText (v);
    if (spec.unit == "dB")
        return signedText (1, v);
    if (spec.unit == "ms")
        return timeText (v);
    if (spec.unit == "s")
        return timeText (v * 1000.0);
    return plainText (1, v);
}

// Unlike insertHintText, this does not itself ask for an insert host.
juce::String insertValueText (const KitSurface& surface, std::string_view id)
{
    const auto shown = shownValue (surface, id);
    if (!shown)
        return {};
    const auto& spec = shown->spec;
    const float v = shown->value;

    if (readsOff (*shown))
        return "OUT";
    if (const float scale = insertDisplayScale (shown->kind, shown->id.parameter); scale != 1.0f)
        return fixedText (1, v / scale);
    if (!spec.choices.empty())
    {
        const auto& choice = choiceAt (spec, v);
        // Numeric choices get the unit, so "4" with "ms" reads "4 ms", while a word such as "Auto"
        // stays bare.
        if (madeOf (choice, "0123456789.-") && !spec.unit.empty())
            return juce::String (choice + " " + spec.unit);
        return juce::String (choice);
    }
    if (spec.unit == "%")
        return fixedText (0, wholeTiesToEven (spec.maxValue <= 1.0f ? v * 100.0 : v)) + " %";
    if (spec.unit == "Hz")
        return v >= 1000.0f ? fixedText (1, v / 1000.0) + " kHz" : fixedText (0, wholeTiesToEven (v)) + " Hz";
    const auto number = plainText (1, v);
    return spec.unit.empty() ? number : number + " " + juce::String (spec.unit);
}
} // namespace halvek::drums::skin
