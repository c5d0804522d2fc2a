// The audio card's Channels and Performance sections: the channel lists, the MIDI rows, the input
// mute, the sample rate and buffer size, and the control-panel link.
#include "settings/audio/AudioSettingsCard.h"

namespace halvek
{
//==================================================================================================
// Channels.

SettingsSection AudioSettingsCard::channelSection()
{
    SettingsSection section;
    section.title = "Channels";
    const bool wantInputs = opts.inputChannels > 0, wantOutputs = opts.outputChannels > 0;
    if (wantInputs || wantOutputs)
    {
        // The factory captures `this`, so the card must outlive the section. Each call builds new
        // lists from whichever device is current at that moment.
        section.makeComponent = [this, wantInputs, wantOutputs]() -> std::unique_ptr<juce::Component>
        {
            std::vector<std::unique_ptr<ChannelList>> lists;
            if (wantInputs)
                lists.push_back (channelList (true));
            if (wantOutputs)
                lists.push_back (channelList (false));
            return std::make_unique<ChannelLists> (std::move (lists));
        };
        section.componentWidth = opts.channelsWidth;
        // In one column the lists take only the height their rows need, capped at channelsHeight;
        // in the other arrangements the height is fixed. At a font height of 14, three channels
        // need 97 and get it, while ten need 244 and are cut to the default 120, where the list
        // scrolls.
        section.componentHeight =
            opts.oneColumn
                ? std::min (preferredChannelListsHeight (wantInputs, wantOutputs), opts.channelsHeight)
                : opts.channelsHeight;
    }
    if (opts.acceptsMidi)
        section.rows.push_back (midiInputRow());
    if (opts.producesMidi)
        section.rows.push_back (midiOutputRow());
    if (opts.offerMuteInput)
    {
        SettingsRow mute;
        mute.label = "Mute input";
        // Copies of a juce::Value share one source, so these captured copies read and write the
        // same value as opts.muteInput.
        mute.isOn = [value = opts.muteInput] { return (bool)value.getValue(); };
        mute.setOn = [value = opts.muteInput] (bool on) mutable { value.setValue (on); };
        mute.tipKey = "Stops feedback when a mic picks up your speakers.";
        section.rows.push_back (std::move (mute));
    }
    // Reached with nothing to show when both channel counts are zero and neither MIDI nor the
    // input mute is wanted.
    if (section.rows.empty() && !section.makeComponent)
        section.rows.push_back (note ("No device", {}));
    return section;
}

float AudioSettingsCard::preferredChannelListsHeight (bool wantInputs, bool wantOutputs)
{
    // The lists stand side by side, so the longer one decides. One row is the least, since an
    // empty list still prints its "No input device" or "No output device" line.
    int rows = 1;
    if (auto* device = manager.getCurrentAudioDevice())
    {
        rows = std::max ({wantInputs ? device->getInputChannelNames().size() : 0,
                          wantOutputs ? device->getOutputChannelNames().size() : 0, 1});
    }
    // A throwaway list without channels or callbacks, built only to ask for its font. It has no
    // parent to inherit from, so it borrows the card's look-and-feel, which may scale the font,
    // and gives it back before it is destroyed.
    ChannelList measure ({}, {}, {}, {}, 0, false);
    measure.setLookAndFeel (&getLookAndFeel());
    const float h = measure.font().getHeight();
    measure.setLookAndFeel (nullptr);
    // Must agree with ChannelList::resized: 1.5 font heights for a row, 1.6 for the title and 12
    // for the box's inset of 6 above and below. A font height of 14 and two rows give 42 + 22 + 12
    // = 76.
    return (float)(rows * juce::roundToInt (1.5f * h) + juce::roundToInt (1.6f * h) + 12);
}

std::unique_ptr<ChannelList> AudioSettingsCard::channelList (bool inputs)
{
    // Without a device the names stay empty and the list is built with no ticks.
    auto* device = manager.getCurrentAudioDevice();
    const auto names = device == nullptr ? juce::StringArray()
                       : inputs          ? device->getInputChannelNames()
                                         : device->getOutputChannelNames();
    const int most = inputs ? opts.inputChannels : opts.outputChannels;
    const auto title = inputs ? juce::String ("Inputs") : juce::String ("Outputs");
    if (!inputs && opts.routesMainOutputs)
    {
        // Here the ticks read and write text in the shared value, and the device's own channel
        // setup is left alone.
        auto value = opts.mainOutputs;
        return std::make_unique<ChannelList> (
            title, names, [value] { return channelsFromText (value.toString()); },
            [value] (juce::BigInteger set) mutable { value.setValue (channelsText (set)); }, most, false);
    }
    auto* devices = &manager;
    return std::make_unique<ChannelList> (
        title, names,
        [devices, inputs]
        {
            // The device is looked up on every read instead of being captured, because the manager
            // can replace or close it while the list exists.
            auto* now = devices->getCurrentAudioDevice();
            if (now == nullptr)
                return juce::BigInteger();
            return inputs ? now->getActiveInputChannels() : now->getActiveOutputChannels();
        },
        [this, inputs] (juce::BigInteger set)
        {
            // Starts from the setup in use so that only this direction's channels change. The
            // matching useDefault flag has to be off, or the device manager would put its default
            // channels in place of the chosen set.
            auto setup = manager.getAudioDeviceSetup();
            if (inputs)
            {
                setup.useDefaultInputChannels = false;
                setup.inputChannels = set;
            }
            else
            {
                setup.useDefaultOutputChannels = false;
                setup.outputChannels = set;
            }
            apply (setup);
        },
        most, inputs);
}

//==================================================================================================
// MIDI.

juce::Array<juce::MidiDeviceInfo> AudioSettingsCard::midiInputDevices() const
{
    // Each of the three callbacks is tested on its own, so one left empty falls back to the system
    // or the device manager even when the others are set.
    if (opts.midiInputSwitches.devices)
        return opts.midiInputSwitches.devices();
    return juce::MidiInput::getAvailableDevices();
}

bool AudioSettingsCard::isMidiInputEnabled (const juce::MidiDeviceInfo& device) const
{
    if (opts.midiInputSwitches.isEnabled)
        return opts.midiInputSwitches.isEnabled (device);
    return manager.isMidiInputDeviceEnabled (device.identifier);
}

void AudioSettingsCard::setMidiInputEnabled (const juce::MidiDeviceInfo& device, bool enabled)
{
    if (opts.midiInputSwitches.setEnabled)
        opts.midiInputSwitches.setEnabled (device, enabled);
    else
        manager.setMidiInputDeviceEnabled (device.identifier, enabled);
}

SettingsRow AudioSettingsCard::midiInputRow()
{
    const auto devices = midiInputDevices();
    // A value that was never given holds no string, which is how "no policy" is told apart from
    // "none".
    const bool hasPolicy = opts.midiInputs.getValue().isString();
    // With a policy, "All" is offered however many devices there are. Without one it needs two
    // devices, since for a single device it would mean the same as choosing that device.
    const bool offersAll = hasPolicy || devices.size() >= 2;
    juce::StringArray choices{"None"};
    if (offersAll)
        choices.add ("All");
    // The position of the first device among the choices: 1 after "None" alone, 2 after "None" and
    // "All". Both lambdas below convert with it, and both hold this same device list, so the
    // positions match the names shown.
    const int offset = choices.size();
    for (const auto& device : devices)
        choices.add (device.name);

    auto policy = opts.midiInputs;
    const auto index = [this, devices, hasPolicy, policy, offset]
    {
        // The policy outranks the device states: "All" is reported even when no device is present
        // or one of them is off.
        if (hasPolicy && policy.toString() == "all")
            return 1;
        int enabled = 0, position = -1;
        for (int i = 0; i < devices.size(); ++i)
            if (isMidiInputEnabled (devices.getReference (i)))
            {
                ++enabled;
                position = i;
            }
        // With three devices and an offset of 2: none on gives 0, only the second on gives 1 + 2 =
        // 3, all on gives 1, and two on gives -1 because no single choice describes that mix.
        if (enabled == 0)
            return 0;
        if (enabled == 1)
            return position + offset;
        // At least two devices are on here, so "All" was offered and really is choice 1.
        return enabled == devices.size() ? 1 : -1;
    };
    const auto choose = [this, devices, hasPolicy, offersAll, offset, policy] (int i) mutable
    {
        // Choice 1 is "All" only when that was offered; otherwise it is the one device in the
        // list, with an offset of 1.
        const bool all = offersAll && i == 1;
        if (hasPolicy)
            policy.setValue (all ? "all" : i == 0 ? "none" : "chosen");
        // Every listed device is set, not just the chosen one, so picking a device switches the
        // others off. For "None" the difference i - offset is negative and matches no device,
        // which switches them all off.
        for (int d = 0; d < devices.size(); ++d)
            setMidiInputEnabled (devices.getReference (d), all || d == i - offset);
    };
    return choice ("MIDI input", choices, index, choose, {});
}

SettingsRow AudioSettingsCard::midiOutputRow()
{
    const auto devices = juce::MidiOutput::getAvailableDevices();
    juce::StringArray choices{"None"};
    for (const auto& device : devices)
        choices.add (device.name);
    // "None" is choice 0, so device i sits at i + 1 and choice i maps back to devices[i - 1]. An
    // output that is no longer in the list also reads as "None", and choosing "None" passes an
    // empty identifier, which clears the default output.
    return choice (
        "MIDI output", choices,
        [this, devices]
        {
            const auto current = manager.getDefaultMidiOutputIdentifier();
            for (int i = 0; i < devices.size(); ++i)
                if (devices.getReference (i).identifier == current)
                    return i + 1;
            return 0;
        },
        [this, devices] (int i)
        { manager.setDefaultMidiOutputDevice (i == 0 ? juce::String() : devices[i - 1].identifier); },
        {});
}

//==================================================================================================
// Performance and the control panel.

template <typename Value>
SettingsRow AudioSettingsCard::deviceValueRow (const juce::String& label, const juce::StringArray& choices,
                                              const juce::Array<Value>& values,
                                              std::function<Value (juce::AudioIODevice&)> current,
                                              std::function<void (juce::AudioDeviceManager::AudioDeviceSetup&, Value)> set,
                                              const juce::String& tipKey)
{
    // `choices` and `values` must have the same length and order, because a choice's position is
    // used directly as an index into the values.
    auto* devices = &manager;
    return choice (
        label, choices,
        [devices, values, current]
        {
            auto* now = devices->getCurrentAudioDevice();
            // Gives -1 when there is no device, or when it runs at a value outside the list, such
            // as a buffer size below the floor.
            return now != nullptr ? values.indexOf (current (*now)) : -1;
        },
        [this, values, set] (int i)
        {
            // The setup is read when the choice is made, not when the row is built, so changes
            // made in between are kept.
            auto setup = manager.getAudioDeviceSetup();
            set (setup, values[i]);
            apply (setup);
        },
        tipKey);
}

SettingsSection AudioSettingsCard::performanceSection()
{
    SettingsSection section;
    section.title = "Performance";
    auto* device = manager.getCurrentAudioDevice();
    if (device == nullptr)
    {
        section.rows.push_back (note ("No device", {}));
        return section;
    }
    // Only the label is rounded to whole hertz; the row keeps the exact rate, which is what gets
    // compared and applied.
    const auto rates = device->getAvailableSampleRates();
    juce::StringArray rateChoices;
    for (const auto rate : rates)
        rateChoices.add (juce::String (juce::roundToInt (rate)) + " Hz");
    section.rows.push_back (deviceValueRow<double> (
        "Sample rate", rateChoices, rates, [] (juce::AudioIODevice& d) { return d.getCurrentSampleRate(); },
        [] (juce::AudioDeviceManager::AudioDeviceSetup& setup, double rate) { setup.sampleRate = rate; }, {}));

    // Sizes under the floor are dropped before the labels are made, so labels and values stay
    // aligned. If the device offers nothing large enough, the row has no choices.
    juce::Array<int> sizes;
    for (const auto size : device->getAvailableBufferSizes())
        if (size >= opts.minBufferSize)
            sizes.add (size);
    // Keeps the division below valid if the device reports a rate of 0. At 48000 Hz a buffer of
    // 256 samples reads "256 samples, 5.3 ms". The text is fixed when the row is built, so a new
    // rate needs new rows.
    const double rate = std::max (device->getCurrentSampleRate(), 1.0);
    juce::StringArray sizeChoices;
    for (const auto size : sizes)
        sizeChoices.add (juce::String (size) + " samples, " + juce::String ((double)size * 1000.0 / rate, 1) +
                         " ms");
    section.rows.push_back (deviceValueRow<int> (
        "Buffer size", sizeChoices, sizes, [] (juce::AudioIODevice& d) { return d.getCurrentBufferSizeSamples(); },
        [] (juce::AudioDeviceManager::AudioDeviceSetup& setup, int size) { setup.bufferSize = size; },
        "Smaller buffers respond faster and use more CPU."));
    return section;
}

void AudioSettingsCard::addControlPanel (SettingsSection& section)
{
    auto* device = manager.getCurrentAudioDevice();
    if (device == nullptr || !device->hasControlPanel())
        return;
    SettingsRow row;
    row.label = "Driver settings";
    row.valueText = [] { return juce::String(); };
    row.linkText = "Open control panel";
    row.tipKey = "Opens your audio interface's own settings.";
    auto* devices = &manager;
    row.linkAction = [devices]
    {
        // Asked for again on the click, since the device that was current when the row was built
        // may be gone.
        auto* now = devices->getCurrentAudioDevice();
        if (now == nullptr)
            return;
        // The panel runs its own loop: a modal stand-in keeps the program's windows from taking
        // input meanwhile.
        auto blocker = std::make_unique<juce::Component>();
        blocker->setOpaque (true);
        blocker->addToDesktop (0);
        blocker->enterModalState (true);
        // Returns once the panel is done, with true when the device has to be reopened for the new
        // settings to take effect.
        const bool changed = now->showControlPanel();
        blocker->exitModalState (0);
        blocker = nullptr;
        if (changed)
        {
            // The close has to come first, because the restart does nothing while a device is
            // still held. Closing deletes the device, so `now` must not be used after this.
            devices->closeAudioDevice();
            devices->restartLastAudioDevice();
        }
    };
    section.rows.push_back (std::move (row));
}
} // namespace halvek
