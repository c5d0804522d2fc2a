// The app-wide configuration file: background writes, reloads of other instances' changes,
// failures reported, unreadable files kept, and two processes converging without losing keys.
#include "core/state/AppConfigFiles.h"
#include "tests/core/state/StateFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/OddFiles.h"
#include "tests/support/SmallStack.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace halvek::test
{
namespace
{
using namespace std::chrono_literals;

struct ConfigState : State
{
    ConfigState() : State ("TEST", 6, 2, 0) {}
    Field<juce::String> folder{*this, "kitsFolder", "", traits (0, false)};
    Field<int> rate{*this, "defaultRate", 48000, traits (0, false)};
    Field<bool> seenWelcome{*this, "seenWelcome", false, traits (0, false)};
};

juce::ValueTree onDisk (const juce::File& file)
{
    const auto xml = juce::parseXML (file);
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

class AppConfig : public IsolatedTest
{
protected:
    juce::File file = env.root().getChildFile ("settings/nested/config.xml");
};

TEST_F (AppConfig, AWriteCreatesTheFileAndItsFolderWithTheValueAsAnAttribute)
{
    {
        ConfigState state;
        state.setAppConfigFile (file, false);
        state.folder.set ("/data/kits");
    } // destroying the state waits for the pending write
    const auto tree = onDisk (file);
    EXPECT_EQ (tree.getType().toString(), "APPCONFIG");
    EXPECT_EQ (tree["kitsFolder"].toString(), "/data/kits");
    EXPECT_FALSE (tree.hasProperty ("defaultRate")); // never written
}

TEST_F (AppConfig, BindingLoadsTheFileAndABindingWithoutTheWatchNeverReloads)
{
    {
        ConfigState writer;
        writer.setAppConfigFile (file, false);
        writer.rate.set (96000);
    }
    ConfigState state;
    int reloads = 0;
    state.onAppConfigReloaded = [&] { ++reloads; };
    state.setAppConfigFile (file, false);
    EXPECT_EQ (state.rate.get(), 96000);

    {
        ConfigState other;
        other.setAppConfigFile (file, false);
        other.rate.set (44100);
    }
    runMessageLoopFor (600ms);
    EXPECT_EQ (reloads, 0);
    EXPECT_EQ (state.rate.get(), 96000);
}

TEST_F (AppConfig, AnotherStateSeesAChangeThroughItsWatchAndTheWriterDoesNotReloadItsOwnWrite)
{
    ConfigState one, two;
    int reloadsOne = 0, reloadsTwo = 0;
    one.onAppConfigReloaded = [&] { ++reloadsOne; };
    two.onAppConfigReloaded = [&] { ++reloadsTwo; };
    std::vector<int> seen;
    two.rate.onChange = [&] (int v) { seen.push_back (v); };
    one.setAppConfigFile (file, true);
    two.setAppConfigFile (file, true);

    one.rate.set (88200);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return two.rate.get() == 88200; }));
    EXPECT_EQ (seen, std::vector<int>{88200});
    EXPECT_GE (reloadsTwo, 1);
    runMessageLoopFor (600ms);
    EXPECT_EQ (reloadsOne, 0);
}

// Another process's write, as it reaches the file: each way is heard from rest, with nothing
// written by this process to wake the watch.
TEST_F (AppConfig, AFileWrittenElsewhereIsTakenUpHoweverItReachesTheDisk)
{
    const auto writeInPlace = [] (const juce::File& f, const juce::String& text)
    {
        juce::FileOutputStream out (f);
        ASSERT_TRUE (out.openedOk());
        out.setPosition (0);
        out.truncate();
        out.writeText (text, false, false, nullptr);
    };
    const auto replaceByRename = [this] (const juce::File& f, const juce::String& text)
    {
        // Written whole in a folder of its own, then moved over the file in one rename(2), with no
        // removal first (juce::File::moveFileTo removes the target before it moves).
        const auto staged = env.root().getChildFile ("staging/config.xml");
        ASSERT_TRUE (staged.getParentDirectory().createDirectory());
        ASSERT_TRUE (staged.replaceWithText (text));
        ASSERT_EQ (std::rename (staged.getFullPathName().toRawUTF8(), f.getFullPathName().toRawUTF8()), 0);
    };
    struct Case
    {
        const char* name;
        bool folderAtStart;
        bool removeFolderFirst;
        std::function<void (const juce::File&, const juce::String&)> write;
    };
    const Case cases[] = {
        {"written in place", true, false, writeInPlace},
        {"replaced by a rename", true, false, replaceByRename},
        {"its folder made after the bind", false, false, replaceByRename},
        {"its folder removed and made again", true, true, writeInPlace},
    };
    int rate = 1000;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto target =
            env.root().getChildFile (juce::String ("watched ") + juce::String (rate) + "/config.xml");
        if (c.folderAtStart)
        {
            target.getParentDirectory().createDirectory();
            ASSERT_TRUE (target.replaceWithText ("<APPCONFIG defaultRate=\"1\"/>"));
            // The file as it was a while before the other process writes it.
            ASSERT_TRUE (target.setLastModificationTime (juce::Time::getCurrentTime() -
                                                         juce::RelativeTime::seconds (10)));
        }
        ConfigState state;
        int reloads = 0;
        state.onAppConfigReloaded = [&] { ++reloads; };
        state.setAppConfigFile (target, true);
        runMessageLoopFor (50ms); // at rest: the writer has nothing left to do
        if (c.removeFolderFirst)
        {
            ASSERT_TRUE (target.getParentDirectory().deleteRecursively());
            runMessageLoopFor (50ms);
        }
        target.getParentDirectory().createDirectory();
        ++rate;
        c.write (target, "<APPCONFIG defaultRate=\"" + juce::String (rate) + "\"/>");
        EXPECT_TRUE (runMessageLoopUntil ([&] { return state.rate.get() == rate; }));
        EXPECT_GE (reloads, 1);
    }
}

TEST_F (AppConfig, ABurstOfWritesEndsWithEveryValueOnDisk)
{
    {
        ConfigState state;
        state.setAppConfigFile (file, false);
        for (int i = 0; i < 50; ++i)
            state.rate.set (1000 + i);
        state.folder.set ("last");
        state.seenWelcome.set (true);
    }
    const auto tree = onDisk (file);
    EXPECT_EQ ((int)tree["defaultRate"], 1049);
    EXPECT_EQ (tree["kitsFolder"].toString(), "last");
    EXPECT_TRUE ((bool)tree["seenWelcome"]);
}

TEST_F (AppConfig, AFailedWriteIsReportedOnceAndValuesStayInMemory)
{
    const auto blocker = env.root().getChildFile ("blocked");
    ASSERT_TRUE (blocker.replaceWithText ("a file where a folder should be"));
    const auto unwritable = blocker.getChildFile ("config.xml");

    ConfigState state;
    juce::StringArray errors;
    state.onError = [&] (const juce::String& e) { errors.add (e); };
    state.setAppConfigFile (unwritable, true);
    state.folder.set ("/kits");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return errors.size() == 1; }));
    EXPECT_EQ (errors[0], "Couldn't write " + unwritable.getFullPathName() + " (no write access?)");
    EXPECT_EQ (state.folder.get(), "/kits");
    runMessageLoopFor (300ms);
    EXPECT_EQ (errors.size(), 1);
}

TEST_F (AppConfig, AWriteThatFillsTheDiskLeavesTheOldFileAsItWasAndIsReported)
{
    {
        ConfigState writer;
        writer.setAppConfigFile (file, false);
        writer.folder.set ("/old/kits");
    }
    const auto before = file.loadFileAsString();
    ASSERT_TRUE (before.contains ("/old/kits"));

    // The new text outgrows the file-size limit as it would outgrow a full disk or a quota.
    const auto code =
        runWithFileSizeLimit (before.getNumBytesAsUTF8() + 16,
                              [&]
                              {
                                  ConfigState state;
                                  juce::StringArray errors;
                                  state.onError = [&] (const juce::String& e) { errors.add (e); };
                                  state.setAppConfigFile (file, true);
                                  state.folder.set (juce::String::repeatedString ("k", 8000));
                                  if (!runMessageLoopUntil ([&] { return errors.size() == 1; }))
                                      return 1;
                                  return errors[0].contains (file.getFullPathName()) ? 0 : 2;
                              });
    EXPECT_EQ (code, 0) << "the failed write is reported with the file's path";
    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "*.tmp"), 0)
        << "no temporary file is left";
}

TEST_F (AppConfig, AWriteThatRunsOutOfSpaceSaysWhatTheSystemSaid)
{
    // A file size limit fails the write as a full disk does, whoever runs the test; the limit's
    // signal is ignored so that the write returns its error instead.
    file.getParentDirectory().createDirectory();
    struct rlimit before
    {
    };
    ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
    struct rlimit limited = before;
    limited.rlim_cur = 1000;
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &limited), 0);
    const auto error = detail::writeConfigText (file, juce::String::repeatedString ("x", 100000));
    ::setrlimit (RLIMIT_FSIZE, &before);
    std::signal (SIGXFSZ, oldHandler);

    EXPECT_TRUE (error.startsWith ("Couldn't write " + file.getFullPathName() + ": ")) << error;
    EXPECT_FALSE (error.contains ("no write access")) << error;
    EXPECT_FALSE (file.exists()); // the target is never left half written
}

// Makes the writer's next `count` file writes fail, as a full disk or a failed rename would (the
// tests run as root, where no folder permission stops a write), and restores it when it goes.
class FailingWrites
{
public:
    FailingWrites()
    {
        writer->setFileWriter (
            [this] (const juce::File& target, const juce::String& text)
            {
                if (failures.fetch_sub (1) > 0)
                    return "Couldn't write " + target.getFullPathName() + " (no write access?)";
                return detail::writeConfigText (target, text);
            });
    }
    ~FailingWrites() { writer->setFileWriter (nullptr); }

    void failNext (int count) { failures = count; }

    std::shared_ptr<detail::AppConfigFiles> writer = detail::AppConfigFiles::acquire();

private:
    std::atomic<int> failures{0};
};

TEST_F (AppConfig, AValueWhoseWriteFailedGoesWithTheNextWrite)
{
    FailingWrites writes;
    ConfigState state;
    juce::StringArray errors;
    state.onError = [&] (const juce::String& e) { errors.add (e); };
    state.setAppConfigFile (file, false);
    state.seenWelcome.set (true);
    state.reloadAppConfig(); // waits for the write: the file exists from here on

    writes.failNext (1);
    state.folder.set ("/kits");
    state.reloadAppConfig(); // waits for the failed write, then reads the file without the value
    EXPECT_FALSE (onDisk (file).hasProperty ("kitsFolder"));
    EXPECT_EQ (state.folder.get(), "/kits");

    // Another process rewrites the file and this state reloads it; the unwritten value stays.
    ASSERT_TRUE (file.replaceWithText (R"(<APPCONFIG seenWelcome="1" defaultRate="44100"/>)"));
    state.reloadAppConfig();
    EXPECT_EQ (state.rate.get(), 44100);
    EXPECT_EQ (state.folder.get(), "/kits");

    state.seenWelcome.set (false);
    state.setAppConfigFile ({}, false);
    const auto tree = onDisk (file);
    EXPECT_EQ (tree["kitsFolder"].toString(), "/kits");
    EXPECT_EQ ((int)tree["defaultRate"], 44100);
    EXPECT_FALSE ((bool)tree["seenWelcome"]);
    ASSERT_EQ (errors.size(), 1);
    EXPECT_EQ (errors[0], "Couldn't write " + file.getFullPathName() + " (no write access?)");
}

TEST_F (AppConfig, AValueWhoseWriteFailedIsWrittenWhenTheWriterStops)
{
    auto writes = std::make_unique<FailingWrites>();
    {
        ConfigState state;
        state.setAppConfigFile (file, false);
        state.seenWelcome.set (true);
        state.reloadAppConfig();
        writes->failNext (1);
        state.folder.set ("/kits");
        state.reloadAppConfig();
        EXPECT_FALSE (onDisk (file).hasProperty ("kitsFolder"));
    }
    writes->writer->setFileWriter (nullptr);
    writes.reset(); // the last holder of the writer: it stops and tries once more
    EXPECT_EQ (onDisk (file)["kitsFolder"].toString(), "/kits");
}

// Another process changes the file after this state queued a change of its own, while the writer
// is busy with another file: the write merges the other value into the file, and this state takes
// it up too.
TEST_F (AppConfig, AChangeFromElsewhereMergedIntoThisStatesWriteIsTakenUp)
{
    const auto busyFile = env.root().getChildFile ("settings/a/config.xml"); // written first
    const auto watched = env.root().getChildFile ("settings/b/config.xml");
    ASSERT_TRUE (watched.getParentDirectory().createDirectory());
    ASSERT_TRUE (watched.replaceWithText (R"(<APPCONFIG defaultRate="1"/>)"));
    ASSERT_TRUE (
        watched.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::seconds (20)));

    const auto writer = detail::AppConfigFiles::acquire();
    std::atomic<bool> busyWriteStarted{false}, busyWriteGoes{false};
    writer->setFileWriter (
        [&] (const juce::File& target, const juce::String& text)
        {
            if (target == busyFile)
            {
                busyWriteStarted = true;
                while (!busyWriteGoes)
                    std::this_thread::sleep_for (1ms);
            }
            return detail::writeConfigText (target, text);
        });
    ConfigState state, busy;
    state.setAppConfigFile (watched, true);
    busy.setAppConfigFile (busyFile, false);
    runMessageLoopFor (100ms); // the watch has looked at the file

    busy.folder.set ("/other");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return busyWriteStarted.load(); }));
    state.seenWelcome.set (true);
    ASSERT_TRUE (watched.replaceWithText (R"(<APPCONFIG defaultRate="1" kitsFolder="/elsewhere"/>)"));
    ASSERT_TRUE (
        watched.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::seconds (10)));
    busyWriteGoes = true;

    EXPECT_TRUE (runMessageLoopUntil ([&] { return state.folder.get() == "/elsewhere"; }, 3s));
    EXPECT_TRUE (state.seenWelcome.get());
    EXPECT_EQ (onDisk (watched)["kitsFolder"].toString(), "/elsewhere");
    writer->setFileWriter (nullptr);
}

// Another process writes the file in the same second as this state's own write (its time differs
// only below the second): the watch still tells the two apart and the state takes the value up.
TEST_F (AppConfig, AChangeFromElsewhereInTheSecondOfTheOwnWriteIsTakenUp)
{
    const auto stamp = [] (const juce::File& f)
    {
        struct stat info
        {
        };
        return ::stat (f.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_mtim : timespec{};
    };
    ConfigState state;
    state.setAppConfigFile (file, true);
    state.seenWelcome.set (true);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return onDisk (file).hasProperty ("seenWelcome"); }));
    runMessageLoopFor (100ms); // the own write has been told
    const auto own = stamp (file);

    const auto staged = env.root().getChildFile ("staging/config.xml");
    ASSERT_TRUE (staged.getParentDirectory().createDirectory());
    ASSERT_TRUE (staged.replaceWithText (R"(<APPCONFIG seenWelcome="1" kitsFolder="/elsewhere"/>)"));
    const long apart = own.tv_nsec >= 500000000 ? -400000000 : 400000000;
    const timespec times[2] = {own, {own.tv_sec, own.tv_nsec + apart}};
    ASSERT_EQ (::utimensat (AT_FDCWD, staged.getFullPathName().toRawUTF8(), times, 0), 0);
    ASSERT_EQ (std::rename (staged.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);

    EXPECT_TRUE (runMessageLoopUntil ([&] { return state.folder.get() == "/elsewhere"; }, 3s));
}

TEST_F (AppConfig, AnUnreadableFileIsKeptAsBadAndReported)
{
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText ("kitsFolder=/x"));
    ConfigState state;
    juce::StringArray errors;
    state.onError = [&] (const juce::String& e) { errors.add (e); };
    state.setAppConfigFile (file, true);

    const auto bad = file.getSiblingFile ("config.xml.bad");
    EXPECT_EQ (bad.loadFileAsString(), "kitsFolder=/x");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return errors.size() == 1; }));
    EXPECT_TRUE (errors[0].startsWith (file.getFullPathName() + ": ")) << errors[0];
    EXPECT_TRUE (errors[0].contains ("config.xml.bad"));

    state.rate.set (22050);
    state.setAppConfigFile ({}, false); // unbinding waits for the write
    EXPECT_EQ ((int)onDisk (file)["defaultRate"], 22050);
    EXPECT_EQ (bad.loadFileAsString(), "kitsFolder=/x");
}

TEST_F (AppConfig, ADeeplyNestedFileIsKeptAsBadWithoutReachingTheParser)
{
    // About 300 KB of nested elements crashed every instance at start, and again at every start.
    std::string deep = "<APPCONFIG kitsFolder=\"/x\">";
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText (deep));

    juce::StringArray errors;
    test::runOnSmallStack (
        [&]
        {
            ConfigState state;
            state.onError = [&] (const juce::String& e) { errors.add (e); };
            state.setAppConfigFile (file, false);
            state.takeAppConfigError();
            EXPECT_EQ (state.folder.get(), "");
            state.rate.set (22050);
        });
    ASSERT_EQ (errors.size(), 1);
    EXPECT_EQ (errors[0],
               file.getFullPathName() + ": not a readable configuration file; kept as config.xml.bad");
    EXPECT_EQ (file.getSiblingFile ("config.xml.bad").loadFileAsString().toStdString(), deep);
    EXPECT_EQ ((int)onDisk (file)["defaultRate"], 22050);
}

TEST_F (AppConfig, ASpecialFileInPlaceOfTheConfigurationIsNeitherWaitedOnNorCopied)
{
    // A FIFO hung every instance at start; a link to /dev/zero or a sparse file filled the disk
    // with its copy.
    for (const auto& [what, make] : specialFiles())
    {
        file.getParentDirectory().deleteRecursively();
        ASSERT_TRUE (make (file)) << what;
        juce::StringArray errors;
        {
            ConfigState state;
            state.onError = [&] (const juce::String& e) { errors.add (e); };
            state.setAppConfigFile (file, false);
            state.takeAppConfigError();
            state.rate.set (22050);
            state.setAppConfigFile ({}, false); // unbinding waits for the write
        }
        const bool regular = juce::String (what).contains ("sparse");
        ASSERT_EQ (errors.size(), 1) << what;
        EXPECT_EQ (errors[0],
                   file.getFullPathName() + ": not a readable configuration file" +
                       (regular ? "; kept as config.xml.bad" : "; not a regular file, so not kept"));
        EXPECT_EQ (file.getSiblingFile ("config.xml.bad").exists(), regular) << what;
        EXPECT_EQ ((int)onDisk (file)["defaultRate"], 22050) << what;
    }
}

TEST_F (AppConfig, AFileWithMoreAttributesThanAnyConfigurationIsKeptAsBadBeforeTheNamesAreInterned)
{
    // 200,000 attributes (2.9 MB) took JUCE's parser and identifier pool over 20 s.
    std::string crowded = "<APPCONFIG";
    for (int i = 0; i < 200000; ++i)
        crowded += " a" + std::to_string (i) + "=\"1\"";
    crowded += "/>";
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText (crowded));

    juce::StringArray errors;
    {
        ConfigState state;
        state.onError = [&] (const juce::String& e) { errors.add (e); };
        state.setAppConfigFile (file, false);
        state.takeAppConfigError();
    }
    ASSERT_EQ (errors.size(), 1);
    EXPECT_EQ (errors[0],
               file.getFullPathName() + ": not a readable configuration file; kept as config.xml.bad");
}

TEST_F (AppConfig, ADeletedFileIsNotReloadedAndTheNextWriteRecreatesItFromMemory)
{
    ConfigState state;
    int reloads = 0;
    state.onAppConfigReloaded = [&] { ++reloads; };
    state.setAppConfigFile (file, true);
    state.folder.set ("/kits");
    state.reloadAppConfig(); // waits for the write
    ASSERT_TRUE (file.deleteFile());
    runMessageLoopFor (600ms);
    EXPECT_EQ (reloads, 0);
    EXPECT_EQ (state.folder.get(), "/kits");

    state.rate.set (32000);
    state.setAppConfigFile ({}, false);
    const auto tree = onDisk (file);
    EXPECT_EQ (tree["kitsFolder"].toString(), "/kits");
    EXPECT_EQ ((int)tree["defaultRate"], 32000);
}

//==================================================================================================
// Two processes writing different keys of one file at the same time lose none of them.
constexpr const char* helperFileVariable = "HALVEK_TEST_CONFIG_HELPER_FILE";
constexpr int keysPerProcess = 25;

void writeKeys (const juce::File& target, const char* prefix)
{
    State state ("TEST", 6, 1, 0);
    state.setAppConfigFile (target, true);
    for (int i = 0; i < keysPerProcess; ++i)
    {
        state.setValue (juce::String (prefix) + juce::String (i), traits (0, false), i);
        runMessageLoopFor (std::chrono::milliseconds (juce::Random::getSystemRandom().nextInt (15)));
    }
}

TEST (AppConfigHelperProcess, DISABLED_WriteKeys)
{
    // Runs only as the helper process started by the test below.
    const char* target = std::getenv (helperFileVariable);
    ASSERT_NE (target, nullptr);
    writeKeys (juce::File (target), "b");
}

TEST_F (AppConfig, TwoProcessesConvergeOnOneFileWithoutLosingKeys)
{
    ::setenv (helperFileVariable, file.getFullPathName().toRawUTF8(), 1);
    juce::ChildProcess helper;
    const auto self = juce::File ("/proc/self/exe").getLinkedTarget().getFullPathName();
    ASSERT_TRUE (helper.start (juce::StringArray{self, "--gtest_also_run_disabled_tests",
                                                 "--gtest_filter=AppConfigHelperProcess.DISABLED_WriteKeys"},
                               0));
    writeKeys (file, "a");
    const bool finished = helper.waitForProcessToFinish (30000);
    if (!finished)
        helper.kill();
    ::unsetenv (helperFileVariable);
    ASSERT_TRUE (finished);
    EXPECT_EQ (helper.getExitCode(), 0u);

    const auto tree = onDisk (file);
    for (const char* prefix : {"a", "b"})
        for (int i = 0; i < keysPerProcess; ++i)
            EXPECT_TRUE (tree.hasProperty (juce::String (prefix) + juce::String (i))) << prefix << i;

    // And a state bound afterwards sees both processes' values.
    State reader ("TEST", 6, 1, 0);
    reader.setAppConfigFile (file, false);
    EXPECT_EQ ((int)reader.appConfigTree()["b24"], 24);
    EXPECT_EQ ((int)reader.appConfigTree()["a24"], 24);
}
} // namespace
} // namespace halvek::test
