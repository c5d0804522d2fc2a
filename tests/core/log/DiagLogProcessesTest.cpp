// Two processes append to one "diagnostics.log" and trim it; the lock per file keeps every line
// that should survive. The second process is this test program, started again as a helper.
#include "core/log/DiagLog.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <regex>

namespace halvek
{
namespace
{
constexpr const char* sharedLogVariable = "HALVEK_TEST_SHARED_LOG";
constexpr int batches = 30;
constexpr int linesPerBatch = 400; // together well past the trim size, so both processes trim

juce::File progressFile (const juce::File& log, const char* tag)
{
    return log.getSiblingFile (log.getFileName() + "." + tag + ".progress");
}

int progressOf (const juce::File& log, const char* tag)
{
    const auto file = progressFile (log, tag);
    return file.existsAsFile() ? file.loadFileAsString().getIntValue() : -1;
}

// Writes numbered lines under a tag in batches and keeps in step with the other process (never
// more than one batch ahead), so that the two append and trim the file at the same time. Each
// batch is handed to the background writer as the timer would, and its log is then closed, which
// writes what is left: a batch is in the file before the other process hears of it. False when
// the other process stops answering.
bool writeTaggedLines (const juce::File& file, const char* tag, const char* otherTag)
{
    file.getParentDirectory().createDirectory();
    for (int batch = 0; batch < batches; ++batch)
    {
        for (int wait = 0; progressOf (file, otherTag) < batch - 1; ++wait)
        {
            if (wait > 60000)
                return false;
            juce::Thread::sleep (1);
        }
        {
            DiagLog log;
            log.setFile (file);
            for (int i = batch * linesPerBatch; i < (batch + 1) * linesPerBatch; ++i)
            {
                log.log ("%s %05d padding to make the lines a little longer", tag, i);
                if (i % 100 == 99)
                    log.writeInBackground();
            }
        }
        progressFile (file, tag).replaceWithText (juce::String (batch));
    }
    return true;
}
} // namespace

// Run only as the helper process of the test below.
TEST (DiagLogProcesses, DISABLED_HelperAppendsTaggedLines)
{
    const char* path = std::getenv (sharedLogVariable);
    if (path == nullptr)
        GTEST_SKIP() << "started only by TwoProcessesShareTheFileWithoutLosingLines";
    EXPECT_TRUE (writeTaggedLines (juce::File (path), "helper", "parent"));
}

using DiagLogProcessesTest = test::IsolatedTest;

TEST_F (DiagLogProcessesTest, TwoProcessesShareTheFileWithoutLosingLines)
{
    const auto logFile = env.configHome().getChildFile ("Halvek/Kiru Vazez/diagnostics.log");
    ::setenv (sharedLogVariable, logFile.getFullPathName().toRawUTF8(), 1);

    juce::ChildProcess helper;
    const auto started = helper.start (
        juce::StringArray { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                            "--gtest_also_run_disabled_tests",
                            "--gtest_filter=DiagLogProcesses.DISABLED_HelperAppendsTaggedLines" },
        0);
    ::unsetenv (sharedLogVariable);
    ASSERT_TRUE (started);

    EXPECT_TRUE (writeTaggedLines (logFile, "parent", "helper"));

    if (! helper.waitForProcessToFinish (120000))
    {
        helper.kill();
        FAIL() << "the helper process did not finish in time";
    }
    ASSERT_EQ (helper.getExitCode(), 0u);

    // Trims cut from the front only, so each process's surviving lines must run without a gap up
    // to its last line. The first line may be the cut end of an older one.
    juce::StringArray lines;
    lines.addLines (logFile.loadFileAsString());
    lines.removeEmptyStrings();
    ASSERT_GT (lines.size(), 1);
    lines.remove (0);

    const std::regex format (R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}  (parent|helper) (\d{5}) padding to make the lines a little longer\r?$)");
    std::map<std::string, int> last;
    for (const auto& line : lines)
    {
        std::smatch match;
        const auto text = line.toStdString();
        ASSERT_TRUE (std::regex_match (text, match, format)) << text;
        const auto tag = match[1].str();
        const int number = std::stoi (match[2].str());
        if (last.contains (tag))
        {
            ASSERT_EQ (number, last[tag] + 1) << tag << " lost lines before " << text;
        }
        last[tag] = number;
    }
    EXPECT_EQ (last["parent"], batches * linesPerBatch - 1);
    EXPECT_EQ (last["helper"], batches * linesPerBatch - 1);
    EXPECT_LE (logFile.getSize(), DiagLog::trimAboveBytes + 200000);
}
} // namespace halvek
