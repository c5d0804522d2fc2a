// kitfetch, the download service without a window, as a user runs it: a kit installed through
// nginx, a run killed in the middle and started again, and a full disk during an update.
#include "DownloadFixture.h"

#include "tests/support/RunProgram.h"

#include <csignal>

using namespace halvek::drums::content;
using namespace halvek::drums::content::test;
using halvek::test::FaultServer;
using halvek::test::NginxServer;

namespace
{
// Starts the kitfetch program as a child process and judges it from outside: by its exit code, the
// last line it prints, the requests a local server counted, and the kit left in the kits folder.
// SetUp writes the fixture's key to a file and names it in the environment, which the child
// inherits. The exit codes seen are 0 for success, 1 for a failed download and 2 for a command
// line it can't accept.
class KitFetchTest : public DownloadTest
{
protected:
    juce::File keyFile = env.root().getChildFile ("content.key");

    void SetUp() override
    {
        DownloadTest::SetUp();
        const auto bytes = key.toBytes();
        ASSERT_TRUE (keyFile.replaceWithData (bytes.data(), bytes.size()));
        ::setenv ("HALVEK_CONTENT_KEY_FILE", keyFile.getFullPathName().toRawUTF8(), 1);
    }
    // The variable belongs to the whole test process, so left set it would reach the programs
    // later tests start.
    void TearDown() override { ::unsetenv ("HALVEK_CONTENT_KEY_FILE"); }

    static juce::String tool() { return halvek::test::buildProgram (HALVEK_KITFETCH_TOOL); }

    juce::StringArray arguments (const juce::String& catalogueUrl) const
    {
        return {tool(), catalogueUrl, kitsFolder().getFullPathName(), "Fixture"};
    }

    // Trailing newlines are cut first, or the last line would be empty: "a\nb\n" gives "b". Output
    // of nothing but whitespace gives an empty string.
    static juce::String lastLine (const juce::String& output)
    {
        auto lines = juce::StringArray::fromLines (output.trimEnd());
        return lines.isEmpty() ? juce::String() : lines[lines.size() - 1];
    }
};
} // namespace

TEST_F (KitFetchTest, InstallsAKitThroughNginxAndSaysWhere)
{
    NginxServer server (served);
    ASSERT_TRUE (server.isRunning()) << server.problem();
    const auto run = halvek::test::runProgram (arguments (server.url ("content-v26.json")));
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (lastLine (run.output), "installed: " + installed().getFullPathName()) << run.output;
    EXPECT_TRUE (run.output.contains ("connection: ")) << run.output;
    EXPECT_TRUE (run.output.contains ("kit download finished: Fixture")) << run.output;
    EXPECT_TRUE (run.output.contains ("Fixture: 0%")) << run.output;
    expectInstalledKitIs (sourceKit (0));
}

TEST_F (KitFetchTest, AFailedKitListIsItsLastLineWithItsKindAndTitle)
{
    const auto url =
        "https://127.0.0.1:" + juce::String (halvek::test::freeLoopbackPort()) + "/content-v26.json";
    const auto run = halvek::test::runProgram (arguments (url));
    EXPECT_EQ (run.exitCode, 1);
    // The expected kind follows the machine: with no network the tool reports offline (1),
    // otherwise a failed connection (7), so the test also holds on an offline computer.
    const int kind = kiru::computerIsOnline() ? 7 : 1;
    EXPECT_EQ (lastLine (run.output),
               kind == 7 ? "failed: kind 7 (could not connect): Couldn't connect to the download server"
                         : "failed: kind 1 (offline): No internet connection")
        << run.output;
    const auto help = halvek::test::runProgram ({tool(), "--help"});
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_TRUE (help.output.startsWith ("usage: kitfetch")) << help.output;
    // The bad option comes with as many arguments as a normal run has, three, so their number
    // alone can't explain the refusal.
    EXPECT_EQ (halvek::test::runProgram ({tool(), "--bogus", "x", "y"}).exitCode, 2);
}

TEST_F (KitFetchTest, AKilledRunStartedAgainFetchesNoCommittedPartTwice)
{
    // The third part stalls the first time it is asked for.
    FaultServer server (
        plan ({{2,
                {object ({{"file", partFile (2).getFullPathName()}, {"cutAfter", 100}, {"stallSeconds", 60}}),
                 object ({{"file", partFile (2).getFullPathName()}})}}}));
    ASSERT_TRUE (server.isRunning()) << server.problem();
    {
        juce::ChildProcess first;
        ASSERT_TRUE (first.start (arguments (server.url ("content-v26.json")), 0));
        // Waits at most 2000 * 10 ms, 20 seconds, for the third part's request. The 60-second
        // stall is longer, so the kill lands while that part is still unfinished.
        for (int wait = 0; wait < 2000 && requestsFor (server, partPath (2)) == 0; ++wait)
            juce::Thread::sleep (10);
        ASSERT_EQ (requestsFor (server, partPath (2)), 1);
        ASSERT_TRUE (first.kill());
        first.waitForProcessToFinish (5000);
    }
    EXPECT_FALSE (installed().exists());
    EXPECT_TRUE (partFileFor (installed()).existsAsFile());

    const auto run = halvek::test::runProgram (arguments (server.url ("content-v26.json")));
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (lastLine (run.output), "installed: " + installed().getFullPathName());
    expectInstalledKitIs (sourceKit (0));
    // The server counts over both runs, so a part fetched before the kill and asked for again
    // would show 2. Only the stalled part, index 2, may do so.
    for (size_t i = 0; i < kit.parts.size(); ++i)
        EXPECT_EQ (requestsFor (server, partPath (i)), i == 2 ? 2 : 1) << i;
}

TEST_F (KitFetchTest, AFullDiskDuringAnUpdateFailsWithTheSavingTextAndLosesNothingInstalled)
{
    NginxServer server (served);
    ASSERT_TRUE (server.isRunning()) << server.problem();
    ASSERT_EQ (halvek::test::runProgram (arguments (server.url ("content-v26.json"))).exitCode, 0);
    const auto installedSize = installed().getSize();
    publish (sourceKit (1));

    // Files may not grow past the installed kit's size: the update's first new part cannot be
    // written, as on a full drive. The signal of the limit is ignored, so the write just fails.
    auto command = arguments (server.url ("content-v26.json"));
    // ulimit -f counts blocks of 1024 bytes in bash, so dividing and adding 1 leaves 1 to 1024
    // bytes of room: 100000 bytes give 98 blocks, or 100352. An ignored signal stays ignored
    // across exec, so the write returns an error instead of ending kitfetch. exec also makes the
    // exit code kitfetch's own.
    juce::String line = "trap '' XFSZ; ulimit -f " + juce::String (installedSize / 1024 + 1) + "; exec";
    for (const auto& argument : command)
        line << " '" << argument << "'";
    const auto run = halvek::test::runProgram ({"bash", "-c", line});
    EXPECT_EQ (run.exitCode, 1) << run.output;
    EXPECT_EQ (lastLine (run.output), "failed: kind 0 (ok): Couldn't save the kit. Your drive may be full.")
        << run.output;
    expectInstalledKitIs (sourceKit (0));
}
