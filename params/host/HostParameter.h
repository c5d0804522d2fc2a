// A host-visible 0..1 parameter whose name and value text can follow the internal parameter it
// is bound to (through HostParameters).
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace halvek
{
class HostParameter : public juce::AudioParameterFloat
{
public:
    enum class Kind : int
    {
        Generic = 0, // the name follows the binding, the text is a percentage
        Master = 1,  // the name stays, the text is the bound target's
    };

    // Shared by the parameter's text functions and its link.
    struct Text
    {
        std::atomic<juce::AudioProcessorParameter*> target{nullptr};
        bool forward = false;
    };

    HostParameter (const juce::String& id, const juce::String& name, Kind kind, std::shared_ptr<Text> text);

    juce::String getName (int maximumStringLength) const override;

    Kind getKind() const { return kind; }
    const std::shared_ptr<Text>& getTextLink() const { return text; }
    // Replaces the display name; true when it changed. Message thread.
    bool setDisplayName (const juce::String& name);

    // Moved after every change of the value, however it was set (a host's automation with or
    // without notification, a restored state); null: nothing counts.
    std::atomic<std::uint32_t>* moves = nullptr;

protected:
    void valueChanged (float) override
    {
        if (moves != nullptr)
            moves->fetch_add (1, std::memory_order_release);
    }

private:
    juce::String baseName;
    Kind kind;
    std::shared_ptr<Text> text;
    mutable juce::SpinLock nameLock;
    juce::String displayName;
};
} // namespace halvek
