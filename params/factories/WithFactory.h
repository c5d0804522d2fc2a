// A platform parameter that also knows its factory default and the traits it may declare, so that
// parameter sets and the state can ask any parameter for both without knowing its type.
#pragma once

#include "params/factories/DeclaredTraits.h"
#include "params/factories/FactoryDefaultProvider.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>

namespace halvek::params
{
template <typename P>
class WithFactory : public P, public FactoryDefaultProvider, public DeclaredTraits
{
public:
    // The factory default is normalised and fixed for the parameter's life; the remaining
    // arguments go to the platform parameter.
    template <typename... Args>
    explicit WithFactory (float normalisedFactoryDefault, Args&&... args)
        : P (std::forward<Args> (args)...), fixedFactoryDefault (normalisedFactoryDefault)
    {
    }

    float factoryDefault() const override { return fixedFactoryDefault; }

private:
    const float fixedFactoryDefault;
};

extern template class WithFactory<juce::AudioParameterBool>;
extern template class WithFactory<juce::AudioParameterFloat>;
extern template class WithFactory<juce::AudioParameterChoice>;
} // namespace halvek::params
