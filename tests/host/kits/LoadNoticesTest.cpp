// The kit-load notices: which one a failed load or an incomplete kit reports, with its exact texts.
#include "host/kits/LoadNotices.h"

#include <gtest/gtest.h>

namespace halvek::drums
{
// Each case calls kitLoadNotices with a null kit or a LoadedKit and compares the notices it
// returns, texts included. A null kit stands for a failed load, and the KitMissingSamples argument
// then selects the notice. With a kit, its own skipped and missingFiles lists decide. The wording
// of the advice is pinned separately through reinstallAdvice.
TEST (LoadNotices, AFailedLoadSaysSamplesNotFoundOrCouldNotLoad)
{
    KitMissingSamples missing;
    missing.sourceName = "Tesk Grande";
    auto notices = kitLoadNotices (nullptr, missing, "Manage Kits");
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].key, "kit-samples");
    EXPECT_EQ (notices[0].title, "Samples not found");
    EXPECT_EQ (notices[0].message, "The samples for Tesk Grande are not in any sample folder. Use Settings > "
                                   "Sample folders > Locate samples.");
    EXPECT_EQ (notices[0].severity, 1);
    EXPECT_EQ (notices[0].onceMode, 2);

    // An empty KitMissingSamples has no source name, so the generic notice comes back. Its message
    // equals reinstallAdvice for an empty name.
    notices = kitLoadNotices (nullptr, {}, "Manage Kits");
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].key, "kit-load");
    EXPECT_EQ (notices[0].title, "Couldn't load the kit");
    EXPECT_EQ (notices[0].message, "Download it again in Manage Kits.");
    EXPECT_EQ (notices[0].onceMode, 2);
}

TEST (LoadNotices, APublishedKitReportsMissingDrumsBeforeMissingSounds)
{
    LoadedKit kit;
    kit.kit.name = "Tesk Groove";
    // The kit with both lists empty gives no notice, so the two below stem from the lists filled
    // next.
    EXPECT_TRUE (kitLoadNotices (&kit, {}, "Manage Kits").empty());

    kit.kit.skipped = {"snare"};
    kit.missingFiles.push_back ({});
    const auto notices = kitLoadNotices (&kit, {}, "Manage Kits");
    ASSERT_EQ (notices.size(), 2u);
    EXPECT_EQ (notices[0].key, "kit-incomplete");
    EXPECT_EQ (notices[0].title, "Some drums are missing");
    EXPECT_EQ (notices[0].message, "Download Tesk Groove again in Manage Kits to fix it.");
    EXPECT_EQ (notices[0].onceMode, 1);
    EXPECT_EQ (notices[1].key, "kit-missing-samples");
    EXPECT_EQ (notices[1].title, "Some sounds are missing");
    EXPECT_EQ (notices[1].onceMode, 1);
}

TEST (LoadNotices, ReinstallAdviceWithAndWithoutNameAndPage)
{
    // The name decides whether "to fix it" is added, and the page decides between "Download" and
    // "Install".
    EXPECT_EQ (reinstallAdvice ("Tesk", "Manage Kits"), "Download Tesk again in Manage Kits to fix it.");
    EXPECT_EQ (reinstallAdvice ("", "Manage Kits"), "Download it again in Manage Kits.");
    EXPECT_EQ (reinstallAdvice ("Tesk", ""), "Install Tesk again to fix it.");
    EXPECT_EQ (reinstallAdvice ("", ""), "Install it again.");
}
} // namespace halvek::drums
