// The audio card's input level: sixteen segments in the card's bottom band that show the level
// arriving at the audio input, polled at 30 Hz; dark while the input is muted. Message thread.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace halvek
{
class InputLevelMeter : public juce::Component, private juce::Timer
{
public:
    static constexpr int segments = 16;

    InputLevelMeter (juce::AudioDeviceManager& manager, const juce::Value& mute);
    ~InputLevelMeter() override;

    // The segments lit by a linear level: none at or below -60 dBFS, all from 0 dBFS.
    static int litFor (double level);
    int lit() const { return litSegments; }
    juce::Font font() const;

    void paint (juce::Graphics&) override;

private:
    void timerCallback() override;

    juce::AudioDeviceManager::LevelMeter::Ptr level;
    juce::Value mute;
    int litSegments = 0;
};
} // namespace halvek
