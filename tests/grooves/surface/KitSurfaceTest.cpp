// The kit surface: read offsets taken from a kit description's returns, and state ids answered
// through the stores it was attached to.
#include "grooves/surface/KitSurface.h"
#include "grooves/surface/ReturnReadOffsets.h"
#include "tests/params/ids/KitFixture.h"
#include "tests/params/stateids/TestStores.h"

#include <gtest/gtest.h>

namespace halvek::drums
{
namespace
{
TEST (ReturnReadOffsets, OnlyObjectsWithANumericOffsetCount)
{
    const auto returns = juce::JSON::parse (R"([
        { "id": "room", "readOffsetDb": -2.5, "levelOffsetDb": 1 },
        { "id": "plate", "levelOffsetDb": 3 },
        { "id": "hall", "readOffsetDb": 4 },
        { "id": "text", "readOffsetDb": "-3" },
        "room",
        7 ])");
    EXPECT_EQ (returnReadOffsetsOf (returns), (std::map<std::string, float> { { "room", -2.5f }, { "hall", 4.0f } }));
    EXPECT_TRUE (returnReadOffsetsOf (juce::var()).empty());
    EXPECT_TRUE (returnReadOffsetsOf (juce::JSON::parse (R"({ "room": 1 })")).empty());
}

TEST (KitSurface, AppliedOffsetsReplaceThePreviousOnesWhole)
{
    KitSurface surface;
    surface.applyReturnReadOffsets (juce::JSON::parse (R"([ { "id": "room", "readOffsetDb": -2 } ])"));
    const auto room = *mixer::parseParameterId ("return:room.volume");
    EXPECT_EQ (surface.formatMixerValue (room, -3.0f), "-5.0 dB");

    surface.applyReturnReadOffsets (juce::JSON::parse (R"([ { "id": "plate", "readOffsetDb": 1 } ])"));
    EXPECT_EQ (surface.returnReadOffsets.size(), 1u);
    EXPECT_EQ (surface.formatMixerValue (room, -3.0f), "-3.0 dB");
}

TEST (KitSurface, AnswersStateIdsThroughTheStoresItWasAttachedTo)
{
    const auto kit = test::makeIdKit();
    test::TestKitHost kitHost;
    test::TestMixer mixer;
    mixer.kit = &kit;
    mixer.values["bus:vazez.pan"] = 0.25f;

    KitSurface surface;
    EXPECT_EQ (surface.stateName ("bus:vazez.pan"), "");
    EXPECT_EQ (surface.stateValue ("bus:vazez.pan"), 0.0f);

    surface.attach ({ &kitHost, nullptr, nullptr, &mixer });
    kitHost.publish (&kit);
    EXPECT_EQ (surface.stateName ("bus:vazez.pan"), "Vazez Pan");
    EXPECT_EQ (surface.stateValue ("bus:vazez.pan"), 0.25f);
    EXPECT_EQ (surface.formatMixerValue (*surface.mixerAddress ("bus:vazez.pan"), 0.25f), "<25");
}
} // namespace
} // namespace halvek::drums
