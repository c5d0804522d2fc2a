// The main window.
#include "product/standalone/StandaloneWindow.h"

#include "editor/shell/WorkArea.h"
#include "processor/drum/DrumProcessor.h"
#include "product/standalone/JackAudio.h"
#include "product/standalone/MidiDevices.h"
#include "product/standalone/StandaloneRouting.h"
#include "product/standalone/WindowPlacement.h"

namespace juce
{
namespace
{
// Builds the main window around a holder and keeps MIDI inputs, output buses and position in step
// while devices change. The constructor fills the shared record from standaloneRouting(), settles
// the MIDI inputs, builds a MultiOutPlayer for two or more output buses, and only then creates the
// content. Afterwards the timer, the device manager's change messages and changes of the record's
// Values drive it. The destructor unhooks all of these before it lets go of the holder, through
// which they work.
constexpr int midiWatchMs = 1500;
const char* const jackMidiKey = "jackMidiInput";
const char* const jackMidiClient = "kiru-vazez-midi";

halvek::drums::DrumProcessor* drumProcessor (HalvekStandaloneHolder& holder)
{
    // The cast gives null both for a missing processor and for one of another type, so callers
    // need a single test.
    return dynamic_cast<halvek::drums::DrumProcessor*> (holder.getProcessor());
}
} // namespace

HalvekStandaloneWindow::HalvekStandaloneWindow (
    const String& title, Colour background, std::unique_ptr<HalvekStandaloneHolder> h,
    std::function<std::unique_ptr<Component> (HalvekStandaloneHolder&)> makeContent)
    : DocumentWindow (title, background, DocumentWindow::minimiseButton | DocumentWindow::closeButton, true),
      holder (std::move (h))
{
    setUsingNativeTitleBar (true);

    auto& routing = halvek::standaloneRouting();
    auto* processor = holder->getProcessor();
    routing.deviceManager = &holder->getDeviceManager();
    // Shares the holder's value source instead of copying it, so a change on either side shows on
    // the other.
    routing.muteInput.referTo (holder->getMuteInputValue());
    routing.feedbackRisk = holder->processorHasPotentialFeedbackLoop();
    if (processor != nullptr)
    {
        routing.producesMidi = processor->producesMidi();
        routing.acceptsMidi = processor->acceptsMidi();
        auto* in = processor->getBus (true, 0);
        auto* out = processor->getBus (false, 0);
        // Counts channels from the bus's default layout, not its current one; a processor without
        // that bus counts 0.
        routing.inputChannels = in != nullptr ? in->getDefaultLayout().size() : 0;
        routing.outputChannels = out != nullptr ? out->getDefaultLayout().size() : 0;
    }
    else
    {
        routing.producesMidi = routing.acceptsMidi = false;
        routing.inputChannels = routing.outputChannels = 0;
    }

    if (auto* drums = drumProcessor (*holder))
        drums->setExternalMidi (&jackMidi);
    // These lambdas capture the window, so the destructor has to empty them while the record lives
    // on.
    routing.midiInputSwitches = {
        [this] { return midiInputDevices(); },
        [this] (const MidiDeviceInfo& device) { return isMidiInputEnabled (device); },
        [this] (const MidiDeviceInfo& device, bool on) { setMidiInputEnabled (device, on); }};
    // Runs before keepMidiInputs() so that an open JACK port is already in the list when the
    // policy is first applied and the known inputs are recorded.
    updateJackMidi();
    keepMidiInputs();
    // A switch to JACK opens the JACK MIDI input at once, not at the next retry.
    holder->getDeviceManager().addChangeListener (this);

    auto* settings = holder->getSettings();
    if (processor != nullptr && processor->getBusCount (false) >= 2)
    {
        if (settings != nullptr)
            routing.mainOutputs.setValue (settings->getValue ("mainOutputs", "0,1"));
        routing.mainOutputs.addListener (this);
        // Tells the destructor that there is a listener to remove.
        listeningMainOutputs = true;
        routing.multiOut = true;
        holder->handOverDevice();
        player = nullptr;
        player =
            std::make_unique<MultiOutPlayer> (*processor, holder->getDeviceManager(), routing.mainOutputs);
    }

    if (processor != nullptr)
    {
        if (auto* editor = processor->createEditorIfNeeded())
        {
            setContentOwned (editor, true);
            setResizable (editor->isResizable(), false);
        }
    }
    // Also reached when a processor exists but gave no editor. release() passes ownership to the
    // window, which deletes the content later.
    if (getContentComponent() == nullptr && makeContent)
        setContentOwned (makeContent (*holder).release(), true);

    // The content has set the window's size by now. centredAt is read after both moves, so it
    // holds the place where the window really ended.
    centreInWorkArea();
    keepInUserArea();
    centredAt = getPosition();
    setVisible (true);
    startTimer (midiWatchMs);
}

void HalvekStandaloneWindow::childBoundsChanged (Component* child)
{
    // The base class first fits the window to its content, so the code below works with the new
    // size.
    DocumentWindow::childBoundsChanged (child);
    // The editor settles its size once the kit's skin is read: a window still where it was
    // centred stays centred at the new size; one the user has moved stays where it was put.
    const bool centred = isOnDesktop() && getPosition() == centredAt;
    // In a 1920 x 1080 work area at the origin, an 800 x 600 window sits at (560, 240). If it
    // grows to 1000 x 700 while still there, it moves to (460, 190).
    if (centred)
        centreInWorkArea();
    keepInUserArea();
    // Updated only for a window that was centred; otherwise a place the user chose would pass for
    // a centred one at the next size change.
    if (centred)
        centredAt = getPosition();
}

void HalvekStandaloneWindow::centreInWorkArea()
{
    const auto* display = Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds());
    if (display == nullptr)
        display = Desktop::getInstance().getDisplays().getPrimaryDisplay();
    if (display == nullptr)
    {
        centreWithSize (getWidth(), getHeight());
        return;
    }
    setBounds (halvek::workAreaOf (*display).withSizeKeepingCentre (getWidth(), getHeight()));
}

void HalvekStandaloneWindow::keepInUserArea()
{
    if (!isOnDesktop())
        return;
    const auto* display = Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds());
    if (display == nullptr)
        return;
    BorderSize<int> frame;
    // Native decorations lie outside the component's bounds. While their size is not known the
    // border stays zero and the bare window is placed.
    if (auto* peer = getPeer())
        if (const auto known = peer->getFrameSizeIfPresent())
            frame = *known;
    const auto outer = frame.addedTo (getScreenBounds());
    const auto placed = halvek::placedInUserArea (outer, halvek::workAreaOf (*display));
    // The placement is that of the outer frame, so the borders are added back. With a 30 pixel
    // title bar and the window at y = 10, the frame starts at -20, is moved to 0, and the window
    // goes to 30.
    if (placed != outer)
        setTopLeftPosition (placed.getX() + frame.getLeft(), placed.getY() + frame.getTop());
}

HalvekStandaloneWindow::~HalvekStandaloneWindow()
{
    // The timer and change callbacks use the holder and the player, so they stop before either
    // goes.
    stopTimer();
    holder->getDeviceManager().removeChangeListener (this);
    auto& routing = halvek::standaloneRouting();
    routing.midiInputSwitches = {};
    // The player was built on the holder's processor and device manager and must go before them.
    player = nullptr;
    if (listeningMainOutputs)
        routing.mainOutputs.removeListener (this);
    watchingMidi = false;
    if (listeningMidiPolicy)
        routing.midiInputs.removeListener (this);
    // The record outlives the window, so it must not keep a pointer into the holder.
    routing.deviceManager = nullptr;
    routing.multiOut = false;

    auto* processor = holder->getProcessor();
    // The processor hears of its editor's end before the window deletes it.
    if (auto* editor = dynamic_cast<AudioProcessorEditor*> (getContentComponent());
        editor != nullptr && processor != nullptr)
        processor->editorBeingDeleted (editor);
    clearContentComponent();

    // The render stops reading the port before the port goes.
    if (auto* drums = drumProcessor (*holder))
        drums->setExternalMidi (nullptr);
    jackMidi.close();
    // Last, because the steps above still need the processor and the device manager.
    holder = nullptr;
}

Array<MidiDeviceInfo> HalvekStandaloneWindow::midiInputDevices()
{
    auto devices = halvek::MidiDevices::system().inputs();
    // Opening or closing the port changes this list, which is how timerCallback() notices it and
    // applies the policy to it.
    if (jackMidi.isOpen())
        devices.add (halvek::JackMidiInput::info());
    return devices;
}

bool HalvekStandaloneWindow::isMidiInputEnabled (const MidiDeviceInfo& device)
{
    if (device.identifier == halvek::JackMidiInput::deviceIdentifier)
        return jackMidi.enabled.load();
    return holder->getDeviceManager().isMidiInputDeviceEnabled (device.identifier);
}

void HalvekStandaloneWindow::setMidiInputEnabled (const MidiDeviceInfo& device, bool enabled)
{
    if (device.identifier == halvek::JackMidiInput::deviceIdentifier)
    {
        // The JACK input has its own switch outside the device manager. It is stored at once so
        // that updateJackMidi() can restore it when the port next opens.
        jackMidi.enabled.store (enabled);
        if (auto* settings = holder->getSettings())
            settings->setValue (jackMidiKey, enabled);
        return;
    }
    holder->getDeviceManager().setMidiInputDeviceEnabled (device.identifier, enabled);
}

void HalvekStandaloneWindow::keepMidiInputs()
{
    auto* processor = holder->getProcessor();
    // Without MIDI input no policy is kept: watchingMidi stays false and the timer skips the
    // device list.
    if (processor == nullptr || !processor->acceptsMidi())
        return;
    auto& routing = halvek::standaloneRouting();
    if (auto* settings = holder->getSettings())
        routing.midiInputs.setValue (settings->getValue ("midiInputs", "all"));
    routing.midiInputs.addListener (this);
    listeningMidiPolicy = true;
    applyMidiPolicy();
    knownMidiInputs = midiInputDevices();
    watchingMidi = true;
}

void HalvekStandaloneWindow::applyMidiPolicy()
{
    auto& routing = halvek::standaloneRouting();
    const auto policy = routing.midiInputs.toString();
    const auto devices = midiInputDevices();
    // One enabled input among those present is enough to keep the choice. If the only chosen
    // keyboard is unplugged, or the list is empty, the policy falls back to "all". Text other than
    // "chosen" and "all" changes nothing.
    if (policy == "chosen")
    {
        for (const auto& device : devices)
            if (isMidiInputEnabled (device))
                return;
        // JUCE calls Value listeners later from the message loop, so the inputs are enabled in a
        // second pass through valueChanged(), not here.
        routing.midiInputs.setValue ("all"); // the listener stores and applies it
    }
    else if (policy == "all")
    {
        for (const auto& device : devices)
            if (!isMidiInputEnabled (device))
                setMidiInputEnabled (device, true);
    }
}

void HalvekStandaloneWindow::updateJackMidi()
{
    auto* device = holder->getDeviceManager().getCurrentAudioDevice();
    const bool audioOnJack = device != nullptr && device->getTypeName() == "JACK";
    (void)halvek::MidiDevices::system().inputs(); // finds out whether the sequencer is there
    const bool wanted = audioOnJack || halvek::MidiDevices::system().sequencerMissing();
    // On the program's own JACK device the port rides on the device's client; elsewhere (or where
    // the device found no server when it was made) it has one of its own.
    auto* carrier = audioOnJack ? dynamic_cast<halvek::JackAudioDevice*> (device) : nullptr;
    if (carrier != nullptr && !carrier->canCarryMidi())
        carrier = nullptr;
    // Unwanted means closed, a carrier means riding on exactly that device, and anything else
    // means open on its own client. Since the timer and each device change come through here, a
    // port already in place must be left undisturbed.
    const bool inPlace = !wanted              ? !jackMidi.isOpen()
                         : carrier != nullptr ? jackMidi.isCarriedBy (carrier)
                                              : jackMidi.isOpen() && !jackMidi.isCarried();
    if (inPlace)
        return;
    // The stored switch is read only when a closed port is to open; a port that merely moves keeps
    // its present state.
    if (wanted && !jackMidi.isOpen())
        if (auto* settings = holder->getSettings())
            jackMidi.enabled.store (settings->getBoolValue (jackMidiKey, false));
    // The render lets go of the port while it moves.
    auto* drums = drumProcessor (*holder);
    if (drums != nullptr)
        drums->setExternalMidi (nullptr);
    jackMidi.close();
    if (carrier != nullptr)
        jackMidi.openOn (*carrier);
    else if (wanted)
        jackMidi.open (jackMidiClient);
    // Given back even if the port is closed or failed to open, as the constructor does; the object
    // itself lives as long as the window.
    if (drums != nullptr)
        drums->setExternalMidi (&jackMidi);
}

void HalvekStandaloneWindow::followRouting()
{
    auto* drums = drumProcessor (*holder);
    auto* device = holder->getDeviceManager().getCurrentAudioDevice();
    if (player == nullptr || drums == nullptr || device == nullptr || !device->isOpen())
        return;
    const auto used = drums->outputBusesInUse();
    if (halvek::JackAudioType::growsOutputs (device))
    {
        // JACK: as many ports as the routing plays on; the device opens again with them.
        halvek::JackAudioType::setOutputsWanted (player->channelsNeeded (used));
        // A mismatch means some of the device's ports are not open yet. When the counts agree the
        // device is left running.
        if (device->getOutputChannelNames().size() !=
            device->getActiveOutputChannels().countNumberOfSetBits())
            player->openAllOutputs();
        // Forgotten here so that a later device with fixed channels gets its own notice.
        unplacedBuses.clear();
        return;
    }
    // A device with fixed channels: the buses it cannot play are named, once per change.
    const auto missing = player->busesWithoutChannels (used, device->getOutputChannelNames().size());
    if (missing == unplacedBuses)
        return;
    // Stored before the empty test: once a bus has found its channels the memory clears, and
    // losing them again is reported again.
    unplacedBuses = missing;
    if (missing.isEmpty())
        return;
    drums->notices_.report (
        {1, "outputs-without-channel",
         missing.size() == 1 ? "An output has no channel" : "Outputs have no channel",
         missing.joinIntoString (", ") + (missing.size() == 1 ? " has" : " have") + " no output channel on " +
             device->getName() +
             ", so what is routed there is not heard. Choose a device with more outputs in "
             "Audio/MIDI Setup, or route it to another output.",
         0});
}

void HalvekStandaloneWindow::timerCallback()
{
    followRouting();
    // A JACK server that is not there is looked for again every 10th poll (15 s), not at every one.
    if (++polls % jackRetryPolls == 0 || jackMidi.isOpen())
        updateJackMidi();
    if (!watchingMidi)
        return;
    // Read after updateJackMidi(), so a port opened in this poll is covered by the policy at once.
    auto now = midiInputDevices();
    if (now == knownMidiInputs)
        return;
    knownMidiInputs = std::move (now);
    applyMidiPolicy();
}

void HalvekStandaloneWindow::changeListenerCallback (ChangeBroadcaster*)
{
    updateJackMidi();
}

void HalvekStandaloneWindow::closeButtonPressed()
{
    // Leaves the decision to the application; the window does not delete itself here.
    if (auto* app = JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

void HalvekStandaloneWindow::valueChanged (Value& value)
{
    auto& routing = halvek::standaloneRouting();
    auto* settings = holder->getSettings();
    // Only two Values have this listener, so one that does not share the source of mainOutputs is
    // midiInputs.
    if (value.refersToSameSourceAs (routing.mainOutputs))
    {
        if (settings != nullptr)
            settings->setValue ("mainOutputs", routing.mainOutputs.toString());
        return;
    }
    if (settings != nullptr)
        settings->setValue ("midiInputs", routing.midiInputs.toString());
    // May set the policy to "all" and so bring one more call; that one only enables devices, and
    // the chain ends.
    applyMidiPolicy();
}
} // namespace juce
