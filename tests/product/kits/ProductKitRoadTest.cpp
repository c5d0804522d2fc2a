// The product's kits on the road a user tries with Manage Kits: published as set-up publishes them
// (scripts/publish-kits), served by scripts/content-server itself over HTTPS with the authority
// and content key it makes, TeskGrande fetched by kitfetch into a kits folder that holds only
// TeskGroove, and rendered by the render tool to the same audio as the kit set-up made, sample for
// sample. The program pointed at the server offers TeskGrande and no update of the TeskGroove that
// set-up installed. The script stops on an interrupt as on Ctrl-C, and refuses what it cannot serve.
#include "product/processor/KiruProcessor.h"
#include "tests/processor/drum/SettleKit.h"
#include "tests/support/AudioFile.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestEnvironment.h"
#include "tools/support/MidiWriting.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <set>

namespace halvek::test
{
namespace
{
// Paths go through buildProgram before they become a juce::File, since that constructor expects an
// absolute path.
juce::File fromTestProgram (const char* path)
{
    return juce::File (buildProgram (path));
}

juce::File script (const char* name)
{
    return fromTestProgram (HALVEK_SCRIPTS).getChildFile (name);
}

juce::File madeKit (const char* name)
{
    return fromTestProgram (HALVEK_PRODUCT_KITS).getChildFile (juce::String (name) + ".hkit");
}

juce::String tool (const char* name)
{
    return fromTestProgram (HALVEK_TOOLS).getChildFile (name).getFullPathName();
}

// The scripts find the build's programs through HALVEK_BUILD_DIR.
juce::StringArray inBuild (const juce::StringArray& command)
{
    // env applies the assignments that stand before the command and then replaces itself with it,
    // so the process id a caller holds is the script's own. Further assignments go in at index 1,
    // between env and the command; behind the script's name they would be arguments to it.
    juce::StringArray run{"/usr/bin/env",
                          "HALVEK_BUILD_DIR=" + fromTestProgram (HALVEK_BUILD).getFullPathName()};
    run.addArray (command);
    return run;
}

// Whether something listens on the loopback port. A socket that cannot be made counts as a
// refusal, and a connection that succeeds is closed at once without a byte sent.
bool accepts (int port)
{
    const int socket = ::socket (AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons ((uint16_t)port);
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    // The test of socket comes first so that connect is not called on -1.
    const bool connected = socket >= 0 && ::connect (socket, (sockaddr*)&address, sizeof (address)) == 0;
    if (socket >= 0)
        ::close (socket);
    return connected;
}

// A program run as a terminal runs it (no signal ignored), its output read line by line, that can
// be interrupted as Ctrl-C interrupts it; it dies with the test process however that ends.
class Started
{
public:
    // When no pipe can be made, child and output stay -1 and nothing is started; line() then
    // returns none once its time has passed, as poll skips a negative descriptor.
    explicit Started (const juce::StringArray& command)
    {
        int pipe[2];
        if (::pipe (pipe) != 0)
            return;
        // words owns the text that argv points into. It is complete before the first pointer is
        // taken, because a growing vector would move its strings. Both are built before the fork,
        // as allocating memory in the child of a threaded process can hang.
        std::vector<std::string> words;
        for (const auto& word : command)
            words.push_back (word.toStdString());
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back (word.data());
        // execv finds the end of the arguments by this null pointer.
        argv.push_back (nullptr);
        child = ::fork();
        // The child asks for SIGKILL on its parent's death, a request that outlives execv, and
        // sends both output streams into the one pipe. If execv fails it leaves with 127, as a
        // shell reports a command not found, and through _exit, so that the test's own exit
        // handlers and buffers are not run a second time.
        if (child == 0)
        {
            ::prctl (PR_SET_PDEATHSIG, SIGKILL);
            ::dup2 (pipe[1], 1);
            ::dup2 (pipe[1], 2);
            ::close (pipe[0]);
            ::close (pipe[1]);
            // An ignored signal stays ignored across execv, as it may be when the tests run in the
            // background of a shell; the script would then not notice interrupt().
            std::signal (SIGINT, SIG_DFL);
            ::execv (argv[0], argv.data());
            ::_exit (127);
        }
        ::close (pipe[1]);
        // The parent has closed its writing end by now. While it held one, read could not report
        // the end of the output after the child had gone.
        output = pipe[0];
    }

    // exitCode is set once waitForExit has reaped the child; from then on its process id may
    // belong to another program and must not be signalled. Otherwise SIGKILL, which cannot be
    // caught, makes sure that waitpid returns.
    ~Started()
    {
        if (child > 0 && !exitCode)
        {
            ::kill (child, SIGKILL);
            ::waitpid (child, nullptr, 0);
        }
        if (output >= 0)
            ::close (output);
    }

    // The next line it prints within the time; none when it ends or stays silent.
    std::optional<juce::String> line (int timeoutMs = 20000)
    {
        // One deadline for the whole call, so output that trickles in without a newline does not
        // extend it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        for (;;)
        {
            // Lines already read go out before the pipe is asked again, as one read may bring
            // several lines or a part of one: after "a\nb" this call returns "a", and "b" waits in
            // pending for its newline.
            if (const auto end = pending.find ('\n'); end != std::string::npos)
            {
                auto text = pending.substr (0, end);
                pending.erase (0, end + 1);
                printed << text << "\n";
                return juce::String (text);
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (
                until - std::chrono::steady_clock::now());
            pollfd wanted{output, POLLIN, 0};
            // A closed pipe wakes poll too, though POLLIN alone is asked for; the read below then
            // returns 0.
            if (left.count() <= 0 || ::poll (&wanted, 1, (int)left.count()) <= 0)
                return std::nullopt;
            char bytes[4096];
            const auto read = ::read (output, bytes, sizeof (bytes));
            // Zero is the end of the output and a negative result an error; both end the reading,
            // and an unfinished last line stays in pending.
            if (read <= 0)
                return std::nullopt;
            pending.append (bytes, (std::size_t)read);
        }
    }

    // The line that starts with the prefix, without it.
    std::optional<juce::String> valueOf (const juce::String& prefix)
    {
        // Lines passed over on the way are used up and remain only in all(), so values must be
        // asked for in the order the program prints them. Each line has its own 20 s, not the
        // search as a whole.
        while (const auto next = line())
            if (next->startsWith (prefix))
                return next->substring (prefix.length());
        return std::nullopt;
    }

    // The signal goes to the started process alone, whereas a terminal sends it to the whole
    // foreground group. What the script has started must therefore be ended by the script.
    void interrupt() const { ::kill (child, SIGINT); }

    // Its exit code once it ended within the time, with what it printed until then.
    std::optional<int> waitForExit (int timeoutMs = 20000)
    {
        // The output is drained first: a child that fills the pipe would block in its write and
        // not come to its end. The time limit applies to each line here and then again to the wait
        // below.
        while (line (timeoutMs))
            ;
        // The output can close shortly before the process ends, hence the polling in steps of 20
        // ms, up to 1000 of them for the default time. With exitCode already known the loop is
        // skipped, so a second call gives the same answer.
        for (int waited = 0; waited < timeoutMs && !exitCode; waited += 20)
        {
            int status = 0;
            // Death by a signal is stored as a negative number, SIGKILL as -9, and so cannot be
            // taken for an exit code.
            if (::waitpid (child, &status, WNOHANG) == child)
                exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -WTERMSIG (status);
            else
                ::usleep (20000);
        }
        return exitCode;
    }

    // Holds the complete lines that line() has taken so far; it does not read from the pipe
    // itself, so the full output is here only after waitForExit.
    juce::String all() const { return printed; }

private:
    pid_t child = -1;
    int output = -1;
    // Bytes read from the pipe that line() has not yet returned.
    std::string pending;
    juce::String printed;
    // Empty until the child is reaped; the destructor relies on that to decide whether to kill it.
    std::optional<int> exitCode;
};

// A setting the server did not print is left as an empty string, and port as 0, which the tests
// take as the sign that it did not start.
struct Served
{
    juce::String manifest, authority, contentKey;
    int port = 0;
};

// Starts the content server on the folder and reads the settings it prints.
Served startServer (Started& server)
{
    Served served;
    served.manifest = server.valueOf ("KIRU_CONTENT_MANIFEST=").value_or ("");
    served.authority = server.valueOf ("HALVEK_CA_FILE=").value_or ("");
    served.contentKey = server.valueOf ("HALVEK_CONTENT_KEY_FILE=").value_or ("");
    served.port = served.manifest.fromFirstOccurrenceOf ("https://127.0.0.1:", false, false)
                      .upToFirstOccurrenceOf ("/", false, false)
                      .getIntValue();
    return served;
}

// Renders the notes through the kit with the render tool, as set-up's user would.
juce::AudioBuffer<float> render (const juce::File& kit, const juce::File& midi, const juce::File& out,
                                 const juce::String& contentKey)
{
    // The key file is passed for this run alone, and may be empty for a kit that needs none. The
    // rate is fixed so that two renders can be compared sample by sample.
    const auto run = runProgram ({"/usr/bin/env", "HALVEK_CONTENT_KEY_FILE=" + contentKey, tool ("render"),
                                  kit.getFullPathName(), midi.getFullPathName(), out.getFullPathName(),
                                  "--rate", "48000"});
    // EXPECT and not ASSERT, which would return without a value and does not compile in a function
    // that returns one.
    EXPECT_EQ (run.exitCode, 0) << run.output;
    return readAudioFile (out);
}

juce::StringArray partsIn (const juce::File& content)
{
    // Folders list their files in no set order, so the names are sorted, case-sensitively as in
    // listedParts, for the two lists to compare equal.
    juce::StringArray names;
    for (const auto& file : content.getChildFile ("parts").findChildFiles (juce::File::findFiles, false))
        names.add (file.getFileName());
    names.sort (false);
    return names;
}

// The part files the catalogue lists for the kit.
juce::StringArray partsOf (const juce::File& content, const juce::String& kit)
{
    // A catalogue that is missing or cannot be parsed, or a kit it does not list, gives an empty
    // list and no failure. Tests that need parts must check for that, or two empty lists would
    // pass as equal.
    juce::StringArray names;
    const auto catalogue = juce::JSON::parse (content.getChildFile ("content-v26.json"));
    if (const auto* kits = catalogue["kits"].getArray())
        for (const auto& entry : *kits)
            if (entry["name"].toString() == kit)
                if (const auto* parts = entry["parts"].getArray())
                    for (const auto& part : *parts)
                        names.add (part["id"].toString() + ".hpart");
    names.sort (false);
    return names;
}

// Every part the catalogue lists for the two kits.
juce::StringArray listedParts (const juce::File& content)
{
    // A part that both kits list lies in the folder once, so it must be counted once here.
    auto both = partsOf (content, "TeskGrande");
    both.addArray (partsOf (content, "TeskGroove"));
    both.sort (false);
    both.removeDuplicates (false);
    return both;
}

class ProductKitRoad : public IsolatedTest
{
protected:
    // A failed ASSERT in SetUp keeps the test's body from running, so a kit not yet made is
    // reported by its path and not by later errors.
    void SetUp() override
    {
        for (const char* kit : {"TeskGrande", "TeskGroove"})
            ASSERT_TRUE (madeKit (kit).existsAsFile())
                << madeKit (kit).getFullPathName() << " (made by the test product.kits.make)";
    }

    // The kits as set-up publishes them, in a folder of the test's own.
    halvek::test::Run publish (const juce::File& kits, const juce::File& content)
    {
        return runProgram (inBuild (
            {script ("publish-kits").getFullPathName(), kits.getFullPathName(), content.getFullPathName()}));
    }

    juce::File madeKits() const { return madeKit ("TeskGrande").getParentDirectory(); }
};

// The steps share one kits folder and depend on their order: the program must look at it while
// TeskGroove is alone there, before kitfetch adds TeskGrande, and the server has to run until the
// last download is done.
TEST_F (ProductKitRoad, TeskGrandeServedByTheContentServerDownloadsWithKitfetchAndPlaysAsTheKitSetUpMade)
{
    const auto content = env.root().getChildFile ("content");
    const auto published = publish (madeKits(), content);
    ASSERT_EQ (published.exitCode, 0) << published.output;
    for (const char* kit : {"TeskGrande", "TeskGroove"})
        EXPECT_FALSE (partsOf (content, kit).isEmpty()) << kit << " is in the catalogue";
    EXPECT_EQ (partsIn (content), listedParts (content))
        << "every part the catalogue lists, and nothing else";

    const auto state = env.root().getChildFile ("server");
    // A local object, so that an ASSERT that leaves the test early still ends the script through
    // the destructor.
    Started server (inBuild ({script ("content-server").getFullPathName(), "--content",
                              content.getFullPathName(), "--state", state.getFullPathName()}));
    const auto served = startServer (server);
    ASSERT_GT (served.port, 0) << server.all();
    EXPECT_EQ (served.manifest, "https://127.0.0.1:" + juce::String (served.port) + "/content-v26.json");
    EXPECT_EQ (served.authority, state.getChildFile ("authority/ca.pem").getFullPathName());
    EXPECT_EQ (served.contentKey, state.getChildFile ("content.key").getFullPathName());
    EXPECT_EQ (state.getChildFile ("content.key").getSize(), 32) << "one content key";

    // A fresh kits folder with only the kit set-up installs.
    const auto kits = env.kitsFolder();
    ASSERT_TRUE (kits.createDirectory());
    ASSERT_TRUE (madeKit ("TeskGroove").copyFileTo (kits.getChildFile ("TeskGroove.hkit")));
    {
        // The program as a user starts it with the printed settings.
        ::setenv ("KIRU_CONTENT_MANIFEST", served.manifest.toRawUTF8(), 1);
        ::setenv ("HALVEK_CA_FILE", served.authority.toRawUTF8(), 1);
        ::setenv ("HALVEK_CONTENT_KEY_FILE", served.contentKey.toRawUTF8(), 1);
        ::setenv ("KIRU_VAZEZ_GROOVES", "", 1);
        std::unique_ptr<KiruProcessor> program (dynamic_cast<KiruProcessor*> (createPluginFilter()));
        ASSERT_NE (program, nullptr);
        // Waits for the end of fetching and not for ready, so that a failed list shows at once in
        // the next check and not as a timeout.
        ASSERT_TRUE (drums::testing::tickProcessorUntil (
            *program, [&] { return program->downloads()->listState() != kiru::KitDownloads::fetching; }));
        EXPECT_EQ (program->downloads()->listState(), kiru::KitDownloads::ready);
        EXPECT_TRUE (program->downloads()->entryFor (KiruProcessor::grande).has_value())
            << "offered to download";
        EXPECT_TRUE (program->kitsWithUpdates().empty()) << "the kit set-up installed is the edition served";
        EXPECT_FALSE (program->hasNews (true));
        // The program is destroyed before the environment changes, so whatever it still runs does
        // not see its settings vanish. The programs run below get the settings they need through
        // env.
        program.reset();
        for (const char* name : {"HALVEK_CA_FILE", "HALVEK_CONTENT_KEY_FILE"})
            ::unsetenv (name);
    }

    // The two runs differ in the authority alone, so that the refusal of the first can be put down
    // to it.
    const auto fetch = [&] (const juce::String& authority)
    {
        return runProgram ({"/usr/bin/env", "HALVEK_CA_FILE=" + authority,
                            "HALVEK_CONTENT_KEY_FILE=" + served.contentKey, tool ("kitfetch"),
                            served.manifest, kits.getFullPathName(), "TeskGrande"});
    };
    // Tried first, while TeskGrande is not yet in the folder; afterwards an installed kit could
    // hide what a refused download does.
    const auto untrusted = fetch ({});
    EXPECT_NE (untrusted.exitCode, 0) << "the server's certificate is trusted only through its authority";
    EXPECT_TRUE (untrusted.output.contains ("failed: kind")) << untrusted.output;
    const auto fetched = fetch (served.authority);
    const auto installed = kits.getChildFile ("TeskGrande.hkit");
    ASSERT_EQ (fetched.exitCode, 0) << fetched.output;
    EXPECT_TRUE (fetched.output.trimEnd().endsWith ("installed: " + installed.getFullPathName()))
        << fetched.output;

    juce::MidiMessageSequence track;
    const int notes[] = {36, 38, 42, 46, 49, 51, 45, 38, 57, 36};
    // The steps of 240 run from 0 to 2160, and 50 + 8 * i from 50 to 122. An eleventh note would
    // give 130, more than the 127 a MIDI data byte holds.
    for (int i = 0; i < (int)std::size (notes); ++i)
        tools::addNote (track, notes[i], i * 240, 50 + 8 * i, 120);
    const auto midi = env.root().getChildFile ("notes.mid");
    tools::writeMidi (midi.getFullPathName().toStdString(), track, 480);
    const auto expected = render (madeKit ("TeskGrande"), midi, env.root().getChildFile ("made.wav"), {});
    const auto actual = render (installed, midi, env.root().getChildFile ("fetched.wav"), served.contentKey);
    // More than a second of sound, and not silence: two empty or silent renders would also have no
    // differing samples.
    ASSERT_GT (expected.getNumSamples(), 48000);
    EXPECT_GT (expected.getMagnitude (0, expected.getNumSamples()), 0.01f) << "the kit set-up made plays";
    EXPECT_EQ (halvek::test::differingSamples (actual, expected), 0);

    // Ctrl-C: the server ends, nginx with it, and its run's files go.
    server.interrupt();
    // Zero shows that the script handled the signal and ended by itself; if SIGINT had killed it,
    // waitForExit would give -2.
    EXPECT_EQ (server.waitForExit(), std::optional<int> (0)) << server.all();
    EXPECT_TRUE (server.all().contains ("content-server: stopped")) << server.all();
    EXPECT_FALSE (accepts (served.port)) << "nginx stopped with the script";
    // What remains is what a later start on the same folder uses again; files that belong to one
    // run must be gone.
    juce::StringArray left;
    for (const auto& file : state.findChildFiles (juce::File::findFilesAndDirectories, false))
        left.add (file.getFileName());
    left.sort (false);
    EXPECT_EQ (left, juce::StringArray ({"authority", "content.key"}));
}

TEST_F (ProductKitRoad, TheContentServerKeepsItsAuthorityAndKeyAndAnExistingContentKey)
{
    const auto content = env.root().getChildFile ("content");
    ASSERT_TRUE (content.createDirectory());
    // A catalogue without kits is enough to start the server, which spares this test the
    // publishing.
    ASSERT_TRUE (content.getChildFile ("content-v26.json").replaceWithText (R"({"format": 2, "kits": []})"));
    const auto state = env.root().getChildFile ("server");
    // Each call is a whole run, from start to interrupt, on the same state folder, so a later call
    // meets what the earlier ones left. The output is taken after waitForExit and so includes the
    // last lines.
    const auto serve = [&] (const juce::String& keyFile)
    {
        auto command = inBuild ({script ("content-server").getFullPathName(), "--content",
                                 content.getFullPathName(), "--state", state.getFullPathName()});
        // Index 1 lies between env and the script, which makes this an assignment and not an
        // argument. Without a key file the variable is set but empty.
        command.insert (1, "HALVEK_CONTENT_KEY_FILE=" + keyFile);
        Started server (command);
        const auto served = startServer (server);
        EXPECT_GT (served.port, 0) << server.all();
        server.interrupt();
        EXPECT_EQ (server.waitForExit(), std::optional<int> (0)) << server.all();
        return std::pair (served, server.all());
    };
    const auto firstOutput = serve ({}).second;
    EXPECT_TRUE (firstOutput.contains ("made a certificate authority")) << firstOutput;
    const auto authority = state.getChildFile ("authority/ca.pem").loadFileAsString();
    juce::MemoryBlock key;
    ASSERT_TRUE (state.getChildFile ("content.key").loadFileAsData (key));

    const auto secondOutput = serve ({}).second;
    EXPECT_FALSE (secondOutput.contains ("made a")) << "nothing made again: " << secondOutput;
    EXPECT_EQ (state.getChildFile ("authority/ca.pem").loadFileAsString(), authority);
    juce::MemoryBlock keyAgain;
    ASSERT_TRUE (state.getChildFile ("content.key").loadFileAsData (keyAgain));
    EXPECT_EQ (keyAgain, key);

    // The same bytes under another path: the key is one the server has already used, and the path
    // alone tells whether it took the user's file or its own.
    const auto own = env.root().getChildFile ("own.key");
    ASSERT_TRUE (own.replaceWithData (key.getData(), key.getSize()));
    EXPECT_EQ (serve (own.getFullPathName()).first.contentKey, own.getFullPathName())
        << "the user's own key file is the one to use";
}

// One start the script must refuse. Each case is meant to have a single thing wrong, so that the
// message can be matched to it. "@empty" in the arguments stands for an existing folder without a
// catalogue.
struct Refusal
{
    const char* name;
    std::vector<const char*> arguments; // after the script; "@content" is a served folder
    // Must not be null, as the test reads its first character.
    const char* nginx;                  // HALVEK_NGINX, empty for the installed one
    const char* says;
};

// GoogleTest finds this by the namespace of Refusal, so it has to stay beside the struct; without
// it a failing case is printed as raw bytes.
void PrintTo (const Refusal& refusal, std::ostream* out)
{
    *out << refusal.name;
}

// The fixture's SetUp runs for these cases too, so they need the made kits although they serve
// none.
class ContentServerRefuses : public ProductKitRoad, public ::testing::WithParamInterface<Refusal>
{
};

TEST_P (ContentServerRefuses, WithAClearMessageAndNothingLeftRunning)
{
    const auto& c = GetParam();
    const auto content = env.root().getChildFile ("content");
    ASSERT_TRUE (content.createDirectory());
    ASSERT_TRUE (content.getChildFile ("content-v26.json").replaceWithText (R"({"format": 2, "kits": []})"));
    const auto empty = env.root().getChildFile ("empty");
    ASSERT_TRUE (empty.createDirectory());
    auto command = inBuild ({script ("content-server").getFullPathName(), "--state",
                             env.root().getChildFile ("server").getFullPathName()});
    // An empty entry leaves the variable out altogether and does not set it to an empty text.
    if (*c.nginx != '\0')
        command.insert (1, juce::String ("HALVEK_NGINX=") + c.nginx);
    // Each argument becomes a juce::String copy in which the placeholders are filled in:
    // "@empty/none" turns into a path inside the empty folder that does not exist.
    for (const juce::String argument : c.arguments)
        command.add (argument.replace ("@content", content.getFullPathName())
                         .replace ("@empty", empty.getFullPathName()));
    const auto run = runProgram (command);
    EXPECT_NE (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains (c.says)) << run.output;
    EXPECT_FALSE (run.output.contains ("serving")) << run.output;
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores. 70000 lies above 65535, the highest port.
INSTANTIATE_TEST_SUITE_P (
    Cases, ContentServerRefuses,
    ::testing::Values (
        Refusal{"NoNginx", {"--content", "@content"}, "/nonexistent/nginx", "nginx is not installed"},
        Refusal{"NoCatalogue", {"--content", "@empty"}, "", "content-v26.json: no catalogue"},
        Refusal{"NoFolder", {"--content", "@empty/none"}, "", "none: no such folder"},
        Refusal{"BadPort", {"--content", "@content", "--port", "70000"}, "", "--port takes a port number"},
        Refusal{"UnknownArgument", {"--content", "@content", "--colour"}, "", "unknown argument --colour"}),
    [] (const ::testing::TestParamInfo<Refusal>& info) { return std::string (info.param.name); });

TEST_F (ProductKitRoad, PublishingAgainRedoesNothingUntilAKitChangesAndThenLeavesNoOldParts)
{
    const auto kits = env.root().getChildFile ("kits-made");
    ASSERT_TRUE (kits.createDirectory());
    // Links in a folder of the test's own let it exchange one kit later without touching the made
    // kits that other tests use.
    for (const char* kit : {"TeskGrande", "TeskGroove"})
        ASSERT_TRUE (
            madeKit (kit).createSymbolicLink (kits.getChildFile (juce::String (kit) + ".hkit"), true));
    const auto content = env.root().getChildFile ("content");
    ASSERT_EQ (publish (kits, content).exitCode, 0);
    const auto catalogue = content.getChildFile ("content-v26.json");
    // Kept to show that the second run does not write the catalogue again, which its text alone
    // could not tell.
    const auto written = catalogue.getLastModificationTime();
    const auto grooveParts = partsOf (content, "TeskGroove");

    const auto again = publish (kits, content);
    ASSERT_EQ (again.exitCode, 0) << again.output;
    EXPECT_TRUE (again.output.contains ("up to date")) << again.output;
    EXPECT_EQ (catalogue.getLastModificationTime(), written);

    // Another TeskGroove: its entry and parts are new, the old ones gone, TeskGrande's kept.
    const auto changed = env.root().getChildFile ("other/TeskGroove.hkit");
    ASSERT_TRUE (changed.getParentDirectory().createDirectory());
    // TeskGrande under TeskGroove's name is a kit known to be valid, yet with other content. Only
    // the link in the test's folder is then replaced.
    ASSERT_TRUE (madeKit ("TeskGrande").copyFileTo (changed));
    ASSERT_TRUE (changed.createSymbolicLink (kits.getChildFile ("TeskGroove.hkit"), true));
    const auto changedRun = publish (kits, content);
    ASSERT_EQ (changedRun.exitCode, 0) << changedRun.output;
    const auto newParts = partsOf (content, "TeskGroove");
    ASSERT_FALSE (newParts.isEmpty());
    EXPECT_NE (newParts, grooveParts);
    EXPECT_EQ (partsIn (content), listedParts (content)) << "no part of the old TeskGroove is left";
    // The search covers the folder beside the published one and not its subfolders; "content"
    // itself has no dot and does not match.
    EXPECT_EQ (env.root().findChildFiles (juce::File::findDirectories, false, "content.*").size(), 0)
        << "no folder of the swap is left";
}
} // namespace
} // namespace halvek::test
