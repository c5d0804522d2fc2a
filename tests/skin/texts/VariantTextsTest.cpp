// The variant a piece menu and "piece:<id>.variant" expressions show while variant loads queue up
// on a processor playing the variant kit: the loaded variant, then the running job's, then the
// newest queued request's.
#include "skin/texts/StateTexts.h"
#include "tests/processor/drum/DrumFixture.h"
#include "tests/processor/drum/SettleKit.h"
#include "tests/processor/drum/VariantKit.h"

#include <chrono>
#include <future>

namespace halvek::drums::testing
{
namespace
{
using VariantTextsTest = DrumProcessorTest;

// Ticks as the timer would until the surface has no piece job running or queued.
bool jobsSettle (DrumProcessor& processor)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    while (std::chrono::steady_clock::now() < limit)
    {
        processor.tick();
        if (processor.surface.runningJob() == nullptr && processor.surface.queuedRequests().empty())
            return true;
        juce::Thread::sleep (5);
    }
    return false;
}

TEST_F (VariantTextsTest, AQueuedVariantShowsBeforeTheOneLoading)
{
    const auto folder = env.root().getChildFile ("variantkit");
    ASSERT_TRUE (folder.createDirectory());
    const auto kitPath = VariantKit::write (folder.getFullPathName().toStdString());
    auto processor = makeProcessor (512, VariantKit::rate);
    processor->loadKit (juce::String (kitPath));
    ASSERT_TRUE (settleKit (*processor)) << processor->kitHost_.lastError();
    ASSERT_TRUE (jobsSettle (*processor));
    auto& surface = processor->surface;
    const auto variant = [&] { return skin::stateText (surface, "piece:snare.variant", {}); };
    EXPECT_EQ (variant(), "std");

    // Holds the piece jobs until opened; opens on every way out, so a failed check never leaves a
    // job waiting for ever.
    struct Gate
    {
        std::promise<void> promise;
        bool opened = false;
        void open()
        {
            if (!std::exchange (opened, true))
                promise.set_value();
        }
        ~Gate() { open(); }
    } gate;
    surface.pieceJobSeam = [held = gate.promise.get_future().share()] (const PieceJob&) { held.wait(); };
    ASSERT_TRUE (surface.chooseVariant ("snare", "soft"));
    ASSERT_NE (surface.runningJob(), nullptr);
    EXPECT_EQ (variant(), "soft") << "the variant being loaded";

    ASSERT_TRUE (surface.chooseVariant ("snare", "std"));
    ASSERT_FALSE (surface.queuedRequests().empty());
    EXPECT_EQ (variant(), "std") << "the newest queued request";
    EXPECT_EQ (skin::currentVariant (surface, "kick"), "std") << "another piece keeps its own";
    EXPECT_EQ (skin::currentVariant (surface, "gone"), "");

    gate.open();
    ASSERT_TRUE (jobsSettle (*processor));
    EXPECT_EQ (variant(), "std");
    EXPECT_EQ (skin::variantNameAt (surface, VariantKit::snare, 1), "soft");
    EXPECT_EQ (skin::variantNameAt (surface, VariantKit::snare, 2), "");
    EXPECT_EQ (skin::variantNameAt (surface, VariantKit::snare, -1), "");
}
} // namespace
} // namespace halvek::drums::testing
