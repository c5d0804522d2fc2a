// Copying grooves into the user grooves folder on the background pool: free names that never
// overwrite, folders copied with their structure, the size limit at its edge, a sub-folder made
// on the way, anything but MIDI left out, and the answer arriving on the message thread.
#include "grooves/surface/KitSurface.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

namespace halvek::drums
{
namespace
{
class GrooveCopy : public test::IsolatedTest
{
protected:
    void SetUp() override
    {
        // Only named here, not created, so tests that put nothing into it beforehand also cover
        // the copy making it.
        user = env.root().getChildFile ("User");
        surface.userGroovesFolder = user;
        source = env.root().getChildFile ("Picked");
        source.createDirectory();
    }

    // Writes size bytes of fill at a path relative to the test's root, making the folders on the
    // way. Different sizes and fills let a test tell afterwards which file it is looking at.
    juce::File make (const juce::String& path, std::size_t size, char fill = 'm')
    {
        const auto file = env.root().getChildFile (path);
        file.getParentDirectory().createDirectory();
        const std::string bytes (size, fill);
        file.replaceWithData (bytes.data(), bytes.size());
        return file;
    }

    // Runs one copy and waits for its answer on the message thread.
    std::vector<juce::File> copy (std::vector<juce::File> sources, const std::string& subFolder = {})
    {
        // Optional because an empty list is a valid answer: it means nothing was copied, whereas
        // no value means the answer has not come yet.
        std::optional<std::vector<juce::File>> answer;
        problems.clear();
        bool onMessageThread = false;
        const int before = surface.grooveRevision;
        surface.copyGrooves (
            std::move (sources),
            [&] (std::vector<juce::File> created, juce::StringArray notCopied)
            {
                problems = notCopied;
                // Recorded inside the callback, as this is where the delivering thread can be
                // seen.
                onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
                // Set last, since the wait below looks at answer alone: once it has a value,
                // problems and the thread flag are filled in too.
                answer = std::move (created);
            },
            subFolder);
        EXPECT_EQ (surface.grooveRevision, before + 1) << "the library is rescanned";
        EXPECT_TRUE (test::runMessageLoopUntil ([&] { return answer.has_value(); }));
        EXPECT_TRUE (onMessageThread);
        // Without an answer the expectation above has already failed, and the empty list lets the
        // test go on instead of reading an empty optional.
        return answer.value_or (std::vector<juce::File>());
    }

    // False if either file is missing, so one check shows both that the copy was made and that its
    // source is still there.
    static bool sameBytes (const juce::File& a, const juce::File& b)
    {
        return a.existsAsFile() && b.existsAsFile() && a.hasIdenticalContentTo (b);
    }

    juce::File user, source;
    KitSurface surface;
    // Messages of the latest copy() alone, so check them before calling it again.
    juce::StringArray problems;
};

// "Beat.MID" clashes with "Beat.mid" and numbering starts at 2, which is taken as well, so the
// copy becomes "Beat (3).mid" with its extension in lower case. The sizes 10 and 20 show that the
// existing files kept their contents.
TEST_F (GrooveCopy, AClashingFileTakesTheNextFreeNumberAndNothingIsOverwritten)
{
    const auto beat = make ("Picked/Beat.MID", 100, 'n');
    make ("User/Beat.mid", 10, 'a');
    make ("User/Beat (2).mid", 20, 'b');

    const auto created = copy ({beat});
    ASSERT_EQ (created, std::vector<juce::File>{user.getChildFile ("Beat (3).mid")});
    EXPECT_TRUE (sameBytes (created[0], beat));
    EXPECT_EQ (user.getChildFile ("Beat.mid").getSize(), 10);
    EXPECT_EQ (user.getChildFile ("Beat (2).mid").getSize(), 20);
}

// Only the top folder is renamed on a clash. Files inside keep their names, including a leading
// dot and an upper-case extension, and the answer lists the folder rather than its contents.
TEST_F (GrooveCopy, AFolderCopiedTwiceKeepsItsStructureUnderASecondName)
{
    const auto a = make ("Picked/Funk/a.mid", 30);
    const auto b = make ("Picked/Funk/Fills/.hidden B.MID", 40);
    make ("Picked/Funk/notes.txt", 5);
    const auto funk = source.getChildFile ("Funk");

    EXPECT_EQ (copy ({funk}), std::vector<juce::File>{user.getChildFile ("Funk")});
    EXPECT_EQ (copy ({funk}), std::vector<juce::File>{user.getChildFile ("Funk (2)")});
    for (const auto* top : {"Funk", "Funk (2)"})
    {
        EXPECT_TRUE (sameBytes (user.getChildFile (top).getChildFile ("a.mid"), a)) << top;
        EXPECT_TRUE (sameBytes (user.getChildFile (top).getChildFile ("Fills/.hidden B.MID"), b)) << top;
        EXPECT_FALSE (user.getChildFile (top).getChildFile ("notes.txt").exists()) << top;
    }
}

// The limit is 1024 x 1024 = 1048576 bytes, inclusive. A folder whose sole groove is too large is
// not created at all, and its file is reported by full path just like one picked directly, in the
// order of the sources.
TEST_F (GrooveCopy, TheSizeLimitLetsExactlyOneMebibyteThrough)
{
    make ("Picked/Big/over.mid", 1048577);
    const auto over = make ("Picked/over.mid", 1048577);
    const auto exact = make ("Picked/Exact/exact.mid", 1048576);

    EXPECT_TRUE (copy ({source.getChildFile ("Big"), over}).empty());
    EXPECT_FALSE (user.getChildFile ("Big").exists());
    EXPECT_FALSE (user.getChildFile ("over.mid").exists());
    const juce::String tooLarge = ": larger than 1048576 bytes, not copied";
    EXPECT_EQ (problems, (juce::StringArray{source.getChildFile ("Big/over.mid").getFullPathName() + tooLarge,
                                            over.getFullPathName() + tooLarge}));

    EXPECT_EQ (copy ({source.getChildFile ("Exact")}), std::vector<juce::File>{user.getChildFile ("Exact")});
    EXPECT_TRUE (sameBytes (user.getChildFile ("Exact/exact.mid"), exact));
}

// A text file and a path that does not exist do not stop the groove between them from being
// copied. Neither folder of "Funk/Fills" exists beforehand.
TEST_F (GrooveCopy, AMissingSubFolderIsMadeAndOnlyGroovesAreListed)
{
    const auto text = make ("Picked/read me.txt", 4);
    const auto groove = make ("Picked/g.mid", 8);
    const auto created = copy ({text, groove, source.getChildFile ("nothing here")}, "Funk/Fills");
    EXPECT_EQ (created, std::vector<juce::File>{user.getChildFile ("Funk/Fills/g.mid")});
    // at() throws if the list is empty, which matters because the EXPECT above does not end the
    // test.
    EXPECT_TRUE (sameBytes (created.at (0), groove));
    EXPECT_FALSE (user.getChildFile ("Funk/Fills/read me.txt").exists());
}

// From the user folder this path leads to a sibling under the test's root. The whole copy is
// refused, and the one problem names the sub-folder as it was passed in, not the groove.
TEST_F (GrooveCopy, ASubFolderThatWouldLeaveTheUserGroovesCopiesNothing)
{
    const auto groove = make ("Picked/g.mid", 8);
    EXPECT_TRUE (copy ({groove}, "../Elsewhere").empty());
    EXPECT_FALSE (env.root().getChildFile ("Elsewhere").exists());
    EXPECT_EQ (problems, juce::StringArray ("../Elsewhere: not a folder inside the user grooves"));
}

TEST_F (GrooveCopy, ADestinationThatCannotBeMadeIsReportedAndTheSourceIsLeftAsItWas)
{
    const auto groove = make ("Picked/g.mid", 8, 'g');
    make ("Blocker", 3); // a file where the user grooves folder's parent should be
    // A folder cannot be created beneath a plain file, so making the destination is bound to fail.
    // The problem names that folder, not the source.
    surface.userGroovesFolder = env.root().getChildFile ("Blocker/User");
    EXPECT_TRUE (copy ({groove}).empty());
    EXPECT_EQ (problems, juce::StringArray (surface.userGroovesFolder.getFullPathName() +
                                            ": the folder cannot be created"));
    EXPECT_EQ (groove.loadFileAsString(), "gggggggg");
}
} // namespace
} // namespace halvek::drums
