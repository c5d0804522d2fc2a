// Light reports for the two kinds of keyboard: where each note's colour lands, and which keys stay dark.
#include "processor/lights/LightReport.h"

#include <gtest/gtest.h>

namespace halvek::drums
{
namespace
{
TEST (LightReport, RgbKeysCarryThePaletteColourOfTheirNote)
{
    const auto& model = *keyboardModel (0x1410); // 88 keys from note 21
    std::array<std::uint8_t, 128> colours{};
    colours[21] = 1;  // red 0xe5484d
    colours[108] = 11; // blue 0x4f8ff0
    colours[60] = 0;   // grey is never sent
    const auto report = buildLightReport (model, colours, model.lowestNote);
    ASSERT_EQ (report.size(), 265u);
    EXPECT_EQ (report[0], 0x82);
    EXPECT_EQ ((std::vector<std::uint8_t> (report.begin() + 1, report.begin() + 4)),
               (std::vector<std::uint8_t>{0xe5, 0x48, 0x4d}));
    EXPECT_EQ ((std::vector<std::uint8_t> (report.begin() + 262, report.end())),
               (std::vector<std::uint8_t>{0x4f, 0x8f, 0xf0}));
    int lit = 0;
    for (std::size_t i = 4; i < 262; ++i)
        lit += report[i] != 0;
    EXPECT_EQ (lit, 0) << "every other key is dark";
}

TEST (LightReport, IndexedKeysCarryThePaletteIndexAndKeysPastTheLastNoteStayDark)
{
    const auto& model = *keyboardModel (0x1610); // 49 keys, indexed
    std::array<std::uint8_t, 128> colours;
    colours.fill (16);
    colours[100] = 0;
    const auto report = buildLightReport (model, colours, 96);
    ASSERT_EQ (report.size(), 50u);
    EXPECT_EQ (report[0], 0x81);
    for (int key = 0; key < 49; ++key)
    {
        const int note = 96 + key;
        const int expected = note > 127 || note == 100 ? 0 : 16 * 4 + 3;
        EXPECT_EQ (report[(std::size_t) (1 + key)], expected) << "note " << note;
    }
    EXPECT_EQ (keyboardModel (0x1234), nullptr);
}
} // namespace
} // namespace halvek::drums
