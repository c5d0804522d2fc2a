// A kit host beside a drum processor whose render runs on a thread of its own for the whole test,
// counting what every processBlock allocates, with the render fixture's generated kit on disk
// under two paths and a watch on where and when kits are destroyed.
#pragma once

#include "host/kits/KitHost.h"
#include "tests/processor/drum/TestDrumProcessor.h"
#include "tests/sampler/render/RenderFixture.h"
#include "tests/support/alloc/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace halvek::drums::testing
{
// Plays host blocks with a kick every eighth block until destroyed.
class RenderThread
{
public:
    static constexpr int blockSize = 256;

    explicit RenderThread (DrumProcessor& p) : processor (p), thread ([this] { run(); }) {}
    ~RenderThread()
    {
        stop.store (true);
        thread.join();
    }

    std::atomic<std::int64_t> blocks{0}, allocations{0};
    std::atomic<float> peak{0.0f};

private:
    void run()
    {
        const int channels = processor.getTotalNumOutputChannels();
        juce::AudioBuffer<float> buffer (channels, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (1024);
        for (std::int64_t n = 0; !stop.load(); ++n)
        {
            midi.clear();
            if (n % 8 == 0)
                midi.addEvent (
                    juce::MidiMessage::noteOn (1, sampler::testing::RenderKit::kickNote, (juce::uint8)100),
                    0);
            const auto counted =
                halvek::test::countAllocations ([&] { processor.processBlock (buffer, midi); });
            allocations.fetch_add (counted.total());
            const float level = buffer.getMagnitude (0, 0, blockSize);
            if (level > peak.load())
                peak.store (level);
            blocks.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    }

    DrumProcessor& processor;
    std::atomic<bool> stop{false};
    std::thread thread;
};

// Where kits die: on the host's reaper thread or elsewhere, and whether the render announced the
// kit at that moment.
struct KitDeaths
{
    static inline std::atomic<KitHost*> host{nullptr};
    static inline std::atomic<DrumProcessor*> processor{nullptr};
    static inline std::atomic<int> onReaper{0}, elsewhere{0}, whileAnnounced{0};

    static void record (const LoadedKit& kit)
    {
        if (auto* h = host.load())
            (h->isReaperThread() ? onReaper : elsewhere).fetch_add (1);
        if (auto* p = processor.load(); p != nullptr && p->kits.isInUse (&kit))
            whileAnnounced.fetch_add (1);
    }
};

class KitHostTest : public halvek::test::IsolatedTest
{
protected:
    void SetUp() override
    {
        files = std::make_unique<sampler::testing::RenderKit> (env);
        kitA = env.root().getChildFile ("kit.json").getFullPathName().toStdString();
        kitB = env.root().getChildFile ("kitB.json").getFullPathName().toStdString();
        ASSERT_TRUE (juce::File (kitA).copyFileTo (juce::File (kitB)));

        processor = std::make_unique<TestDrumProcessor> (testProduct());
        processor->prepareToPlay (sampler::testing::RenderKit::rate, RenderThread::blockSize);
        host = std::make_unique<KitHost> (processor->kits);
        host->onLoaded = [this] (const std::string& path, bool ok)
        {
            loads.emplace_back (path, ok);
            statusWhenReported.push_back (host->status.load());
        };
        host->onChange = [this] { ++changes; };
        KitDeaths::onReaper = 0;
        KitDeaths::elsewhere = 0;
        KitDeaths::whileAnnounced = 0;
        KitDeaths::host = host.get();
        KitDeaths::processor = processor.get();
        LoadedKit::setDestroyHook (&KitDeaths::record);
        render = std::make_unique<RenderThread> (*processor);
    }

    void TearDown() override
    {
        // The host goes while the render still plays: teardown must wait for the render to let go.
        KitDeaths::host = nullptr;
        host.reset();
        render.reset();
        LoadedKit::setDestroyHook (nullptr);
        KitDeaths::processor = nullptr;
        EXPECT_EQ (LoadedKit::liveCount(), 0);
        EXPECT_EQ (KitDeaths::whileAnnounced.load(), 0);
        processor.reset();
    }

    // Polls as the message thread's tick would, until `done` holds; false after the limit.
    bool pollUntil (const std::function<bool()>& done, double seconds = 60.0)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
        while (std::chrono::steady_clock::now() < limit)
        {
            host->poll();
            if (done())
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        return false;
    }

    bool settled()
    {
        return pollUntil ([this] { return host->status.load() != KitHost::loadingKit; });
    }

    // The render's allocations so far; the render must also have played while the test ran.
    void expectRenderClean()
    {
        EXPECT_GT (render->blocks.load(), 0);
        EXPECT_EQ (render->allocations.load(), 0) << "processBlock allocated on the render thread";
    }

    std::unique_ptr<sampler::testing::RenderKit> files;
    std::string kitA, kitB;
    std::unique_ptr<DrumProcessor> processor;
    std::unique_ptr<KitHost> host;
    std::unique_ptr<RenderThread> render;
    std::vector<std::pair<std::string, bool>> loads;
    std::vector<std::int32_t> statusWhenReported;
    int changes = 0;
};
} // namespace halvek::drums::testing
