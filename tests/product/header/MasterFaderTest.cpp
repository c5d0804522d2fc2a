// The master fader's taper and meter bars over the master volume's range, and the load readout's
// rounding, against values worked out by hand.
#include "editor/bars/Readouts.h"
#include "product/header/MasterFader.h"

#include <gtest/gtest.h>

namespace
{
struct MasterFaderTest : ::testing::Test
{
    MasterFaderTest()
    {
        fader.setRange (-60.0, 12.0, 0.1);
        fader.setSize (102, 22); // inner length 100
    }
    kiru::MasterFader fader;
};

TEST_F (MasterFaderTest, TheUpperHalfOfTheTravelCoversTheLast24Decibels)
{
    const struct
    {
        double db, position;
    } cases[] = {{-60.0, 0.0}, {-36.0, 0.25}, {-12.0, 0.5}, {0.0, 0.75}, {12.0, 1.0}, {-80.0, 0.0}, {20.0, 1.0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.db);
        EXPECT_NEAR (fader.valueToProportionOfLength (c.db), c.position, 1e-9);
        if (c.db >= -60.0 && c.db <= 12.0)
            EXPECT_NEAR (fader.proportionOfLengthToValue (c.position), c.db, 1e-9);
    }
}

TEST_F (MasterFaderTest, MeterBarsFollowTheFadersTaperAndStopAtTheBottom)
{
    halvek::LevelMeter meter;
    EXPECT_EQ (fader.meterLengths(), (std::pair<float, float> {0.0f, 0.0f})) << "no meter";
    fader.meter = &meter;
    meter.levels = {1.0f, 0.25118864f}; // 0 dB and -12 dB
    auto lengths = fader.meterLengths();
    EXPECT_NEAR (lengths.first, 75.0f, 1e-3f);
    EXPECT_NEAR (lengths.second, 50.0f, 1e-3f);
    meter.levels = {0.0f, 0.00099f}; // silence, and just below the fader's minimum of -60 dB
    lengths = fader.meterLengths();
    EXPECT_EQ (lengths.first, 0.0f);
    EXPECT_EQ (lengths.second, 0.0f);
    meter.levels = {8.0f}; // above the top: the whole bar
    EXPECT_NEAR (fader.meterLengths().first, 100.0f, 1e-3f);
}

TEST (LoadReadout, RoundsHalvesToTheEvenNeighbour)
{
    const auto dot = juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 "));
    const struct
    {
        float load;
        int voices;
        double megabytes;
        const char* text;
    } cases[] = {{0.374f, 3, 1234.5, "CPU 37% · Voices 3 · 1234 MB"},
                 {0.376f, 0, 1235.5, "CPU 38% · Voices 0 · 1236 MB"},
                 {0.125f, 12, 0.4, "CPU 12% · Voices 12 · 0 MB"}};
    for (const auto& c : cases)
        EXPECT_EQ (halvek::drums::loadReadout (c.load, c.voices, c.megabytes), juce::String (juce::CharPointer_UTF8 (c.text)));
    EXPECT_EQ (halvek::drums::readoutSeparator(), dot);
}
} // namespace
