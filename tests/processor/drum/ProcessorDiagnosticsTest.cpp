// The processor's diagnostics with the message loop running: the log reaches the product's
// "diagnostics.log" once an editor has opened, the 10 Hz timer outlives a tick step that throws
// and is timed by the tick probe, and a failed write of the shared settings is told and logged.
#include "tests/processor/drum/TestDrumProcessor.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestEnvironment.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace halvek::drums::testing
{
namespace
{
// A product whose tick hook throws at its first call and takes 300 ms at its second.
class TroubledProcessor : public TestDrumProcessor
{
public:
    TroubledProcessor() : TestDrumProcessor (testProduct()) {}

    std::atomic<int> productTicks{0};

protected:
    void productTick() override
    {
        const int call = ++productTicks;
        if (call == 1)
            throw std::runtime_error ("the product's tick broke");
        if (call == 2)
            std::this_thread::sleep_for (std::chrono::milliseconds (300));
    }
};

bool contains (const std::deque<juce::String>& lines, const juce::String& text)
{
    return std::any_of (lines.begin(), lines.end(), [&] (const juce::String& line) { return line.contains (text); });
}

using ProcessorDiagnostics = halvek::test::IsolatedTest;

TEST_F (ProcessorDiagnostics, AfterTheEditorOpensTheLogLinesReachTheDiagnosticsFileInTheProductsFolder)
{
    const auto file = env.configHome().getChildFile ("Halvek/Kiru Vazez/diagnostics.log");
    {
        TestDrumProcessor processor (testProduct());
        processor.log_.log ("before the editor");
        processor.editorOpened ("test editor");
        processor.log_.log ("after the editor");
        // The once-a-second writer hands the lines to the background pool.
        EXPECT_TRUE (test::runMessageLoopUntil (
            [&] { return file.loadFileAsString().contains ("after the editor"); }, std::chrono::seconds (10)));
        processor.log_.log ("at the end");
    }
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.contains ("editor opened: test editor")) << text;
    EXPECT_TRUE (text.contains ("at the end")) << "the last lines are written as the processor goes";
    EXPECT_FALSE (text.contains ("before the editor")) << "the file starts with the editor";
}

TEST_F (ProcessorDiagnostics, ATickStepThatThrowsIsLoggedAndTheNextTicksRunAndATickTooSlowIsReported)
{
    TroubledProcessor processor;
    processor.editorOpened ("test editor");
    EXPECT_TRUE (test::runMessageLoopUntil ([&] { return processor.productTicks.load() >= 4; },
                                            std::chrono::seconds (20)));
    const auto& lines = processor.log_.lines();
    EXPECT_TRUE (contains (lines, "tick failed: the product's tick broke"));
    EXPECT_TRUE (contains (lines, "processor tick took"));
}
TEST_F (ProcessorDiagnostics, AFailedWriteOfTheSharedSettingsIsToldAndLoggedAndTheValueStays)
{
    // A file where the configuration's folder belongs: no write can succeed, whoever runs the test.
    const auto blocker = env.root().getChildFile ("blocked");
    ASSERT_TRUE (blocker.replaceWithText ("a file where a folder should be"));
    const auto unwritable = blocker.getChildFile ("config.xml");
    ::setenv ("HALVEK_VAZEZ_APP_CONFIG", unwritable.getFullPathName().toRawUTF8(), 1);

    TestDrumProcessor processor (testProduct());
    processor.state_.sampleFolders.set ("/samples");
    const auto told = [&]
    {
        const auto queued = processor.notices_.queued();
        return std::any_of (queued.begin(), queued.end(),
                            [] (const Notice& n) { return n.key == "config-save"; });
    };
    ASSERT_TRUE (test::runMessageLoopUntil (told, std::chrono::seconds (10)));
    const auto queued = processor.notices_.queued();
    const auto notice =
        *std::find_if (queued.begin(), queued.end(), [] (const Notice& n) { return n.key == "config-save"; });
    EXPECT_EQ (notice.title, "Settings not saved");
    EXPECT_TRUE (notice.message.contains (unwritable.getFullPathName())) << notice.message;
    const auto& lines = processor.log_.lines();
    EXPECT_TRUE (contains (lines, "config: Couldn't write " + unwritable.getFullPathName()));
    EXPECT_TRUE (contains (lines, "notice sev=1 [config-save] Settings not saved"));
    EXPECT_EQ (processor.state_.sampleFolders.get(), "/samples") << "the value stays in effect";
}
} // namespace
} // namespace halvek::drums::testing
