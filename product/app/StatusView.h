// The window's content while the processor has no editor: what the program is doing (kit, audio
// device, MIDI inputs, build) as lines of text, refreshed twice a second, and a button that opens
// the program's Audio/MIDI Setup card over it.
// Message thread.
#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>

namespace kiru
{
class StatusView : public juce::Component, private juce::Timer
{
public:
    using Lines = std::function<juce::StringArray()>;

    explicit StatusView (Lines lines);
    ~StatusView() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    const juce::StringArray& shownLines() const { return shown; }

    static constexpr int width = 640, height = 360;

private:
    void timerCallback() override;
    void openDeviceSettings();

    Lines lines;
    juce::StringArray shown;
    juce::TextButton settingsButton{"Audio/MIDI Setup..."};
};
} // namespace kiru
