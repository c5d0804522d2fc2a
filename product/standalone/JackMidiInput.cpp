// The application's JACK MIDI input port.
#include "product/standalone/JackMidiInput.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <dlfcn.h>

namespace halvek
{
namespace
{
std::atomic<void (*) (const char*)> messageSink{nullptr};

void jackMessage (const char* text)
{
    if (auto* sink = messageSink.load())
        sink (text);
}
} // namespace

// The calls of libjack's C API this port uses, looked up once in the library loaded at run time.
struct JackMidiInput::Api
{
    decltype (&jack_client_open) clientOpen = nullptr;
    decltype (&jack_client_close) clientClose = nullptr;
    decltype (&jack_port_register) portRegister = nullptr;
    decltype (&jack_port_name) portName = nullptr;
    decltype (&jack_set_process_callback) setProcess = nullptr;
    decltype (&jack_activate) activate = nullptr;
    decltype (&jack_deactivate) deactivate = nullptr;
    decltype (&jack_port_get_buffer) portBuffer = nullptr;
    decltype (&jack_midi_get_event_count) eventCount = nullptr;
    decltype (&jack_midi_event_get) eventGet = nullptr;
    decltype (&jack_last_frame_time) lastFrameTime = nullptr;
    decltype (&jack_get_buffer_size) bufferSize = nullptr;
    decltype (&jack_set_error_function) setErrorFunction = nullptr;
    decltype (&jack_set_info_function) setInfoFunction = nullptr;

    static const Api* load()
    {
        static const auto api = []() -> std::unique_ptr<Api>
        {
            void* library = dlopen ("libjack.so.0", RTLD_NOW | RTLD_LOCAL);
            if (library == nullptr)
                library = dlopen ("libjack.so", RTLD_NOW | RTLD_LOCAL);
            if (library == nullptr)
                return nullptr;
            auto a = std::make_unique<Api>();
            bool complete = true;
            auto bind = [&] (auto& function, const char* name)
            {
                function = reinterpret_cast<std::remove_reference_t<decltype (function)>> (dlsym (library, name));
                complete = complete && function != nullptr;
            };
            bind (a->clientOpen, "jack_client_open");
            bind (a->clientClose, "jack_client_close");
            bind (a->portRegister, "jack_port_register");
            bind (a->portName, "jack_port_name");
            bind (a->setProcess, "jack_set_process_callback");
            bind (a->activate, "jack_activate");
            bind (a->deactivate, "jack_deactivate");
            bind (a->portBuffer, "jack_port_get_buffer");
            bind (a->eventCount, "jack_midi_get_event_count");
            bind (a->eventGet, "jack_midi_event_get");
            bind (a->lastFrameTime, "jack_last_frame_time");
            bind (a->bufferSize, "jack_get_buffer_size");
            bind (a->setErrorFunction, "jack_set_error_function");
            bind (a->setInfoFunction, "jack_set_info_function");
            if (complete)
            {
                // libjack's messages (a missing server is the common one) go to the log, not the terminal.
                a->setErrorFunction (&jackMessage);
                a->setInfoFunction (&jackMessage);
            }
            return complete ? std::move (a) : nullptr; // the library stays loaded for the process
        }();
        return api.get();
    }
};

void JackMidiInput::setMessageSink (void (*sink) (const char*))
{
    messageSink.store (sink);
}

bool JackMidiInput::libraryAvailable()
{
    return Api::load() != nullptr;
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
    api = Api::load();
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
