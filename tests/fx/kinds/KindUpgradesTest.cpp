// The two upgrade rules on stored parameter maps, by saved version.
#include "fx/kinds/KindUpgrades.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace halvek::fx::kinds
{
namespace
{
// Feeds stored parameter maps through the two upgrade functions, which edit the map in place
// according to the version it was saved with. A map from an older layout is converted, one from
// the current layout stays as it is, and parameters the rule does not concern keep their values.
// Non-finite values pass through without stopping the rest of the upgrade.
TEST (KindUpgrades, BusCompRatioStepsOfLayoutOneBecomeTheOddStepsOfSix)
{
    struct Case
    {
        float stored, upgraded;
    };
    // The results fit rounding to the nearest step with halves going up, limiting to 0 to 2, then
    // taking 2n + 1. So 1.4 becomes 1 and gives 3, 1.5 becomes 2 and gives 5, and 7 is limited to
    // 2 and gives 5.
    const Case cases[] = {{0, 1},    {1, 3},     {2, 5},  {1.4f, 3}, {0.5f, 3},
                          {1.5f, 5}, {0.49f, 1}, {-3, 1}, {7, 5}};
    for (const auto& c : cases)
    {
        StoredParameters parameters{{"ratio", c.stored}, {"threshold", 4.0f}};
        upgradeBusComp (1, parameters);
        EXPECT_EQ (parameters.at ("ratio"), c.upgraded) << c.stored;
        EXPECT_EQ (parameters.at ("threshold"), 4.0f);
    }

    // A missing ratio is not added.
    StoredParameters noRatio{{"attack", 2.0f}};
    upgradeBusComp (0, noRatio);
    EXPECT_EQ (noRatio, (StoredParameters{{"attack", 2.0f}}));

    StoredParameters current{{"ratio", 2.0f}};
    upgradeBusComp (2, current);
    EXPECT_EQ (current.at ("ratio"), 2.0f);
}

TEST (KindUpgrades, ChannelEqFoldsTheSecondVoicing)
{
    // Leaving the second voicing mirrors each Q as 3 - q, so 0.5 becomes 2.5. The absent hmf_q is
    // written as 2.0.
    StoredParameters fromOne{{"voicing", 1.0f}, {"lmf_q", 0.5f}};
    upgradeChannelEq (1, fromOne);
    EXPECT_EQ (fromOne, (StoredParameters{{"voicing", 0.0f}, {"lmf_q", 2.5f}, {"hmf_q", 2.0f}}));

    // 0.6 counts as voicing 1, and the out-of-range 9 ends at the limit, 0.5.
    StoredParameters clamped{{"voicing", 0.6f}, {"lmf_q", 9.0f}, {"hmf_q", 1.25f}};
    upgradeChannelEq (0, clamped);
    EXPECT_EQ (clamped, (StoredParameters{{"voicing", 0.0f}, {"lmf_q", 0.5f}, {"hmf_q", 1.75f}}));

    // Version 2 maps lose the voicing but keep their Q values.
    StoredParameters fromTwo{{"voicing", 1.0f}, {"lmf_q", 0.5f}};
    upgradeChannelEq (2, fromTwo);
    EXPECT_EQ (fromTwo, (StoredParameters{{"voicing", 0.0f}, {"lmf_q", 0.5f}}));

    // Values that do not round to 1 leave the whole map alone.
    for (const float voicing : {0.0f, 0.49f, 1.5f})
    {
        StoredParameters other{{"voicing", voicing}, {"lmf_q", 0.5f}};
        upgradeChannelEq (1, other);
        EXPECT_EQ (other, (StoredParameters{{"voicing", voicing}, {"lmf_q", 0.5f}})) << voicing;
    }
    StoredParameters noVoicing{{"lmf_q", 0.5f}};
    upgradeChannelEq (1, noVoicing);
    EXPECT_EQ (noVoicing, (StoredParameters{{"lmf_q", 0.5f}}));
}

TEST (KindUpgrades, ValuesThatAreNotFiniteAreLeftToReadAsTheDefault)
{
    // Too large for a float, so it becomes infinity.
    const float huge = (float)1e300;
    StoredParameters bus{{"ratio", huge}};
    upgradeBusComp (1, bus);
    EXPECT_TRUE (std::isinf (bus.at ("ratio")));

    StoredParameters eq{{"voicing", 1.0f}, {"lmf_q", std::numeric_limits<float>::quiet_NaN()}};
    upgradeChannelEq (1, eq);
    EXPECT_TRUE (std::isnan (eq.at ("lmf_q")));
    EXPECT_EQ (eq.at ("hmf_q"), 2.0f);
    EXPECT_EQ (eq.at ("voicing"), 0.0f);
}
} // namespace
} // namespace halvek::fx::kinds
