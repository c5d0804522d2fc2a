// The audio settings card: the standalone program's device page over its audio device manager, a
// settings card on which the user picks the driver, the output and input devices, the channels,
// the sample rate, the buffer size and the MIDI inputs, sees the input level and plays a test tone.
// Every choice is applied at once. The card rebuilds its rows whenever the drivers, devices,
// channels, rates, buffer sizes or MIDI ports change, keeps its own device changes from re-entering
// that handling, and says inside the card why a driver has no device or a device did not open.
// Message thread.
#pragma once

#include "settings/audio/AudioSettingsOptions.h"
#include "settings/audio/ChannelList.h"
#include "settings/audio/InputLevelMeter.h"
#include "settings/card/SettingsCard.h"

#include <functional>
#include <memory>

namespace halvek
{
class AudioSettingsCard : public SettingsCard, public juce::ChangeListener
{
public:
    struct DriverProblem
    {
        juce::String driver; // empty: no problem
        juce::String title;
        juce::String message;
    };

    AudioSettingsCard (juce::AudioDeviceManager& manager, AudioSettingsOptions options);
    ~AudioSettingsCard() override;

    // The card's description before any section exists: the title (or "Audio settings"), the test tone, closing
    // on a click beside the card, and tip keys that are their own texts.
    static SettingsSpec spec (juce::AudioDeviceManager& manager, const juce::String& title);
    using SettingsCard::spec;

    SettingsSection deviceSection();
    SettingsSection channelSection();
    SettingsSection performanceSection();
    void addControlPanel (SettingsSection& section);
    SettingsRow midiInputRow();
    SettingsRow midiOutputRow();
    std::unique_ptr<ChannelList> channelList (bool inputs);
    float preferredChannelListsHeight (bool wantInputs, bool wantOutputs);

    static SettingsRow note (const juce::String& label, const juce::String& value);
    static SettingsRow choice (const juce::String& label, const juce::StringArray& choices,
                               std::function<int()> choiceIndex, std::function<void (int)> choose,
                               const juce::String& tipKey);

    void chooseDriver (const juce::String& name);
    void apply (juce::AudioDeviceManager::AudioDeviceSetup setup);
    void switching (const std::function<void()>& change);
    void reportDriverProblem (DriverProblem problem);
    void rebuild();
    std::vector<SettingsSection> makeSections();
    juce::String deviceSignature();

    // "Couldn't open <device>: <first line of the error>." or, without a usable error, the
    // advice to close other programs.
    static juce::String openFailureText (const juce::String& deviceName, const juce::String& error);

    const DriverProblem& driverProblem() const { return problem; }
    const AudioSettingsOptions& options() const { return opts; }
    InputLevelMeter* meter() const { return inputMeter.get(); }

    void parentHierarchyChanged() override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

private:
    // The MIDI device lists are polled (JUCE 7 sends no notice when MIDI devices come and go).
    class MidiWatch : public juce::Timer
    {
    public:
        explicit MidiWatch (AudioSettingsCard& c) : card (c) {}
        void timerCallback() override;

    private:
        AudioSettingsCard& card;
    };

    // A row over one of the device's values: it marks the one the device runs at now, and a choice
    // applies the current setup with that value.
    template <typename Value>
    SettingsRow deviceValueRow (const juce::String& label, const juce::StringArray& choices, const juce::Array<Value>& values,
                                std::function<Value (juce::AudioIODevice&)> current,
                                std::function<void (juce::AudioDeviceManager::AudioDeviceSetup&, Value)> set,
                                const juce::String& tipKey);
    juce::Array<juce::MidiDeviceInfo> midiInputDevices() const;
    bool isMidiInputEnabled (const juce::MidiDeviceInfo& device) const;
    void setMidiInputEnabled (const juce::MidiDeviceInfo& device, bool enabled);
    // Posts a call that runs on the message thread only while the card still exists.
    void later (std::function<void (AudioSettingsCard&)> call);

    juce::AudioDeviceManager& manager;
    AudioSettingsOptions opts;
    juce::String signature;
    DriverProblem problem;
    int switchDepth = 0;
    bool changedWhileSwitching = false;
    std::unique_ptr<InputLevelMeter> inputMeter;
    MidiWatch midiWatch{*this};
};

// Builds the card over the device manager and shows it in a veiled overlay over the parent; the
// overlay owns it. Null when the parent is null.
AudioSettingsCard* showAudioSettings (juce::Component* parent, juce::AudioDeviceManager& manager,
                                      AudioSettingsOptions options);
} // namespace halvek
