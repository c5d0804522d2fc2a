// Time tapers of the bus envelope.
#include "params/ids/MixerTapers.h"

#include <cmath>

namespace halvek::drums::mixer
{
namespace
{
constexpr float attackOffsetMs = 12.5f;

float clampTo (float s, float e, float v)
{
    return v < s ? s : (v > e ? e : v);
}

} // namespace

juce::NormalisableRange<float> attackTimes()
{
    // The offset keeps the ratio finite, since s is 0 here. At p = 0.5: 12.5 * sqrt(1012.5 / 12.5)
    // = 12.5 * 9 = 112.5, less 12.5 gives 100. The early returns give the exact ends, free of
    // rounding error.
    const auto from0to1 = [] (float s, float e, float p)
    {
        if (p <= 0.0f)
            return s;
        if (p >= 1.0f)
            return e;
        const float o = attackOffsetMs;
        return (s + o) * std::pow ((e + o) / (s + o), p) - o;
    };

    // Inverse of from0to1, so both must change together: 100 gives log(9) / log(81) = 0.5.
    const auto to0to1 = [] (float s, float e, float v)
    {
        if (v <= s)
            return 0.0f;
        if (v >= e)
            return 1.0f;
        const float o = attackOffsetMs;
        return std::log ((v + o) / (s + o)) / std::log ((e + o) / (s + o));
    };

    // std::round takes halves away from zero.
    const auto snap = [] (float s, float e, float v)
    { return clampTo (s, e, std::round (v * 10.0f) / 10.0f); };

    juce::NormalisableRange<float> range (0.0f, 1000.0f, from0to1, to0to1, snap);
    // The constructor that takes functions leaves the interval at 0. Snapping goes through snap;
    // this only tells readers of the field the step, so the two must agree.
    range.interval = 0.1f;
    return range;
}

juce::NormalisableRange<float> envelopeTimes()
{
    const auto from0to1 = [] (float s, float e, float p)
    {
        if (p <= 0.0f)
            return s;
        if (p >= 1.0f)
            return e;
        // Needs s above 0, which the start of 5 ensures: at p = 0.5, 5 * sqrt(2000) is about
        // 223.6.
        return s * std::pow (e / s, p);
    };

    const auto to0to1 = [] (float s, float e, float v)
    {
        if (v <= s)
            return 0.0f;
        if (v >= e)
            return 1.0f;
        return std::log (v / s) / std::log (e / s);
    };

    const auto snap = [] (float s, float e, float v) { return clampTo (s, e, std::round (v)); };

    juce::NormalisableRange<float> range (5.0f, 10000.0f, from0to1, to0to1, snap);
    range.interval = 1.0f;
    return range;
}

} // namespace halvek::drums::mixer
