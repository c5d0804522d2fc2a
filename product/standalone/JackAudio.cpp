// The program's JACK driver: the device type's scan and the device's client, ports, buffer sizes
// and process callback.
#include "product/standalone/JackAudio.h"

#include "product/standalone/JackLibrary.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <utility>

namespace halvek
{
namespace
{
// Presents the other clients of a JACK server as audio devices and plays through a client of its
// own. The type scans with a short-lived client and creates devices; a device opens its client
// when constructed, builds ports and a Layout in open(), and hands audio to the callback given to
// start(). The message thread and the process thread share the layout, the callback and the MIDI
// input as atomic pointers. Replacing one means storing the new pointer, then waitForProcess(),
// and only then releasing or notifying the old object.
std::atomic<int> wantedOutputs{0};

constexpr const char* scanClientName = "kiru-vazez-scan";

jack_client_t* asClient (void* c)
{
    return static_cast<jack_client_t*> (c);
}

jack_port_t* asPort (void* p)
{
    return static_cast<jack_port_t*> (p);
}

// A full port name is "client:port", so "system:playback_1" gives "system".
juce::String ownerOf (const juce::String& port)
{
    return port.upToFirstOccurrenceOf (":", false, false);
}

// The program's own audio client, under the name the server gave it when the plain one was taken.
bool isOwnClient (const juce::String& owner)
{
    const juce::String own (JackAudioType::clientName);
    // The server makes a taken name unique with a number, so the plain name followed by "-01"
    // counts as the program's own, while the same name followed by "-scan" does not.
    return owner == own ||
           (owner.startsWith (own + "-") && owner.substring (own.length() + 1).containsOnly ("0123456789"));
}

// The audio ports of the server matching the flags, by full name; empty without a client.
juce::StringArray audioPorts (const jack::Library& api, void* client, unsigned long flags)
{
    juce::StringArray names;
    if (client == nullptr)
        return names;
    // The answer is null when no port matches, otherwise a null-terminated array that has to go
    // back through the library's own free once the names are copied.
    if (const char** ports = api.getPorts (asClient (client), nullptr, JACK_DEFAULT_AUDIO_TYPE, flags))
    {
        for (int i = 0; ports[i] != nullptr; ++i)
            names.add (juce::String::fromUTF8 (ports[i]));
        api.free (ports);
    }
    return names;
}
} // namespace

//==================================================================================================

JackAudioType::JackAudioType() : juce::AudioIODeviceType ("JACK") {}

// The wish is shared by all devices and takes effect where outputCount() is asked, so an open
// device keeps its registered ports until it is opened again.
void JackAudioType::setOutputsWanted (int channels)
{
    wantedOutputs.store (juce::jlimit (0, maxOutputs, channels));
}

int JackAudioType::outputsWanted()
{
    return wantedOutputs.load();
}

bool JackAudioType::growsOutputs (juce::AudioIODevice* device)
{
    // A null device or one of another type answers false; a JackAudioDevice counts its outputs up
    // to outputsWanted().
    return dynamic_cast<JackAudioDevice*> (device) != nullptr;
}

void JackAudioType::scanForDevices()
{
    scanned = true;
    // Cleared before the library and the server are tried, so that a failed scan leaves empty
    // lists and not the names of an earlier one.
    inputNames.clear();
    outputNames.clear();
    const auto* api = jack::Library::load();
    if (api == nullptr)
        return;
    jack_status_t status{};
    // Looking for devices must not launch a server; without a running one the open fails and the
    // lists stay empty.
    auto* scanner = api->clientOpen (scanClientName, JackNoStartServer, &status);
    if (scanner == nullptr)
        return;
    // The server may have given the scanner another name than the one asked for, so the actual
    // name is what gets filtered out.
    const auto self = juce::String::fromUTF8 (api->clientName (scanner));
    const auto collect = [&] (unsigned long flags, juce::StringArray& names)
    {
        for (const auto& port : audioPorts (*api, scanner, flags))
            if (const auto owner = ownerOf (port); owner != self && !isOwnClient (owner))
                names.addIfNotAlreadyThere (owner);
        // The hardware first: it is what a user plays to unless told otherwise.
        if (const int system = names.indexOf ("system"); system > 0)
            names.move (system, 0);
    };
    // The directions cross: what another client puts out is what this program can record, so
    // output ports fill the input names.
    collect (JackPortIsOutput, inputNames);
    collect (JackPortIsInput, outputNames);
    api->clientClose (scanner);
}

juce::StringArray JackAudioType::getDeviceNames (bool wantInputNames) const
{
    return wantInputNames ? inputNames : outputNames;
}

// Index 0 relies on the scan, which puts "system" first when it is there.
int JackAudioType::getDefaultDeviceIndex (bool) const
{
    return 0;
}

// Compares the names the device was created with, so a device whose other client was absent at the
// last scan gives -1.
int JackAudioType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    auto* jackDevice = dynamic_cast<JackAudioDevice*> (device);
    if (jackDevice == nullptr)
        return -1;
    return (asInput ? inputNames : outputNames)
        .indexOf (asInput ? jackDevice->inputDevice : jackDevice->outputDevice);
}

// One side may be empty, which gives a device for playback or capture alone. The caller owns the
// result, and a device that got no client is returned as well, with lastError telling why.
juce::AudioIODevice* JackAudioType::createDevice (const juce::String& output, const juce::String& input)
{
    if (output.isEmpty() && input.isEmpty())
        return nullptr;
    return new JackAudioDevice (output, input);
}

//==================================================================================================

JackAudioDevice::JackAudioDevice (const juce::String& output, const juce::String& input)
    : juce::AudioIODevice (output.isNotEmpty() ? output : input, "JACK"), outputDevice (output),
      inputDevice (input)
{
    api = jack::Library::load();
    if (api == nullptr)
    {
        lastError = "libjack is not installed";
        return;
    }
    jack_status_t status{};
    client = api->clientOpen (JackAudioType::clientName, JackNoStartServer, &status);
    if (client == nullptr)
    {
        lastError = "No JACK server is running";
        return;
    }
    // JACK takes these callbacks from an inactive client, so they are set here, before the first
    // open() activates it. They carry the bare device pointer, which is why the destructor closes
    // the client while the members still exist.
    api->setProcess (asClient (client), &JackAudioDevice::processCallback, this);
    api->setBufferSizeCallback (asClient (client), &JackAudioDevice::bufferSizeCallback, this);
    api->setXrunCallback (asClient (client), &JackAudioDevice::xrunCallback, this);
    api->onShutdown (asClient (client), &JackAudioDevice::shutdownCallback, this);
    // The library may lack this entry. Without a working notification portsWatched stays false and
    // audioPortsOf() lists the ports anew at each ask.
    portsWatched =
        api->setPortRegistration != nullptr &&
        api->setPortRegistration (asClient (client), &JackAudioDevice::portRegistrationCallback, this) == 0;
    // The size found at the start counts as already asked for. If it was 256 and another program
    // later sets the server to 512, open() with 256 leaves 512 alone, while open() with 1024 is
    // passed on.
    lastAskedSize = (int)api->bufferSize (asClient (client));
}

JackAudioDevice::~JackAudioDevice()
{
    // Messages already posted hold their own reference to this flag, so it outlives the device and
    // tells them not to touch it.
    alive->store (false);
    close();
    // The argument is evaluated first: when carrierClosing() runs, the process thread has let go
    // of the input and its port is gone. What it receives are the names of the sources that fed
    // the port.
    if (auto* input = midiInput.load())
        input->carrierClosing (dropMidiInput());
    if (client != nullptr)
    {
        // Closing the client ends its callbacks and takes its ports away with their connections.
        if (!serverGone.load() && activated)
            api->deactivate (asClient (client));
        api->clientClose (asClient (client));
        client = nullptr;
    }
    published.store (nullptr);
}

// Keeps the order in which the server lists the ports. That order sets the channel names and
// decides in open() which port is connected to which. An empty owner, the unused side of a one-way
// device, has no ports.
juce::StringArray JackAudioDevice::targetPorts (const juce::String& owner, bool playback) const
{
    juce::StringArray ports;
    if (api == nullptr || client == nullptr || serverGone.load() || owner.isEmpty())
        return ports;
    for (const auto& port : audioPortsOf (playback))
        if (ownerOf (port) == owner)
            ports.add (port);
    return ports;
}

const juce::StringArray& JackAudioDevice::audioPortsOf (bool playback) const
{
    // Each direction has its own cached listing, since both are asked for by different flags.
    auto& listing = listings[playback ? 1 : 0];
    // The server tells only an active client of ports. The count is read before the listing: a
    // port registered while the server lists is listed at the next ask.
    const bool told = portsWatched && activated;
    const auto changes = portChanges.load (std::memory_order_acquire);
    if (!told || !listing.valid || listing.changes != changes)
    {
        listing.ports = audioPorts (*api, client, playback ? JackPortIsInput : JackPortIsOutput);
        listing.changes = changes;
        // A listing taken while the server sends no notifications is marked invalid, so the first
        // ask after activation lists again instead of trusting a count that missed changes.
        listing.valid = told;
        listingsAsked.fetch_add (1, std::memory_order_relaxed);
    }
    return listing.ports;
}

// Ports coming and going both raise the count. Its size means nothing; audioPortsOf() just
// compares it with the count its listing was taken at.
void JackAudioDevice::portRegistrationCallback (std::uint32_t, int, void* self)
{
    // JACK's notification thread: no lock, no allocation.
    static_cast<JackAudioDevice*> (self)->portChanges.fetch_add (1, std::memory_order_release);
}

int JackAudioDevice::outputCount() const
{
    // With 2 ports on the other client and 8 outputs wanted this gives 8; once the server has
    // refused the seventh port, portLimit is 6 and so is the answer. With 0 wanted it gives 2.
    return std::min (std::max (targetPorts (outputDevice, true).size(), JackAudioType::outputsWanted()),
                     portLimit);
}

// With two ports on the other client and four outputs counted, the names are those two port names,
// then "out_3" and "out_4". The numbers agree with the names under which resizePorts() registers
// the ports.
juce::StringArray JackAudioDevice::getOutputChannelNames()
{
    juce::StringArray names;
    for (const auto& port : targetPorts (outputDevice, true))
        names.add (port.fromFirstOccurrenceOf (":", false, false));
    // The ports beyond the other client's carry buses for the user to connect elsewhere.
    for (int i = names.size(); i < outputCount(); ++i)
        names.add ("out_" + juce::String (i + 1));
    return names;
}

juce::StringArray JackAudioDevice::getInputChannelNames()
{
    juce::StringArray names;
    for (const auto& port : targetPorts (inputDevice, false))
        names.add (port.fromFirstOccurrenceOf (":", false, false));
    return names;
}

// A JACK server runs all its clients at one rate, so there is nothing to choose: the list holds
// that rate, or is empty without a server.
juce::Array<double> JackAudioDevice::getAvailableSampleRates()
{
    const double rate = getCurrentSampleRate();
    return rate > 0.0 ? juce::Array<double>{rate} : juce::Array<double>{};
}

juce::Array<int> JackAudioDevice::getAvailableBufferSizes()
{
    // The sizes JACK's drivers take: the powers of two, and whatever the server runs at now.
    juce::Array<int> sizes;
    for (int size = 16; size <= 4096; size *= 2)
        sizes.add (size);
    // A server running at 480 gets 480 into the list, and the sort puts it between 256 and 512.
    if (const int current = getCurrentBufferSizeSamples(); current > 0)
        sizes.addIfNotAlreadyThere (current);
    sizes.sort();
    return sizes;
}

int JackAudioDevice::getDefaultBufferSize()
{
    return getCurrentBufferSizeSamples();
}

// Answers 0 without a client or once the server is gone; getAvailableBufferSizes() leaves that 0
// out.
int JackAudioDevice::getCurrentBufferSizeSamples()
{
    return client != nullptr && !serverGone.load() ? (int)api->bufferSize (asClient (client)) : 0;
}

double JackAudioDevice::getCurrentSampleRate()
{
    return client != nullptr && !serverGone.load() ? (double)api->sampleRate (asClient (client)) : 0.0;
}

// Adds and removes at the end, so the ports that stay keep their handles, names and connections.
// The number in a name is the position plus one: with two ports registered the next is "out_3".
void JackAudioDevice::resizePorts (std::vector<void*>& ports, int count, const char* stem, bool output)
{
    while ((int)ports.size() < count)
    {
        const auto name = juce::String (stem) + juce::String ((int)ports.size() + 1);
        auto* port = api->portRegister (asClient (client), name.toRawUTF8(), JACK_DEFAULT_AUDIO_TYPE,
                                        output ? JackPortIsOutput : JackPortIsInput, 0);
        if (port == nullptr)
        {
            // The server takes no more: the device offers what it has rather than asking again.
            if (output)
                portLimit = (int)ports.size();
            break;
        }
        ports.push_back (port);
    }
    // Callers shrink only after publishing a layout without these ports, because the process
    // thread fetches buffers from the ports its layout names.
    while ((int)ports.size() > count)
    {
        api->portUnregister (asClient (client), asPort (ports.back()));
        ports.pop_back();
    }
}

// process() raises inProcess before it loads any shared pointer. A zero read here after a store
// therefore means that later cycles see the new value. Calling this from the process callback
// would wait for itself.
void JackAudioDevice::waitForProcess() const
{
    // A callback that took the old layout ends within one period.
    while (inProcess.load() != 0 && !serverGone.load())
        std::this_thread::sleep_for (std::chrono::microseconds (200));
}

void JackAudioDevice::publish (std::unique_ptr<Layout> next)
{
    // Store, wait, then move: the assignment to `layout` destroys the previous Layout, which a
    // running cycle may read until the wait is over.
    published.store (next.get());
    waitForProcess();
    layout = std::move (next);
}

// The requested rate goes unused, since the server sets it. Ports are grown first, then the new
// layout is published, then surplus ports are removed, and connections come last because they need
// an active client.
juce::String JackAudioDevice::open (const juce::BigInteger& ins, const juce::BigInteger& outs, double,
                                    int bufferSize)
{
    // Tells the running callback that it has stopped before anything changes. The client, its
    // ports and their connections stay.
    close();
    if (client == nullptr || serverGone.load())
    {
        lastError = "No JACK server is running";
        return lastError;
    }
    lastError.clear();

    // Only a size that differs from the last one asked for is the user's choice: opening again
    // with the size the device had keeps the server's, whoever set it.
    if (bufferSize > 0 && bufferSize != lastAskedSize)
    {
        // A server already at this size is not asked again, but the size is still remembered as
        // the last choice.
        if (bufferSize != getCurrentBufferSizeSamples())
            api->setBufferSize (asClient (client), (jack_nframes_t)bufferSize);
        lastAskedSize = bufferSize;
    }

    const auto playback = targetPorts (outputDevice, true);
    const auto capture = targetPorts (inputDevice, false);
    const int outputsNow = outputCount();
    // The callback keeps playing the old ports until the new layout is in place; ports it no longer
    // names go only after it has let go of them.
    resizePorts (outputPorts, std::max ((int)outputPorts.size(), outputsNow), "out_", true);
    resizePorts (inputPorts, std::max ((int)inputPorts.size(), capture.size()), "in_", false);

    auto next = std::make_unique<Layout>();
    // The server may have refused ports, so the layout takes no more than were registered: 8
    // counted and 6 registered gives 6 outputs.
    next->outputs.assign (outputPorts.begin(),
                          outputPorts.begin() + std::min ((int)outputPorts.size(), outputsNow));
    next->inputs.assign (inputPorts.begin(),
                         inputPorts.begin() + std::min ((int)inputPorts.size(), capture.size()));
    activeOutputs.clear();
    activeInputs.clear();
    for (int i = 0; i < (int)next->outputs.size(); ++i)
    {
        // Copied port by port, so requested bits beyond the existing ports are dropped and the
        // active set names real channels.
        activeOutputs.setBit (i, outs[i]);
        next->outputOn.push_back (outs[i]);
    }
    for (int i = 0; i < (int)next->inputs.size(); ++i)
    {
        activeInputs.setBit (i, ins[i]);
        next->inputOn.push_back (ins[i]);
    }
    // Sized here so that process() can fill the slots without allocating.
    next->outputBuffers.assign (next->outputs.size(), nullptr);
    next->inputBuffers.assign (next->inputs.size(), nullptr);
    // The counts are read before `next` is moved away.
    const auto outputsUsed = next->outputs.size();
    const auto inputsUsed = next->inputs.size();
    publish (std::move (next));
    resizePorts (outputPorts, (int)outputsUsed, "out_", true);
    resizePorts (inputPorts, (int)inputsUsed, "in_", false);

    if (!activated)
    {
        // Done at the first successful open(); later ones change the ports of a live client. After
        // a refusal `activated` stays false and the next open() tries again.
        if (api->activate (asClient (client)) != 0)
        {
            lastError = "The JACK server did not take the program's client";
            return lastError;
        }
        activated = true;
        // Sources handed to carryMidiInput() before activation are connected now, and the exchange
        // empties the list so that they are not connected a second time.
        jack::connectFrom (*api, client, std::exchange (midiSources, {}), midiPort);
    }
    // Connections made before, the user's own among them, are kept; an existing one is no error.
    for (int i = 0; i < playback.size() && i < (int)outputPorts.size(); ++i)
        if (activeOutputs[i])
            api->connect (asClient (client), api->portName (asPort (outputPorts[(size_t)i])),
                          playback[i].toRawUTF8());
    // JACK takes the source first, so the other client's port leads here, whereas for playback the
    // program's own port does. Ports pair up by position.
    for (int i = 0; i < capture.size() && i < (int)inputPorts.size(); ++i)
        if (activeInputs[i])
            api->connect (asClient (client), capture[i].toRawUTF8(),
                          api->portName (asPort (inputPorts[(size_t)i])));
    opened = true;
    return {};
}

// Leaves the client active: its cycles go on, writing silence to the outputs and serving the MIDI
// input, and the connections survive until the next open().
void JackAudioDevice::close()
{
    stop();
    opened = false;
}

void JackAudioDevice::start (juce::AudioIODeviceCallback* next)
{
    // The callback already running is ignored too; otherwise it would be prepared again and then
    // told that it had stopped.
    if (!opened || next == nullptr || next == callback.load())
        return;
    // The new callback is prepared before the exchange lets the process thread see it, and the
    // previous one hears of its end after the last cycle that could use it.
    next->audioDeviceAboutToStart (this);
    auto* previous = callback.exchange (next);
    waitForProcess();
    if (previous != nullptr)
        previous->audioDeviceStopped();
}

void JackAudioDevice::stop()
{
    // The exchange yields the old callback once, so a second stop() sends no second
    // audioDeviceStopped().
    auto* previous = callback.exchange (nullptr);
    waitForProcess();
    if (previous != nullptr)
        previous->audioDeviceStopped();
}

bool JackAudioDevice::carryMidiInput (MidiCarried& input, const char* portName,
                                      const juce::StringArray& connectFrom)
{
    // The device carries one MIDI input at a time; an earlier one loses its port here.
    dropMidiInput();
    if (client == nullptr || serverGone.load())
        return false;
    midiPort = api->portRegister (asClient (client), portName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (midiPort == nullptr)
        return false;
    // Stored after midiPort is set, because process() uses the port as soon as it sees an input.
    midiInput.store (&input);
    // The server connects only the ports of an active client.
    midiSources = connectFrom;
    if (activated)
        jack::connectFrom (*api, client, std::exchange (midiSources, {}), midiPort);
    return true;
}

juce::StringArray JackAudioDevice::dropMidiInput()
{
    // The input is withdrawn and the running cycle waited for before the port is unregistered,
    // since that cycle may still be reading the port's buffer.
    midiInput.store (nullptr);
    waitForProcess();
    if (midiPort == nullptr)
        return {};
    juce::StringArray connected = std::exchange (midiSources, {});
    if (!serverGone.load())
    {
        // Sources still waiting for activation are answered together with the live connections.
        // With the server gone, just the waiting ones are left to tell.
        connected.addArray (jack::connectionsOf (*api, midiPort));
        api->portUnregister (asClient (client), asPort (midiPort));
    }
    midiPort = nullptr;
    return connected;
}

juce::String JackAudioDevice::midiPortName() const
{
    return midiPort != nullptr ? juce::String::fromUTF8 (api->portName (asPort (midiPort))) : juce::String();
}

int JackAudioDevice::latencyOf (const std::vector<void*>& ports, bool playback) const
{
    if (ports.empty() || serverGone.load())
        return 0;
    jack_latency_range_t range{};
    // The first port speaks for them all, and the upper end of the range is reported, the longest
    // path through the graph.
    api->latencyRange (asPort (ports.front()), playback ? JackPlaybackLatency : JackCaptureLatency, &range);
    return (int)range.max;
}

int JackAudioDevice::getOutputLatencyInSamples()
{
    return latencyOf (outputPorts, true);
}

int JackAudioDevice::getInputLatencyInSamples()
{
    return latencyOf (inputPorts, false);
}

void JackAudioDevice::restartAfterBufferChange()
{
    // The callback prepares again for the new block size.
    if (auto* current = callback.load())
    {
        // stop() has to come first: start() ignores a callback that is already set, so it would
        // not be prepared for the new size.
        stop();
        start (current);
    }
}

//==================================================================================================
// The JACK threads.

int JackAudioDevice::processCallback (std::uint32_t frames, void* self)
{
    static_cast<JackAudioDevice*> (self)->process (frames);
    return 0;
}

void JackAudioDevice::process (std::uint32_t frames) noexcept
{
    // The count covers the whole cycle, from before the first shared pointer is loaded to after
    // its last use; waitForProcess() rests on that.
    inProcess.fetch_add (1);
    // The cycle's MIDI is in hand before the callback renders the cycle, at its frame offsets.
    if (auto* input = midiInput.load())
        input->cycleStarted (api->portBuffer (asPort (midiPort), frames), frames);
    if (auto* now = published.load())
    {
        // Loaded once, so that a start() or stop() during the cycle cannot change the handler
        // between collecting the buffers and calling it.
        auto* handler = callback.load();
        // Active buffers are packed without gaps: with outputs 0 and 2 on and 1 off, the handler
        // gets two channels, the ports 0 and 2, and port 1 is filled with zeros.
        int outputsOn = 0, inputsOn = 0;
        for (std::size_t i = 0; i < now->outputs.size(); ++i)
        {
            auto* buffer = static_cast<float*> (api->portBuffer (asPort (now->outputs[i]), frames));
            if (buffer == nullptr)
                continue;
            // Every port is written each cycle: a port left alone would play its last buffer again.
            // A callback fills every output it is handed, zeros where it has nothing to play.
            if (now->outputOn[i] && handler != nullptr)
                now->outputBuffers[(std::size_t)outputsOn++] = buffer;
            else
                std::memset (buffer, 0, sizeof (float) * frames);
        }
        for (std::size_t i = 0; i < now->inputs.size(); ++i)
            if (now->inputOn[i])
                if (auto* buffer =
                        static_cast<const float*> (api->portBuffer (asPort (now->inputs[i]), frames)))
                    now->inputBuffers[(std::size_t)inputsOn++] = buffer;
        // Without an active channel the handler is not called, although the cycle's MIDI has been
        // passed on above.
        if (handler != nullptr && outputsOn + inputsOn > 0)
            handler->audioDeviceIOCallbackWithContext (now->inputBuffers.data(), inputsOn,
                                                       now->outputBuffers.data(), outputsOn, (int)frames, {});
    }
    inProcess.fetch_sub (1);
}

int JackAudioDevice::bufferSizeCallback (std::uint32_t, void* self)
{
    auto* device = static_cast<JackAudioDevice*> (self);
    // A restart prepares the callback and waits for the process thread, so it is posted to the
    // message thread instead of running on JACK's.
    juce::MessageManager::callAsync (
        [device, alive = device->alive]
        {
            // The test holds for the call after it as long as the device is also destroyed on the
            // message thread.
            if (alive->load())
                device->restartAfterBufferChange();
        });
    return 0;
}

int JackAudioDevice::xrunCallback (void* self)
{
    static_cast<JackAudioDevice*> (self)->xruns.fetch_add (1);
    return 0;
}

void JackAudioDevice::shutdownCallback (void* self)
{
    auto* device = static_cast<JackAudioDevice*> (self);
    // Set at once on JACK's thread, so that waits for the process thread end and queries stop
    // asking the server before the posted message arrives.
    device->serverGone.store (true);
    juce::MessageManager::callAsync (
        [device, alive = device->alive]
        {
            if (!alive->load())
                return;
            // Looked up when the message runs, so a callback stopped in the meantime gets no
            // error.
            if (auto* current = device->callback.load())
                current->audioDeviceError ("The JACK server stopped");
        });
}
} // namespace halvek
