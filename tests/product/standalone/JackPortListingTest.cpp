// The open JACK device's port listings on a private JACK server: asked for once while no port comes
// or goes, and asked for again as soon as another client registers or unregisters a port, so that the
// device's channel names follow the client it plays to.
#include "product/standalone/JackAudio.h"
#include "tests/product/standalone/OnePortClient.h"
#include "tests/support/JackServer.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace halvek
{
namespace
{
int silence (jack_nframes_t, void*)
{
    return 0;
}

bool namesSoon (JackAudioDevice& device, const juce::StringArray& wanted)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (5);
    while (std::chrono::steady_clock::now() < until)
    {
        if (device.getOutputChannelNames() == wanted)
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return false;
}

using JackPortListing = test::IsolatedTest;
} // namespace

TEST_F (JackPortListing, TheListingIsAskedAgainOnlyWhenAPortComesOrGoes)
{
    if (!test::JackServer::installed ("jackd"))
        GTEST_SKIP() << "jackd is needed";
    test::JackServer server;
    ASSERT_TRUE (server.running());
    test::OnePortClient sink ("sink", "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, &silence, nullptr);
    ASSERT_NE (sink.client, nullptr);

    JackAudioType::setOutputsWanted (0); // no ports of the device's own beyond the sink's
    JackAudioType type;
    type.scanForDevices();
    std::unique_ptr<juce::AudioIODevice> made (type.createDevice ("sink", ""));
    auto* device = dynamic_cast<JackAudioDevice*> (made.get());
    ASSERT_NE (device, nullptr);
    // Before the device opens its client is not active, and the server tells it of no port.
    EXPECT_EQ (device->getOutputChannelNames(), juce::StringArray ({"in_1"}));
    auto* early = jack_port_register (sink.client, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    ASSERT_NE (early, nullptr);
    EXPECT_TRUE (namesSoon (*device, {"in_1", "in_2"})) << "a port registered while the device is closed";
    juce::BigInteger outputs;
    outputs.setBit (0);
    ASSERT_TRUE (device->open ({}, outputs, 48000.0, 256).isEmpty()) << device->getLastError();
    ASSERT_EQ (device->getOutputChannelNames(), juce::StringArray ({"in_1", "in_2"}))
        << "a port registered before the device opened";
    ASSERT_EQ (jack_port_unregister (sink.client, early), 0);

    ASSERT_TRUE (namesSoon (*device, {"in_1"}));
    const int asked = device->portListingsAsked();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (device->getOutputChannelNames(), juce::StringArray ({"in_1"}));
    EXPECT_EQ (device->portListingsAsked(), asked) << "no port came or went";

    auto* second = jack_port_register (sink.client, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    ASSERT_NE (second, nullptr);
    EXPECT_TRUE (namesSoon (*device, {"in_1", "in_2"})) << "a port registered by another client";
    EXPECT_GT (device->portListingsAsked(), asked);

    ASSERT_EQ (jack_port_unregister (sink.client, second), 0);
    EXPECT_TRUE (namesSoon (*device, {"in_1"})) << "a port unregistered by another client";
}
} // namespace halvek
