// A test audio thread: plays host blocks on a thread of its own until stopped, a kick every eighth
// block, counting what processBlock allocates.
#pragma once

#include "processor/drum/DrumProcessor.h"
#include "tests/sampler/render/RenderFixture.h"
#include "tests/support/alloc/AllocationCounter.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace halvek::drums::testing
{
class AudioThread
{
public:
    explicit AudioThread (DrumProcessor& p) : processor (p), thread ([this] { run(); }) {}
    ~AudioThread()
    {
        stop = true;
        thread.join();
    }

    std::atomic<int> blocks{0}, allocations{0};

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 256);
        juce::MidiBuffer midi;
        midi.ensureSize (1024);
        while (!stop)
        {
            midi.clear();
            const std::uint8_t kick[] = {0x90, (std::uint8_t)sampler::testing::RenderKit::kickNote, 100};
            if (blocks % 8 == 0)
                midi.addEvent (kick, 3, 17);
            allocations +=
                (int)halvek::test::countAllocations ([&] { processor.processBlock (buffer, midi); }).total();
            ++blocks;
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    }

    DrumProcessor& processor;
    std::atomic<bool> stop{false};
    std::thread thread;
};
} // namespace halvek::drums::testing
