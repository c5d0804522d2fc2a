// The application's JACK MIDI input port, on a client of its own or carried by the audio device's.
#include "product/standalone/JackMidiInput.h"

#include "product/standalone/JackLibrary.h"

namespace halvek
{
void JackMidiInput::setMessageSink (void (*sink) (const char*))
{
    jack::setMessageSink (sink);
}

bool JackMidiInput::libraryAvailable()
{
    return jack::Library::load() != nullptr;
}

JackMidiInput::JackMidiInput() = default;

JackMidiInput::~JackMidiInput()
{
    close();
}

bool JackMidiInput::open (const juce::String& clientName)
{
    if (client != nullptr)
        return true;
    close();
    api = jack::Library::load();
    if (api == nullptr)
        return false;
    jack_status_t status{};
    auto* c = api->clientOpen (clientName.toRawUTF8(), JackNoStartServer, &status);
    if (c == nullptr)
        return false;
    auto* p = api->portRegister (c, portStem, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (p == nullptr || api->setProcess (c, &JackMidiInput::processCallback, this) != 0)
    {
        api->clientClose (c);
        return false;
    }
    client = c;
    port = p;
    period.store (api->bufferSize (c));
    if (api->activate (c) != 0)
    {
        close();
        return false;
    }
    jack::connectFrom (*api, client, connectedFrom, port);
    return true;
}

bool JackMidiInput::openOn (JackAudioDevice& device)
{
    if (carrier == &device)
        return true;
    close();
    api = jack::Library::load();
    // The device's process thread owns the cycle's state from the moment the device carries the port.
    cycleEvents = cycleTaken = 0;
    cycleRendered = 0;
    if (api == nullptr || !device.carryMidiInput (*this, portStem, connectedFrom))
        return false;
    carrier = &device;
    carried.store (true);
    return true;
}

void JackMidiInput::close()
{
    if (carrier != nullptr)
    {
        connectedFrom = carrier->dropMidiInput();
        carrier = nullptr;
        carried.store (false);
    }
    if (client == nullptr)
        return;
    connectedFrom = jack::connectionsOf (*api, port);
    auto* c = static_cast<jack_client_t*> (client);
    api->deactivate (c);
    api->clientClose (c);
    client = nullptr;
    port = nullptr;
}

void JackMidiInput::carrierClosing (const juce::StringArray& connected)
{
    connectedFrom = connected;
    carrier = nullptr;
    carried.store (false);
}

juce::String JackMidiInput::portName() const
{
    if (carrier != nullptr)
        return carrier->midiPortName();
    if (port == nullptr)
        return {};
    return juce::String::fromUTF8 (api->portName (static_cast<jack_port_t*> (port)));
}

template <typename Take> void JackMidiInput::forEachPlayable (void* buffer, Take&& take) noexcept
{
    if (buffer == nullptr)
        return;
    const auto count = api->eventCount (buffer);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        jack_midi_event_t event{};
        // Only three-byte messages play, as from the host: SysEx, stray data bytes and the short
        // messages (program change, channel pressure) are not.
        if (api->eventGet (&event, buffer, i) != 0 || event.size != 3 || event.buffer[0] < 0x80)
            continue;
        Stamped stamped;
        stamped.frame = event.time;
        for (std::size_t b = 0; b < 3; ++b)
            stamped.bytes[b] = event.buffer[b];
        take (stamped);
    }
}

//==================================================================================================
// A client of its own: stamped with frame times through the ring.

int JackMidiInput::processCallback (std::uint32_t frames, void* self)
{
    static_cast<JackMidiInput*> (self)->process (frames);
    return 0;
}

void JackMidiInput::process (std::uint32_t frames) noexcept
{
    auto* c = static_cast<jack_client_t*> (client);
    auto* buffer = api->portBuffer (static_cast<jack_port_t*> (port), frames);
    if (buffer == nullptr)
        return;
    period.store (frames, std::memory_order_relaxed);
    const std::uint32_t cycleStart = api->lastFrameTime (c);
    forEachPlayable (buffer,
                     [&] (Stamped stamped)
                     {
                         const auto write = fifo.write (1);
                         if (write.blockSize1 == 0)
                         {
                             dropped.fetch_add (1, std::memory_order_relaxed);
                             return;
                         }
                         stamped.frame += cycleStart;
                         ring[(std::size_t)write.startIndex1] = stamped;
                     });
}

int JackMidiInput::readRing (int numFrames, sampler::MidiEvent* events, int capacity) noexcept
{
    const bool on = enabled.load (std::memory_order_relaxed);
    const std::uint32_t cycleStart = api->lastFrameTime (static_cast<jack_client_t*> (client));
    const std::int64_t delay = period.load (std::memory_order_relaxed);
    int written = 0;
    while (fifo.getNumReady() > 0)
    {
        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        fifo.prepareToRead (1, start1, size1, start2, size2);
        const auto& slot = ring[(std::size_t) (size1 > 0 ? start1 : start2)];
        // Frame times wrap at 2^32: the difference is taken in 32 bits and read as signed.
        const auto age = (std::int32_t) (slot.frame - cycleStart);
        // Events left while nothing read them (no kit yet, a stalled device) are dropped, not
        // played in one burst.
        const bool stale = age + delay < -staleFrames;
        const std::int64_t offset = std::max<std::int64_t> (0, age + delay);
        if (on && offset >= numFrames)
            break; // due in a later block; later events are later still
        if (on && !stale && written < capacity)
            events[written++] = {(std::int32_t)offset, slot.bytes[0], slot.bytes[1], slot.bytes[2]};
        fifo.finishedRead (1);
    }
    return written;
}

//==================================================================================================
// Carried by the audio device: the cycle's events, read where the render of that cycle happens.

void JackMidiInput::cycleStarted (void* portBuffer, std::uint32_t) noexcept
{
    // What the last cycle's render did not take is gone with it, as a block's host MIDI would be.
    cycleEvents = cycleTaken = 0;
    cycleRendered = 0;
    forEachPlayable (portBuffer,
                     [&] (const Stamped& stamped)
                     {
                         if (cycleEvents < ringCapacity)
                             cycle[(std::size_t)cycleEvents++] = stamped;
                         else
                             dropped.fetch_add (1, std::memory_order_relaxed);
                     });
}

int JackMidiInput::readCycle (int numFrames, sampler::MidiEvent* events, int capacity) noexcept
{
    const bool on = enabled.load (std::memory_order_relaxed);
    // The render may take the cycle in more than one block: each takes the events of its frames.
    const std::int64_t end = cycleRendered + numFrames;
    int written = 0;
    for (; cycleTaken < cycleEvents; ++cycleTaken)
    {
        const auto& e = cycle[(std::size_t)cycleTaken];
        if (e.frame >= end)
            break;
        if (on && written < capacity)
            events[written++] = {(std::int32_t)std::max<std::int64_t> (0, e.frame - cycleRendered),
                                 e.bytes[0], e.bytes[1], e.bytes[2]};
    }
    cycleRendered = end;
    return written;
}

int JackMidiInput::read (int numFrames, sampler::MidiEvent* events, int capacity) noexcept
{
    if (numFrames <= 0)
        return 0;
    if (carried.load (std::memory_order_acquire))
        return readCycle (numFrames, events, capacity);
    if (client == nullptr)
        return 0;
    return readRing (numFrames, events, capacity);
}
} // namespace halvek
