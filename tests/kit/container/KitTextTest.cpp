// readKitText: plain files, container entries, split paths, seals, caps and unreadable paths.
#include "ContainerFixture.h"

#include "kit/container/KitContainer.h"
#include "kit/container/KitText.h"
#include "kit/container/ReadKitFileText.h"
#include "kit/seal/Seal.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace halvek::sampler::test
{
namespace
{
class KitText : public ContainerTest
{
protected:
    std::string container()
    {
        KitContainerWriter writer;
        writer.addEntry ("kit", "the kit");
        writer.addEntry ("grooves/a b.mid", "groove");
        writer.addEntry ("natural.hnat", "facts");
        return write ("Kit.hkit", writer.toKitFile());
    }

    static std::string errorOf (const std::string& path)
    {
        std::string error;
        EXPECT_FALSE (readKitText (path, &error)) << path;
        return error;
    }
};

TEST_F (KitText, ReadsWhereverTheTextLies)
{
    const auto hkit = container();
    struct Case
    {
        std::string path, text;
    };
    const Case cases[] = {
        { write ("plain.json", "{\"a\":1}"), "{\"a\":1}" },
        { write ("23.bin", std::string (23, 'z')), std::string (23, 'z') },
        { write ("empty.json", ""), "" },
        { hkit, "the kit" },
        { hkit + "/natural.hnat", "facts" },
        { hkit + "/NATURAL.HNAT", "facts" },
        { hkit + "/grooves\\a b.mid", "groove" },
        { hkit + "\\grooves/a b.mid", "groove" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (readKitText (c.path, nullptr), c.text) << c.path;
}

TEST_F (KitText, ReportsWhyATextCannotBeRead)
{
    const auto hkit = container();
    KitContainerWriter noKit;
    noKit.addEntry ("readme", "x");
    struct Case
    {
        std::string path, error;
    };
    const Case cases[] = {
        { pathOf ("missing.json"), "cannot open" },
        { env.root().getFullPathName().toStdString(), "cannot open" },
        { hkit + "/missing", "not in the kit file" },
        { hkit + "/../Kit.hkit", "not in the kit file" },
        { write ("nokit.hkit", noKit.toKitFile()), "not in the kit file" },
        { pathOf ("missing.hkit/kit"), "cannot open" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (errorOf (c.path), c.error) << c.path;
    EXPECT_FALSE (readKitText (pathOf ("missing"), nullptr));
}

TEST_F (KitText, SplitsOnlyAtSeparatorsInsideThePathWhoseLeftPartIsAContainer)
{
    const auto hkit = container();
    std::string containerPath = "unchanged", entryName = "unchanged";
    EXPECT_TRUE (splitContainerPath (hkit + "/grooves\\a b.mid", containerPath, entryName));
    EXPECT_EQ (containerPath, hkit);
    EXPECT_EQ (entryName, "grooves/a b.mid");

    const auto folder = env.root().getFullPathName().toStdString();
    for (const auto& path : { hkit + "/", std::string ("/"), std::string ("a"), std::string ("//"),
                              folder + "/plain", hkit })
    {
        containerPath = entryName = "unchanged";
        EXPECT_FALSE (splitContainerPath (path, containerPath, entryName)) << path;
        EXPECT_EQ (containerPath, "unchanged");
    }
}

TEST_F (KitText, SplitUsesTheRightmostContainer)
{
    // A container named like a folder entry of an outer path: the innermost existing one wins.
    const auto inner = container();
    std::string containerPath, entryName;
    ASSERT_TRUE (splitContainerPath (inner + "/a/b", containerPath, entryName));
    EXPECT_EQ (containerPath, inner);
    EXPECT_EQ (entryName, "a/b");
}

TEST_F (KitText, SealedPlainFileNeedsItsKey)
{
    const auto key = randomContentKey();
    const auto path = write ("sealed.json", seal ("{\"sealed\":1}", key));
    EXPECT_EQ (errorOf (path), "sealed with a key this build does not have");
    addContentKey (key);
    EXPECT_EQ (readKitText (path, nullptr), "{\"sealed\":1}");
}

TEST_F (KitText, PlainFileLargerThanTheCapIsNotRead)
{
    const auto path = writeSparse ("huge.json", maxKitTextSize + 1, "}");
    EXPECT_EQ (errorOf (path), "file too large");
}

TEST_F (KitText, EntryLargerThanTheCapIsNotRead)
{
    const auto size = maxKitTextSize + 1;
    const auto index = encodeKitFileIndex ({ { "kit", 0, size } });
    const auto path = writeSparse ("huge.hkit", size + index.size() + 24, index + encodeKitFileTrailer (size, index.size()));
    EXPECT_EQ (errorOf (path), "file too large");
}

TEST_F (KitText, FifoIsNeverOpened)
{
    const auto path = pathOf ("pipe");
    ASSERT_EQ (::mkfifo (path.c_str(), 0600), 0);
    EXPECT_EQ (errorOf (path), "cannot open");
    EXPECT_FALSE (isKitContainer (path));
}

TEST_F (KitText, JuceFileFormGivesTheBytesOrAnEmptyBlock)
{
    const auto hkit = container();
    const auto block = halvek::drums::readKitFileText (juce::File (hkit + "/grooves/a b.mid"));
    EXPECT_EQ (block.toString(), "groove");
    EXPECT_EQ (halvek::drums::readKitFileText (juce::File (pathOf ("missing"))).getSize(), 0u);
}
} // namespace
} // namespace halvek::sampler::test
