// Value texts of mixer ids and the kit's targets; insert ids go to the insert texts.
#include "skin/texts/ValueTexts.h"

#include "params/ids/TargetIds.h"
#include "params/stateids/Rounding.h"
#include "skin/texts/InsertTexts.h"
#include "skin/texts/NumberTexts.h"

#include <cmath>

namespace halvek::drums::skin
{
namespace
{
juce::String mixerHintText (const KitSurface& surface, const mixer::ParameterAddress& address, float value)
{
    using mixer::What;
    switch (address.what)
    {
        case What::volume:
        {
            // Tested on the stored value before any return offset is added, so a return at the
            // bottom shows minus infinity whatever its offset is.
            if (value <= -60.0f)
                return minusInfinityText();
            // One decimal is shown above -40 dB and none from there down: -12.34 reads "-12.3" and
            // -45.6 reads "-46". Returns show whole numbers throughout. The offset is 0 for
            // anything that is not a return's volume.
            const bool fine = address.scope != mixer::scopeReturn && value > -40.0f;
            return signedText (fine ? 1 : 0, (double)value + returnLevelOffset (surface, address));
        }
        case What::pan:
        {
            // Rounding comes before the test for the centre, so 0.004 becomes 0 and reads "C"
            // instead of "L0". Positive values lie to the left: 0.3 reads "L30" and -0.25 reads
            // "R25".
            const double n = textRound (std::abs ((double)value) * 100.0, 0);
            if (n == 0.0)
                return "C";
            return (value > 0.0f ? "L" : "R") + fixedText (0, n);
        }
        case What::width: return percentText (value);
        case What::attack: return timeText (value);
        case What::hold:
        // Hold and decay read as endless from 10000 ms upwards; attack has no such limit.
        case What::decay: return value >= 10000.0f ? infinityText() : timeText (value);
        // levelText allows a margin of 0.0001 above the floor, so -59.9999 still shows minus
        // infinity.
        case What::send: return levelText (0, value, -60.0);
        case What::pitch: return pitchText (value);
        default: return surface.formatMixerValue (address, value);
    }
}

juce::String targetValueText (TargetKind kind, float value)
{
    switch (kind)
    {
        // These are the long forms with units. hintValueText replaces the ones for trim and stem
        // level and uses the rest unchanged.
        case TargetKind::trim: return fixedText (1, value) + " dB";
        case TargetKind::curveOn: return value > 0.5f ? "On" : "Off";
        case TargetKind::stemVolume: return value <= -60.0f ? juce::String ("-inf") : fixedText (1, value) + " dB";
        case TargetKind::stemInvert: return value > 0.5f ? "Inverted" : "Normal";
        case TargetKind::stemDelay: return fixedText (2, value) + " ms";
        // The value is already whole when it reaches fixedText, so that function's rule for halves
        // has no say in the result.
        case TargetKind::curve: return fixedText (0, wholeTiesToEven (value));
    }
    return {};
}
} // namespace

float returnLevelOffset (const KitSurface& surface, const mixer::ParameterAddress& address)
{
    // Any other address gets 0, so mixerHintText can add the result without checking the scope.
    if (address.scope != mixer::scopeReturn || address.what != mixer::What::volume)
        return 0.0f;
    const auto found = surface.returnReadOffsets.find (address.channel);
    return found != surface.returnReadOffsets.end() ? found->second : 0.0f;
}

juce::String hintValueText (const KitSurface& surface, std::string_view id)
{
    const auto resolved = surface.resolveAlias (id);
    if (resolved.starts_with (insertIdPrefix))
        return insertHintText (surface, resolved);
    if (const auto address = surface.mixerAddress (resolved))
        return mixerHintText (surface, *address, surface.stateValue (resolved));
    if (const auto target = parseTargetId (surface.currentKit(), resolved))
    {
        const float value = surface.stateValue (resolved);
        // A trim of 3 reads "+3.0" here and "3.0 dB" in valueText.
        if (target->kind == TargetKind::trim)
            return signedText (1, value);
        // Whole decibels only: -5.6 reads "-6" here and "-5.6 dB" in valueText.
        if (target->kind == TargetKind::stemVolume)
            return levelText (0, value, -60.0);
        return targetValueText (target->kind, value);
    }
    return {};
}

juce::String valueText (const KitSurface& surface, std::string_view id)
{
    // Follows the same order of id kinds as hintValueText, so both find a text for the same mixer
    // ids and targets.
    const auto resolved = surface.resolveAlias (id);
    if (resolved.starts_with (insertIdPrefix))
        return insertValueText (surface, resolved);
    if (const auto address = surface.mixerAddress (resolved))
        return surface.formatMixerValue (*address, surface.stateValue (resolved));
    if (const auto target = parseTargetId (surface.currentKit(), resolved))
        return targetValueText (target->kind, surface.stateValue (resolved));
    return {};
}
} // namespace halvek::drums::skin
