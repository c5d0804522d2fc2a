// A listener that tells the tick whether a parameter is being moved by a user or host gesture:
// values restored from a session or a preset arrive without one and are left alone. Written by
// whichever thread reports the gesture, read by the tick on the message thread.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace halvek::drums
{
class GestureWatch : private juce::AudioProcessorParameter::Listener
{
public:
    GestureWatch() = default;
    ~GestureWatch() override { watch (nullptr); }
    GestureWatch (const GestureWatch&) = delete;
    GestureWatch& operator= (const GestureWatch&) = delete;

    // Moves the listener to another parameter (null: none). The parameter outlives the watch.
    void watch (juce::AudioProcessorParameter* parameter);

    std::atomic<bool> inGesture{false};
    std::atomic<bool> gestureEnded{false};

    // True while a gesture runs or when one ended since the last call (which clears that flag).
    bool moved() noexcept;

private:
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override;

    juce::AudioProcessorParameter* watched = nullptr;
};
} // namespace halvek::drums
