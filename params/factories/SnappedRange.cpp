// Ranges whose mapping is carried by functions and whose snapping is the caller's.
#include "params/factories/SnappedRange.h"

namespace halvek::params::detail
{
// Builds a range that converts through a captured copy of the source and snaps through the
// caller's function. The copy keeps its own skew and remapping, so the source may go away
// afterwards.
juce::NormalisableRange<float> snapped (const juce::NormalisableRange<float>& range, std::function<float (float)> snap)
{
    using Remap = juce::NormalisableRange<float>::ValueRemapFunction;

    const Remap from0To1 = [source = range] (float, float, float normalised) { return source.convertFrom0to1 (normalised); };
    const Remap to0To1 = [source = range] (float, float, float value) {
        return juce::jlimit (0.0f, 1.0f, source.convertTo0to1 (value));
    };
    // Left empty, this makes JUCE use its own snapping, which only clamps when the interval is 0.
    Remap snapToLegal;
    if (snap)
        snapToLegal = [source = range, snap = std::move (snap)] (float, float, float value) {
            // The clamp follows the snap: in a range of 0 to 10, snapping 10 to 12 still ends at
            // 10.
            return juce::jlimit (source.start, source.end, snap (value));
        };

    juce::NormalisableRange<float> result (range.start, range.end, from0To1, to0To1, snapToLegal);
    result.skew = range.skew;
    result.symmetricSkew = range.symmetricSkew;
    result.interval = 0.0f;
    return result;
}
} // namespace halvek::params::detail
