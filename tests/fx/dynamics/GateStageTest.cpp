// The gate stage: opening and closing levels with hysteresis, hold, the crest-adaptive release
// (shortest after a sudden drop, longest on a slow fade), the floor and its 10 ms glide.
#include "fx/dynamics/GateStage.h"

#include "tests/fx/support/Measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace halvek::fx
{
namespace
{
constexpr double gateStageRate = 48000.0;

float dbToGain (double db)
{
    return (float)std::pow (10.0, db / 20.0);
}

GateStage gateWith (GateSettings s)
{
    GateStage g;
    g.settings = s;
    g.prepare (gateStageRate);
    return g;
}

TEST (GateStageTest, OpensAboveThresholdPlusHysteresisAndClosesBelowThreshold)
{
    struct Step
    {
        double keyDb;
        bool open;
    };
    struct Case
    {
        float hysteresis;
        std::vector<Step> steps;
    };
    // Levels against a threshold of -40 dB; the key is held for a while at each level.
    const Case cases[] = {
        {7.0f,
         {{-36.0, false},
          {-33.5, false},
          {-32.5, true},
          {-39.5, true},
          {-30.0, true},
          {-40.5, false},
          {-35.0, false}}},
        {0.0f, {{-40.5, false}, {-39.5, true}, {-40.5, false}}},
        {-5.0f, {{-40.5, false}, {-39.5, true}, {-40.5, false}}}, // negative acts as 0
    };
    for (const auto& c : cases)
    {
        GateSettings s;
        s.hysteresisDb = c.hysteresis;
        s.fastEnvMs = 0.1f; // the fast envelope settles within the held stretch
        auto gate = gateWith (s);
        for (const auto& step : c.steps)
        {
            for (int i = 0; i < 4800; ++i)
                gate.process (dbToGain (step.keyDb));
            EXPECT_EQ (gate.core().isOpen(), step.open) << c.hysteresis << " at " << step.keyDb;
        }
    }
}

TEST (GateStageTest, AKeyExactlyAtTheLevelChangesNothing)
{
    GateSettings s;
    s.hysteresisDb = 0.0f;
    auto gate = gateWith (s);
    const float level = dbToGain (-40.0);
    for (int i = 0; i < 1000; ++i)
        gate.process (level);
    EXPECT_FALSE (gate.core().isOpen());
    gate.process (1.0f);
    ASSERT_TRUE (gate.core().isOpen());
    s.fastEnvMs = 0.1f;
    gate.settings = s;
    gate.apply();
    for (int i = 0; i < 4800; ++i)
        gate.process (level);
    EXPECT_TRUE (gate.core().isOpen());
}

TEST (GateStageTest, SilenceAfterPrepareKeepsItClosedAndAnInstantAttackJumpsOpen)
{
    auto gate = gateWith ({});
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ (gate.process (0.0f), 0.0f);
    EXPECT_FALSE (gate.core().isOpen());
    EXPECT_EQ (gate.process (0.5f), 1.0f);

    GateSettings slow;
    slow.attackMs = 1.0f;
    auto fading = gateWith (slow);
    std::vector<double> rise;
    for (int i = 0; i < 480; ++i)
        rise.push_back (fading.process (0.5f));
    EXPECT_NEAR (test::stepTimeConstant (rise, 0.0, 1.0, gateStageRate), 0.001, 1.0 / gateStageRate);
}

TEST (GateStageTest, HoldKeepsTheGainAfterClosingThenReleases)
{
    for (const float holdMs : {0.0f, 5.0f})
    {
        GateSettings s;
        s.holdMs = holdMs;
        s.fastEnvMs = 1.0f;
        auto gate = gateWith (s);
        const int hold = (int)(holdMs * 0.001 * gateStageRate);
        for (int i = 0; i < 4800; ++i)
            gate.process (0.5f);
        // The key stops: the envelope holds its peak, then falls; the gate closes when it passes
        // -40 dB and holds the gain for the hold time.
        int closedAt = -1;
        std::vector<float> gains;
        for (int i = 0; i < 4800; ++i)
        {
            gains.push_back (gate.process (0.0f));
            if (closedAt < 0 && !gate.core().isOpen())
                closedAt = i;
        }
        // Envelope: holds `hold` samples, then 0.5 (1 - c)^m with c for 1 ms.
        const double c = 1.0 - std::exp (-1.0 / (gateStageRate * 0.001));
        const int fallSamples = (int)std::ceil (std::log (0.01 / 0.5) / std::log (1.0 - c));
        EXPECT_NEAR (closedAt, hold + fallSamples - 1, 1) << holdMs;
        EXPECT_FLOAT_EQ (gains[(std::size_t)hold], 1.0f) << "the envelope holds the peak";
        for (int i = closedAt; i < closedAt + hold; ++i)
            ASSERT_EQ (gains[(std::size_t)i], 1.0f) << holdMs << " at " << i;
        EXPECT_LT (gains[(std::size_t) (closedAt + hold)], 1.0f) << holdMs;
        if (hold == 0)
        {
            EXPECT_LT (gains[(std::size_t)closedAt], 1.0f);
        }
    }
}

// The time constant (s) that a one-pole coefficient for `seconds`, rounded to a float as the gate
// keeps it, really gives.
double floatTimeConstant (double seconds)
{
    const float c = (float)std::exp (-1.0 / (gateStageRate * seconds));
    return -1.0 / (gateStageRate * std::log ((double)c));
}

// The release time constant (s) after the gate closes on this key, the floor at silence.
double releaseTimeAfter (const std::vector<float>& key)
{
    GateSettings s;
    auto gate = gateWith (s);
    std::vector<double> after;
    bool closed = false;
    for (float k : key)
    {
        const float g = gate.process (k);
        if (!closed && !gate.core().isOpen() && g < 1.0f)
        {
            closed = true;
            after.push_back (1.0);
        }
        if (closed)
            after.push_back (g);
    }
    // after[0] is the gain before the first release sample.
    return test::stepTimeConstant (std::vector<double> (after.begin() + 1, after.end()), 1.0, 0.0,
                                   gateStageRate);
}

TEST (GateStageTest, ReleaseIsShortestAfterASuddenDropAndLongestOnASlowFade)
{
    std::vector<float> abrupt (96000, 0.0f);
    for (int i = 0; i < 48000; ++i)
        abrupt[(std::size_t)i] = 1.0f;
    EXPECT_NEAR (releaseTimeAfter (abrupt), floatTimeConstant (0.010), 1.0 / gateStageRate);

    std::vector<float> fade (48000 * 8);
    for (std::size_t i = 0; i < fade.size(); ++i)
        fade[i] = (float)std::exp (-(double)i / gateStageRate / 1.0); // -8.7 dB per second
    EXPECT_NEAR (releaseTimeAfter (fade), floatTimeConstant (1.0), 2.0 / gateStageRate);
}

TEST (GateStageTest, FloorOfMinus200IsExactSilenceAndOtherFloorsGlideOver10Ms)
{
    GateSettings s;
    s.releaseMinMs = s.releaseMaxMs = 1.0f;
    auto gate = gateWith (s);
    for (int i = 0; i < 480; ++i)
        gate.process (1.0f);
    float g = 1.0f;
    for (int i = 0; i < 48000; ++i)
        g = gate.process (0.0f);
    EXPECT_EQ (g, 0.0f);

    s.floorDb = -20.0f;
    gate.settings = s;
    gate.apply();
    for (int i = 0; i < 48000; ++i)
        g = gate.process (0.0f);
    EXPECT_NEAR (g, 0.1f, 1e-5f);

    s.floorDb = -40.0f;
    gate.settings = s;
    gate.apply();
    std::vector<double> glide;
    for (int i = 0; i < 4800; ++i)
        glide.push_back (gate.process (0.0f));
    EXPECT_NEAR (test::stepTimeConstant (glide, 0.1, 0.01, gateStageRate), floatTimeConstant (0.010),
                 1.0 / gateStageRate);
    EXPECT_NEAR (glide.back(), 0.01, 1e-5);

    s.floorDb = 6.0f; // above 0 acts as 0 dB
    gate.settings = s;
    gate.apply();
    for (int i = 0; i < 48000; ++i)
        g = gate.process (0.0f);
    EXPECT_NEAR (g, 1.0f, 1e-4f);
}

TEST (GateStageTest, EnvelopesFallOnTheSampleAfterAPeakWithoutHold)
{
    auto gate = gateWith ({});
    gate.process (0.5f);
    EXPECT_EQ (gate.fastEnvelope(), 0.5f);
    gate.process (0.0f);
    EXPECT_LT (gate.fastEnvelope(), 0.5f);
    EXPECT_LT (gate.slowEnvelope(), 0.5f);
    EXPECT_GT (gate.slowEnvelope(), gate.fastEnvelope());
}
} // namespace
} // namespace halvek::fx
