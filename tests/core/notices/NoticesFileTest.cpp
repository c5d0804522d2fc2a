// "notices.xml": its format, reading it back, and writers that share it.
#include "core/notices/NoticesFile.h"
#include "tests/support/SmallStack.h"
#include "tests/support/OddFiles.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace halvek
{
namespace
{
// Checks a store of notice keys kept in an XML file, mostly by adding through one NoticesFile and
// asking a fresh one, so that the answer must come from disk and not from the writer's memory.
// Other tests put unusable things at the path first and expect the store to count as empty yet
// accept new keys, in some cases with the old content kept beside it under a .bad name. The
// fixture's path is the same for every instance in a test, which is how two writers come to share
// one file.
class NoticesFileTest : public test::IsolatedTest
{
protected:
    juce::File path() const { return env.configHome().getChildFile ("Halvek/Kiru Vazez/notices.xml"); }
};
} // namespace

TEST_F (NoticesFileTest, KeysRoundTripThroughTheFile)
{
    {
        NoticesFile file (path());
        file.add ("welcome");
        file.add ("content-outdated-TeskGrande");
        file.add ("welcome");
    }

    auto xml = juce::parseXML (path());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "HALVEK_NOTICES");
    // Three adds but two elements: the repeated key is not written again, and the order is that of
    // the first adds.
    ASSERT_EQ (xml->getNumChildElements(), 2);
    EXPECT_EQ (xml->getChildElement (0)->getTagName(), "SHOWN");
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("key"), "welcome");
    EXPECT_EQ (xml->getChildElement (1)->getStringAttribute ("key"), "content-outdated-TeskGrande");

    NoticesFile again (path());
    EXPECT_TRUE (again.contains ("welcome"));
    EXPECT_TRUE (again.contains ("content-outdated-TeskGrande"));
    EXPECT_FALSE (again.contains ("news"));
}

TEST_F (NoticesFileTest, TwoWritersOfOneFileKeepEachOthersKeys)
{
    NoticesFile first (path());
    NoticesFile second (path());
    EXPECT_FALSE (second.contains ("a")); // second has read the file before first wrote it

    first.add ("a");
    // The second writer's view still dates from before "a" was written. It has to merge with what
    // is on disk now, since writing out only its own list would lose "a".
    second.add ("b");

    NoticesFile reader (path());
    EXPECT_TRUE (reader.contains ("a"));
    EXPECT_TRUE (reader.contains ("b"));
}

TEST_F (NoticesFileTest, UnreadableFilesCountAsEmpty)
{
    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> make;
    };
    const Case cases[] = {
        { "not XML", [] (const juce::File& f) { f.replaceWithText ("garbage <<"); } },
        { "a folder", [] (const juce::File& f) { f.createDirectory(); } },
        { "missing", [] (const juce::File&) {} },
    };
    for (const auto& [what, make] : cases)
    {
        // Clears what the previous case left: the garbage file would stand in the way of the
        // folder, and the folder would make the missing case not missing.
        path().deleteRecursively();
        path().getParentDirectory().createDirectory();
        make (path());
        NoticesFile file (path());
        EXPECT_FALSE (file.contains ("welcome")) << what;
    }
}

TEST_F (NoticesFileTest, ASpecialFileCountsAsEmptyWithoutWaitingAndOnlyARegularOneIsKeptAside)
{
    for (const auto& [what, make] : test::specialFiles())
    {
        // Removes the whole folder and not just the file, so a .bad copy from an earlier case
        // cannot satisfy or spoil the check below.
        path().getParentDirectory().deleteRecursively();
        ASSERT_TRUE (make (path())) << what;
        {
            NoticesFile file (path());
            EXPECT_FALSE (file.contains ("welcome")) << what;
            file.add ("news");
        }
        // The expectation hangs on the case's label: only one with "sparse" in it is taken as a
        // regular file that must be kept aside. A regular file added to the list under another
        // label would fail here.
        const bool regular = juce::String (what).contains ("sparse");
        EXPECT_EQ (path().getSiblingFile ("notices.xml.bad").exists(), regular) << what;
        NoticesFile again (path());
        EXPECT_TRUE (again.contains ("news")) << what;
    }
}

TEST_F (NoticesFileTest, ADeeplyNestedFileCountsAsEmptyAndIsKeptAsideBeforeItIsReplaced)
{
    // About 300 KB of nested elements overflowed the stack of every instance at start.
    std::string deep = "<HALVEK_NOTICES><SHOWN key=\"welcome\"/>";
    for (int i = 0; i < 50000; ++i)
        deep += "<a>";
    path().getParentDirectory().createDirectory();
    ASSERT_TRUE (path().replaceWithText (deep));
    const auto bad = path().getSiblingFile ("notices.xml.bad");

    test::runOnSmallStack ([&] {
        NoticesFile file (path());
        // The key stands before the nested part, so a reader that kept what it had parsed before
        // giving up would answer true.
        EXPECT_FALSE (file.contains ("welcome"));
        // Checked before the add: the copy must already exist after reading alone, so that no
        // later write can destroy the only original.
        EXPECT_EQ (bad.loadFileAsString().toStdString(), deep);
        file.add ("news");
    });
    NoticesFile again (path());
    EXPECT_TRUE (again.contains ("news"));
    EXPECT_EQ (bad.loadFileAsString().toStdString(), deep);
}

TEST_F (NoticesFileTest, AWriteReplacesTheFileAndNeverRewritesItInPlace)
{
    NoticesFile file (path());
    file.add ("welcome");
    const auto before = path().loadFileAsString();
    // A second name for the old file: writing in place would change what it reads.
    const auto link = path().getSiblingFile ("old-notices.xml");
    ASSERT_EQ (::link (path().getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    file.add ("news");
    // The hard link still names the old file's data. It stays unchanged only if the new content
    // went into a different file that then took over the path.
    EXPECT_EQ (link.loadFileAsString(), before);
    EXPECT_TRUE (NoticesFile (path()).contains ("news"));
    // A temporary file left behind by the write would make this four.
    EXPECT_EQ (path().getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 3); // file, lock, link
}

TEST_F (NoticesFileTest, AFailedWriteKeepsTheKeyInMemory)
{
    // The parent "folder" is a file, so nothing can be written below it (even as root).
    const auto blocker = env.root().getChildFile ("blocker");
    blocker.replaceWithText ("x");
    NoticesFile file (blocker.getChildFile ("notices.xml"));

    file.add ("welcome");
    EXPECT_TRUE (file.contains ("welcome"));
    EXPECT_FALSE (blocker.getChildFile ("notices.xml").exists());
}

// In contrast to a failed write, where the key stays in memory, an empty path makes add do nothing
// even for the same instance.
TEST_F (NoticesFileTest, AnEmptyPathRemembersNothing)
{
    NoticesFile file { juce::File() };
    file.add ("welcome");
    EXPECT_FALSE (file.isPersistent());
    EXPECT_FALSE (file.contains ("welcome"));
}
} // namespace halvek
