// Ranges, defaults and flags of the mixer parameter kinds.
#include "params/ids/MixerRanges.h"

#include "params/ids/MixerTapers.h"

namespace halvek::drums::mixer
{
namespace
{
// The braces fill ParameterSpec in field order: range, default, toggle, perSetup. Skew 1 keeps the
// mapping linear, so volume's 0 dB in -60 to 12 sits at 60/72, about 0.83 of the travel.
ParameterSpec plain (float start, float end, float interval, float defaultValue, bool perSetup)
{
    return {juce::NormalisableRange<float> (start, end, interval, 1.0f), defaultValue, false, perSetup};
}

ParameterSpec toggle (float defaultValue, bool perSetup)
{
    return {juce::NormalisableRange<float> (0.0f, 1.0f, 1.0f, 1.0f), defaultValue, true, perSetup};
}

// Always perSetup and never a toggle. The range is taken by value and moved on, so the mapping
// functions it carries go along without another copy.
ParameterSpec tapered (juce::NormalisableRange<float> range, float defaultValue)
{
    return {std::move (range), defaultValue, false, true};
}

} // namespace

// The switch has no default label, so a compiler that checks enum switches can report a kind that
// lacks a case. Numbers cast to What from outside the list drop through to the return after it.
ParameterSpec parameterSpec (What what)
{
    constexpr bool perSetup = true;
    constexpr bool shared = false;

    switch (what)
    {
    case What::volume:
        return plain (-60.0f, 12.0f, 0.1f, 0.0f, perSetup);
    case What::pan:
        return plain (-1.0f, 1.0f, 0.01f, 0.0f, perSetup);
    case What::width:
        return plain (0.0f, 1.0f, 0.01f, 1.0f, perSetup);
    case What::mute:
        return toggle (0.0f, perSetup);
    case What::solo:
        return toggle (0.0f, shared);
    case What::output:
        // Sixteen whole values, 0 to 15: interval 1 snaps 7.4 to 7.
        return plain (0.0f, 15.0f, 1.0f, 0.0f, shared);
    case What::env:
        return toggle (1.0f, perSetup);
    case What::attack:
        return tapered (attackTimes(), 0.0f);
    case What::hold:
        // The default is the top end of envelopeTimes, so it maps to position 1, while attack's
        // default of 0 lies at the bottom of its range.
        return tapered (envelopeTimes(), 10000.0f);
    case What::decay:
        return tapered (envelopeTimes(), 10000.0f);
    case What::send:
        // The default equals the bottom of the range, and the top is 6 where volume reaches 12.
        return plain (-60.0f, 6.0f, 0.1f, -60.0f, perSetup);
    case What::sendPre:
        return toggle (0.0f, perSetup);
    case What::pitch:
        return plain (-12.0f, 12.0f, 0.01f, 0.0f, shared);
    case What::phase:
        return toggle (0.0f, shared);
    case What::link:
        return toggle (0.0f, shared);
    case What::pitchMode:
        return plain (0.0f, 2.0f, 1.0f, 0.0f, shared);
    case What::pitchSplitHz:
        return plain (200.0f, 4000.0f, 1.0f, 1000.0f, shared);
    case What::pitchAttackLow:
        return plain (0.0f, 1.0f, 0.01f, 0.5f, shared);
    case What::pitchAttackHigh:
        return plain (0.0f, 1.0f, 0.01f, 0.5f, shared);
    case What::pitchTailHigh:
        return plain (0.0f, 1.0f, 0.01f, 0.5f, shared);
    case What::pitchLength:
        return plain (0.0f, 1.0f, 0.01f, 0.5f, shared);
    case What::pitchHoldMs:
        return plain (0.0f, 20.0f, 0.1f, 3.0f, shared);
    case What::pitchRampMs:
        return plain (1.0f, 50.0f, 0.1f, 6.0f, shared);
    case What::pitchF0Hz:
        return plain (0.0f, 500.0f, 0.1f, 0.0f, shared);
    case What::pitchSplices:
        return toggle (1.0f, shared);
    }

    // Interval 0 means no snapping, so a value of an unknown kind is kept as it is within 0 to 1.
    return plain (0.0f, 1.0f, 0.0f, 0.0f, perSetup);
}

ParameterSpec parameterSpec (const ParameterAddress& address)
{
    return parameterSpec (address.what);
}

} // namespace halvek::drums::mixer
