// Every insert kind the catalogue can create, run the way the render runs it: created by key,
// prepared, fed by the block protocol. Its catalogue defaults are what it plays before any
// setParam, its output does not depend on the block partition, its reported latency is the delay
// it applies, bypass delays by exactly that, and a block allocates nothing.
#include "fx/catalogue/InsertCatalogue.h"
#include "fx/catalogue/InsertFactories.h"
#include "fx/module/RunModule.h"
#include "tests/fx/support/BlockRunner.h"
#include "tests/fx/support/Measure.h"
#include "tests/support/alloc/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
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
    const auto input = drumSignal (9600);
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

INSTANTIATE_TEST_SUITE_P (Catalogue, BuiltKindTest, ::testing::ValuesIn (builtKinds()),
                          [] (const auto& info) { return info.param; });
} // namespace
} // namespace halvek::fx
