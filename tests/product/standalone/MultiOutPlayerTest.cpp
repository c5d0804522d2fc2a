// The multi-output player on a scripted eight-output device: the main pair goes where "mainOutputs"
// says (a mono sum at half gain when only one channel is valid), the further buses land on device
// outputs counted from the first, and destroying the player fades the outputs out over 20 ms.
#include "product/standalone/MultiOutPlayer.h"

#include "tests/product/standalone/ChannelValuesProcessor.h"
#include "tests/product/standalone/FakeAudioDevice.h"
#include "tests/product/standalone/StopFadeCheck.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cmath>

namespace halvek
{
namespace
{
using test::ChannelValuesProcessor;

test::FakeDeviceSpec eightOutputs (bool thread)
{
    test::FakeDeviceSpec spec;
    spec.outputNames = {"1", "2", "3", "4", "5", "6", "7", "8"};
    spec.rates = {48000.0};
    spec.bufferSizes = {256};
    spec.defaultBufferSize = 256;
    spec.runThread = thread;
    spec.recordFrames = thread ? 48000 * 4 : 256;
    return spec;
}

test::FakeAudioDevice& device (juce::AudioDeviceManager& manager)
{
    return *dynamic_cast<test::FakeAudioDevice*> (manager.getCurrentAudioDevice());
}

TEST (MultiOutPlayer, BusesAndTheMainPairLandWhereTheListSays)
{
    // Channels: main 1, 2; stereo bus 4, 8; mono A 16; mono B 32. The stereo bus lands on outputs
    // 1-2 and the mono buses on 1 and 2, so outputs 1 and 2 carry 20 and 40 beside the main pair.
    const struct
    {
        const char* mainOutputs;
        std::array<float, 8> outputs;
    } cases[] = {
        {"0,1", {21, 42, 0, 0, 0, 0, 0, 0}},
        {"0,1,2", {21, 42, 0, 0, 0, 0, 0, 0}},
        {"3", {20, 40, 0, 1.5f, 0, 0, 0, 0}},
        {"5,2", {20, 40, 1, 0, 0, 2, 0, 0}},
        {"", {20, 40, 0, 0, 0, 0, 0, 0}},
        {"x", {21.5f, 40, 0, 0, 0, 0, 0, 0}},
        {"1,9", {20, 41.5f, 0, 0, 0, 0, 0, 0}},
        {"9", {20, 40, 0, 0, 0, 0, 0, 0}},
        {"6,7", {20, 40, 0, 0, 0, 0, 1, 2}},
    };
    for (const auto& c : cases)
    {
        juce::AudioDeviceManager manager;
        test::useFakeDevice (manager, eightOutputs (false));
        ChannelValuesProcessor processor;
        processor.disableNonMainBuses();
        juce::Value mainOutputs{juce::var (c.mainOutputs)};
        {
            juce::MultiOutPlayer player (processor, manager, mainOutputs);
            auto& fake = device (manager);
            ASSERT_EQ (fake.getActiveOutputChannels().countNumberOfSetBits(), 8) << "every output opened";
            ASSERT_EQ (processor.getTotalNumOutputChannels(), 6) << "every bus enabled";
            fake.renderBlock();
            for (int k = 0; k < 8; ++k)
                for (int j : {0, 255})
                    EXPECT_FLOAT_EQ (fake.recorded[(size_t) k][(size_t) j], c.outputs[(size_t) k])
                        << c.mainOutputs << " output " << k << " frame " << j;
        }
    }
}

TEST (MultiOutPlayer, AChangedListTakesEffectAtTheNextBlock)
{
    juce::AudioDeviceManager manager;
    test::useFakeDevice (manager, eightOutputs (false));
    ChannelValuesProcessor processor;
    processor.disableNonMainBuses();
    juce::Value mainOutputs{juce::var ("0,1")};
    juce::MultiOutPlayer player (processor, manager, mainOutputs);
    mainOutputs.setValue ("4,5");
    test::runMessageLoopUntil ([&] { return player.mainFirstChannel() == 4; });
    EXPECT_EQ (player.mainSecondChannel(), 5);
    auto& fake = device (manager);
    fake.renderBlock();
    EXPECT_FLOAT_EQ (fake.recorded[4][0], 1.0f);
    EXPECT_FLOAT_EQ (fake.recorded[5][0], 2.0f);
    EXPECT_FLOAT_EQ (fake.recorded[0][0], 20.0f);
}

TEST (MultiOutPlayer, ASuspendedProcessorGivesSilence)
{
    juce::AudioDeviceManager manager;
    test::useFakeDevice (manager, eightOutputs (false));
    ChannelValuesProcessor processor;
    processor.disableNonMainBuses();
    juce::Value mainOutputs{juce::var ("0,1")};
    juce::MultiOutPlayer player (processor, manager, mainOutputs);
    processor.suspendProcessing (true);
    auto& fake = device (manager);
    fake.renderBlock();
    for (const auto& channel : fake.recorded)
        EXPECT_EQ (channel[0], 0.0f);
}

TEST (MultiOutPlayer, DestroyingThePlayerFadesOutOver20ms)
{
    juce::AudioDeviceManager manager;
    test::useFakeDevice (manager, eightOutputs (true));
    ChannelValuesProcessor processor;
    processor.disableNonMainBuses();
    juce::Value mainOutputs{juce::var ("0,1")};
    auto player = std::make_unique<juce::MultiOutPlayer> (processor, manager, mainOutputs);
    auto& fake = device (manager);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return fake.recordedFrames.load() >= 4096; }));
    player = nullptr;
    fake.stop(); // the device thread ends, so the recording is settled
    test::expectStopFade (fake.recorded[0], fake.recordedFrames.load(), 21.0f, 48000.0, 256);
    test::expectStopFade (fake.recorded[1], fake.recordedFrames.load(), 42.0f, 48000.0, 256);
}
} // namespace
} // namespace halvek
