// The product's description: its folders under the environment overrides, its outputs and names,
// and the natural-pitch defaults by piece profile.
#include "product/description/KiruProduct.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace kiru
{
namespace
{
using halvek::drums::mixer::What;
using halvek::sampler::Piece;
using halvek::sampler::PieceRole;

// Supplies `env`, whose data, config, kits and grooves folders the tests below compare against, so
// expected paths are built from it and not written out.
class KiruProductTest : public halvek::test::IsolatedTest
{
};

TEST_F (KiruProductTest, AnEmptyKitsOverrideMeansTheDefaultKitsFolder)
{
    ::setenv ("KIRU_VAZEZ_KITS", "", 1);
    ::setenv ("KIRU_VAZEZ_GROOVES", "", 1);
    // Both variables are set but empty here, which `getenv` reports differently from unset. The
    // description has to be built after they change, and must treat an empty value as no override.
    const auto product = buildProduct();
    const auto shared = env.dataHome().getChildFile ("Halvek/Kiru Vazez");
    EXPECT_EQ (product.kitsFolder, shared.getChildFile ("Kits"));
    EXPECT_EQ (product.groovesFolder, shared.getChildFile ("Grooves/Kiru Grooves"));
    EXPECT_EQ (product.userGroovesFolder, shared.getChildFile ("Grooves/User Grooves"));
    EXPECT_EQ (product.favouritesFile, env.configHome().getChildFile ("Halvek/Kiru Vazez/favourites.txt"));
}

TEST_F (KiruProductTest, OverridesNameTheKitsAndGroovesFolders)
{
    // This body sets no variables itself; the overrides come from the fixture's environment, which
    // is why the empty-value test above has to overwrite them.
    const auto product = buildProduct();
    EXPECT_EQ (product.kitsFolder, env.kitsFolder());
    EXPECT_EQ (product.groovesFolder, env.groovesFolder());
}

TEST_F (KiruProductTest, TheFirstDescriptionOfAProcessMigratesTheFreeProductsFoldersAndLaterOnesDoNot)
{
    ::unsetenv ("HALVEK_VAZEZ_APP_CONFIG");
    const auto legacy = env.dataHome().getChildFile ("Halvek/Kiru Vazez Free");
    // Creating the file also creates its parent folders. ASSERT stops the test here, since the
    // checks after the move mean nothing without a file to move.
    ASSERT_TRUE (legacy.getChildFile ("Kits/a.hkit").create().wasOk());
    // Called only for its side effect on disk. The checks below need this call to be the one that
    // migrates.
    buildProduct();
    // The old folder itself must be gone, so a copy that left it behind would fail.
    EXPECT_FALSE (legacy.exists());
    EXPECT_TRUE (env.dataHome().getChildFile ("Halvek/Kiru Vazez/Kits/a.hkit").existsAsFile());

    // Recreates the old folder so that a second migration would have something to move; the second
    // call must leave it in place.
    ASSERT_TRUE (legacy.getChildFile ("Kits/b.hkit").create().wasOk());
    buildProduct();
    EXPECT_TRUE (legacy.getChildFile ("Kits/b.hkit").existsAsFile());
    EXPECT_FALSE (env.dataHome().getChildFile ("Halvek/Kiru Vazez/Kits/b.hkit").exists());
}

TEST_F (KiruProductTest, NamesOutputsAndKitManagerAreTheProducts)
{
    const auto product = buildProduct();
    EXPECT_EQ (product.name, "Kiru Vazez");
    EXPECT_EQ (product.tag, "KIRU_VAZEZ");
    EXPECT_EQ (product.presetExtension, ".kdpreset");
    // The news address test expects the same version text, so a version bump changes both.
    EXPECT_EQ (product.version, "1.2.1");
    const auto counts = halvek::drums::outputCounts (product);
    EXPECT_EQ (counts.stereo, 18);
    EXPECT_EQ (counts.mono, 18);
    EXPECT_EQ (product.kitManagerName, "Manage Kits");
    EXPECT_TRUE (product.naturalPitch);
    EXPECT_EQ (product.channelIds.size(), 18u);
    EXPECT_EQ (product.channelIds.front(), "kick_in");
    EXPECT_EQ (product.fixedVariantPieces, std::vector<std::string>{"curses"});
}

TEST_F (KiruProductTest, NewsAddressCarriesProductVersionAndCountryInOrder)
{
    const auto url = newsFeedUrl();
    // `toString (false)` leaves out the query parameters, so the suffix is matched against the
    // path alone.
    EXPECT_TRUE (url.toString (false).endsWith ("/data/news"));
    // StringArray equality compares position by position, so reordered parameters fail, and each
    // value below pairs with the name at the same index.
    EXPECT_EQ (url.getParameterNames(), juce::StringArray ({"product", "version", "country"}));
    EXPECT_EQ (url.getParameterValues(), juce::StringArray ({"kiru-drums", "1.2.1", "US"}));
}

Piece piece (const char* id, PieceRole role)
{
    Piece p;
    p.id = id;
    p.role = role;
    return p;
}

TEST (PitchDefaults, ProfilesFollowTypeAndForTriggersTheIdPrefix)
{
    struct Case
    {
        const char* id;
        PieceRole role;
        What what;
        double f0;
        // An empty optional means the piece has no default for that control, which differs from a
        // default of zero, as in the snare's `pitchAttackHigh` row.
        std::optional<float> expected;
    };
    // The split frequency at another fundamental: base × (f0 / reference)^0.44, computed here.
    const float kickAtDouble = (float)(740.0 * std::pow (2.0, 0.44));
    // 200 / 112.1 is about 1.784, which to the power 0.44 gives about 1.290, so roughly 1005 Hz is
    // expected.
    const float tomAt200 = (float)(779.0 * std::pow (200.0 / 112.1, 0.44));
    // The kick rows show that a fundamental of 0 gives the unscaled 740, as 39.6 does. The two
    // `trig` rows differ only by id, giving 10 or 3. With the `user` role, `snare_x` gets a value
    // but `clap` gets none.
    const Case cases[] = {
        {"kick", PieceRole::kick, What::pitchSplitHz, 39.6, 740.0f},
        {"kick", PieceRole::kick, What::pitchSplitHz, 0.0, 740.0f},
        {"kick", PieceRole::kick, What::pitchSplitHz, 79.2, kickAtDouble},
        {"tom_1", PieceRole::tom, What::pitchSplitHz, 200.0, tomAt200},
        {"kick_trig", PieceRole::trig, What::pitchHoldMs, 50.0, 10.0f},
        {"snare_trig", PieceRole::trig, What::pitchHoldMs, 50.0, 3.0f},
        {"snare_x", PieceRole::user, What::pitchTailHigh, 0.0, 0.30f},
        {"clap", PieceRole::user, What::pitchTailHigh, 0.0, std::nullopt},
        {"hihat", PieceRole::hihat, What::pitchSplitHz, 400.0, std::nullopt},
        {"snare", PieceRole::snare, What::pitchAttackHigh, 200.0, 0.0f},
        {"snare", PieceRole::snare, What::pitchLength, 200.0, 1.0f},
        {"tom_2", PieceRole::tom, What::pitchRampMs, 100.0, 6.0f},
        {"kick", PieceRole::kick, What::volume, 40.0, std::nullopt},
        {"kick", PieceRole::kick, What::pitchF0Hz, 40.0, std::nullopt},
    };
    for (const auto& c : cases)
    {
        const auto got = pitchDefaults (piece (c.id, c.role), c.f0, c.what);
        // ASSERT leaves the whole test at the first mismatch, so neither optional is dereferenced
        // below while empty.
        ASSERT_EQ (got.has_value(), c.expected.has_value()) << c.id << " kind " << (int)c.what;
        if (got)
        {
            // The tolerance is relative, about 0.74 for an expected 740. The added 1e-6 keeps it
            // above zero when the expected value is 0.
            EXPECT_NEAR (*got, *c.expected, 1e-3f * std::abs (*c.expected) + 1e-6f) << c.id << " kind " << (int)c.what;
        }
    }
}
} // namespace
} // namespace kiru
