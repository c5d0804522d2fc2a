// The pool's check for changed files: the window over plain files rotates by the limit, and a busy
// pool is not waited for.
#include "sampler/samples/FileStamp.h"
#include "sampler/samples/SamplePool.h"
#include "tests/sampler/samples/SampleFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace halvek::sampler::testing
{
class ChangedFilesTest : public halvek::test::IsolatedTest
{
protected:
    // The number is padded to four digits so that the order of the names as text is their numeric
    // order: f0002 comes before f0010. The expected lists rely on this, since changed files are
    // reported in key order.
    std::string name (int i)
    {
        char text[32];
        std::snprintf (text, sizeof text, "f%04d.wav", i);
        return pathIn (env, text);
    }
};

TEST_F (ChangedFilesTest, AThousandFilesAtLimit400AreCheckedInARotatingWindow)
{
    constexpr int count = 1000;
    SamplePool pool ({});
    WavSpec spec;
    spec.bits = 16;
    for (int i = 0; i < count; ++i)
    {
        writeWav (name (i), {std::vector<float> (4, 0.5f)}, spec);
        pool.get (name (i));
    }
    EXPECT_TRUE (pool.changedFiles (400).empty()) << "nothing changed yet";
    // The run above has already moved the window on; back at 0, the next one starts with file 0.
    pool.checkCursor = 0;

    // Every file changes its time: each run reports exactly the files of its window.
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE (juce::File (name (i)).setLastModificationTime (juce::Time::getCurrentTime() +
                                                                    juce::RelativeTime::seconds (30)));
    // Names of the files [from, to), in the order the pool reports them.
    const auto range = [this] (int from, int to)
    {
        std::vector<std::string> names;
        for (int i = from; i < to; ++i)
            names.push_back (name (i));
        return names;
    };
    EXPECT_EQ (pool.changedFiles (400), range (0, 400));
    EXPECT_EQ (pool.changedFiles (400), range (400, 800));
    // The third window starts at 800, takes the last 200 files and goes on with the first 200.
    // Those were reported before and are reported again, because a report does not take the new
    // time as known; only reading the file anew does.
    auto wrapped = range (0, 200);
    const auto tail = range (800, 1000);
    wrapped.insert (wrapped.end(), tail.begin(), tail.end()); // reported in key order
    EXPECT_EQ (pool.changedFiles (400), wrapped);
    // The cursor keeps counting past the number of files: 3 * 400 = 1200, and 1200 modulo 1000
    // puts the next window at 200.
    EXPECT_EQ (pool.checkCursor, 1200u);
    EXPECT_EQ (pool.changedFiles (400), range (200, 600));
}

TEST_F (ChangedFilesTest, ABusyPoolIsNotWaitedFor)
{
    SamplePool pool ({});
    writeWav (name (0), {std::vector<float> (4, 0.5f)});
    pool.get (name (0));
    ASSERT_TRUE (juce::File (name (0)).setLastModificationTime (juce::Time::getCurrentTime() +
                                                                juce::RelativeTime::seconds (30)));
    {
        const std::lock_guard lock (pool.mutex());
        // The file has already changed, so an empty answer here means that the pool was not looked
        // at, not that all is unchanged.
        EXPECT_TRUE (pool.changedFiles (400).empty());
    }
    // The skipped run loses nothing: the change is reported as soon as the mutex is free.
    EXPECT_EQ (pool.changedFiles (400), std::vector<std::string>{name (0)});
}
TEST_F (ChangedFilesTest, AReplacedPackReportsOnlyTheMembersWhoseDataChanged)
{
    const auto pack = pathIn (env, "kit.hsamples");
    const auto writePack = [&pack] (float middlePeak)
    {
        PackWriter writer;
        writer.add (packSample ("a", 1, 1000));
        auto middle = packSample ("b", 1, 1000);
        middle.channels = tones (1, 1000, 48000, 24, middlePeak); // same length: "c" keeps its place
        writer.add (middle);
        writer.add (packSample ("c", 1, 1000));
        writer.writeTo (pack);
    };
    writePack (0.8f);
    SamplePool pool ({});
    for (const char* member : {"/a", "/b", "/c"})
        pool.get (pack + member);
    EXPECT_TRUE (pool.changedFiles (400).empty());

    writePack (0.4f);
    ASSERT_TRUE (juce::File (pack).setLastModificationTime (juce::Time::getCurrentTime() +
                                                            juce::RelativeTime::seconds (30)));
    // The new time applies to the whole pack, yet "a" and "c" stay out of the report because their
    // data is the same as before.
    EXPECT_EQ (pool.changedFiles (400), std::vector<std::string>{pack + "/b"});

    // Once the member is read again from the reopened pack, nothing is reported any more.
    pool.forget ({pack + "/b"});
    const auto again = pool.get (pack + "/b");
    // The member's pack must carry the file's present time, which shows that it was opened again
    // and not taken from the earlier read.
    EXPECT_EQ (again->pack->modificationTime(), fileStampOf (pack)->modified);
    EXPECT_TRUE (pool.changedFiles (400).empty());
}

} // namespace halvek::sampler::testing
