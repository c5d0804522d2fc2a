// The watch of a few files: what ends a wait (the watched file written, made, removed or moved in,
// its folder gone, a wake from another thread) and what keeps it (other files of the folder).
#include "core/platform/FolderChanges.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace halvek::platform
{
namespace
{
using FolderChangesTest = test::IsolatedTest;

// Long enough for any event already queued to be read; a wait that should end ends at once.
constexpr int quietMs = 150;
constexpr int longMs = 10000;

void writeInPlace (const juce::File& file, const juce::String& text)
{
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    out.setPosition (0);
    out.truncate();
    out.writeText (text, false, false, nullptr);
}

TEST_F (FolderChangesTest, EachWayTheWatchedFileChangesEndsAWaitAndOtherFilesOfItsFolderDoNot)
{
    const auto folder = env.root().getChildFile ("settings");
    const auto watched = folder.getChildFile ("config.xml");
    const auto elsewhere = env.root().getChildFile ("staging/config.xml");
    ASSERT_TRUE (elsewhere.getParentDirectory().createDirectory());
    struct Case
    {
        const char* name;
        std::function<void()> change;
        bool ends;
    };
    const Case cases[] = {
        {"another file written", [&] { writeInPlace (folder.getChildFile ("diagnostics.log"), "a line"); },
         false},
        {"another file made and removed",
         [&]
         {
             ASSERT_TRUE (folder.getChildFile ("config.xml.lock").create().wasOk());
             ASSERT_TRUE (folder.getChildFile ("config.xml.lock").deleteFile());
         },
         false},
        {"written in place", [&] { writeInPlace (watched, "<APPCONFIG a=\"2\"/>"); }, true},
        {"removed", [&] { ASSERT_TRUE (watched.deleteFile()); }, true},
        {"made", [&] { writeInPlace (watched, "<APPCONFIG a=\"3\"/>"); }, true},
        {"moved in over it",
         [&]
         {
             ASSERT_TRUE (elsewhere.replaceWithText ("<APPCONFIG a=\"4\"/>"));
             // One rename(2) over it, as another process's safe write does (juce::File::moveFileTo
             // removes the target first, which a watch hears as a removal instead).
             ASSERT_EQ (
                 std::rename (elsewhere.getFullPathName().toRawUTF8(), watched.getFullPathName().toRawUTF8()),
                 0);
         },
         true},
        {"its attributes changed",
         [&] { ASSERT_TRUE (watched.setLastModificationTime (juce::Time (2020, 1, 1, 0, 0))); }, true},
    };

    ASSERT_TRUE (folder.createDirectory());
    writeInPlace (watched, "<APPCONFIG a=\"1\"/>");
    FolderChanges changes;
    ASSERT_TRUE (changes.watchFolderOf (watched));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.change();
        if (c.ends)
            EXPECT_TRUE (changes.wait (longMs));
        else
            EXPECT_FALSE (changes.wait (quietMs));
        EXPECT_FALSE (changes.wait (0)) << "nothing left over for the next wait";
    }
}

TEST_F (FolderChangesTest, AFolderRemovedEndsAWaitAndIsWatchedAgainOnceItIsBack)
{
    const auto folder = env.root().getChildFile ("settings");
    const auto watched = folder.getChildFile ("config.xml");
    ASSERT_TRUE (folder.createDirectory());
    FolderChanges changes;
    ASSERT_TRUE (changes.watchFolderOf (watched));

    ASSERT_TRUE (folder.deleteRecursively());
    EXPECT_TRUE (changes.wait (longMs));
    EXPECT_FALSE (changes.watchFolderOf (watched)) << "missing: its owner looks on a clock";

    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (changes.watchFolderOf (watched));
    writeInPlace (watched, "<APPCONFIG/>");
    EXPECT_TRUE (changes.wait (longMs));
}

TEST_F (FolderChangesTest, AWakeFromAnotherThreadEndsAWaitWithoutLimitAndALinkIsNotWatched)
{
    const auto folder = env.root().getChildFile ("settings");
    ASSERT_TRUE (folder.createDirectory());
    FolderChanges changes;
    std::thread waker (
        [&]
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            changes.wake();
        });
    EXPECT_TRUE (changes.wait (-1));
    waker.join();

    const auto target = env.root().getChildFile ("real.xml");
    ASSERT_TRUE (target.replaceWithText ("<APPCONFIG/>"));
    const auto link = folder.getChildFile ("config.xml");
    ASSERT_TRUE (target.createSymbolicLink (link, true));
    EXPECT_FALSE (changes.watchFolderOf (link)) << "its target's changes reach no watch of the folder";
}
// With one descriptor left, the watch gets it and the wake descriptor cannot be made: a wait
// still ends soon after a wake (a stop at exit, a write queued) instead of sleeping for good.
TEST_F (FolderChangesTest, AWaitWithoutAWakeDescriptorStillEndsAfterAWake)
{
    const int code = test::runInChild (
        []
        {
            ::alarm (5); // a wait that never ends kills the child
            const rlimit limit{64, 64};
            if (::setrlimit (RLIMIT_NOFILE, &limit) != 0)
                return 100;
            int last = -1;
            for (int fd; (fd = ::open ("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
                last = fd;
            if (last < 0)
                return 101;
            ::close (last);
            FolderChanges changes;
            if (::open ("/dev/null", O_RDONLY | O_CLOEXEC) >= 0)
                return 102; // the watch did not take the last descriptor
            changes.wake();
            changes.wait (-1);
            return 0;
        });
    EXPECT_EQ (code, 0) << "minus a signal: the wait never ended";
}
} // namespace
} // namespace halvek::platform
