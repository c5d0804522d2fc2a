// The keyboard lights over a scripted keyboard: the colour report after the initialisation, the
// octave shift followed, one start per press of a held button, every key darkened when stopped,
// a pulled and replugged keyboard found again, and the processor feeding it its kit's colours.
#include "processor/lights/KompleteKeyboard.h"
#include "tests/processor/drum/DrumFixture.h"
#include "tests/processor/lights/FakeKeyboard.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace halvek::drums::testing
{
namespace
{
using Report = FakeKeyboard::Report;

constexpr std::uint8_t indexed (int colour) { return (std::uint8_t) (colour * 4 + 3); }

// The indexed light report byte of a note when the lowest key plays `lowest` (none: off the keys).
std::optional<std::uint8_t> keyByte (const Report& report, int note, int lowest)
{
    const int key = note - lowest;
    if (key < 0 || (std::size_t) (key + 1) >= report.size())
        return std::nullopt;
    return report[(std::size_t) (key + 1)];
}

bool isLightReport (const Report& r) { return !r.empty() && (r[0] == 0x81 || r[0] == 0x82); }
bool isDark (const Report& r)
{
    return isLightReport (r) && std::all_of (r.begin() + 1, r.end(), [] (auto b) { return b == 0; });
}

TEST (KompleteKeyboard, LightsFollowTheColoursAndTheOctaveShiftAndDarkenWhenStopped)
{
    auto fake = std::make_shared<FakeKeyboard> (0x1610); // 49 keys, indexed, with input reports
    fake->setStartReport (buttonReport (false, false, 36));
    KompleteKeyboard keyboard (fake);
    std::array<std::uint8_t, 128> colours{};
    colours[36] = 1;
    colours[60] = 7;
    colours[90] = 16;
    keyboard.setKeyColours (colours);
    ASSERT_TRUE (keyboard.isOpen());
    ASSERT_NE (fake->waitForWrite (isLightReport), std::nullopt);

    auto writes = fake->writes();
    ASSERT_GE (writes.size(), 2u);
    EXPECT_EQ (writes[0], (Report{0xA0, 0x00, 0x00})) << "the initialisation report comes first";
    const auto& first = writes[1];
    ASSERT_EQ (first.size(), 50u);
    EXPECT_EQ (keyByte (first, 36, 36), indexed (1));
    EXPECT_EQ (keyByte (first, 60, 36), indexed (7));
    EXPECT_EQ (keyByte (first, 61, 36), 0);
    EXPECT_EQ (keyByte (first, 90, 36), std::nullopt) << "note 90 is past the top key at 84";

    // The keyboard shifts two octaves up: the report follows its new lowest note.
    const auto count = fake->writes().size();
    fake->feed (buttonReport (false, false, 60));
    const auto shifted = fake->waitForWrite (isLightReport, count);
    ASSERT_NE (shifted, std::nullopt);
    EXPECT_EQ (keyByte (*shifted, 60, 60), indexed (7));
    EXPECT_EQ (keyByte (*shifted, 90, 60), indexed (16));
    EXPECT_EQ ((*shifted)[1], indexed (7)) << "the lowest key now plays note 60";

    // New colours reach the keyboard within a read.
    colours[61] = 3;
    const auto before = fake->writes().size();
    keyboard.setKeyColours (colours);
    const auto recoloured = fake->waitForWrite (isLightReport, before);
    ASSERT_NE (recoloured, std::nullopt);
    EXPECT_EQ (keyByte (*recoloured, 61, 60), indexed (3));

    keyboard.stop();
    EXPECT_FALSE (keyboard.isOpen());
    ASSERT_FALSE (fake->writes().empty());
    EXPECT_TRUE (isDark (fake->writes().back())) << "the last report darkens every key";
}

TEST (KompleteKeyboard, AHeldButtonStartsOnceAndTheStopButtonStops)
{
    auto fake = std::make_shared<FakeKeyboard> (0x1620);
    KompleteKeyboard keyboard (fake); // no start report: every button counts as released
    int plays = 0, stops = 0;
    keyboard.onPlay = [&] { ++plays; };
    keyboard.onStop = [&] { ++stops; };
    keyboard.setKeyColours ({});
    ASSERT_TRUE (keyboard.isOpen());
    for (int i = 0; i < 5; ++i)
        fake->feed (buttonReport (true, false, 36));
    ASSERT_TRUE (fake->waitUntilInputsTaken());
    EXPECT_TRUE (halvek::test::runMessageLoopUntil ([&] { return plays > 0; }));
    halvek::test::runMessageLoopFor (std::chrono::milliseconds (50));
    EXPECT_EQ (plays, 1) << "holding the button across reports starts once";
    EXPECT_EQ (stops, 0);

    fake->feed (buttonReport (false, true, 36));
    fake->feed (buttonReport (false, false, 36));
    fake->feed (buttonReport (true, false, 36));
    ASSERT_TRUE (fake->waitUntilInputsTaken());
    EXPECT_TRUE (halvek::test::runMessageLoopUntil ([&] { return stops == 1 && plays == 2; }));
}

TEST (KompleteKeyboard, APulledKeyboardIsFoundAgainWhenItComesBack)
{
    auto fake = std::make_shared<FakeKeyboard> (0x1350); // 49 keys, RGB, no input reports
    KompleteKeyboard keyboard (fake);
    std::array<std::uint8_t, 128> colours{};
    colours[36] = 1;
    keyboard.setKeyColours (colours);
    ASSERT_TRUE (keyboard.isOpen());
    ASSERT_NE (fake->waitForWrite (isLightReport), std::nullopt);

    fake->unplug();
    EXPECT_TRUE (halvek::test::runMessageLoopUntil ([&] { return !keyboard.isOpen(); }))
        << "a failed read ends the thread";
    keyboard.setKeyColours (colours); // nothing to open: only stored
    EXPECT_FALSE (keyboard.isOpen());

    fake->plug();
    const auto before = fake->writes().size();
    keyboard.setKeyColours (colours);
    ASSERT_TRUE (keyboard.isOpen());
    EXPECT_EQ (fake->opens(), 2);
    const auto relit = fake->waitForWrite (isLightReport, before);
    ASSERT_NE (relit, std::nullopt);
    EXPECT_EQ ((Report (relit->begin() + 1, relit->begin() + 4)), (Report{0xe5, 0x48, 0x4d}));
}

TEST (KompleteKeyboard, OneInstanceOfTheProcessDrivesTheKeyboard)
{
    auto fake = std::make_shared<FakeKeyboard> (0x1350);
    KompleteKeyboard first (fake), second (fake);
    first.setKeyColours ({});
    second.setKeyColours ({});
    EXPECT_TRUE (first.isOpen());
    EXPECT_FALSE (second.isOpen());
    first.stop();
    second.setKeyColours ({});
    EXPECT_TRUE (second.isOpen()) << "once the first lets go, the other may take it";
}

// The processor lights the keyboard in its kit's colours while "keyLights" is on, its buttons
// drive "Groove Play", and a changed MIDI device list finds a replugged keyboard.
class ProcessorKeyLightsTest : public DrumProcessorTest
{
};

TEST_F (ProcessorKeyLightsTest, TheKitsColoursReachTheKeyboardAndItsButtonsDriveTheGroove)
{
    auto fake = std::make_shared<FakeKeyboard> (0x1630); // 88 keys from note 21, indexed
    auto processor = makeProcessor (256);
    processor->setKeyboard (std::make_unique<KompleteKeyboard> (fake));
    processor->loadKit (juce::String (kitPath()));
    ASSERT_TRUE (processor->waitForKit (60.0));
    ASSERT_NE (processor->kitHost_.current(), nullptr);

    processor->state_.keyLights.set (true);
    const auto report = fake->waitForWrite (isLightReport);
    ASSERT_NE (report, std::nullopt);
    // The render kit's kick is red, its crash a cymbal's blue; nothing plays note 100.
    EXPECT_EQ (keyByte (*report, RenderKit::kickNote, 21), indexed (1));
    EXPECT_EQ (keyByte (*report, RenderKit::crashNote, 21), indexed (11));
    EXPECT_EQ (keyByte (*report, 100, 21), 0);

    fake->feed (buttonReport (true, false, 21));
    EXPECT_TRUE (halvek::test::runMessageLoopUntil ([&] { return processor->parameters.groovePlay->get(); }));
    fake->feed (buttonReport (false, true, 21));
    EXPECT_TRUE (halvek::test::runMessageLoopUntil ([&] { return !processor->parameters.groovePlay->get(); }));

    // Pulled and plugged in again: the device list's change sends the colours, which reopens it.
    auto& keyboard = dynamic_cast<KompleteKeyboard&> (processor->keyboard());
    fake->unplug();
    ASSERT_TRUE (halvek::test::runMessageLoopUntil ([&] { return !keyboard.isOpen(); }));
    fake->plug();
    const auto before = fake->writes().size();
    ASSERT_TRUE (processor->midiDevices_.onChange);
    processor->midiDevices_.onChange();
    EXPECT_TRUE (halvek::test::runMessageLoopUntil ([&] { return keyboard.isOpen(); }));
    const auto relit = fake->waitForWrite (isLightReport, before);
    ASSERT_NE (relit, std::nullopt);
    EXPECT_EQ (keyByte (*relit, RenderKit::kickNote, 21), indexed (1));

    processor->state_.keyLights.set (false);
    EXPECT_FALSE (keyboard.isOpen());
    EXPECT_TRUE (isDark (fake->writes().back()));
}
} // namespace
} // namespace halvek::drums::testing
