// The application's JACK MIDI input port.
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
    api = jack::Library::load();
    if (api == nullptr)
        return false;
    jack_status_t status{};
    auto* c = api->clientOpen (clientName.toRawUTF8(), JackNoStartServer, &status);
    if (c == nullptr)
        return false;
    auto* p = api->portRegister (c, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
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
    return true;
}

void JackMidiInput::close()
{
    if (client == nullptr)
        return;
    auto* c = static_cast<jack_client_t*> (client);
    api->deactivate (c);
    api->clientClose (c);
    client = nullptr;
    port = nullptr;
}

juce::String JackMidiInput::portName() const
{
    if (port == nullptr)
        return {};
    return juce::String::fromUTF8 (api->portName (static_cast<jack_port_t*> (port)));
}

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
    const auto count = api->eventCount (buffer);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        jack_midi_event_t event{};
        // Only three-byte messages play, as from the host: SysEx, stray data bytes and the short
        // messages (program change, channel pressure) are not.
        if (api->eventGet (&event, buffer, i) != 0 || event.size != 3 || event.buffer[0] < 0x80)
            continue;
        const auto write = fifo.write (1);
        if (write.blockSize1 == 0)
        {
            dropped.fetch_add (1, std::memory_order_relaxed);
            continue;
        }
        auto& slot = ring[(std::size_t) write.startIndex1];
        slot.frame = cycleStart + event.time;
        for (std::size_t b = 0; b < 3; ++b)
            slot.bytes[b] = event.buffer[b];
    }
}

int JackMidiInput::read (int numFrames, sampler::MidiEvent* events, int capacity) noexcept
{
    if (client == nullptr || numFrames <= 0)
        return 0;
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
            events[written++] = {(std::int32_t) offset, slot.bytes[0], slot.bytes[1], slot.bytes[2]};
        fifo.finishedRead (1);
    }
    return written;
}
} // namespace halvek
