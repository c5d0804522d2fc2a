// Ranges whose mapping is carried by functions and whose snapping is the caller's, and the
// helper that gives a float parameter such a range.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <type_traits>

namespace halvek::params
{
namespace detail
{
// Maps exactly like `range` (skew and symmetric skew included) with interval 0; `snap`, when set,
// decides legal values (clamped to the range), otherwise a value is only clamped.
juce::NormalisableRange<float> snapped (const juce::NormalisableRange<float>& range, std::function<float (float)> snap);
} // namespace detail

template <typename P>
std::unique_ptr<P> withSnapping (std::unique_ptr<P> parameter, std::function<float (float)> snap)
{
    static_assert (std::is_base_of_v<juce::AudioParameterFloat, P>);
    parameter->range = detail::snapped (parameter->range, std::move (snap));
    return parameter;
}
} // namespace halvek::params
