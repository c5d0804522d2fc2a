// Links host-visible parameters to the internal parameters they mirror, keeping both in step
// across the audio thread (host automation), the message thread (controls, state) and the host.
#pragma once

#include "params/host/HostParameter.h"
#include "params/sets/ParamSet.h"

#include <atomic>
#include <memory>
#include <vector>

namespace halvek
{
class HostParameters
{
public:
    // Relays gestures on a bound target to its host parameter, so the host records a drag of the
    // target as a gesture of the host parameter.
    class Relay : public juce::AudioProcessorParameter::Listener
    {
    public:
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override;

        HostParameter* host = nullptr;
        juce::AudioProcessorParameter* listened = nullptr; // registered with it, or null
    };

    struct Link
    {
        HostParameter* host = nullptr;
        std::atomic<juce::AudioProcessorParameter*> target{nullptr}; // null when unbound
        // Message thread: both values as last seen.
        float seenHost = 0.0f;
        float seenTarget = 0.0f;
        // Audio thread: what it last pushed, and where.
        juce::AudioProcessorParameter* pushedTarget = nullptr;
        float pushedHost = -1.0f;
        // The target's value right after the audio thread's last push; -1 when nothing to report.
        std::atomic<float> pushedResult{-1.0f};
        Relay relay;
    };

    HostParameters (juce::AudioProcessor& owner, ParamSet& hostSet, ParamSet& internalSet);
    ~HostParameters();

    HostParameters (const HostParameters&) = delete;
    HostParameters& operator= (const HostParameters&) = delete;

    // A new link for the host parameter id; its index, or -1 when id names no HostParameter.
    int add (juce::StringRef id);
    // Binds a link to the internal parameter targetId (empty: unbinds). Message thread. An index
    // that add never returned is ignored.
    void bind (int index, juce::StringRef targetId, const juce::String& displayName);
    // Message thread: settles moves of either side since the last call.
    void sync();
    // Audio thread, once per block: host values into their targets, without notifications.
    // True when it moved a target. A block after one that found no host value moved and no link
    // bound since looks at none of them.
    bool pushToTargets();
    // The owner's index of the host parameter whose link targets `target`; -1 when none.
    int hostIndexOf (const juce::AudioProcessorParameter* target) const;

    // Set when a binding changed a host parameter's display name; the binder reads and clears it.
    bool namesChanged = false;

    juce::AudioProcessor& getOwner() const { return owner; }
    int numLinks() const { return (int)links.size(); }
    const Link& link (int index) const { return *links[(size_t)index]; }

private:
    juce::AudioProcessor& owner;
    ParamSet& hostSet;
    ParamSet& internalSet;
    std::vector<std::unique_ptr<Link>> links;
    // Moved by every host value's change and every binding; the count the last push looked at.
    std::atomic<std::uint32_t> moves{0};
    std::uint32_t pushedMoves = ~std::uint32_t{0};
};
} // namespace halvek
