// Every insert kind the catalogue can create, run the way the render runs it: created by key,
// prepared, fed by the block protocol. Its catalogue defaults are what it plays before any
// setParam, its output does not depend on the block partition, its reported latency is the delay
// it applies, bypass delays by exactly that, and a block allocates nothing.
#include "fx/catalogue/InsertCatalogue.h"
#include "fx/catalogue/InsertFactories.h"
#include "fx/module/RunModule.h"
#include "tests/fx/support/BlockRunner.h"
#include "tests/fx/reverb/ConvolutionOracle.h"
#include "tests/fx/support/Measure.h"
#include "tests/support/alloc/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>

namespace halvek::fx
{
namespace
{
constexpr double rate = 48000.0;
constexpr int maxBlock = 512;

std::vector<std::string> builtKinds()
{
    std::vector<std::string> keys;
    for (const auto& entry : insertCatalogue())
        if (entry.key != "empty" && builtModuleFactory (entry.key) != nullptr)
            keys.push_back (entry.key);
    return keys;
}

// Decaying noise bursts every 100 ms at drum levels, louder than every kind's default threshold.
test::Signals drumSignal (int frames)
{
    std::mt19937 random (7);
    std::normal_distribution<float> noise (0.0f, 1.0f);
    test::Signals signals (2, test::Signal ((std::size_t)frames));
    for (int i = 0; i < frames; ++i)
    {
        const double t = (double)(i % 4800) / rate;
        const float envelope = (float)(0.7 * std::exp (-t / 0.03));
        signals[0][(std::size_t)i] = envelope * noise (random);
        signals[1][(std::size_t)i] = envelope * noise (random);
    }
    return signals;
}

std::unique_ptr<Module> createPrepared (const std::string& key)
{
    auto module = findInsertKind (key)->create();
    module->prepare (rate, maxBlock);
    return module;
}

// A response that rings at 0.3 radians a sample and decays by e every `decay` samples.
std::vector<float> ringingResponse (std::size_t length, double decay)
{
    std::vector<float> response (length);
    for (std::size_t k = 0; k < length; ++k)
        response[k] = (float)(std::exp (-(double)k / decay) * std::cos (0.3 * (double)k));
    return response;
}

// The response, on both channels, as the module's first audio asset.
void giveResponse (Module& module, const std::vector<float>& response)
{
    auto asset = std::make_shared<AudioAsset>();
    asset->channels = {response, response};
    module.setAsset (0, asset);
}

void runInBlocks (Module& module, test::Signals& signals, int blockSize)
{
    test::runInBlocks ([&] (float* const* c, int, int n) { runModule (module, {}, c[0], c[1], n); },
                       signals, blockSize);
}

class BuiltKindTest : public ::testing::TestWithParam<std::string>
{
};

TEST_P (BuiltKindTest, PlaysItsCatalogueDefaultsBeforeAnySetParam)
{
    const auto& kind = *findInsertKind (GetParam());
    auto untouched = createPrepared (kind.key);
    auto given = findInsertKind (kind.key)->create();
    for (std::size_t i = 0; i < kind.params.size(); ++i)
        given->setParam ((std::int32_t)i, kind.params[i].defaultValue);
    given->prepare (rate, maxBlock);

    auto a = drumSignal (24000), b = a;
    runInBlocks (*untouched, a, 256);
    runInBlocks (*given, b, 256);
    EXPECT_LE (test::largestDifference (a, b), 1e-6);
}

TEST_P (BuiltKindTest, OutputDoesNotDependOnTheBlockPartition)
{
    // diode_609 sets its colouring from each block's gain-reduction reading, so while it reduces
    // gain its sound follows the block size by design; below its knees it must not.
    const float scale = GetParam() == "diode_609" ? 0.02f : 1.0f;
    auto input = drumSignal (9600);
    for (auto& channel : input)
        for (auto& sample : channel)
            sample *= scale;
    test::Signals reference = input;
    runInBlocks (*createPrepared (GetParam()), reference, 64);
    for (const int block : {1, maxBlock, 3 * maxBlock + 1})
    {
        test::Signals output = input;
        runInBlocks (*createPrepared (GetParam()), output, block);
        EXPECT_LE (test::largestDifference (reference, output), 1e-6) << "blocks of " << block;
    }
}

TEST_P (BuiltKindTest, ReportedLatencyIsTheDelayAndBypassDelaysByExactlyIt)
{
    auto module = createPrepared (GetParam());
    const int latency = module->latencySamples();
    // A reverb's wet signal is its own delayed response; its latency is that of the dry path.
    const auto& kind = *findInsertKind (GetParam());
    if (kind.category == InsertKind::space)
        for (std::size_t i = 0; i < kind.params.size(); ++i)
            if (kind.params[i].id == "mix")
                module->setParam ((std::int32_t)i, 0.0f);

    // Quiet noise, below every threshold, so the delay is measured on a near-linear path.
    std::mt19937 random (3);
    std::normal_distribution<float> noise (0.0f, 0.001f);
    test::Signals input (2, test::Signal (8192));
    for (auto& channel : input)
        for (auto& sample : channel)
            sample = noise (random);
    test::Signals output = input;
    runInBlocks (*module, output, 256);
    EXPECT_EQ (test::correlationDelay (input[0], output[0], 64), latency);

    auto bypassed = createPrepared (GetParam());
    bypassed->bypassed = true;
    test::Signals through = input;
    runInBlocks (*bypassed, through, 100);
    for (std::size_t i = (std::size_t)latency; i < through[0].size(); ++i)
        ASSERT_EQ (through[0][i], input[0][i - (std::size_t)latency]) << "sample " << i;
}

TEST_P (BuiltKindTest, ABlockAllocatesNothing)
{
    auto module = createPrepared (GetParam());
    auto signals = drumSignal (4096);
    module->setParam (0, findInsertKind (GetParam())->params[0].minValue);
    const auto counted = halvek::test::countAllocations ([&] { runInBlocks (*module, signals, maxBlock); });
    EXPECT_EQ (counted.total(), 0);
}

// Per kind, settings that work it hard and make it ring longest: deep reduction with the slowest
// release, a filter at its lowest and narrowest, a reverb at its longest.
using Settings = std::vector<std::pair<std::string, float>>;
const std::map<std::string, std::vector<Settings>> hardSettings = {
    {"fet_comp", {{{"input", 40.0f}, {"attack", 1.0f}, {"release", 1.0f}, {"ratio", 4.0f}}}},
    {"bus_comp", {{{"threshold", -20.0f}, {"ratio", 5.0f}, {"attack", 5.0f}, {"release", 4.0f}},
                  {{"threshold", -20.0f}, {"release", 3.0f}, {"release_1600", 1.0f}}}},
    {"dist_comp", {{{"input", 40.0f}, {"release", 10.0f}, {"ratio", 7.0f}, {"audio", 2.0f}}}},
    {"tube_opto", {{{"gain", 80.0f}, {"peak", 100.0f}, {"emphasis", 100.0f}}}},
    {"solid_opto", {{{"peak", 100.0f}, {"limit", 1.0f}}}},
    {"vca_160", {{{"threshold", -40.0f}, {"ratio", 20.0f}, {"overeasy", 1.0f}}}},
    {"broadcast_comp", {{{"threshold", -8.0f}, {"ratio", 4.0f}, {"decay", 5.0f}, {"gate", 6.0f}}}},
    {"dyna_430",
     {{{"threshold", -40.0f}, {"release", 10.0f}},
      {{"mode", 2.0f}, {"threshold", -20.0f}, {"release", 10.0f}},
      {{"mode", 3.0f}, {"threshold", -20.0f}, {"release", 10.0f}}}},
    {"thrust_comp", {{{"threshold", -20.0f}, {"ratio", 6.0f}, {"release", 5.0f}, {"thrust", 2.0f}}}},
    {"vari_mu", {{{"input", 20.0f}, {"threshold", 10.0f}, {"time", 5.0f}}}},
    {"diode_609",
     {{{"comp_threshold", -20.0f}, {"comp_recovery", 5.0f}, {"limit_threshold", 4.0f}, {"limit_recovery", 5.0f}}}},
    {"photo_comp", {{{"compression", 10.0f}, {"release", 10.0f}}}},
    {"reverb", {{{"mode", 1.0f}, {"size", 1.0f}}, {{"mode", 0.0f}, {"size", 1.0f}}}},
    {"channel_eq",
     {{{"lf_freq", 30.0f}, {"lf_gain", 12.0f}, {"lf_bell", 1.0f}, {"lmf_freq", 200.0f}, {"lmf_gain", 12.0f},
       {"lmf_q", 2.5f}, {"hpf", 21.0f}}}},
    {"transient", {{{"attack", 100.0f}, {"sustain", 100.0f}, {"floor", 2.0f}}, {{"mode", 1.0f}, {"sustain", -100.0f}}}},
    {"saturation", {{{"amount", 1.0f}}}},
    {"magneto", {{{"drive", 24.0f}, {"low_mode", 1.0f}, {"low_freq", 30.0f}, {"low_q", 4.0f}, {"low_amount", 24.0f}}}},
    {"tube_drive", {{{"drive", 1.0f}, {"overdrive", 1.0f}, {"bias", 1.0f}}}},
    {"valve_eq", {{{"bass_boost", 10.0f}, {"boost_freq", 0.0f}, {"hpf", 1.0f}, {"attitude", 5.0f}}}},
    {"fet_output", {{{"drive", 18.0f}}}},
    {"line_amp", {{{"model", 0.0f}, {"drive", 10.0f}}, {{"model", 3.0f}, {"drive", 10.0f}}}},
    {"master_eq", {{{"g60", 6.0f}, {"g250", -6.0f}}}},
    {"tape", {{{"drive", 25.0f}}, {{"drive", 25.0f}, {"voicing", 1.0f}}}},
};

void apply (Module& module, const InsertKind& kind, const Settings& settings)
{
    for (const auto& setting : settings)
    {
        const auto& id = setting.first;
        const auto found = std::find_if (kind.params.begin(), kind.params.end(), [&] (const auto& p) { return p.id == id; });
        ASSERT_NE (found, kind.params.end()) << kind.key << " has no " << id;
        module.setParam ((std::int32_t)(found - kind.params.begin()), setting.second);
    }
}

// Two modules of the kind hear a burst of hits, then silence. One rests as the render lets it:
// once its input has been silent long enough by its own answer and its last block's output is
// below −120 dBFS, it is no longer processed (rest() instead) until the next hit, which it meets
// with a jump to its settings. The other processes the silence. The next hit, a second after
// the first one rested, must sound the same from both within −100 dBFS.
TEST_P (BuiltKindTest, RestsOnceItHasRungOutAndPlaysTheNextHitAsIfItHadRunThroughTheSilence)
{
    const auto& kind = *findInsertKind (GetParam());
    // The magneto's diode network settles on a state that depends on the silence it went through.
    if (kind.key == "magneto")
    {
        EXPECT_FALSE (createPrepared (kind.key)->restsAfter (std::int64_t{1} << 40)) << "it must keep running";
        return;
    }
    std::vector<Settings> cases{{}};
    if (const auto found = hardSettings.find (kind.key); found != hardSettings.end())
        cases.insert (cases.end(), found->second.begin(), found->second.end());
    constexpr int block = 256;
    constexpr double longest = 240.0; // seconds of silence a kind may take to rest (an optical cell, minutes)
    for (std::size_t c = 0; c < cases.size(); ++c)
    {
        SCOPED_TRACE ("settings " + std::to_string (c));
        std::unique_ptr<Module> modules[2];
        for (auto& module : modules)
        {
            module = findInsertKind (kind.key)->create();
            apply (*module, kind, cases[c]);
            if (kind.key == "ir_reverb")
                giveResponse (*module, ringingResponse ((std::size_t)rate, rate / 6.9)); // 60 dB in a second
            module->prepare (rate, maxBlock);
        }
        auto& resting = *modules[0];
        auto& running = *modules[1];
        const auto hit = drumSignal (24000);
        for (auto* module : {&resting, &running})
        {
            auto burst = hit;
            runInBlocks (*module, burst, block);
        }
        test::Signals silence (2, test::Signal ((std::size_t)block));
        std::int64_t quiet = 0, restedAt = -1;
        for (; quiet < (std::int64_t)(longest * rate) && (restedAt < 0 || quiet < restedAt + (std::int64_t)rate);
             quiet += block)
        {
            auto zeros = silence;
            runInBlocks (running, zeros, block);
            if (restedAt >= 0)
            {
                resting.rest (block);
                continue;
            }
            auto own = silence;
            runInBlocks (resting, own, block);
            float peak = 0.0f;
            for (const auto& channel : own)
                for (const float v : channel)
                    peak = std::max (peak, std::abs (v));
            if (peak < 1e-6f && resting.restsAfter (quiet + block))
            {
                restedAt = quiet + block;
                resting.jumpNext = true;
            }
        }
        ASSERT_GE (restedAt, 0) << kind.key << " did not rest within " << longest << " s of silence";
        auto fromRested = hit, fromRunning = hit;
        runInBlocks (resting, fromRested, block);
        runInBlocks (running, fromRunning, block);
        EXPECT_LT (test::largestDifference (fromRested, fromRunning), 1e-5)
            << kind.key << " rested after " << (double)restedAt / rate << " s";
    }
}

TEST_P (BuiltKindTest, ABlockOfNaNAndInfinityLeavesFiniteDecayingOutputWithinItsTail)
{
    auto module = createPrepared (GetParam());
    // The impulse-response reverb plays the response it is given; the others need nothing.
    giveResponse (*module, ringingResponse (4800, 600.0));

    auto signals = drumSignal (9600);
    runInBlocks (*module, signals, 256);
    module->collectGarbage();

    test::Signals poison (2, test::Signal (256));
    for (std::size_t i = 0; i < 256; ++i)
    {
        poison[0][i] =
            i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
        poison[1][i] =
            i % 2 == 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::quiet_NaN();
    }
    runInBlocks (*module, poison, 256);

    // Ten seconds of silence: every sample finite, and the last second far below hearing.
    const int frames = 10 * (int)rate;
    test::Signals after (2, test::Signal ((std::size_t)frames));
    runInBlocks (*module, after, 256);
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < after[c].size(); ++i)
            ASSERT_TRUE (std::isfinite (after[c][i])) << "channel " << c << " sample " << i;
    float last = 0.0f;
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t i = (std::size_t) (frames - (int)rate); i < after[c].size(); ++i)
            last = std::max (last, std::abs (after[c][i]));
    EXPECT_LT (last, 1e-4f) << "the output decays";
}

INSTANTIATE_TEST_SUITE_P (Catalogue, BuiltKindTest, ::testing::ValuesIn (builtKinds()),
                          [] (const auto& info) { return info.param; });
} // namespace
} // namespace halvek::fx

namespace halvek::fx
{
namespace
{
// The impulse-response reverb takes its response through the asset slot: once the response has
// faded in, an impulse comes out as the response, scaled and DC-blocked as every wet output is; a
// cleared slot fades back to silence.
TEST (BuiltKinds, TheImpulseResponseReverbPlaysTheAssetItIsGiven)
{
    auto module = createPrepared ("ir_reverb");
    const auto response = ringingResponse (300, 60.0);
    giveResponse (*module, response);

    test::Signals signals (2, test::Signal (12000));
    signals[0][9600] = signals[1][9600] = 1.0f; // after the 50 ms fade-in
    runInBlocks (*module, signals, 128);
    module->collectGarbage();

    const double scale = signals[0][9600] / response[0];
    ASSERT_GT (std::fabs (scale), 1e-6);
    const auto heard = test::dcBlocked (response, rate);
    for (std::size_t k = 0; k < response.size(); ++k)
        ASSERT_NEAR (signals[0][9600 + k], scale * heard[k], 1e-5 * std::fabs (scale)) << "tap " << k;
    for (std::size_t i = 0; i < 9600; ++i)
        ASSERT_EQ (signals[0][i], 0.0f);

    module->setAsset (0, nullptr);
    test::Signals after (2, test::Signal (12000));
    after[0][9600] = after[1][9600] = 1.0f;
    runInBlocks (*module, after, 128);
    // What is left is the DC blocker's decay of what it last heard, far below hearing (-120 dB).
    for (std::size_t i = 9600; i < after[0].size(); ++i)
        ASSERT_LT (std::fabs (after[0][i]), 1e-6f) << "sample " << i;
}
} // namespace
} // namespace halvek::fx
