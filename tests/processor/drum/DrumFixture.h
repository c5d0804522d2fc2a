// A drum processor driven headless through processBlock: the render tests' generated kit loaded
// into a published kit, host blocks of any size, MIDI at frame positions, and the allocation
// counter around every callback.
#pragma once

#include "host/kits/KitLoadJob.h"
#include "tests/processor/drum/TestDrumProcessor.h"
#include "tests/sampler/render/RenderFixture.h"
#include "tests/support/alloc/AllocationCounter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace halvek::drums::testing
{
using sampler::testing::Json;
using sampler::testing::RenderKit;

// Reads the kit the render fixture wrote and builds its engine at `rate`, as a kit load would.
// With `deferTakeLoads` the takes wait for a measure thread, which nothing starts here.
inline std::unique_ptr<LoadedKit> loadKit (const std::string& kitPath, double rate,
                                           bool deferTakeLoads = false)
{
    auto loaded = std::make_unique<LoadedKit> (sampler::readKit (kitPath, nullptr));
    loaded->variantChoices = chooseVariants (loaded->kit, {}); // every piece plays its default variant
    sampler::SamplePool::Settings poolSettings;
    auto pool = std::make_unique<sampler::SamplePool> (poolSettings);
    sampler::Engine::Settings settings;
    settings.sampleRate = rate;
    settings.deferTakeLoads = deferTakeLoads;
    settings.streamSlots = 32;
    settings.buildTables = false; // as a kit load: the processor builds the tables it plays with
    auto engine = std::make_unique<sampler::Engine> (loaded->kit, *pool, settings);
    sampler::Engine::selectMapping (engine->triggerState, 0);
    loaded->attachEngine (std::move (pool), std::move (engine));
    loaded->measuringEnded = !deferTakeLoads; // loaded up front: nothing left to measure
    return loaded;
}

struct HostEvent
{
    std::int64_t frame; // from the start of the run
    std::uint8_t status, data1, data2;
};

inline HostEvent noteOn (std::int64_t frame, int note, int velocity)
{
    return {frame, 0x90, (std::uint8_t)note, (std::uint8_t)velocity};
}

// A host play head whose transport and tempo the test sets.
struct TestPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (playing);
        info.setBpm (bpm);
        info.setTimeInSeconds (seconds);
        return info;
    }

    bool playing = false;
    double bpm = 120.0;
    double seconds = 3.5;
};

class DrumProcessorTest : public halvek::test::IsolatedTest
{
protected:
    // Writes the kit files (the render fixture's own engine is not made: the processor's engines
    // are the only ones, so only they build interpolation tables).
    void SetUp() override { files = std::make_unique<RenderKit> (env, 16384, false); }

    std::string kitPath() const
    {
        return env.root().getChildFile ("kit.json").getFullPathName().toStdString();
    }

public:
    // "<kits>/<name>/<name>.json" with the render kit's pieces, its own copy of the samples and
    // the start preset "Start".
    void writeKit (const std::string& name, const std::function<void (Json&)>& edit)
    {
        auto json = RenderKit::document();
        json["name"] = name;
        json["startPreset"] = "Start";
        edit (json);
        const auto folder = env.kitsFolder().getChildFile (juce::String (name));
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (env.root().getChildFile ("Samples").copyDirectoryTo (folder.getChildFile ("Samples")));
        sampler::testing::writeTextFile (kitFile (name).toStdString(), json.dump (2));
    }

    juce::String kitFile (const std::string& name) const
    {
        return env.kitsFolder()
            .getChildFile (juce::String (name))
            .getChildFile (juce::String (name) + ".json")
            .getFullPathName();
    }

protected:
    // A processor of `stereo` stereo and `mono` mono outputs; the outputs past the main pair are
    // switched on unless `extrasOn` is false.
    std::unique_ptr<TestDrumProcessor> makeProcessor (int blockSize, double rate = RenderKit::rate,
                                                      int stereo = 1, int mono = 0, bool extrasOn = true)
    {
        auto processor = std::make_unique<TestDrumProcessor> (testProduct (stereo, mono));
        if (extrasOn)
            processor->enableAllBuses();
        // Humanized levels vary from hit to hit; the tests compare exact levels.
        processor->parameters.humanize->setValueNotifyingHost (0.0f);
        // Offline: the streamed tails are waited for, so the output does not depend on timing.
        processor->setNonRealtime (true);
        processor->prepareToPlay (rate, blockSize);
        return processor;
    }

    void publish (DrumProcessor& processor, double rate = RenderKit::rate, bool deferTakeLoads = false)
    {
        kits.push_back (loadKit (kitPath(), rate, deferTakeLoads));
        processor.kits.publish (kits.back().get());
    }

    // Runs `frames` frames in host blocks of `blockSize`; answers every host channel, run end to
    // end. `beforeBlock` is called with the first frame of each block.
    std::vector<std::vector<float>> run (DrumProcessor& processor, int frames, int blockSize,
                                         std::vector<HostEvent> events = {},
                                         const std::function<void (std::int64_t)>& beforeBlock = {})
    {
        const int channels = processor.getTotalNumOutputChannels();
        std::vector<std::vector<float>> out ((std::size_t)channels);
        for (auto& channel : out)
            channel.reserve ((std::size_t)frames);
        juce::AudioBuffer<float> buffer (channels, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        for (std::int64_t start = 0; start < frames; start += blockSize)
        {
            const int n = (int)std::min<std::int64_t> (blockSize, frames - start);
            if (beforeBlock)
                beforeBlock (start);
            midi.clear();
            for (const auto& e : events)
                if (e.frame >= start && e.frame < start + n)
                {
                    const std::uint8_t bytes[] = {e.status, e.data1, e.data2};
                    midi.addEvent (bytes, juce::MidiMessage::getMessageLengthFromFirstByte (e.status),
                                   (int)(e.frame - start));
                }
            buffer.setSize (channels, n, false, false, true);
            const auto counted =
                halvek::test::countAllocations ([&] { processor.processBlock (buffer, midi); });
            EXPECT_EQ (counted.total(), 0) << "processBlock allocated in the block at frame " << start;
            for (int c = 0; c < channels; ++c)
                out[(std::size_t)c].insert (out[(std::size_t)c].end(), buffer.getReadPointer (c),
                                            buffer.getReadPointer (c) + n);
        }
        return out;
    }

    std::unique_ptr<RenderKit> files;
    std::vector<std::unique_ptr<LoadedKit>> kits;
};

// Two stems of one kick take (a mono bus and a stereo bus) meet in the master's left channel.
inline float kickLevel (int layer, int take)
{
    return 2.0f * sampler::testing::takeLevel (layer, take);
}
// Frames where the output jumps up: the onsets of hits (the fixture's samples are flat).
inline std::vector<std::int64_t> onsets (const std::vector<float>& left)
{
    std::vector<std::int64_t> found;
    float previous = 0.0f;
    for (std::size_t f = 0; f < left.size(); ++f)
    {
        if (left[f] - previous > 0.1f)
            found.push_back ((std::int64_t)f);
        previous = left[f];
    }
    return found;
}
} // namespace halvek::drums::testing
