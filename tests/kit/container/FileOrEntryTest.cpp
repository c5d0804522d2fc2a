// fileOrEntryExists: plain files, container entries by their split path, and everything that
// only looks like one of them.
#include "ContainerFixture.h"

#include "kit/container/FileOrEntry.h"
#include "kit/seal/Seal.h"

#include <gtest/gtest.h>

namespace halvek::sampler::test
{
namespace
{
using FileOrEntry = ContainerTest;

TEST_F (FileOrEntry, AnswersForFilesAndListedEntriesOnly)
{
    KitContainerWriter writer;
    writer.addEntry ("kit", "{}");
    writer.addEntry ("grooves/Rock/beat.mid", "MThd");
    writer.addEntry ("grooves/empty.mid", "");
    const auto hkit = write ("Packed.hkit", writer.toKitFile());

    // The same entries behind an index sealed with a key this build does not have.
    const auto key = randomContentKey();
    const auto sealed = write ("Sealed.hkit", writer.toKitFile (&key));
    // A container whose index lies past its end.
    const auto damaged = write ("Damaged.hkit", encodeKitFileTrailer (4096, 64));
    const auto plain = write ("plain.mid", "MThd");
    ASSERT_TRUE (env.root().getChildFile ("folder").createDirectory());

    struct Case
    {
        std::string path;
        bool exists;
    };
    const Case cases[] = {
        {plain, true},
        {hkit, true}, // the container itself is a file
        {hkit + "/grooves/Rock/beat.mid", true},
        {hkit + "/grooves/empty.mid", true},     // an empty entry is still listed
        {hkit + "/GROOVES/rock/BEAT.MID", true}, // entries match ignoring ASCII case, as readers do
        {hkit + "\\grooves\\Rock\\beat.mid", true},
        {hkit + "/grooves/Rock/other.mid", false},
        {hkit + "/grooves/Rock", false}, // a folder inside the container is no entry
        {hkit + "/", false},
        {sealed + "/grooves/Rock/beat.mid", false},
        {damaged + "/grooves/Rock/beat.mid", false},
        {plain + "/grooves/Rock/beat.mid", false}, // a plain file is no container
        {pathOf ("folder"), false},
        {pathOf ("missing.mid"), false},
        {pathOf ("missing.hkit") + "/grooves/Rock/beat.mid", false},
        {"/dev/null", false},
        {"", false},
    };
    for (const auto& test : cases)
        EXPECT_EQ (halvek::drums::fileOrEntryExists (test.path), test.exists) << test.path;

    addContentKey (key);
    EXPECT_TRUE (halvek::drums::fileOrEntryExists (sealed + "/grooves/Rock/beat.mid"))
        << "a sealed index is read once its key is known";
}
} // namespace
} // namespace halvek::sampler::test
