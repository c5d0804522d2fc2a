// Whole processors in a fresh home over a generated kit with a snare in two variants of different
// levels and a user piece: kit loads through the processor's own kit host, ticked on this thread
// as the timer would until the kit and every piece job have settled.
#pragma once

#include "tests/processor/drum/DrumFixture.h"
#include "tests/processor/drum/SettleKit.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace halvek::drums::testing
{
class SnarePadKitTest : public DrumProcessorTest
{
protected:
    static constexpr int snareNote = 38, padNote = 41;
    static constexpr float stdLevel = 0.25f, softLevel = 0.125f, userLevel = 0.5f;

    void SetUp() override
    {
        DrumProcessorTest::SetUp();
        namespace fs = std::filesystem;
        const fs::path root = env.root().getFullPathName().toStdString();
        auto document = RenderKit::document();
        document["name"] = "Snare Pad Kit";
        document["pieces"].push_back (sampler::testing::pieceJson (
            "snare", "snare", {{"s_close", "close"}, {"s_oh", "oh"}}, {"std", "soft"}, 1, 1));
        document["pieces"].push_back (
            sampler::testing::pieceJson ("pad", "user", {{"p_close", "close"}}, {}));
        document["triggers"].push_back (sampler::testing::triggerJson ("snare", "snare"));
        // A user piece takes its articulations from the triggers' layer entries that name it.
        auto pad = sampler::testing::triggerJson ("pad", "pad");
        pad["layer"] = {{"piece", "pad"}, {"articulation", "hit"}, {"alteration", "a"}};
        document["triggers"].push_back (pad);
        document["mappings"][0]["notes"]["snare"] = {snareNote};
        document["mappings"][0]["notes"]["pad"] = {padNote};
        snarePadKit = (root / "snarepad.json").string();
        sampler::testing::writeTextFile (snarePadKit, document.dump (2));

        sampler::testing::WavSpec spec;
        spec.bits = 24;
        spec.rate = RenderKit::rate;
        for (const auto& [variant, level] : {std::pair{"std", stdLevel}, std::pair{"soft", softLevel}})
            for (const char* stem : {"s_close", "s_oh"})
            {
                const auto path =
                    root / "Samples" / "snare" / variant / (std::string ("v1_r1_") + stem + ".wav");
                fs::create_directories (path.parent_path());
                sampler::testing::writeWav (path.string(), {std::vector<float> (4800, level)}, spec);
            }
        userWav = (root / "user.wav").string();
        sampler::testing::writeWav (userWav, {std::vector<float> (2400, userLevel)}, spec);
    }

    // A processor of two stereo pairs (both enabled), offline so that streamed tails are waited for.
    std::unique_ptr<TestDrumProcessor> fresh (DrumProduct product = testProduct (2, 0))
    {
        auto processor = std::make_unique<TestDrumProcessor> (std::move (product));
        processor->enableAllBuses();
        processor->parameters.humanize->setValueNotifyingHost (0.0f);
        processor->setNonRealtime (true);
        processor->prepareToPlay (RenderKit::rate, block);
        return processor;
    }

    // Ticks until the kit is loaded and measured and the surface runs and queues no piece job.
    static bool settle (DrumProcessor& processor)
    {
        return tickProcessorUntil (processor,
                                   [&]
                                   {
                                       return kitSettled (processor) &&
                                              processor.surface.runningJob() == nullptr &&
                                              processor.surface.queuedRequests().empty();
                                   });
    }

    // A kick, a snare and a pad hit, rendered until every sample has ended.
    std::vector<std::vector<float>> play (DrumProcessor& processor)
    {
        return run (processor, 36000, block,
                    {noteOn (0, RenderKit::kickNote, 100), noteOn (3000, snareNote, 100),
                     noteOn (6000, padNote, 100)});
    }

    static double largestDifference (const std::vector<std::vector<float>>& a,
                                     const std::vector<std::vector<float>>& b)
    {
        double worst = a.size() == b.size() ? 0.0 : 1e9;
        for (std::size_t c = 0; c < std::min (a.size(), b.size()); ++c)
            for (std::size_t f = 0; f < std::min (a[c].size(), b[c].size()); ++f)
                worst = std::max (worst, std::abs ((double)a[c][f] - (double)b[c][f]));
        return worst;
    }

    static constexpr int block = 512;
    std::string snarePadKit, userWav;
};
} // namespace halvek::drums::testing
