// ALSA MIDI inputs behind the sequencer check: asked every time while the sequencer answers, asked
// once and never again (one log line) once it is found missing.
#include "product/standalone/MidiDevices.h"

#include "processor/drum/MidiDeviceWatch.h"

#include <gtest/gtest.h>

namespace halvek
{
namespace
{
struct Script
{
    int asked = 0;
    bool failing = false;
    juce::StringArray logged;

    MidiDevices devices()
    {
        return MidiDevices{[this]
                           {
                               ++asked;
                               juce::Array<juce::MidiDeviceInfo> list;
                               if (!failing)
                                   list.add ({"Pads", "pads-id"});
                               return list;
                           },
                           [this] { return failing; }, [this] (const juce::String& line) { logged.add (line); }};
    }
};

TEST (MidiDevices, APresentSequencerIsAskedEveryTime)
{
    Script script;
    auto devices = script.devices();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (devices.inputs().size(), 1);
    EXPECT_EQ (script.asked, 3);
    EXPECT_FALSE (devices.sequencerMissing());
    EXPECT_TRUE (script.logged.isEmpty());
}

TEST (MidiDevices, AMissingSequencerIsAskedOnceAndLoggedOnce)
{
    Script script;
    script.failing = true;
    auto devices = script.devices();
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE (devices.inputs().isEmpty());
    EXPECT_EQ (script.asked, 1);
    EXPECT_TRUE (devices.sequencerMissing());
    ASSERT_EQ (script.logged.size(), 1);
    EXPECT_EQ (script.logged[0], MidiDevices::missingText);
}

TEST (MidiDevices, AProcessorOutsideTheApplicationNeverAsksTheSystem)
{
    // No lister installed (offline tools, tests): the watch answers an empty list itself.
    drums::MidiDeviceWatch watch;
    int asked = 0;
    watch.onChange = [&] { ++asked; };
    watch.poll (0.0);
    watch.poll (drums::MidiDeviceWatch::periodMs * 2);
    EXPECT_TRUE (drums::MidiDeviceWatch::systemDevices().isEmpty());

    int listed = 0;
    drums::MidiDeviceWatch::setSystemLister ([&]
                                             {
                                                 ++listed;
                                                 juce::Array<juce::MidiDeviceInfo> list;
                                                 list.add ({"Pads", "pads-id"});
                                                 return list;
                                             });
    watch.poll (drums::MidiDeviceWatch::periodMs * 4);
    drums::MidiDeviceWatch::setSystemLister ({});
    EXPECT_EQ (listed, 1);
    EXPECT_EQ (asked, 1); // the installed lister's answer differs from the empty one before it
}
} // namespace
} // namespace halvek
