// Art decoding across threads: one decode per entry whoever asks, probes that never wait, and a
// skin of 200 strips decoded on workers while the message thread keeps its frame rate.
#include "skin/art/ArtDecoding.h"
#include "skin/art/DecodedArt.h"
#include "skin/model/SkinReader.h"
#include "tests/skin/art/ArtFiles.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <condition_variable>
#include <thread>

namespace halvek::drums::skin
{
namespace
{
using Clock = std::chrono::steady_clock;

// Sanitized builds run about ten times slower and stop threads for their own bookkeeping.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int slowdown = 10;
#elif defined(__has_feature)
  #if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
constexpr int slowdown = 10;
  #else
constexpr int slowdown = 1;
  #endif
#else
constexpr int slowdown = 1;
#endif

class ArtThreads : public test::IsolatedTest
{
protected:
    juce::File writeStrip (const std::string& name, int width, int height) const
    {
        const auto file = env.root().getChildFile (name);
        test::writeBytes (file, test::pngBytes (test::gradientStrip (width, height)));
        return file;
    }
};

TEST_F (ArtThreads, TwoThreadsAskingForOneEntryGetTheSameDecodedImage)
{
    const Art art { writeStrip ("a.png", 64, 512), 4, false, std::make_shared<DecodedArt>() };
    juce::Image first, second;
    std::thread a ([&] { first = DecodedArt::image (art); });
    std::thread b ([&] { second = DecodedArt::image (art); });
    a.join();
    b.join();
    ASSERT_TRUE (first.isValid());
    EXPECT_EQ (first.getPixelData(), second.getPixelData());
}

TEST_F (ArtThreads, ProbesDoNotWaitForAnEntryAnotherThreadHolds)
{
    Skin skin;
    skin.images["a"] = Art { writeStrip ("a.png", 8, 8), 1, false, std::make_shared<DecodedArt>() };
    const auto& art = skin.images["a"];
    ASSERT_TRUE (DecodedArt::image (art).isValid());

    std::mutex gate;
    std::condition_variable changed;
    bool holding = false, letGo = false;
    std::thread holder ([&]
                        {
                            const std::lock_guard entry (art.decoded->mutex);
                            std::unique_lock lock (gate);
                            holding = true;
                            changed.notify_all();
                            changed.wait (lock, [&] { return letGo; });
                        });
    {
        std::unique_lock lock (gate);
        ASSERT_TRUE (changed.wait_for (lock, std::chrono::seconds (20), [&] { return holding; }));
    }
    EXPECT_FALSE (DecodedArt::isDecoded (art));
    releaseUnusedArt (skin, {}); // skips the busy entry
    {
        const std::lock_guard lock (gate);
        letGo = true;
    }
    changed.notify_all();
    holder.join();
    EXPECT_TRUE (DecodedArt::isDecoded (art));
}

TEST_F (ArtThreads, DecodeArtDecodesTheNamedEntriesInParallel)
{
    Skin skin;
    const auto file = writeStrip ("s.png", 16, 64);
    for (int i = 0; i < 20; ++i)
        skin.images["s" + std::to_string (i)] = Art { file, 4, false, std::make_shared<DecodedArt>() };
    ArtNames names { "nowhere" };
    for (int i = 0; i < 10; ++i)
        names.insert ("s" + std::to_string (i));
    decodeArt (skin, names);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (DecodedArt::isDecoded (skin.images["s" + std::to_string (i)]), i < 10) << i;
}

// Calls itself on the message thread at 60 Hz, probing the art as the skin view does, and
// measures its own work and the gaps between its calls.
class FrameProbe : private juce::Timer
{
public:
    explicit FrameProbe (const Skin& s) : skin (s)
    {
        for (const auto& [name, art] : skin.images)
            keep.insert (name);
        last = Clock::now();
        startTimerHz (60);
    }
    ~FrameProbe() override { stopTimer(); }

    Clock::duration longestWork {};
    Clock::duration longestGap {};
    int ticks = 0;

private:
    void timerCallback() override
    {
        const auto start = Clock::now();
        longestGap = std::max (longestGap, start - last);
        // Read beside the decoders for the race check; the count itself is not needed.
        [[maybe_unused]] int decoded = 0;
        for (const auto& [name, art] : skin.images)
            decoded += DecodedArt::isDecoded (art) ? 1 : 0;
        releaseUnusedArt (skin, keep);
        last = Clock::now();
        longestWork = std::max (longestWork, last - start);
        ++ticks;
    }

    const Skin& skin;
    ArtNames keep;
    Clock::time_point last;
};

TEST_F (ArtThreads, TwoHundredStripsDecodeOnWorkersWhileTheMessageThreadKeepsItsFrames)
{
    // One strip encoded once, named by 200 images of a page.
    const auto strip = test::pngBytes (test::gradientStrip (64, 2048));
    const auto folder = env.root().getChildFile ("skin");
    std::string images, elements;
    for (int i = 0; i < 200; ++i)
    {
        const auto name = "s" + std::to_string (i);
        test::writeBytes (folder.getChildFile (name + ".png"), strip);
        images += (i == 0 ? "" : ",") + ("\"" + name + "\":{\"file\":\"" + name + ".png\",\"frames\":16}");
        elements += (i == 0 ? "" : ",") + ("{\"type\":\"image\",\"image\":\"" + name + "\"}");
    }
    folder.getChildFile ("skin.json")
        .replaceWithText (R"({"format":"halvek-skin","canvas":[800,600],"images":{)" + images
                          + R"(},"pages":[{"id":"main","elements":[)" + elements + "]}]}");
    const auto result = loadSkin (folder.getChildFile ("skin.json"));
    ASSERT_TRUE (result.messages.empty()) << result.messages[0];
    ASSERT_EQ (result.skin.images.size(), 200u);

    FrameProbe probe (result.skin);
    std::atomic<bool> done { false };
    std::thread loader ([&]
                        {
                            predecodeVisible (result.skin, { "main" });
                            done = true;
                        });
    const bool finished = test::runMessageLoopUntil ([&] { return done.load(); }, std::chrono::seconds (120));
    loader.join();
    ASSERT_TRUE (finished);
    test::runMessageLoopUntil ([&] { return probe.ticks >= 3; });

    for (const auto& [name, art] : result.skin.images)
    {
        ASSERT_TRUE (DecodedArt::isDecoded (art)) << name;
        const auto image = DecodedArt::image (art);
        ASSERT_TRUE (image.isValid()) << name;
        EXPECT_EQ (image.getWidth(), 64);
        EXPECT_EQ (image.getHeight(), 2048);
    }
    // A frame is 16.7 ms. The probe's own work never waits for a decode (about 50 us); the bounds
    // leave room for a loaded or sanitized machine preempting the message thread, while decoding
    // the strips there would stall it for the whole decode (over a second of work).
    using std::chrono::milliseconds;
    std::printf ("longest probe work %lld us, longest gap %lld us, %d ticks\n",
                 (long long) std::chrono::duration_cast<std::chrono::microseconds> (probe.longestWork).count(),
                 (long long) std::chrono::duration_cast<std::chrono::microseconds> (probe.longestGap).count(), probe.ticks);
    EXPECT_LT (probe.longestWork, milliseconds (50) * slowdown);
    EXPECT_LT (probe.longestGap, milliseconds (400) * slowdown);
}
} // namespace
} // namespace halvek::drums::skin
