// Finding a kit's samples: the probe, remembered locations and the bounded scan of search roots.
#include "sampler/samples/PackIdHex.h"
#include "sampler/samples/ProbeSamplesPack.h"
#include "sampler/samples/SampleLocator.h"
#include "sampler/samples/SampleSearchRoots.h"
#include "sampler/samples/SampleSourceKey.h"

#include "tests/sampler/samples/SampleFixtures.h"

#include <filesystem>

namespace halvek::sampler
{
namespace
{
using namespace testing;

// Checks how a sample source is recognised and found on disk. A source is either a pack, known by
// its id, or a folder, known by the relative paths of probe files in it. The tests build small
// trees under one root and follow the order a locator works in: the path it is given, then the
// remembered location, then a scan of the search roots, whose find is reported through a callback.
// Helpers for the source key and the mounted volumes are tested on the same tree.
class SampleLocatorTest : public halvek::test::IsolatedTest
{
protected:
    std::string root = pathIn (env, "roots");
    SampleSource packSource { packIdHex (fixturePackId()), "Kit", {} };

    // Writes a pack that has an id and no samples, which is enough for the probe. A second call
    // with the same path replaces the file, which the test of stale locations relies on.
    std::string makePack (const std::string& relative, std::array<std::uint8_t, 16> id = fixturePackId())
    {
        const auto path = root + "/" + relative;
        std::filesystem::create_directories (std::filesystem::path (path).parent_path());
        PackWriter writer;
        writer.packId (id);
        writer.writeTo (path);
        return path;
    }

    std::string makeFile (const std::string& relative)
    {
        const auto path = root + "/" + relative;
        std::filesystem::create_directories (std::filesystem::path (path).parent_path());
        // One byte will do: folder probes are matched by path, not by what the files hold.
        writeBytes (path, { 'x' });
        return path;
    }
};

TEST_F (SampleLocatorTest, PackIdPrintsAsLowerCaseHex)
{
    EXPECT_EQ (packIdHex (fixturePackId()), "0123456789abcdef1032547698badcfe");
}

TEST_F (SampleLocatorTest, ProbeMatchesOnlyThePackWithTheSourcesId)
{
    const auto pack = makePack ("a/kit.hsamples");
    auto other = fixturePackId();
    other[15] = 0;
    const auto otherPack = makePack ("a/other.hsamples", other);
    const auto sealedKey = randomContentKey();
    const auto sealedPath = root + "/a/sealed.hsamples";
    PackWriter sealed (2);
    sealed.packId (fixturePackId()).sealWith (sealedKey);
    sealed.writeTo (sealedPath);
    const auto shortFile = root + "/a/short.hsamples";
    auto shortBytes = PackWriter().packId (fixturePackId()).bytes();
    // Cut to 27 bytes, the pack is too short for its id to be read: readPackIdText answers nullopt
    // and the probe false, and neither throws.
    shortBytes.resize (27);
    writeBytes (shortFile, shortBytes);

    // The id is compared as text with its case, so the same id in capitals must not match.
    SampleSource upper = packSource;
    for (auto& ch : upper.id)
        ch = (char) std::toupper (ch);

    EXPECT_EQ (readPackIdText (pack), packSource.id);
    EXPECT_EQ (readPackIdText (shortFile), std::nullopt);
    EXPECT_TRUE (probeSamplesPack (packSource, pack));
    EXPECT_TRUE (probeSamplesPack (packSource, sealedPath)); // no key needed for the id
    EXPECT_FALSE (probeSamplesPack (packSource, otherPack));
    EXPECT_FALSE (probeSamplesPack (upper, pack));
    EXPECT_FALSE (probeSamplesPack (packSource, shortFile));
    EXPECT_FALSE (probeSamplesPack (packSource, ""));
    EXPECT_FALSE (probeSamplesPack (packSource, root + "/a"));
    EXPECT_FALSE (probeSamplesPack (packSource, root + "/absent.hsamples"));
}

TEST_F (SampleLocatorTest, ProbeOfAFolderSourceChecksItsFiles)
{
    makeFile ("lib/Kick/1.wav");
    makeFile ("lib/Snare/1.wav");
    const SampleSource probes { "", "Kit", { "Kick/1.wav", "Snare/1.wav" } };
    const SampleSource none { "", "Kit", {} };
    EXPECT_TRUE (probeSamplesPack (probes, root + "/lib"));
    // The probes are relative to the folder itself: inside lib/Kick there is no Kick/1.wav, so a
    // folder one level too deep is refused.
    EXPECT_FALSE (probeSamplesPack (probes, root + "/lib/Kick"));
    EXPECT_FALSE (probeSamplesPack (probes, root + "/lib/Kick/1.wav"));
    // With no id and no probes there is nothing to compare, so a path that exists is accepted,
    // even a plain file.
    EXPECT_TRUE (probeSamplesPack (none, root + "/lib/Kick/1.wav"));
    EXPECT_FALSE (probeSamplesPack (none, root + "/nothing"));
}

TEST_F (SampleLocatorTest, SourceKeyNamesThePackOrTheFolder)
{
    EXPECT_EQ (sampleSourceKey (packSource), "0123456789abcdef1032547698badcfe");
    // Only the first probe goes into the key; b.wav leaves no trace in it.
    EXPECT_EQ (sampleSourceKey ({ "", "Kit", { "a.wav", "b.wav" } }), "folder:Kit:a.wav");
    EXPECT_EQ (sampleSourceKey ({ "", "Kit", {} }), "folder:Kit:");
}

TEST_F (SampleLocatorTest, GivenPathThatHoldsThePackIsReturnedWithoutScanning)
{
    const auto given = makePack ("given.hsamples");
    int remembered = 0;
    // The remembered path does not exist and the callback counts its calls, so a zero shows that a
    // good given path is not reported as a new find.
    const SampleLocator locator ({ root }, { { packSource.id, root + "/elsewhere.hsamples" } },
                                 [&] (const std::string&, const std::string&) { ++remembered; });
    EXPECT_EQ (locator.resolve (packSource, given), given);
    EXPECT_EQ (remembered, 0);
}

TEST_F (SampleLocatorTest, RememberedLocationIsUsedWhileItStillMatches)
{
    const auto remembered = makePack ("deep/1/2/3/4/kit.hsamples"); // beyond the scan's reach
    const SampleLocator locator ({ root }, { { packSource.id, remembered } });
    EXPECT_EQ (locator.resolve (packSource, "/nowhere.hsamples"), remembered);

    auto other = fixturePackId();
    other[0] = 0xff;
    // Same path, other id: the remembered file still exists but no longer matches, so the locator
    // has to scan and report the new place once, under the source's key.
    makePack ("deep/1/2/3/4/kit.hsamples", other);
    const auto scanned = makePack ("found/kit.hsamples");
    std::vector<std::pair<std::string, std::string>> calls;
    const SampleLocator stale ({ root }, { { packSource.id, remembered } },
                               [&] (const std::string& k, const std::string& p) { calls.emplace_back (k, p); });
    EXPECT_EQ (stale.resolve (packSource, "/nowhere.hsamples"), scanned);
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_EQ (calls[0], std::make_pair (packSource.id, scanned));
}

TEST_F (SampleLocatorTest, ScanReachesThreeLevelsBelowARoot)
{
    const auto three = makePack ("1/2/3/kit.hsamples");
    const SampleLocator locator ({ root });
    EXPECT_EQ (locator.resolve (packSource, ""), three);

    std::filesystem::remove (three);
    // Four folders down is one too many. The same locator is asked again, so it must not answer
    // with the file it found before.
    makePack ("1/2/3/4/kit.hsamples");
    EXPECT_EQ (locator.resolve (packSource, ""), "");
}

TEST_F (SampleLocatorTest, FirstCandidateInByteOrderWinsAndDuplicatesCountOnce)
{
    const auto b = makePack ("b/kit.hsamples");
    const auto kitFile = makePack ("a/Kit.hkit"); // a kit file that is itself a pack
    // Neither the packs in hidden folders nor the .bak file may be found; the last check below,
    // with both real candidates gone, proves it.
    makePack ("a/.hidden/kit.hsamples");
    makePack (".hidden/kit.hsamples");
    makePack ("a/kit.hsamples.bak");
    // The root is listed twice and b is also a root of its own, so b/kit.hsamples can be reached
    // by three routes. The a folder still wins, as it sorts first.
    SampleLocator locator ({ root, root, root + "/b" });
    EXPECT_EQ (locator.resolve (packSource, ""), kitFile);
    std::filesystem::remove (kitFile);
    EXPECT_EQ (locator.resolve (packSource, ""), b);
    std::filesystem::remove (b);
    EXPECT_EQ (locator.resolve (packSource, ""), "");
}

TEST_F (SampleLocatorTest, FolderSourceFindsTheFoldersThatHoldItsProbes)
{
    // x is made before w, so the order of creation cannot give the expected answer; v has the
    // right folder but another file name and must not match.
    makeFile ("x/lib/Kick/1.wav");
    makeFile ("w/lib/Kick/1.wav");
    makeFile ("v/Kick/2.wav");
    const SampleSource source { "", "Kit", { "Kick/1.wav" } };
    std::string rememberedKey;
    const SampleLocator locator ({ root }, {}, [&] (const std::string& k, const std::string&) { rememberedKey = k; });
    // The answer is the folder the probes are relative to, not the probe file.
    EXPECT_EQ (locator.resolve (source, ""), root + "/w/lib");
    EXPECT_EQ (rememberedKey, "folder:Kit:Kick/1.wav");
}

TEST_F (SampleLocatorTest, SourceWithNothingToSearchForResolvesOnlyAnExistingPath)
{
    makeFile ("some/file");
    const SampleSource nothing { "", "Kit", {} };
    const SampleLocator locator ({ root });
    EXPECT_EQ (locator.resolve (nothing, root + "/some/file"), root + "/some/file");
    EXPECT_EQ (locator.resolve (nothing, root + "/absent"), "");
}
TEST_F (SampleLocatorTest, MountedVolumesAreTheFoldersInsideTheMountFolders)
{
    makeFile ("media/me/USB/x");
    makeFile ("media/me/.hidden/x");
    makeFile ("media/me/file");
    makeFile ("mnt/disk2/x");
    makeFile ("mnt/disk1/x");
    // The hidden folder and the plain file are left out, and the absent run/media/me is passed
    // over without an error. Results follow the order of the mount folders and are sorted within
    // each: disk1 comes before disk2 though it was made later.
    EXPECT_EQ (mountedVolumes ({ root + "/media/me", root + "/run/media/me", root + "/mnt" }),
               (std::vector<std::string> { root + "/media/me/USB", root + "/mnt/disk1", root + "/mnt/disk2" }));

    // This list depends on the machine and the user, so only its last element is checked.
    const auto folders = volumeMountFolders();
    ASSERT_FALSE (folders.empty());
    EXPECT_EQ (folders.back(), "/mnt");
}
} // namespace
} // namespace halvek::sampler
