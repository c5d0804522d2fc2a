// A JACK client of a test's own with one port, whose process callback runs from the moment it is
// made until it ends. Its owner declares it last among its members, so that the callback finds the
// others made, and it ends before them.
#pragma once

#include <jack/jack.h>

namespace halvek::test
{
class OnePortClient
{
public:
    OnePortClient (const char* clientName, const char* portName, const char* type, unsigned long flags,
                   JackProcessCallback process, void* owner)
    {
        client = jack_client_open (clientName, JackNoStartServer, nullptr);
        if (client == nullptr)
            return;
        port = jack_port_register (client, portName, type, flags, 0);
        if (port == nullptr || jack_set_process_callback (client, process, owner) != 0 ||
            jack_activate (client) != 0)
        {
            jack_client_close (client);
            client = nullptr;
            port = nullptr;
        }
    }

    ~OnePortClient()
    {
        if (client != nullptr)
        {
            jack_deactivate (client);
            jack_client_close (client);
        }
    }

    OnePortClient (const OnePortClient&) = delete;
    OnePortClient& operator= (const OnePortClient&) = delete;

    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
};
} // namespace halvek::test
