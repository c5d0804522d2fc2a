// Web requests go through libcurl, which the programs open on their first request rather than at
// start: a program runs without it mapped, and a request to a loopback server then loads it and
// answers the server's body.
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>

namespace
{
bool curlMapped()
{
    std::ifstream maps ("/proc/self/maps");
    for (std::string line; std::getline (maps, line);)
        if (line.find ("libcurl") != std::string::npos)
            return true;
    return false;
}

TEST (WebRequestTest, CurlIsOpenedByTheFirstRequestWhichThenSucceeds)
{
    EXPECT_FALSE (curlMapped());

    juce::StreamingSocket server;
    ASSERT_TRUE (server.createListener (0, "127.0.0.1"));
    std::thread answer (
        [&server]
        {
            std::unique_ptr<juce::StreamingSocket> client (server.waitForNextConnection());
            if (client == nullptr)
                return;
            // The request's head ends with an empty line.
            std::string request;
            char c;
            while (request.find ("\r\n\r\n") == std::string::npos &&
                   client->waitUntilReady (true, 5000) == 1 && client->read (&c, 1, false) == 1)
                request += c;
            const std::string reply =
                "HTTP/1.0 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello";
            client->write (reply.data(), (int)reply.size());
        });

    const juce::URL url ("http://127.0.0.1:" + juce::String (server.getBoundPort()) + "/feed");
    auto stream =
        url.createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                   .withConnectionTimeoutMs (5000));
    const auto body = stream != nullptr ? stream->readEntireStreamAsString() : juce::String();
    answer.join();
    EXPECT_EQ (body, "hello");
    EXPECT_TRUE (curlMapped());
}
} // namespace
