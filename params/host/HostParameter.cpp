// A host-visible 0..1 parameter whose name and value text can follow a bound internal parameter.
#include "params/host/HostParameter.h"

#include "params/factories/ValueText.h"

namespace halvek
{
namespace
{
// Gives the host parameter texts that can follow another parameter. The functions share one Text
// with the HostParameter and with HostParameters::bind, which stores the bound target there; each
// call loads that pointer once, so the null check and the use see the same target. With no target,
// or with forwarding off, the percentage text is used.
juce::AudioParameterFloatAttributes textFunctions (const std::shared_ptr<HostParameter::Text>& text)
{
    return juce::AudioParameterFloatAttributes()
        .withStringFromValueFunction ([text] (float value, int) {
            if (auto* target = text->target.load(); text->forward && target != nullptr)
                return target->getText (value, 64);
            return params::percentText (value);
        })
        .withValueFromStringFunction ([text] (const juce::String& typed) {
            if (auto* target = text->target.load(); text->forward && target != nullptr)
                return target->getValueForText (typed);
            return params::readPercentage (typed);
        });
}
} // namespace

// The Text must not be null. The base class is initialised first and copies the pointer into the
// text functions, so moving it into the member afterwards is fine.
HostParameter::HostParameter (const juce::String& id, const juce::String& name, Kind kindIn, std::shared_ptr<Text> textIn)
    : juce::AudioParameterFloat (juce::ParameterID { id, 1 }, name, juce::NormalisableRange<float> (0.0f, 1.0f, 0.0f, 1.0f),
                                 0.0f, textFunctions (textIn)),
      baseName (name), kind (kindIn), text (std::move (textIn))
{
    // The functions made above see this flag too, since they hold the same Text.
    text->forward = kind == Kind::Master;
}

juce::String HostParameter::getName (int maximumStringLength) const
{
    juce::String name;
    {
        const juce::SpinLock::ScopedLockType sl (nameLock);
        name = displayName.isNotEmpty() ? displayName : baseName;
    }
    return name.substring (0, juce::jmax (0, maximumStringLength));
}

// An empty name brings back the base name in getName.
bool HostParameter::setDisplayName (const juce::String& name)
{
    const juce::SpinLock::ScopedLockType sl (nameLock);
    if (displayName == name)
        return false;
    displayName = name;
    return true;
}
} // namespace halvek
