// The load job's failures with their exact texts, the variant choice, and what a built kit holds.
#include "tests/host/kits/KitHostFixture.h"

#include "host/kits/KitLoadJob.h"
#include "kit/container/KitContainerWriter.h"
#include "kit/testing/KitJson.h"

namespace halvek::drums::testing
{
namespace
{
// Builds kits by calling the load job directly, so error texts and the contents of a finished kit
// can be checked without a host polling in between. writeKit() puts a changed copy of the render
// kit's document on disk and jobFor() wraps its path in a job with few settings, to which a test
// adds hooks or progress. A failed build returns null and leaves its reason in the error string.
// The last two tests need no files: they check how variant text becomes one choice per piece and
// where that text comes from.
std::string writeKit (const halvek::test::TestEnvironment& env, const std::string& name,
                      const sampler::Json& json)
{
    const auto path = env.root().getChildFile (name).getFullPathName().toStdString();
    sampler::testing::writeTextFile (path, json.dump (2));
    return path;
}

// Sets no cache folder, hooks or progress, so a kit built from the bare job has no measure cache.
// The worker count is fixed to keep it from depending on the machine's cores.
KitLoadJob jobFor (const std::string& path)
{
    KitLoadJob job;
    job.path = path;
    job.sampleRate = sampler::testing::RenderKit::rate;
    job.measureWorkers = 2;
    return job;
}
} // namespace

TEST_F (KitHostTest, SamplesThatAreNotFoundFailTheLoadWithTheirReport)
{
    auto json = sampler::testing::RenderKit::document();
    json["name"] = "Lost Kit";
    // A relative folder is looked up beside the kit file: lost.json lies in the test root, so the
    // error names Nowhere in that root.
    json["samples"] = "Nowhere";
    json["sampleSource"] = {{"probes", {"kick/std/probe.wav"}}};
    const auto path = writeKit (env, "lost.json", json);
    const auto location = env.root().getChildFile ("Nowhere").getFullPathName().toStdString();
    const std::string text = "The samples for Lost Kit were not found (" + location + ")";

    std::string error;
    KitMissingSamples report;
    EXPECT_EQ (buildLoadedKit (jobFor (path), error, &report), nullptr);
    EXPECT_EQ (error, text);
    EXPECT_EQ (report.kitPath, path);
    EXPECT_EQ (report.displayName, "Lost Kit") << "a source without a name is shown by the kit's";
    EXPECT_EQ (report.probes, std::vector<std::string>{"kick/std/probe.wav"});

    // Without a report (a preparation load) the text is the same.
    std::string second;
    EXPECT_EQ (buildLoadedKit (jobFor (path), second, nullptr), nullptr);
    EXPECT_EQ (second, text);

    // Kit A is loaded first so that the failed load has a current kit to leave in place.
    host->load (kitA, sampler::testing::RenderKit::rate);
    ASSERT_TRUE (settled());
    host->load (path, sampler::testing::RenderKit::rate);
    ASSERT_TRUE (settled());
    EXPECT_EQ (host->status.load(), KitHost::loadFailed);
    EXPECT_EQ (host->lastError(), text);
    EXPECT_EQ (host->publishedMissing().displayName, "Lost Kit");
    EXPECT_EQ (host->current()->path, kitA);
    expectRenderClean();
}

TEST_F (KitHostTest, EngineAndHookFailuresBecomeTheLoadError)
{
    auto wide = sampler::testing::RenderKit::document();
    // The extra buses come on top of the document's own, which takes the kit past what the engine
    // accepts.
    for (int b = 0; b < 130; ++b)
        wide["buses"].push_back (sampler::testing::busJson ("extra" + std::to_string (b), true));
    const auto widePath = writeKit (env, "wide.json", wide);

    std::string error;
    EXPECT_EQ (buildLoadedKit (jobFor (widePath), error, nullptr), nullptr);
    EXPECT_EQ (error, "the kit has more buses than the engine can render");

    auto throwing = jobFor (kitA);
    // An int is not a std::exception, so only a catch-all handler can turn it into the error text.
    // The return type is spelled out because a lambda that only throws would be deduced as
    // returning void.
    throwing.returnHook = [] (const sampler::KitReturn&, double, int) -> std::unique_ptr<fx::Module>
    { throw 7; };
    // Emptied so that the text checked next can only come from the second build.
    error.clear();
    EXPECT_EQ (buildLoadedKit (throwing, error, nullptr), nullptr);
    EXPECT_EQ (error, kitA + ": unknown error while loading");
    EXPECT_EQ (LoadedKit::liveCount(), 0) << "the partly built kit is destroyed";
}

TEST_F (KitHostTest, ABuiltKitHoldsItsChoicesChannelsAndReturnSlots)
{
    std::vector<std::pair<std::string, double>> returnCalls;
    auto job = jobFor (kitA);
    job.returnHook = [&] (const sampler::KitReturn& r, double rate, int block) -> std::unique_ptr<fx::Module>
    {
        returnCalls.emplace_back (r.id, rate);
        // The job sets no block size, so 512 is what the load passes by itself.
        EXPECT_EQ (block, 512);
        return nullptr;
    };
    job.progress = std::make_shared<LoadProgress>();
    std::string error;
    auto kit = buildLoadedKit (job, error, nullptr);
    ASSERT_NE (kit, nullptr) << error;

    EXPECT_EQ (returnCalls, (std::vector<std::pair<std::string, double>>{{"verb", 48000.0}}));
    // The hook returned null, yet the return keeps its slot, so the modules still line up with the
    // kit's returns.
    ASSERT_EQ (kit->returnModules.size(), 1u);
    EXPECT_EQ (kit->outputChannels, 2 * (2 + 1) + 2);
    EXPECT_EQ (kit->variantChoices, (std::vector<std::int32_t>{0, 0, 0}));
    EXPECT_EQ (kit->mappingIndex, 0);
    EXPECT_TRUE (kit->missingFiles.empty());
    EXPECT_EQ (kit->measureCache, nullptr) << "no cache folder, no measure cache";
    // kick 2 layers x 2 takes, crash 1 x 1, hi-hat 3 articulations x 1 x 1; two stems each.
    EXPECT_EQ (job.progress->samplesExpected.load(), 2 * (4 + 1 + 3));
    // The kit owns this thread and has to stop and join it when destroyed, since destroying a
    // joinable std::thread ends the process.
    EXPECT_TRUE (kit->measureThread.joinable());
    kit.reset();
}

TEST_F (KitHostTest, TheProcessorLevelKeysComeFromTheKitsOwnText)
{
    auto json = sampler::testing::RenderKit::document();
    json["startPreset"] = "Dry";
    json["keyColours"] = {{"kick", "red"}};
    // The same key inside a piece must not replace the top-level "Dry".
    json["pieces"][0]["startPreset"] = "not a top-level key";
    const auto plain = writeKit (env, "fields.json", json);
    sampler::KitContainerWriter writer;
    writer.addEntry ("kit", json.dump());
    const auto packed = env.root().getChildFile ("fields.hkit").getFullPathName().toStdString();
    ASSERT_TRUE (sampler::writeBytesToFile (packed, writer.toKitFile()));

    for (const auto& path : {plain, packed})
    {
        std::string error;
        auto kit = buildLoadedKit (jobFor (path), error, nullptr);
        ASSERT_NE (kit, nullptr) << path << ": " << error;
        // Comparing the whole text also catches a key too many, such as the document's samples or
        // pieces, and a change in the order of the keys.
        EXPECT_EQ (juce::JSON::toString (kit->kitFields, true).toStdString(),
                   R"({"startPreset": "Dry", "returns": [{"id": "verb", "name": "verb"}], "keyColours": {"kick": "red"}})")
            << path;
    }
}

TEST (KitLoadChoices, VariantTextChoosesPerPiece)
{
    sampler::KitDescription kit;
    kit.pieces.resize (2);
    kit.pieces[0].id = "snare";
    // The default is not the first variant, so falling back to it (1) can be told from picking
    // index 0.
    kit.pieces[0].defaultVariant = 1;
    kit.pieces[0].variants.resize (3);
    kit.pieces[0].variants[0].id = "a";
    kit.pieces[0].variants[1].id = "b";
    kit.pieces[0].variants[2].id = "c";
    kit.pieces[1].id = "kick";
    kit.pieces[1].defaultVariant = 0;
    kit.pieces[1].variants.resize (1);
    kit.pieces[1].variants[0].id = "a";

    struct Case
    {
        const char* text;
        std::vector<std::int32_t> choices;
    };
    // A piece starts from its default, and a later line for it wins: "snare=a" then "snare=c"
    // gives 0, then 2. Nothing after the equals sign means no variant (-1), an unknown id such as
    // zzz keeps the default 1, and a line without an equals sign is skipped while the following
    // lines still count.
    const Case cases[] = {
        {"", {1, 0}},
        {"snare=", {-1, 0}},
        {"snare=c", {2, 0}},
        {"snare=zzz", {1, 0}},
        {"snare=a\nsnare=c\n", {2, 0}},
        {"snare c\nkick=", {1, -1}},
        {" snare=a", {1, 0}}, // nothing is trimmed
    };
    for (const auto& c : cases)
        EXPECT_EQ (chooseVariants (kit, c.text), c.choices) << c.text;
}

TEST (KitLoadChoices, StartVariantsComeFromTheRequestElseTheStartPreset)
{
    juce::DynamicObject::Ptr fields = new juce::DynamicObject();
    fields->setProperty ("startPreset", "Rock");
    const juce::var kitFields (fields.get());
    KitStart start;
    start.presetVariants = {{"Pop", "snare=a"}, {"Factory - Rock", "snare=b"}, {"Rock", "snare=c"}};
    // For the start preset "Rock" the entry "Factory - Rock" is taken, although one named exactly
    // "Rock" follows it in the list.
    EXPECT_EQ (startVariantsFor (start, kitFields), "snare=b");
    start.variantText = "snare=x";
    // The request's own text wins and is passed on unchecked; an id the kit lacks is dealt with
    // later, when chooseVariants falls back to the default.
    EXPECT_EQ (startVariantsFor (start, kitFields), "snare=x");
    EXPECT_EQ (startVariantsFor (KitStart{}, juce::var()), "");
}
} // namespace halvek::drums::testing
