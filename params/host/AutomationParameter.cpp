// One of the 32 host automation slots.
#include "params/host/AutomationParameter.h"

#include "params/factories/ValueText.h"

namespace halvek::drums
{
// Presents one fixed host slot whose name and texts can be swapped while the plug-in runs.
// setBinding replaces the label and both text functions under nameLock, and the three getters take
// the same lock, so they do not read a string or function halfway through its replacement. Without
// a label or function they fall back to the base name and the percentage text.
AutomationParameter::AutomationParameter (int slot)
    : juce::AudioParameterFloat (juce::ParameterID { idForSlot (slot), 1 }, "Automation " + juce::String (slot + 1),
                                 juce::NormalisableRange<float> (0.0f, 1.0f, 0.0f, 1.0f), 0.0f),
      baseName ("Automation " + juce::String (slot + 1))
{
}

juce::String AutomationParameter::idForSlot (int slot)
{
    return "auto" + juce::String (slot + 1).paddedLeft ('0', 2);
}

juce::String AutomationParameter::getName (int maximumStringLength) const
{
    juce::String name;
    {
        const juce::SpinLock::ScopedLockType sl (nameLock);
        name = displayName.isNotEmpty() ? displayName : baseName;
    }
    return name.substring (0, juce::jmax (0, maximumStringLength));
}

juce::String AutomationParameter::getText (float normalised, int maximumStringLength) const
{
    juce::String text;
    {
        const juce::SpinLock::ScopedLockType sl (nameLock);
        // The bound function runs while the lock is held. It must not call back into this
        // parameter's name, text or binding methods, because a JUCE SpinLock is not re-entrant and
        // would wait for itself.
        text = toText ? toText (normalised) : params::percentText (normalised);
    }
    return text.substring (0, juce::jmax (0, maximumStringLength));
}

float AutomationParameter::getValueForText (const juce::String& text) const
{
    const juce::SpinLock::ScopedLockType sl (nameLock);
    if (fromText)
        return juce::jlimit (0.0f, 1.0f, fromText (text));
    return params::readPercentage (text);
}

bool AutomationParameter::setBinding (const juce::String& label, std::function<juce::String (float)> newToText,
                                      std::function<float (const juce::String&)> newFromText)
{
    const juce::SpinLock::ScopedLockType sl (nameLock);
    // The functions are replaced before the label is compared, because a new target can carry the
    // same label with another range. The result therefore reports only a change of name, not of
    // texts.
    toText = std::move (newToText);
    fromText = std::move (newFromText);
    if (displayName == label)
        return false;
    displayName = label;
    return true;
}
} // namespace halvek::drums
