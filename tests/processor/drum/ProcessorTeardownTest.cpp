// The processor's teardown: destroyed while a kit loads, its factory-variants scan runs and a
// piece job runs on the surface, it waits for the scan, leaves the reload queue, calls none of its
// bindings once its destructor has begun and leaves no kit alive. And the scan's result as kit
// starts read it: a failed scan is seen at every start without throwing out of it.
#include "processor/drum/TickClock.h"
#include "tests/processor/drum/AudioThread.h"
#include "tests/processor/drum/SnarePadKitFixture.h"

namespace halvek::drums::testing
{
namespace
{
std::atomic<bool> destroying{false};
std::atomic<int> lateCalls{0};

// Counts the calls that come once `destroying` is set.
template <typename R, typename... A> void watch (std::function<R (A...)>& binding)
{
    if (!binding)
        return;
    binding = [inner = std::move (binding)] (A... args) -> R
    {
        if (destroying.load())
            ++lateCalls;
        return inner (std::forward<A> (args)...);
    };
}

// Marks the start of the processor's destruction: the derived destructor runs first.
class WatchedProcessor : public TestDrumProcessor
{
public:
    using TestDrumProcessor::TestDrumProcessor;
    ~WatchedProcessor() override { destroying = true; }
};

void watchBindings (DrumProcessor& p)
{
    auto& s = p.surface;
    watch (s.playNote), watch (s.loadKit), watch (s.kitName), watch (s.noteToPiece), watch (s.notePlayed);
    watch (s.outputAvailable), watch (s.storeUserSamples), watch (s.resetCurves), watch (s.chooseGroove);
    watch (s.grooveTempo), watch (s.hostTempoKnown), watch (s.grooveOwnTempo), watch (s.kitList);
    watch (s.loadingKitPath), watch (s.playGroove), watch (s.setGrooveTempo), watch (s.exportGroove);
    watch (s.addGrooveLink), watch (s.removeGrooveLink), watch (s.groovesAddCopies),
        watch (s.setGroovesAddCopies);
    watch (s.routing.apply), watch (s.routing.currentText), watch (s.routing.makeDefault), watch (s.onSourceMapsSaved);
    watch (s.onVariantFailed), watch (s.onVariantsChanged), watch (s.onPieceSoundChanged), watch (s.kitGeneration);
    watch (s.keyColours), watch (s.noteKinds), watch (s.soundingTrigger), watch (s.readAsset), watch (s.reportProblem);
    auto& a = s.automationHooks;
    watch (a.slotOf), watch (a.labelOf), watch (a.assign), watch (a.hostIndexOf), watch (a.gesture);
    watch (a.slotHostIndex);
    auto& m = s.drumMaps;
    watch (m.mapText), watch (m.storeMap), watch (m.setHihatCC), watch (m.mapName), watch (m.isUserMap);
    watch (m.hihatCC), watch (m.invertCC), watch (m.setInvertCC), watch (m.notify), watch (m.post);
    watch (m.kitHost);
    auto& h = p.kitHost_;
    watch (h.onLoaded), watch (h.beforePublish), watch (h.onChange), watch (h.startHook);
}

// Factory presets of another product, which the scan parses and skips. The texts live as long as
// the program, as a product's do.
std::vector<FactoryPreset> otherProductsPresets()
{
    static const std::string text = []
    {
        std::string xml = "<?xml version=\"1.0\"?>\n<OTHER_PRESET>";
        for (int i = 0; i < 10; ++i)
            xml += "<FIELD id=\"field" + std::to_string (i) + "\" value=\"0.125\"/>";
        return xml + "</OTHER_PRESET>";
    }();
    std::vector<FactoryPreset> presets;
    for (int i = 0; i < 3; ++i)
        presets.push_back ({"Snare Pad Kit", "Preset " + juce::String (i), text.data(), text.size()});
    return presets;
}

// The scan is held at its start until the processor's destructor begins (or, once released, a kit
// start waits for it), so that it is still running where each round needs it. Released, it waits a
// while longer for the processor to be gone: a destructor that did not wait for the scan would be
// done by then, and the scan would have outlived its processor.
std::atomic<bool> scanHeld{false}, processorGone{false}, scanOutlivedProcessor{false};
void holdScan()
{
    while (scanHeld.load() && !destroying.load())
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (200);
    while (!processorGone.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    if (processorGone.load())
        scanOutlivedProcessor = true;
}

struct ScanHold
{
    ScanHold() { DrumProcessor::beforeFactoryScan = &holdScan; }
    ~ScanHold()
    {
        scanHeld = false;
        DrumProcessor::beforeFactoryScan = nullptr;
    }
};

// Holds a piece job until the processor's destructor begins.
void holdJobUntilDestroyed (const PieceJob&)
{
    while (!destroying.load())
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

bool isReady (const std::shared_future<FactoryVariantMap>& scan)
{
    return scan.wait_for (std::chrono::seconds (0)) == std::future_status::ready;
}
} // namespace

using ProcessorTeardown = SnarePadKitTest;

TEST_F (ProcessorTeardown, NothingOutlivesAProcessorDestroyedWhileAKitLoadsTheScanRunsAndAPieceJobRuns)
{
    const ScanHold hold;
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        destroying = false;
        lateCalls = 0;
        scanHeld = true;
        processorGone = false;
        scanOutlivedProcessor = false;
        std::shared_future<FactoryVariantMap> scan;
        bool scanRunning = false, jobRunning = false, kitLoading = false;
        {
            auto product = testProduct (2, 0);
            product.factoryPresets = otherProductsPresets();
            std::unique_ptr<DrumProcessor> processor =
                std::make_unique<WatchedProcessor> (std::move (product));
            auto& p = *processor;
            p.enableAllBuses();
            p.prepareToPlay (RenderKit::rate, 256);
            scan = p.factoryVariants_;
            watchBindings (p);
            if (round > 0)
            {
                // The session's own kit starts without the scan's result.
                p.state_.kitPath.set (juce::String (snarePadKit));
                EXPECT_TRUE (settle (p)) << p.kitHost_.lastError();
                AudioThread audio (p);
                p.surface.pieceJobSeam = holdJobUntilDestroyed;
                EXPECT_TRUE (p.surface.chooseVariant ("snare", "soft"));
                jobRunning = p.surface.runningJob() != nullptr;
                if (round == 2)
                    p.kitHost_.startHook =
                        [inner = std::move (p.kitHost_.startHook)] (const std::string& path)
                    {
                        scanHeld = false; // this start is about to wait for the scan
                        return inner (path);
                    };
                p.loadKit (juce::String (round == 1 ? snarePadKit : kitPath()));
                p.tick();
                kitLoading = p.kitBusy() || p.kitHost_.status.load() == KitHost::loadingKit;
                // The host stops its audio callback before it destroys the processor.
            }
            scanRunning = !isReady (scan);
            processor.reset();
            processorGone = true;
        }
        EXPECT_TRUE (isReady (scan)) << "the destructor did not wait for the scan";
        scan.wait();
        EXPECT_FALSE (scanOutlivedProcessor.load()) << "the scan ran on after the processor was gone";
        EXPECT_EQ (lateCalls.load(), 0) << "a binding was called after the destructor began";
        EXPECT_EQ (LoadedKit::liveCount(), 0);
        EXPECT_TRUE (reloadQueue().entries.empty());
        EXPECT_EQ (reloadQueue().loading, nullptr);
        // Round 1 reloads the session's kit while the scan still runs; round 2 starts another
        // kit, whose start waits for the scan's result.
        if (round < 2)
        {
            EXPECT_TRUE (scanRunning) << "the scan was not running at the destruction";
        }
        if (round > 0)
        {
            EXPECT_TRUE (jobRunning);
            EXPECT_TRUE (kitLoading);
        }
    }
}

TEST_F (ProcessorTeardown, AFailedScanIsSeenAtEveryKitStartWithoutThrowingOutOfIt)
{
    auto processor = fresh();
    std::promise<FactoryVariantMap> failed;
    failed.set_exception (std::make_exception_ptr (std::runtime_error ("factory presets unreadable")));
    processor->factoryVariants_ = failed.get_future().share();

    // Two starts of other kits: a plain future would throw on the second read.
    for (const auto& path : {snarePadKit, kitPath()})
    {
        KitHost::Start start;
        EXPECT_NO_THROW (start = processor->kitStartRequest (path));
        EXPECT_TRUE (start.presetVariants.empty());
    }
}

TEST_F (ProcessorTeardown, RemovingAnInstanceFromTheReloadQueueKeepsTheOthersInOrder)
{
    auto first = fresh();
    auto second = fresh();
    ReloadQueue queue;
    queue.entries = {{first.get(), "a"},  {second.get(), "b"}, {first.get(), "c"},
                     {second.get(), "d"}, {first.get(), "e"},  {second.get(), "f"}};
    EXPECT_EQ (DrumProcessor::removeFromReloadQueue (queue, *first), 3u);
    ASSERT_EQ (queue.entries.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (queue.entries[i].first, second.get());
        EXPECT_EQ (queue.entries[i].second, std::string (1, (char)('b' + 2 * i)));
    }
    EXPECT_EQ (DrumProcessor::removeFromReloadQueue (queue, *first), 0u);
    EXPECT_EQ (queue.entries.size(), 3u);
}
} // namespace halvek::drums::testing
