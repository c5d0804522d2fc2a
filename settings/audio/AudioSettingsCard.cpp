// The audio settings card: construction and hosting, the device signature and rebuilds, the
// section arrangement, the Device section, driver switching and its problems, and applying setups.
#include "settings/audio/AudioSettingsCard.h"

#include "editor/shell/TestId.h"
#include "settings/audio/BufferFloor.h"

namespace halvek
{
namespace
{
// Turns the state of a JUCE audio device manager into rows of a settings card and applies the
// user's picks back to it. A signature string records the devices and formats the rows were built
// from: when it differs after a manager change or at a timer tick, the sections are rebuilt,
// otherwise a manager change just refreshes the rows. While a driver or setup is being switched,
// switchDepth holds both paths off, and a change noted meanwhile is handled later from the message
// queue. Rebuilds that follow a pick are also queued, since the pick runs inside a row that the
// rebuild replaces.
constexpr int midiPollMs = 1500;

juce::String joined (const juce::StringArray& names)
{
    return names.joinIntoString (",");
}

// Reserves room for the input meter, which the constructor creates under the same condition and
// resized places in the accessory area.
SettingsCardMetrics audioMetricsFor (const AudioSettingsOptions& options)
{
    auto metrics = options.metrics;
    if (options.inputChannels > 0)
        metrics.accessoryWidth = 200.0f;
    return metrics;
}
} // namespace

// Runs while the base class is still being constructed, so it works from its arguments alone.
SettingsSpec AudioSettingsCard::spec (juce::AudioDeviceManager& manager, const juce::String& title)
{
    SettingsSpec s;
    s.title = title.isNotEmpty() ? title : juce::String ("Audio settings");
    // The action holds the manager by reference, so the manager must outlive the card.
    s.footerAction = SettingsAction{"Test", [&manager] { manager.playTestSound(); },
                                    "Plays a short tone on the output.", true};
    s.closeOnOutsideClick = true;
    // Every tip key of this card is its own text.
    s.tipFor = [] (const juce::String& key) { return key; };
    return s;
}

// The base class is initialised first, so the title and metrics are read from `o` before it is
// moved into opts.
AudioSettingsCard::AudioSettingsCard (juce::AudioDeviceManager& m, AudioSettingsOptions o)
    : SettingsCard (spec (m, o.title), audioMetricsFor (o)), manager (m), opts (std::move (o))
{
    setTestId (*this, "audio-settings");
    if (opts.inputChannels > 0)
    {
        // With the mute offered, this value shares its source with opts.muteInput, so a change on
        // either side is seen by both. Otherwise it is a separate value fixed at false.
        juce::Value mute;
        if (opts.offerMuteInput)
            mute.referTo (opts.muteInput);
        else
            mute.setValue (false);
        inputMeter = std::make_unique<InputLevelMeter> (manager, mute);
        addAndMakeVisible (*inputMeter);
    }
    // Done before the first rebuild, so the signature and rows describe the device after any
    // change made here.
    raiseBufferSize (manager, opts.minBufferSize);
    rebuild();
    manager.addChangeListener (this);
    midiWatch.startTimer (midiPollMs);
}

AudioSettingsCard::~AudioSettingsCard()
{
    // The timer and the listener go first, so that neither calls into a card that is being taken
    // apart.
    midiWatch.stopTimer();
    manager.removeChangeListener (this);
    inputMeter = nullptr;
}

AudioSettingsCard* showAudioSettings (juce::Component* parent, juce::AudioDeviceManager& manager,
                                      AudioSettingsOptions options)
{
    if (parent == nullptr)
        return nullptr;
    // The cast relies on hostSettingsCard returning the very card it was given.
    return static_cast<AudioSettingsCard*> (
        hostSettingsCard (*parent, std::make_unique<AudioSettingsCard> (manager, std::move (options))));
}

// Runs the call from the message queue after the current callback has returned, and drops it if
// the card was deleted in between.
void AudioSettingsCard::later (std::function<void (AudioSettingsCard&)> call)
{
    juce::Component::SafePointer<AudioSettingsCard> safe (this);
    juce::MessageManager::callAsync (
        [safe, call = std::move (call)]
        {
            if (safe != nullptr)
                call (*safe);
        });
}

//==================================================================================================
// Rebuilds.

juce::String AudioSettingsCard::deviceSignature()
{
    // Parts are joined with "|" and lists with ",": type X with outputs A and B and input C starts
    // "X|A,B|C". The current sample rate is included but the current buffer size is not, so
    // changing only the size refreshes the rows without a rebuild. Anything new that decides which
    // rows exist has to be added here, or the card will not notice it changing.
    juce::StringArray parts;
    parts.add (manager.getCurrentAudioDeviceType());
    if (auto* type = manager.getCurrentDeviceTypeObject())
    {
        parts.add (joined (type->getDeviceNames (false)));
        parts.add (joined (type->getDeviceNames (true)));
    }
    if (auto* device = manager.getCurrentAudioDevice())
    {
        parts.add (device->getName());
        parts.add (joined (device->getInputChannelNames()));
        parts.add (joined (device->getOutputChannelNames()));
        juce::String formats (device->getCurrentSampleRate());
        for (const auto rate : device->getAvailableSampleRates())
            formats << "," << juce::String (rate);
        for (const auto size : device->getAvailableBufferSizes())
            formats << "," << juce::String (size);
        parts.add (formats);
    }
    for (const auto& input : midiInputDevices())
        parts.add (input.identifier);
    // The system's MIDI outputs are asked for only when the card lists them: asking where ALSA has
    // no sequencer has ALSA complain on the terminal at every poll.
    if (opts.producesMidi)
        for (const auto& output : juce::MidiOutput::getAvailableDevices())
            parts.add (output.identifier);
    return parts.joinIntoString ("|");
}

void AudioSettingsCard::rebuild()
{
    // Stored along with the new sections, so later comparisons are made against what the rows
    // show.
    signature = deviceSignature();
    setSections (makeSections());
}

std::vector<SettingsSection> AudioSettingsCard::makeSections()
{
    std::vector<SettingsSection> sections;
    sections.push_back (deviceSection());
    // oneColumn wins when both flags are set. The marks go by index, so the push order matters:
    // with twoColumns the performance section is pushed second to receive the mark, and the
    // channel section stays unmarked.
    if (opts.oneColumn)
    {
        sections.push_back (channelSection());
        sections.push_back (performanceSection());
        sections[1].sameColumn = sections[2].sameColumn = true;
    }
    else if (opts.twoColumns)
    {
        sections.push_back (performanceSection());
        sections.push_back (channelSection());
        sections[1].sameColumn = true;
    }
    else
    {
        sections.push_back (channelSection());
        sections.push_back (performanceSection());
    }
    return sections;
}

void AudioSettingsCard::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Rebuilding halfway through a switch would show a passing state, such as a driver with no
    // device open yet. The change is only noted, and switching() calls back here with a null
    // broadcaster, which is why the argument is unused.
    if (switchDepth > 0)
    {
        changedWhileSwitching = true;
        return;
    }
    // A newly opened device may come with a smaller buffer, so the minimum is applied again before
    // the signature is compared.
    raiseBufferSize (manager, opts.minBufferSize);
    if (deviceSignature() != signature)
        rebuild();
    else
    {
        refreshRows();
        repaint();
    }
}

// Compares the full signature, so it also catches device changes the manager did not announce. A
// tick that falls into a switch is skipped, and the next one 1.5 seconds later looks again.
void AudioSettingsCard::MidiWatch::timerCallback()
{
    if (card.switchDepth == 0 && card.deviceSignature() != card.signature)
        card.rebuild();
}

void AudioSettingsCard::parentHierarchyChanged()
{
    SettingsCard::parentHierarchyChanged();
    // The channel lists are measured with the look of the card's new place.
    if (opts.oneColumn && getParentComponent() != nullptr)
        rebuild();
}

void AudioSettingsCard::resized()
{
    // The base class lays out first, so that accessoryArea is read for the new size.
    SettingsCard::resized();
    if (inputMeter != nullptr)
    {
        const auto area = accessoryArea();
        inputMeter->setBounds (juce::roundToInt (area.getX()), juce::roundToInt (area.getY()),
                               juce::roundToInt (area.getWidth()), juce::roundToInt (area.getHeight()));
    }
}

//==================================================================================================
// Rows.

SettingsRow AudioSettingsCard::note (const juce::String& label, const juce::String& value)
{
    // A row that only shows text: it has no choices and nothing to choose.
    SettingsRow row;
    row.label = label;
    row.valueText = [value] { return value; };
    return row;
}

SettingsRow AudioSettingsCard::choice (const juce::String& label, const juce::StringArray& choices,
                                       std::function<int()> choiceIndex, std::function<void (int)> choose,
                                       const juce::String& tipKey)
{
    // choiceIndex and choose both speak in positions within `choices`. The device rows find theirs
    // with indexOf, so a name missing from the list gives -1, meaning no current choice.
    SettingsRow row;
    row.label = label;
    row.choices = choices;
    row.choiceIndex = std::move (choiceIndex);
    row.choose = std::move (choose);
    row.tipKey = tipKey;
    return row;
}

SettingsSection AudioSettingsCard::deviceSection()
{
    SettingsSection section;
    section.title = "Device";
    const auto& types = manager.getAvailableDeviceTypes();
    // With a single driver type there is nothing to switch, so both the Driver row and the problem
    // row below it are left out.
    if (types.size() >= 2)
    {
        // The callbacks copy this list, so a picked index still means the name that was shown even
        // if the manager's list has changed since.
        juce::StringArray names;
        for (auto* type : types)
            names.add (type->getTypeName());
        // Before any device opened the manager names no type: the row shows the type whose
        // devices the rows below list.
        section.rows.push_back (choice (
            "Driver", names,
            [this, names]
            {
                auto current = manager.getCurrentAudioDeviceType();
                if (current.isEmpty())
                    if (auto* type = manager.getCurrentDeviceTypeObject())
                        current = type->getTypeName();
                return names.indexOf (current);
            },
            [this, names] (int i) { chooseDriver (names[i]); }, {}));
        // The last failed switch stays visible under the Driver row, with its full message as the
        // tip, until reportDriverProblem replaces or clears it.
        if (problem.driver.isNotEmpty())
        {
            auto row = note (problem.driver, problem.title);
            row.tipKey = problem.message;
            section.rows.push_back (std::move (row));
        }
    }

    auto* type = manager.getCurrentDeviceTypeObject();
    if (type == nullptr)
        return section;
    const auto outputs = type->getDeviceNames (false);
    const auto inputs = type->getDeviceNames (true);
    // Reads the setup afresh at each call, so a pick starts from the present state and alters just
    // its own fields.
    const auto current = [this] { return manager.getAudioDeviceSetup(); };
    // A driver that lists no device says so where its device would be chosen.
    const auto noDevice = [] (const juce::String& label) { return note (label, "No device found"); };
    if (type->hasSeparateInputsAndOutputs())
    {
        if (opts.outputChannels > 0 && outputs.isEmpty())
            section.rows.push_back (noDevice ("Output"));
        else if (opts.outputChannels > 0)
            section.rows.push_back (choice (
                "Output", outputs,
                [current, outputs] { return outputs.indexOf (current().outputDeviceName); },
                [this, current, outputs] (int i)
                {
                    auto setup = current();
                    setup.outputDeviceName = outputs[i];
                    // The channels picked for the old device need not exist on the new one, so the
                    // selection returns to the default.
                    setup.useDefaultOutputChannels = true;
                    apply (setup);
                },
                {}));
        if (opts.inputChannels > 0)
        {
            // "None" sits one past the real inputs. With inputs A and B it is index 2: an empty
            // device name shows as 2, and picking 2 stores an empty name, which opens no input.
            auto choices = inputs;
            choices.add ("None");
            section.rows.push_back (choice (
                "Input", choices,
                [current, inputs]
                {
                    const auto name = current().inputDeviceName;
                    return name.isEmpty() ? inputs.size() : inputs.indexOf (name);
                },
                [this, current, inputs] (int i)
                {
                    auto setup = current();
                    setup.inputDeviceName = i < inputs.size() ? inputs[i] : juce::String();
                    setup.useDefaultInputChannels = true;
                    apply (setup);
                },
                {}));
        }
    }
    else if (outputs.isEmpty())
        section.rows.push_back (noDevice ("Device"));
    else
        section.rows.push_back (choice (
            "Device", outputs, [current, outputs] { return outputs.indexOf (current().outputDeviceName); },
            [this, current, outputs] (int i)
            {
                auto setup = current();
                // This driver type treats input and output as one device, so both names must be
                // the same.
                setup.outputDeviceName = setup.inputDeviceName = outputs[i];
                setup.useDefaultInputChannels = setup.useDefaultOutputChannels = true;
                apply (setup);
            },
            {}));
    addControlPanel (section);
    return section;
}

//==================================================================================================
// Switching drivers and applying setups.

juce::String AudioSettingsCard::openFailureText (const juce::String& name, const juce::String& errorText)
{
    // Keeps the first line without its closing marks, so the sentence built below ends in one full
    // stop: "Busy!" for device X becomes "Couldn't open X: Busy."
    auto error = errorText.upToFirstOccurrenceOf ("\n", false, false).trim();
    while (error.endsWithChar ('.') || error.endsWithChar ('!'))
        error = error.dropLastCharacters (1);
    // JUCE's general "Can't open the audio device" text would only repeat the start of the
    // sentence, so it is replaced with advice, as is an empty error.
    if (error.isNotEmpty() && !error.startsWith ("Can't open the audio device"))
        return "Couldn't open " + name + ": " + error + ".";
    return "Couldn't open " + name + ". Close other apps using it and try again.";
}

void AudioSettingsCard::chooseDriver (const juce::String& name)
{
    // Kept for the way back at the end, when no device of the new driver opens.
    const auto previous = manager.getCurrentAudioDeviceType();
    if (name == previous)
    {
        // Picking the driver already in use dismisses the problem left by an earlier attempt.
        if (problem.driver.isNotEmpty())
            reportDriverProblem ({});
        return;
    }
    juce::AudioIODeviceType* type = nullptr;
    for (auto* t : manager.getAvailableDeviceTypes())
        if (t->getTypeName() == name)
            type = t;
    if (type == nullptr)
        return;

    // JUCE requires a scan before device names are asked for, and a fresh one also finds devices
    // connected since the last.
    type->scanForDevices();
    const auto outputs = type->getDeviceNames (false);
    // Checked before the manager is touched, so the current driver keeps running when the new one
    // has nothing to open.
    if (outputs.isEmpty() && type->getDeviceNames (true).isEmpty())
    {
        if (name == "ASIO")
            reportDriverProblem (
                {name, "No driver installed", "Install your audio interface's driver to use ASIO."});
        else
            reportDriverProblem ({name, "No device found", "No " + name + " device found."});
        return;
    }

    switching ([&] { manager.setCurrentAudioDeviceType (name, true); });
    // Changing the type may already have opened a device; the outputs are tried one by one only
    // when it has not.
    if (manager.getCurrentAudioDevice() != nullptr)
    {
        reportDriverProblem ({});
        return;
    }

    juce::String failedName, failedError;
    bool failed = false;
    // Stops at the first output that opens. If A and B both fail, the message names A with A's
    // error, because only the first failure is kept.
    for (const auto& output : outputs)
    {
        auto setup = manager.getAudioDeviceSetup();
        setup.outputDeviceName = output;
        if (!type->hasSeparateInputsAndOutputs())
            setup.inputDeviceName = output;
        setup.useDefaultInputChannels = setup.useDefaultOutputChannels = true;
        juce::String error;
        switching ([&] { error = manager.setAudioDeviceSetup (setup, true); });
        if (manager.getCurrentAudioDevice() != nullptr)
        {
            reportDriverProblem ({});
            return;
        }
        if (!failed)
        {
            failed = true;
            failedName = output;
            failedError = error;
        }
    }

    // Goes back to the driver that was in use before. A driver with inputs but no outputs never
    // enters the loop, so the message then uses the driver's name and an empty error, which leads
    // to the general advice.
    switching ([&] { manager.setCurrentAudioDeviceType (previous, true); });
    reportDriverProblem ({name, "Did not open", openFailureText (failed ? failedName : name, failedError)});
}

// An empty problem clears the stored one and its tip. The rebuild is asked for explicitly because
// the problem is not part of the signature, so no comparison would reveal the new row.
void AudioSettingsCard::reportDriverProblem (DriverProblem p)
{
    problem = std::move (p);
    showTip (problem.message);
    later ([] (AudioSettingsCard& card) { card.rebuild(); });
}

void AudioSettingsCard::apply (juce::AudioDeviceManager::AudioDeviceSetup setup)
{
    juce::String error;
    // Passing true marks the setup as the user's own choice, which JUCE includes in the state it
    // saves.
    switching ([&] { error = manager.setAudioDeviceSetup (setup, true); });
    if (error.isNotEmpty())
        showTip (error);
}

// Wraps each change to the manager. The depth is a count, so a nested switch does not release the
// hold before the outer one ends.
void AudioSettingsCard::switching (const std::function<void()>& change)
{
    ++switchDepth;
    change();
    --switchDepth;
    if (switchDepth == 0 && changedWhileSwitching)
    {
        // Cleared before the call is queued, so however many changes arrived during the switch,
        // one callback handles them, and a later switch starts with a fresh flag.
        changedWhileSwitching = false;
        later ([] (AudioSettingsCard& card) { card.changeListenerCallback (nullptr); });
    }
}
} // namespace halvek
