// The FET output stage against its curve computed here in double: the magnetising table and its
// lookup, a level that ignores the drive while low peaks saturate earlier, silence, the DC block
// and a call with the left channel alone.
#include "fx/tone/FetOutput.h"
#include "tests/fx/support/Measure.h"
#include "tests/fx/tone/ToneFixture.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

namespace halvek::fx
{
namespace
{
constexpr double rate = 48000.0;

// Sum over k of w_k s_k tanh(m / s_k), s_k = 10^(-4 + (k - 1) / 2), with the fitted weights.
double magnetisingCurve (double m)
{
    const double w[] = {0.003467,  -0.0053275, -0.00020789, -0.015638,
                        -0.010283, -0.01238,   -0.0028192,  -0.0039474};
    double sum = 0.0;
    for (int k = 1; k <= 8; ++k)
    {
        const double s = std::pow (10.0, -4.0 + (k - 1) / 2.0);
        sum += w[k - 1] * s * std::tanh (m / s);
    }
    return sum;
}

FetOutput& fet (Module& module)
{
    return dynamic_cast<FetOutput&> (module);
}

TEST (FetOutputTest, TheMagnetisingTableAndItsLookupMatchTheCurve)
{
    for (const double r : {44100.0, 96000.0})
    {
        auto module = test::createKind ("fet_output", {}, r);
        const auto& stage = fet (*module).transformer();
        const auto& table = stage.curveTable();
        ASSERT_EQ (table.size(), 2049u);
        for (std::size_t i = 0; i < table.size(); ++i)
            ASSERT_NEAR (table[i], magnetisingCurve (4.0 * std::pow (i / 2048.0, 2.0)), 1e-5) << i;

        std::mt19937 random (5);
        std::uniform_real_distribution<double> argument (-4.0, 4.0);
        for (int i = 0; i < 2000; ++i)
        {
            const double z = i < 1000 ? argument (random) : argument (random) * 1e-3;
            ASSERT_NEAR (stage.magnetising (z), (z < 0 ? -1.0 : 1.0) * magnetisingCurve (std::abs (z)), 1e-5)
                << z;
        }
        const struct
        {
            double z, expected;
        } edges[] = {{0.0, 0.0},
                     {4.0, magnetisingCurve (4.0)},
                     {50.0, magnetisingCurve (4.0)},
                     {-1e300, -magnetisingCurve (4.0)},
                     {std::numeric_limits<double>::infinity(), magnetisingCurve (4.0)},
                     {std::numeric_limits<double>::quiet_NaN(), 0.0}};
        for (const auto& e : edges)
        {
            const double got = stage.magnetising (e.z);
            ASSERT_TRUE (std::isfinite (got)) << e.z;
            EXPECT_NEAR (got, e.expected, 1e-5) << e.z;
        }
    }
}

TEST (FetOutputTest, DriveKeepsTheSmallSignalLevelButSaturatesLowPeaksEarlier)
{
    constexpr int frames = 48000, count = 24000; // 2 periods of 40 Hz and whole periods of the rest
    for (const double hz : {40.0, 200.0, 1000.0, 8000.0})
    {
        double reference = 0.0;
        for (const float drive : {0.0f, -12.0f, 6.0f, 18.0f})
        {
            auto module = test::createKind ("fet_output", {{FetOutput::drive, drive}});
            test::Signals x{test::sine (frames, hz, rate, 1e-3), test::sine (frames, hz, rate, 1e-3)};
            test::runKind (*module, x, 256);
            const double level = test::toDb (test::toneAmplitude (x[0], frames - count, count, hz, rate));
            if (drive == 0.0f)
                reference = level;
            EXPECT_NEAR (level, reference, 0.1) << hz << " Hz at drive " << drive;
        }
    }
    // A loud 40 Hz tone: the drive changes its colour. The magnetising current is bounded, so
    // its share of the harmonics falls as the drive pushes the flux higher.
    double previous = 0.0;
    for (const float drive : {-12.0f, 0.0f, 9.0f, 18.0f})
    {
        auto module = test::createKind ("fet_output", {{FetOutput::drive, drive}});
        test::Signals x{test::sine (frames, 40.0, rate, 0.7), test::sine (frames, 40.0, rate, 0.7)};
        test::runKind (*module, x, 256);
        const double third = test::toDb (test::toneAmplitude (x[0], frames - count, count, 120.0, rate)) -
                             test::toDb (test::toneAmplitude (x[0], frames - count, count, 40.0, rate));
        EXPECT_LT (third, -40.0) << drive;
        if (drive != -12.0f)
            EXPECT_LT (third, previous - 3.0) << drive;
        previous = third;
    }
}

TEST (FetOutputTest, SilenceStaysSilentAndDcDecays)
{
    auto module = test::createKind ("fet_output", {{FetOutput::drive, 10.0f}});
    test::Signals x{test::Signal (96000, 0.3f), test::Signal (96000, 0.0f)};
    test::runKind (*module, x, 512);
    EXPECT_LT (std::abs (x[0].back()), 1e-5);
    for (float v : x[1])
        ASSERT_EQ (v, 0.0f);
}

TEST (FetOutputTest, ACallWithoutARightBufferProcessesTheLeftAlone)
{
    auto stereo = test::createKind ("fet_output", {{FetOutput::drive, 14.0f}});
    auto mono = test::createKind ("fet_output", {{FetOutput::drive, 14.0f}});
    test::Signals x{test::sine (4096, 90.0, rate, 0.8), test::sine (4096, 50.0, rate, 0.3)};
    auto left = x[0];
    test::runKind (*stereo, x, 256);
    for (int start = 0; start < 4096; start += 256)
    {
        mono->rampMode = start == 0 ? 1 : 0;
        mono->process (left.data() + start, nullptr, 256);
    }
    EXPECT_EQ (left, x[0]);
}
} // namespace
} // namespace halvek::fx
