// The buffer-size floor and the pinned sample rate, on a scripted device.
#include "product/standalone/DeviceSetup.h"

#include "tests/product/standalone/FakeAudioDevice.h"

#include <gtest/gtest.h>

namespace halvek
{
namespace
{
// The pure choice, with no device involved. With current 32 and floor 64, 48 is passed over and 96
// is the first size of at least 64. A result of 0 covers a current size already at the floor, a
// list with nothing large enough, and a floor of zero or less.
TEST (BufferFloor, TheFirstListedSizeThatReachesTheFloorIsTaken)
{
    const struct
    {
        int current;
        juce::Array<int> available;
        int minimum;
        int result; // 0: left alone
    } cases[] = {
        {32, {32, 48, 96, 128}, 64, 96},
        {128, {32, 48, 96, 128}, 64, 0},
        {32, {16, 32}, 64, 0},
        {64, {32, 64, 128}, 64, 0},
        {32, {256, 64, 128}, 64, 256}, // the device's own order, not the smallest
        {16, {}, 64, 0},
        {16, {32, 128}, 0, 0},
        {16, {32, 128}, -5, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ (raisedBufferSize (c.current, c.available, c.minimum), c.result) << c.current << " floor " << c.minimum;
}

struct DeviceCase
{
    juce::Array<int> sizes;
    // Given to the fake as its default buffer size, so the device opens at it.
    int current;
    int expected;
};

TEST (BufferFloor, TheOpenDeviceIsSwitchedToTheRaisedSize)
{
    const DeviceCase cases[] = {
        {{32, 48, 96, 128}, 32, 96},
        {{32, 48, 96, 128}, 128, 128},
        {{16, 32}, 32, 32},
    };
    for (const auto& c : cases)
    {
        // A new manager for each case, so no device or setup carries over from the case before.
        juce::AudioDeviceManager manager;
        test::FakeDeviceSpec spec;
        spec.bufferSizes = c.sizes;
        spec.defaultBufferSize = c.current;
        spec.runThread = false;
        test::useFakeDevice (manager, spec);
        ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
        // Checks the starting size first, since the final expectation shows a switch from 32 to 96
        // only if the device really opened at 32.
        ASSERT_EQ (manager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), c.current);
        raiseBufferSize (manager, 64);
        EXPECT_EQ (manager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), c.expected) << c.current;
    }
}

TEST (BufferFloor, NoDeviceIsNoProblem)
{
    // No device type is added and nothing is opened, so the call has to cope with a null current
    // device and leave it null.
    juce::AudioDeviceManager manager;
    raiseBufferSize (manager, 64);
    EXPECT_EQ (manager.getCurrentAudioDevice(), nullptr);
}

TEST (PinnedRate, ARateTheDeviceTakesPrintsNothing)
{
    juce::AudioDeviceManager manager;
    test::FakeDeviceSpec spec;
    spec.rates = {44100.0, 48000.0};
    spec.runThread = false;
    test::useFakeDevice (manager, spec);
    // Starting at 44100 makes the first pin below a real change of rate.
    ASSERT_EQ (manager.getCurrentAudioDevice()->getCurrentSampleRate(), 44100.0);

    EXPECT_EQ (pinSampleRate (manager, 48000.0), "");
    EXPECT_EQ (manager.getCurrentAudioDevice()->getCurrentSampleRate(), 48000.0);
    EXPECT_EQ (pinSampleRate (manager, 48000.0), ""); // already there
    // Zero is also what the command line yields without a rate argument. The device is at 48000 by
    // now, so an unchanged reading shows that neither value moved it.
    for (const double ignored : {0.0, -48000.0})
    {
        EXPECT_EQ (pinSampleRate (manager, ignored), "");
        EXPECT_EQ (manager.getCurrentAudioDevice()->getCurrentSampleRate(), 48000.0);
    }
}

TEST (PinnedRate, ARateTheDeviceRefusesIsReportedAndTheDeviceKeepsItsRate)
{
    juce::AudioDeviceManager manager;
    test::FakeDeviceSpec spec;
    spec.rates = {44100.0, 48000.0};
    spec.runThread = false;
    test::useFakeDevice (manager, spec);
    const auto line = pinSampleRate (manager, 96000.0);
    // Read after the attempt, because the message must name the rate the device ended up with.
    // Either listed rate is accepted: at 44100 the line ends in "(got 44100 Hz)".
    const double got = manager.getCurrentAudioDevice()->getCurrentSampleRate();
    EXPECT_TRUE (got == 44100.0 || got == 48000.0);
    EXPECT_EQ (line, juce::String::formatted ("halvek: could not pin audio sample rate to 96000 Hz (got %.0f Hz)", got));
}

} // namespace
} // namespace halvek
