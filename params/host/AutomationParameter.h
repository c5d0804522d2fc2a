// One of the 32 host automation slots: a neutral 0..1 value that is renamed after, and shows the
// text of, whatever mixer or engine value it is bound to.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace halvek::drums
{
class AutomationParameter : public juce::AudioParameterFloat
{
public:
    static constexpr int slotCount = 32;

    // slot 0..31 gives "auto01".."auto32", named "Automation 1".."Automation 32".
    explicit AutomationParameter (int slot);

    static juce::String idForSlot (int slot);

    juce::String getName (int maximumStringLength) const override;
    juce::String getText (float normalised, int maximumStringLength) const override;
    // Typed text as a normalised value, clamped to 0..1.
    float getValueForText (const juce::String& text) const override;

    // Takes the label and both text functions (empty ones restore the percentage text);
    // true when the display name changed. Message thread.
    bool setBinding (const juce::String& label, std::function<juce::String (float)> toText,
                     std::function<float (const juce::String&)> fromText);

private:
    juce::String baseName;
    mutable juce::SpinLock nameLock;
    juce::String displayName;
    std::function<juce::String (float)> toText;
    std::function<float (const juce::String&)> fromText;
};
} // namespace halvek::drums
