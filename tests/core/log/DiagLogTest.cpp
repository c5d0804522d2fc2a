// The diagnostics log: cut texts, ring overruns, the bounded history, lines reaching the file
// from an audio-like thread, and trimming of a file that grew too large.
#include "core/log/DiagLog.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <thread>

namespace halvek
{
namespace
{
const std::regex lineFormat (R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}  (.*)$)");

// The message part of a line, or nothing when the line does not have the exact format.
std::optional<std::string> messageOf (const juce::String& line)
{
    std::smatch match;
    const auto text = line.trimCharactersAtEnd ("\r").toStdString();
    if (!std::regex_match (text, match, lineFormat))
        return std::nullopt;
    return match[1].str();
}

juce::StringArray fileLines (const juce::File& file)
{
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());
    lines.removeEmptyStrings();
    return lines;
}

class DiagLogTest : public test::IsolatedTest
{
protected:
    juce::File logFile() const { return env.configHome().getChildFile ("Halvek/Kiru Vazez/diagnostics.log"); }
};
} // namespace

TEST_F (DiagLogTest, ALongTextIsStoredAsItsFirst159Bytes)
{
    DiagLog log;
    const std::string text (300, 'x');
    log.log ("%s", text.c_str());

    ASSERT_EQ (log.lines().size(), 1u);
    EXPECT_EQ (messageOf (log.lines().front()), std::string (159, 'x'));
}

TEST_F (DiagLogTest, AnOverrunKeepsTheNewestEventsAndCountsTheRest)
{
    DiagLog log;
    for (int i = 0; i < 1500; ++i)
        log.log ("event %d", i);

    const auto& lines = log.lines();
    ASSERT_EQ (lines.size(), 1024u);
    EXPECT_EQ (messageOf (lines.front()), "event 476");
    EXPECT_EQ (messageOf (lines.back()), "event 1499");
    EXPECT_EQ (log.lostEvents(), 476u);
    EXPECT_TRUE (log.historyText ("Log").startsWith ("Log\n(476 earlier entries dropped)\n\n"));
}

TEST_F (DiagLogTest, TheHistoryKeepsTheNewest4000Lines)
{
    DiagLog log;
    for (int i = 0; i < 4100; ++i)
    {
        log.log ("event %d", i);
        if (i % 500 == 499)
            log.lines();
    }
    const auto& lines = log.lines();
    ASSERT_EQ (lines.size(), 4000u);
    EXPECT_EQ (messageOf (lines.front()), "event 100");
    EXPECT_EQ (messageOf (lines.back()), "event 4099");
    EXPECT_EQ (log.lostEvents(), 0u);
    EXPECT_FALSE (log.historyText ("Log").contains ("dropped"));
}

TEST_F (DiagLogTest, OnlyLinesLoggedAfterTheFileIsSetReachIt)
{
    DiagLog log;
    log.log ("before the editor");
    log.lines();
    log.log ("also before, still in the ring");
    log.setFile (logFile());
    log.log ("after the editor opened");

    // The once-a-second timer hands the line to the background writer.
    ASSERT_TRUE (test::runMessageLoopUntil (
        [&] { return logFile().loadFileAsString().contains ("after the editor"); }));
    const auto lines = fileLines (logFile());
    EXPECT_EQ (lines.size(), 1);
    EXPECT_EQ (messageOf (lines[0]), "after the editor opened");
}

TEST_F (DiagLogTest, TheWriterRunsOnlyWhileLinesWaitAndALineStartsItAgain)
{
    DiagLog log;
    log.setFile (logFile());
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return !log.writerRuns(); }))
        << "with nothing to write the writer stops";

    // Logged on the message thread: the line itself starts the writer.
    log.log ("a line at rest");
    EXPECT_TRUE (log.writerRuns());
    ASSERT_TRUE (
        test::runMessageLoopUntil ([&] { return logFile().loadFileAsString().contains ("a line at rest"); }));
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return !log.writerRuns(); }));

    // Logged on another thread, which may not start a timer: the processor's tick starts it.
    std::thread ([&] { log.log ("from the audio thread"); }).join();
    test::runMessageLoopFor (std::chrono::milliseconds (50));
    EXPECT_FALSE (log.writerRuns());
    DiagLog::startPendingWrites();
    EXPECT_TRUE (log.writerRuns());
    ASSERT_TRUE (
        test::runMessageLoopUntil ([&] { return logFile().loadFileAsString().contains ("from the audio"); }));
    EXPECT_EQ (fileLines (logFile()).size(), 2);

    // A log without a file has nothing to write to.
    DiagLog unwritten;
    unwritten.log ("kept in the history only");
    DiagLog::startPendingWrites();
    EXPECT_FALSE (unwritten.writerRuns());
}

TEST_F (DiagLogTest, LinesFromAnAudioLikeThreadReachTheFileInOrder)
{
    constexpr int count = 5000;
    std::atomic<int> drainedUpTo{0};
    {
        DiagLog log;
        log.setFile (logFile());

        // Stands in for the audio callback: it never waits on a lock, it only keeps within the
        // ring's reach of the message thread, as a real callback's few lines a block do.
        std::thread audio (
            [&]
            {
                for (int i = 0; i < count; ++i)
                {
                    while (i - drainedUpTo.load() > 256)
                        std::this_thread::yield();
                    log.log ("block %d gain %.2f", i, i * 0.5);
                }
            });
        while (drainedUpTo.load() < count)
        {
            const auto head = (int)log.eventsLogged();
            log.writeInBackground();
            drainedUpTo = head;
            std::this_thread::yield();
        }
        audio.join();
        EXPECT_EQ (log.lostEvents(), 0u);
    } // the last lines are written by the destructor

    const auto lines = fileLines (logFile());
    ASSERT_EQ (lines.size(), count);
    for (int i = 0; i < count; ++i)
    {
        const auto expected = juce::String::formatted ("block %d gain %.2f", i, i * 0.5).toStdString();
        ASSERT_EQ (messageOf (lines[i]), expected) << "line " << i << ": " << lines[i];
    }
}

TEST_F (DiagLogTest, ConcurrentWritersNeverProduceTornLines)
{
    DiagLog log;
    constexpr int perThread = 20000;
    constexpr int writerCount = 8; // more writers than a small machine has cores: some stall mid-event

    std::vector<std::thread> writers;
    for (int t = 0; t < writerCount; ++t)
        writers.emplace_back (
            [&, t]
            {
                for (int i = 0; i < perThread; ++i)
                {
                    const char fill = char ('a' + (i + t) % 26);
                    const std::string body (40 + i % 60, fill);
                    log.log ("t%d %d %s", t, i, body.c_str());
                }
            });
    // Every line drained is checked unless the history dropped it before the next look.
    std::uint64_t seen = 0;
    std::array<int, writerCount> lastOf;
    lastOf.fill (-1);
    auto check = [&]
    {
        const auto& lines = log.lines();
        const auto trimmed = log.linesTrimmed();
        for (seen = std::max (seen, trimmed); seen < trimmed + lines.size(); ++seen)
        {
            const auto& line = lines[(std::size_t) (seen - trimmed)];
            const auto message = messageOf (line);
            ASSERT_TRUE (message.has_value()) << line;
            int t = -1, i = -1;
            char body[200]{};
            ASSERT_EQ (std::sscanf (message->c_str(), "t%d %d %199s", &t, &i, body), 3) << *message;
            const char fill = char ('a' + (i + t) % 26);
            ASSERT_EQ (std::string (body), std::string (40 + i % 60, fill)) << *message;
            ASSERT_GT (i, lastOf[(size_t)t]);
            lastOf[(size_t)t] = i;
        }
    };
    while (log.eventsLogged() < (std::uint64_t)writerCount * perThread)
        check();
    for (auto& writer : writers)
        writer.join();
    check();
    EXPECT_EQ (log.linesTrimmed() + log.lines().size() + log.lostEvents(),
               (std::uint64_t)writerCount * perThread);
}

TEST_F (DiagLogTest, AFileThatGrewTooLargeKeepsItsLastCharacters)
{
    // An old log just above the limit: numbered lines, so the kept tail can be checked.
    logFile().getParentDirectory().createDirectory();
    juce::MemoryOutputStream oldText;
    for (int i = 0; i * 16 <= DiagLog::trimAboveBytes; ++i)
        oldText << "old line " << juce::String (i).paddedLeft ('0', 6) << "\n"; // 16 bytes a line
    const auto old = oldText.toString();
    logFile().replaceWithText (old, false, false, "\n");

    {
        DiagLog log;
        log.setFile (logFile());
        log.log ("new line");
    }

    // The kept text is ASCII, so characters are bytes once the rewrite's "\r" are taken out.
    const auto content = logFile().loadFileAsString().toStdString();
    EXPECT_NE (content.find ("\r\n"), std::string::npos);
    std::string unified;
    std::copy_if (content.begin(), content.end(), std::back_inserter (unified),
                  [] (char c) { return c != '\r'; });
    ASSERT_EQ (unified.size(), (std::size_t)DiagLog::keepCharacters);
    ASSERT_TRUE (unified.ends_with ("  new line\n"));
    const auto lastLine = unified.substr (unified.rfind ('\n', unified.size() - 2) + 1);
    const auto whole = old.toStdString() + lastLine;
    EXPECT_EQ (whole.substr (whole.size() - unified.size()), unified);

    // Lines appended after the rewrite end with a plain line feed again.
    {
        DiagLog log;
        log.setFile (logFile());
        log.log ("later line");
    }
    EXPECT_TRUE (logFile().loadFileAsString().endsWith ("  later line\n"));
    EXPECT_FALSE (logFile().loadFileAsString().endsWith ("\r\n"));
}

TEST_F (DiagLogTest, TwoLogsOfOneProcessShareTheFileWithoutLosingLines)
{
    {
        DiagLog first, second;
        first.setFile (logFile());
        second.setFile (logFile());
        for (int round = 0; round < 20; ++round)
        {
            for (int i = 0; i < 200; ++i)
            {
                first.log ("first %d", round * 200 + i);
                second.log ("second %d", round * 200 + i);
            }
            first.writeInBackground();
            second.writeInBackground();
        }
    }
    int first = 0, second = 0;
    for (const auto& line : fileLines (logFile()))
    {
        const auto message = messageOf (line);
        ASSERT_TRUE (message.has_value()) << line;
        if (message->rfind ("first ", 0) == 0)
            EXPECT_EQ (*message, "first " + std::to_string (first++));
        else
            EXPECT_EQ (*message, "second " + std::to_string (second++));
    }
    EXPECT_EQ (first, 4000);
    EXPECT_EQ (second, 4000);
}

TEST_F (DiagLogTest, LogAllReachesEveryLiveLog)
{
    DiagLog first, second;
    DiagLog::logAll ("audio device %s stopped", "ALSA");
    for (auto* log : {&first, &second})
    {
        ASSERT_EQ (log->lines().size(), 1u);
        EXPECT_EQ (messageOf (log->lines().front()), "audio device ALSA stopped");
    }
}

TEST_F (DiagLogTest, AFileThatCannotBeOpenedIsSkipped)
{
    const auto blocker = env.root().getChildFile ("blocker");
    blocker.replaceWithText ("x");
    const auto folderInTheWay = env.root().getChildFile ("folder.log");
    folderInTheWay.createDirectory();

    for (const auto& target : {blocker.getChildFile ("diagnostics.log"), folderInTheWay})
    {
        DiagLog log;
        log.setFile (target);
        log.log ("nowhere to go");
        log.writeInBackground();
    }
    EXPECT_TRUE (folderInTheWay.isDirectory());
    EXPECT_EQ (blocker.loadFileAsString(), "x");
}
} // namespace halvek
