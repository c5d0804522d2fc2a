// libjack loaded at run time.
#include "product/standalone/JackLibrary.h"

#include <atomic>
#include <memory>
#include <type_traits>

#include <dlfcn.h>

namespace halvek::jack
{
namespace
{
// Atomic because the sink can be swapped on one thread while libjack reports a message on another.
std::atomic<void (*) (const char*)> messageSink{nullptr};

void jackMessage (const char* text)
{
    // The pointer is read once into a local, so the null test and the call see the same sink even
    // if it is replaced in between.
    if (auto* sink = messageSink.load())
        sink (text);
}
} // namespace

void setMessageSink (void (*sink) (const char*))
{
    // Works before or after load(): libjack is only ever given jackMessage, which looks the sink
    // up for each message.
    messageSink.store (sink);
}

const Library* Library::load()
{
    // The static's initialiser runs once, even with concurrent first callers, and its result is
    // kept either way: after a failed load, later calls return null without trying again.
    static const auto library = []() -> std::unique_ptr<Library>
    {
        void* handle = dlopen ("libjack.so.0", RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            handle = dlopen ("libjack.so", RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return nullptr;
        auto l = std::make_unique<Library>();
        bool complete = true;
        auto bind = [&] (auto& function, const char* name)
        {
            // `function` is a reference to the struct's member, so the reference is stripped to
            // get the pointer type to cast to. One missing symbol leaves `complete` false for
            // good.
            function = reinterpret_cast<std::remove_reference_t<decltype (function)>> (dlsym (handle, name));
            complete = complete && function != nullptr;
        };
        bind (l->clientOpen, "jack_client_open");
        bind (l->clientClose, "jack_client_close");
        bind (l->clientName, "jack_get_client_name");
        bind (l->getPorts, "jack_get_ports");
        bind (l->free, "jack_free");
        bind (l->portRegister, "jack_port_register");
        bind (l->portUnregister, "jack_port_unregister");
        bind (l->portName, "jack_port_name");
        bind (l->latencyRange, "jack_port_get_latency_range");
        bind (l->connect, "jack_connect");
        bind (l->portConnections, "jack_port_get_connections");
        bind (l->setProcess, "jack_set_process_callback");
        bind (l->setBufferSizeCallback, "jack_set_buffer_size_callback");
        bind (l->setXrunCallback, "jack_set_xrun_callback");
        bind (l->onShutdown, "jack_on_shutdown");
        bind (l->activate, "jack_activate");
        bind (l->deactivate, "jack_deactivate");
        bind (l->portBuffer, "jack_port_get_buffer");
        bind (l->eventCount, "jack_midi_get_event_count");
        bind (l->eventGet, "jack_midi_event_get");
        bind (l->lastFrameTime, "jack_last_frame_time");
        bind (l->bufferSize, "jack_get_buffer_size");
        bind (l->setBufferSize, "jack_set_buffer_size");
        bind (l->sampleRate, "jack_get_sample_rate");
        bind (l->setErrorFunction, "jack_set_error_function");
        bind (l->setInfoFunction, "jack_set_info_function");
        // Must come before the first call through the table, as any of its pointers may be null
        // here.
        if (!complete)
            return nullptr;
        // Looked up outside bind() so that its absence does not fail the load; callers must test
        // it for null.
        l->setPortRegistration = reinterpret_cast<decltype (l->setPortRegistration)> (
            dlsym (handle, "jack_set_port_registration_callback"));
        // libjack's messages (a missing server is the common one) go to the log, not the terminal.
        l->setErrorFunction (&jackMessage);
        l->setInfoFunction (&jackMessage);
        return l; // the library stays loaded for the process
    }();
    return library.get();
}

juce::StringArray connectionsOf (const Library& api, void* port)
{
    juce::StringArray names;
    if (port == nullptr)
        return names;
    // JACK returns null for a port without connections, otherwise a null-terminated array that the
    // caller releases with jack_free once the names are copied.
    if (const char** ports = api.portConnections (static_cast<jack_port_t*> (port)))
    {
        for (int i = 0; ports[i] != nullptr; ++i)
            names.add (juce::String::fromUTF8 (ports[i]));
        api.free (ports);
    }
    return names;
}

void connectFrom (const Library& api, void* client, const juce::StringArray& sources, void* port)
{
    if (client == nullptr || port == nullptr)
        return;
    const char* own = api.portName (static_cast<jack_port_t*> (port));
    // JACK refuses connections to an inactive client's ports, so activate first. Results are
    // ignored, so one failed source does not stop the rest.
    for (const auto& source : sources)
        api.connect (static_cast<jack_client_t*> (client), source.toRawUTF8(), own);
}
} // namespace halvek::jack
