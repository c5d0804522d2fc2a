// Value texts of mixer values.
#include "params/stateids/MixerValueText.h"

#include "params/stateids/Rounding.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace halvek::drums
{
namespace
{
using mixer::What;

// At or below this level volumes and sends read "-inf". A return's read offset is added only above
// it, so the offset cannot turn a silent return into a number.
constexpr float silenceDb = -60.0f;

// Fixed decimals, independent of the C locale.
juce::String fixed (double value, int decimals)
{
    // A number that came from a float has at most 39 digits before the point, so 64 characters
    // hold it with the one or two decimals used here.
    char text[64];
    const auto end = std::to_chars (text, text + sizeof (text), value, std::chars_format::fixed, decimals).ptr;
    return juce::String (text, static_cast<std::size_t> (end - text));
}

juce::String whole (double value)
{
    // Values come from stored state: keep the conversion defined for anything it may hold.
    if (std::isnan (value))
        value = 0.0;
    // The clamp makes the cast to long long defined even for infinity, and below 1e15 a double
    // still holds whole numbers exactly.
    return juce::String (static_cast<long long> (wholeTiesToEven (std::clamp (value, -1.0e15, 1.0e15))));
}

juce::String decibels (float value)
{
    if (value <= silenceDb)
        return "-inf";
    return fixed (textRound (value, 1), 1) + " dB";
}

juce::String switchText (float value)
{
    return value > 0.5f ? "On" : "Off";
}
} // namespace

juce::String formatMixerValue (const mixer::ParameterAddress& address, float value,
                               const MixerTextContext& context)
{
    switch (address.what)
    {
    case What::volume:
        // The offset changes only the text: a return at -10 with an offset of 3 reads "-7.0 dB".
        if (address.scope == mixer::scopeReturn && value > silenceDb)
            value += context.returnReadOffsetDb;
        return decibels (value);

    case What::pan:
    {
        // Rounding comes before the centre test, so 0.004 gives 0 and reads ">C<"; 0.25 reads
        // "<25" and -0.25 reads "25>".
        const auto amount = wholeTiesToEven (100.0 * std::abs (static_cast<double> (value)));
        if (amount == 0.0)
            return ">C<";
        // A positive pan points to the left.
        return value > 0.0f ? "<" + whole (amount) : whole (amount) + ">";
    }

    case What::width:
        return whole (100.0 * static_cast<double> (value)) + " %";

    case What::output:
    {
        const auto index = wholeTiesToEven (static_cast<double> (value));
        // Written as a negated range test so that NaN, which fails both comparisons, also ends in
        // the empty text.
        if (! (index >= 0.0 && index < static_cast<double> (context.outputNames.size())))
            return {};
        return context.outputNames[static_cast<int> (index)];
    }

    case What::attack:
        return fixed (textRound (static_cast<double> (value), 1), 1) + " ms";

    case What::hold:
    case What::decay:
        return whole (static_cast<double> (value)) + " ms";

    case What::send:
        return decibels (value);

    case What::pitch:
        return fixed (textRound (static_cast<double> (value), 2), 2) + " st";

    case What::phase:
        return value > 0.5f ? "Inverted" : "Normal";

    default:
        return switchText (value);
    }
}
} // namespace halvek::drums
