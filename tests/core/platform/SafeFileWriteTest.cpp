// Replacing a file through the one safe writer: the new content arrives whole or the old file
// stays byte for byte, and the caller hears of every failure; and the temporary files of writers
// that did not finish are told apart and removed once stale.
#include "core/platform/SafeFileWrite.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace halvek::platform
{
namespace
{
class SafeFileWriteTest : public test::IsolatedTest
{
protected:
    void SetUp() override
    {
        folder = env.root().getChildFile ("out");
        ASSERT_TRUE (folder.createDirectory());
        target = folder.getChildFile ("target.txt");
        ASSERT_TRUE (target.replaceWithText (oldText));
    }

    // Everything in the folder but the target: leftovers of a failed write.
    int strayFiles() const
    {
        return folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*") - 1;
    }

    const juce::String oldText = "the old content, which must survive";
    juce::File folder, target;
};

TEST_F (SafeFileWriteTest, ANewContentReplacesTheOldWholeAndLeavesNothingBeside)
{
    const std::string bytes (100000, 'n');
    ASSERT_TRUE (replaceFileSafely (target, bytes.data(), bytes.size()).wasOk());
    EXPECT_EQ (target.loadFileAsString().toStdString(), bytes);
    EXPECT_EQ (strayFiles(), 0);

    ASSERT_TRUE (replaceFileSafely (target, juce::String()).wasOk());
    EXPECT_EQ (target.getSize(), 0) << "an empty content is a content";

    const auto fresh = folder.getChildFile ("fresh.bin");
    ASSERT_TRUE (replaceFileSafely (fresh, "x", 1, 0600).wasOk());
    struct stat facts {};
    ASSERT_EQ (::stat (fresh.getFullPathName().toRawUTF8(), &facts), 0);
    EXPECT_EQ (facts.st_mode & 0777, 0600u);
}

TEST_F (SafeFileWriteTest, CrLfTextEndsEveryLineWithCarriageReturnAndLineFeed)
{
    const struct
    {
        const char* text;
        const char* written;
    } cases[] = {
        {"", ""},
        {"one", "one"},
        {"a\nb\n", "a\r\nb\r\n"},
        {"a\r\nb\r\n", "a\r\nb\r\n"},
        {"a\rb", "a\r\nb"},
        {"a\n\r\n\rb\r", "a\r\n\r\n\r\nb\r\n"},
        {"caf\xc3\xa9\n", "caf\xc3\xa9\r\n"},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (replaceFileSafelyWithCrLf (target, juce::String::fromUTF8 (c.text)).wasOk());
        juce::MemoryBlock bytes;
        ASSERT_TRUE (target.loadFileAsData (bytes));
        EXPECT_EQ (bytes.toString().toStdString(), std::string (c.written)) << c.text;
    }
}

TEST_F (SafeFileWriteTest, AFullDiskLeavesTheOldFileByteIdenticalAndReportsIt)
{
    // Limits below, at and above the old size, and one byte short of the new: the write of 64 KiB
    // fails at each, at its first byte or in its middle.
    for (const long limit : {0L, 5L, (long)oldText.length(), 4096L, 65535L})
    {
        const auto code = test::runWithFileSizeLimit (
            limit,
            [&]
            {
                const std::string bytes (65536, 'n');
                const auto result = replaceFileSafely (target, bytes.data(), bytes.size());
                if (result.wasOk())
                    return 1;
                return result.getErrorMessage().startsWith (target.getFullPathName() + ": ") ? 0 : 2;
            });
        EXPECT_EQ (code, 0) << "limit " << limit << ": the failure must be reported with the path";
        EXPECT_EQ (target.loadFileAsString(), oldText) << "limit " << limit;
        EXPECT_EQ (strayFiles(), 0) << "limit " << limit;
    }
}

TEST_F (SafeFileWriteTest, AFailedRenameLeavesTheTargetAndReportsIt)
{
    // A non-empty folder at the target's path cannot be replaced by a file.
    const auto blocked = folder.getChildFile ("blocked");
    ASSERT_TRUE (blocked.createDirectory());
    ASSERT_TRUE (blocked.getChildFile ("inside.txt").replaceWithText ("kept"));
    const auto result = replaceFileSafely (blocked, juce::String ("new"));
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().startsWith (blocked.getFullPathName() + ": "));
    EXPECT_EQ (blocked.getChildFile ("inside.txt").loadFileAsString(), "kept");
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2) << "no temporary left";

    // A missing folder: nothing is created and the caller hears of it.
    const auto absent = folder.getChildFile ("absent").getChildFile ("x.txt");
    EXPECT_TRUE (replaceFileSafely (absent, juce::String ("new")).failed());
    EXPECT_FALSE (absent.getParentDirectory().exists());
}

TEST_F (SafeFileWriteTest, ALinkAtTheTargetIsReplacedNotWrittenThrough)
{
    const auto elsewhere = env.root().getChildFile ("elsewhere.txt");
    ASSERT_TRUE (elsewhere.replaceWithText ("keep"));
    ASSERT_TRUE (target.deleteFile());
    ASSERT_TRUE (elsewhere.createSymbolicLink (target, true));
    ASSERT_TRUE (replaceFileSafely (target, juce::String ("new")).wasOk());
    EXPECT_EQ (elsewhere.loadFileAsString(), "keep");
    EXPECT_FALSE (target.isSymbolicLink());
    EXPECT_EQ (target.loadFileAsString(), "new");
}

// JUCE 7's File::replaceWithText and replaceWithData move a short temporary file over the old one
// when a write fails, and answer success: every file the program writes goes through
// replaceFileSafely instead. Only fixture writers may call them: the test programs, the fuzz seed
// writers and the benchmarks' fixtures.
TEST (SafeFileWriteUse, NoProgramCodeReplacesAFileThroughJucesUncheckedWriters)
{
    const juce::File root (HALVEK_SOURCE_ROOT);
    ASSERT_TRUE (root.getChildFile ("core/platform/SafeFileWrite.cpp").existsAsFile())
        << root.getFullPathName();
    const juce::StringArray fixtureWriters{"tests", "fuzz", "bench"};
    std::vector<std::string> found;
    for (const auto& top : root.findChildFiles (juce::File::findDirectories, false))
    {
        const auto name = top.getFileName();
        if (name.startsWithChar ('.') || name.startsWith ("build") || fixtureWriters.contains (name))
            continue;
        for (const auto& entry :
             juce::RangedDirectoryIterator (top, true, "*.cpp;*.h", juce::File::findFiles))
        {
            std::ifstream in (entry.getFile().getFullPathName().toStdString());
            std::string line;
            for (int number = 1; std::getline (in, line); ++number)
                if (line.find ("replaceWithText") != std::string::npos ||
                    line.find ("replaceWithData") != std::string::npos)
                    found.push_back (entry.getFile().getRelativePathFrom (root).toStdString() + ":" +
                                     std::to_string (number));
        }
    }
    for (const auto& place : found)
        ADD_FAILURE() << place
                      << ": writes through JUCE's unchecked replace; use platform::replaceFileSafely";
}

TEST_F (SafeFileWriteTest, TemporaryFilesOfWritersThatEndedOrAnHourAgoAreRemovedAndNothingElse)
{
    const auto ended = juce::String (test::endedProcessId());
    const auto running = juce::String (::getpid());
    const auto sub = folder.getChildFile ("sub");
    ASSERT_TRUE (sub.createDirectory());
    struct Case
    {
        juce::String name;
        int ageMinutes;
        bool inSub;
        bool removed;
    };
    const Case cases[] = {
        {".target.txt." + ended + "-0.tmp", 0, false, true},    // its writer has ended
        {".target.txt." + running + "-3.tmp", 0, false, false}, // a write that may still run
        {".target.txt." + running + "-3x.tmp", 90, false, false},
        {".target.txt." + running + "-4.tmp", 61, false, true}, // a write that ran an hour ago
        {"target.txt." + ended + "-0.tmp", 600, false, false},  // not hidden: not the writer's
        {"." + ended + "-0.tmp", 600, false, false},            // no target name
        {".target.txt.tmp", 600, false, false},
        {".preset.kdpreset." + ended + "-1.tmp", 0, true, true}, // below the folder
    };
    for (const auto& c : cases)
    {
        const auto file = (c.inSub ? sub : folder).getChildFile (c.name);
        ASSERT_TRUE (file.replaceWithText ("partial"));
        ASSERT_TRUE (file.setLastModificationTime (juce::Time::getCurrentTime() -
                                                   juce::RelativeTime::minutes (c.ageMinutes)));
    }
    // A link named as a stale file is neither followed nor removed.
    const auto outside = env.root().getChildFile ("outside.txt");
    ASSERT_TRUE (outside.replaceWithText ("kept"));
    const auto link = folder.getChildFile (".other.txt." + ended + "-0.tmp");
    ASSERT_TRUE (outside.createSymbolicLink (link, true));

    EXPECT_EQ (removeStaleTemporaryFiles (folder, false), 2);
    EXPECT_TRUE (sub.getChildFile (cases[7].name).existsAsFile()) << "only the folder itself";
    EXPECT_EQ (removeStaleTemporaryFiles (folder, true), 1);
    for (const auto& c : cases)
        EXPECT_EQ ((c.inSub ? sub : folder).getChildFile (c.name).existsAsFile(), !c.removed) << c.name;
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_TRUE (outside.existsAsFile());
    EXPECT_TRUE (target.existsAsFile());
    EXPECT_EQ (temporaryFileTarget (".target.txt.12-3.tmp"), "target.txt");
    EXPECT_EQ (temporaryFileTarget (".0123456789abcdef.cache.12-0.tmp"), "0123456789abcdef.cache");
}
} // namespace
} // namespace halvek::platform
