// Piece variants and user samples through the processor: a kit with a two-variant snare and a user
// piece loaded through the processor's kit host, choices made on the kit surface and in the
// "variants" and "userSamples" settings, the sound rendered through processBlock inside the
// allocation counter, a session carried into a fresh processor, and user-sample paths that must
// never be opened.
#include "sampler/samples/WavReader.h"
#include "tests/processor/drum/AudioThread.h"
#include "tests/processor/drum/DrumFixture.h"
#include "tests/processor/drum/VariantKit.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <future>
#include <thread>

namespace halvek::drums::testing
{
namespace
{
namespace fs = std::filesystem;

// Drives a real processor from the test's own thread. SetUp writes a fresh kit and user sample on
// disk, playing() loads them, and the waiting helpers call tick() themselves, since kit loads and
// piece jobs need ticks to finish. Settings and renders come after those waits, or a test would
// read a half-loaded state.
class ProcessorVariantsTest : public DrumProcessorTest
{
protected:
    static constexpr int block = 512;
    // The pad's note falls inside a block, not on its edge: 9600 = 18 * 512 + 384. It also comes
    // well after the frames in which the snare is measured.
    static constexpr int padFrame = 9600, runFrames = 19200;

    void SetUp() override
    {
        DrumProcessorTest::SetUp();
        folder = fs::path (env.root().getChildFile ("variantkit").getFullPathName().toStdString());
        fs::create_directories (folder);
        variantKitPath = VariantKit::write (folder);
        userPath = VariantKit::userSample (folder).string();
    }

    // A processor that plays the variant kit, loaded through its own kit host (or the kit a
    // session names), with its piece jobs done.
    std::unique_ptr<TestDrumProcessor> playing (const juce::MemoryBlock* session = nullptr)
    {
        // The kit is awaited before the jobs, because an idle job queue satisfies pieceJobsDone
        // too and could pass before the kit is in. EXPECT stands here since ASSERT needs a
        // function returning void; after a failure the processor is still returned.
        auto processor = makeProcessor (block, VariantKit::rate);
        if (session != nullptr)
            processor->setStateInformation (session->getData(), (int)session->getSize());
        else
            processor->loadKit (juce::String (variantKitPath));
        EXPECT_TRUE (settle (*processor)) << processor->kitHost_.lastError();
        EXPECT_TRUE (pieceJobsDone (*processor));
        return processor;
    }

    // Ticks on this thread, as the timer would, until `done` holds.
    static bool tickUntil (DrumProcessor& processor, const std::function<bool()>& done)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds (60);
        while (std::chrono::steady_clock::now() < limit)
        {
            // The tick comes before the check, so a condition that already holds still costs one
            // tick, and a setting written just before the call gets served. A wait that never
            // succeeds ends after 60 seconds with false instead of hanging the run.
            processor.tick();
            if (done())
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        return false;
    }

    static bool settle (DrumProcessor& processor)
    {
        return tickUntil (
            processor,
            [&] { return processor.kitHost_.status.load() == KitHost::kitLoaded && !processor.kitBusy(); });
    }

    static bool pieceJobsDone (DrumProcessor& processor)
    {
        return tickUntil (processor,
                          [&] {
                              // A request still waiting in the queue counts as unfinished even
                              // when no job holds the slot.
                              return processor.surface.runningJob() == nullptr &&
                                     processor.surface.queuedRequests().empty();
                          });
    }

    // The snare at frame 0 and the pad's note at `padFrame`, on the main pair's left channel.
    std::vector<float> snareThenPad (DrumProcessor& processor)
    {
        // Both notes have velocity 127, so a difference in level between two renders comes from
        // the sounds and not from how hard they were struck.
        return run (processor, runFrames, block,
                    {noteOn (0, VariantKit::snareNote, 127), noteOn (padFrame, VariantKit::padNote, 127)})[0];
    }

    // The mean of frames [from, from + 3600) of a flat hit.
    static double level (const std::vector<float>& left, std::size_t from)
    {
        // A plain signed mean works only because the samples are flat; an oscillating sound would
        // average out towards zero. There is no bounds check: `from` + 3600 must lie within the
        // render, as 200 + 3600 = 3800 does in 19200 frames.
        double sum = 0.0;
        for (std::size_t f = from; f < from + 3600; ++f)
            sum += left[f];
        return sum / 3600.0;
    }

    static sampler::PreparedPiece* slot (DrumProcessor& processor, int piece)
    {
        // Needs a loaded kit, as current() is dereferenced unchecked. The pointer is borrowed from
        // the engine's atomic slot, and null means the piece has no sound.
        return processor.kitHost_.current()->engine->pieceSlots[(std::size_t)piece].load();
    }

    fs::path folder;
    std::string variantKitPath, userPath;
};

TEST_F (ProcessorVariantsTest, AChosenVariantAndAUserSampleSurviveASavedSessionInAFreshProcessor)
{
    // Declared outside the block so that they outlive the first processor, which is gone before
    // the next two are made. What the restored one knows must then come from the session or the
    // disk.
    juce::MemoryBlock session;
    std::vector<float> heard;
    {
        auto processor = playing();
        ASSERT_TRUE (processor->surface.chooseVariant ("snare", "soft"));
        processor->surface.storeUserSamples ("pad=" + userPath);
        ASSERT_TRUE (pieceJobsDone (*processor));
        // The canonical text has one line per piece, and the user piece keeps an empty value
        // because it has no variants to name.
        EXPECT_EQ (processor->state_.variants.get(), "kick=std\nsnare=soft\npad=\n");
        EXPECT_EQ (processor->state_.userSamples.get().toStdString(), "pad=" + userPath);
        // The last label is the newest undo step, so the stored sample must be the latest thing
        // undo would take back.
        EXPECT_EQ (processor->state_.undoLabels()[processor->state_.undoCount() - 1], "User sample");
        EXPECT_FALSE (processor->state_.undoLabels().contains ("Pitch"))
            << "no fundamental was stored: a new sound makes no pitch step";
        heard = snareThenPad (*processor);
        processor->getStateInformation (session);
    }
    auto defaults = playing();
    const auto plain = snareThenPad (*defaults);
    // The soft snare plays at its level against the standard one.
    ASSERT_GT (level (plain, 200), 0.01);
    // Comparing the two renders as a ratio cancels the gain they share, and the check above keeps
    // the divisor from zero. The tolerance of 0.01 dB is about 0.12 percent of level.
    EXPECT_NEAR (20.0 * std::log10 (level (heard, 200) / level (plain, 200)),
                 20.0 * std::log10 ((double)VariantKit::softLevel / VariantKit::stdLevel), 0.01);
    EXPECT_EQ (slot (*defaults, VariantKit::pad), nullptr) << "a user piece without a sample has none";

    auto restored = playing (&session);
    EXPECT_EQ (restored->surface.currentVariantName ("snare"), "soft");
    EXPECT_EQ (restored->state_.variants.get(), "kick=std\nsnare=soft\npad=\n");
    // The list is indexed by piece, with an entry for each of the three, so its size is asserted
    // before the pad's entry is read.
    ASSERT_EQ (restored->surface.userSamples().loaded.size(), 3u);
    EXPECT_EQ (restored->surface.userSamples().loaded[VariantKit::pad], userPath);
    // The pad plays the file written at the user level (24-bit: within one step).
    ASSERT_NE (slot (*restored, VariantKit::pad), nullptr);
    ASSERT_FALSE (restored->surface.userSamples().peaks[VariantKit::pad].empty());
    EXPECT_NEAR (restored->surface.userSamples().peaks[VariantKit::pad][0], VariantKit::userLevel, 1e-6);
    const auto again = snareThenPad (*restored);
    ASSERT_EQ (again.size(), heard.size());
    double worst = 0.0;
    // Keeps the largest difference of any single frame, so one wrong frame fails the test where an
    // average could hide it. The bound of 1e-6 is 120 dB below full scale.
    for (std::size_t f = 0; f < heard.size(); ++f)
        worst = std::max (worst, (double)std::abs (again[f] - heard[f]));
    EXPECT_LE (worst, 1e-6) << "the restored processor sounds as the saved one";
}

TEST_F (ProcessorVariantsTest, UserSamplePathsThatAreNoRegularFileWithinTheCapAreRefusedAsPathAndProblem)
{
    auto processor = playing();
    std::vector<std::pair<std::string, std::string>> failures;
    // The processor's own handler is kept and called from the replacement, so recording a failure
    // doesn't switch off the normal handling of it.
    const auto original = processor->surface.onVariantFailed;
    processor->surface.onVariantFailed = [&] (const std::string& piece, const std::string& error)
    {
        failures.emplace_back (piece, error);
        original (piece, error);
    };
    std::vector<Notice> notices;
    processor->notices_.observer = [&] (const Notice& notice) { notices.push_back (notice); };

    const auto zero = folder / "zero.wav";
    // Reading /dev/zero never reaches an end, so the path has to be refused by its file type
    // before its content is read.
    fs::create_symlink ("/dev/zero", zero);
    const auto directory = folder / "folder.wav";
    fs::create_directories (directory);
    const auto large = folder / "large.wav";
    fs::copy_file (userPath, large);
    // One byte over the cap: 2147483648 + 1 = 2147483649, the number in the expected message. The
    // file starts as a copy of a good sample, so its size is what sets it apart.
    fs::resize_file (large, sampler::WavReader::maxFileBytes + 1); // sparse: nothing is written
    const auto linked = folder / "linked.wav";
    // The counterpart to the /dev/zero link: a link is judged by its target, so this one must
    // load.
    fs::create_symlink (userPath, linked);

    struct Case
    {
        const char* name;
        fs::path path;
        std::string problem; // empty: the sample loads
    };
    const Case cases[] = {
        {"a link to /dev/zero", zero, "not a regular file"},
        {"a folder", directory, "not a regular file"},
        {"a file beyond the size cap", large, "too large to read (2147483649 bytes, at most 2147483648)"},
        {"a missing file", folder / "gone.wav", "no such file"},
        {"a link to a sample", linked, ""},
    };
    for (const auto& c : cases)
    {
        // Empties the pad's setting before each case. The records are cleared after the jobs of
        // this reset are done, so that what is counted below belongs to the case's own path.
        processor->state_.userSamples.set ({});
        ASSERT_TRUE (pieceJobsDone (*processor)) << c.name;
        failures.clear();
        notices.clear();
        processor->state_.userSamples.set (juce::String ("pad=" + c.path.string()), "User sample");
        ASSERT_TRUE (pieceJobsDone (*processor)) << c.name;
        if (c.problem.empty())
        {
            EXPECT_TRUE (failures.empty()) << c.name;
            EXPECT_NE (slot (*processor, VariantKit::pad), nullptr) << c.name;
            continue;
        }
        // Exactly one report per refused path: a second would mean a retry or a doubled notice.
        ASSERT_EQ (failures.size(), 1u) << c.name;
        EXPECT_EQ (failures[0].first, "pad") << c.name;
        EXPECT_EQ (failures[0].second, c.path.string() + ": " + c.problem) << c.name;
        ASSERT_EQ (notices.size(), 1u) << c.name;
        EXPECT_EQ (notices[0].key, "variant-load-pad") << c.name;
        EXPECT_EQ (notices[0].title, "Couldn't load this pad sound") << c.name;
        EXPECT_EQ (slot (*processor, VariantKit::pad), nullptr) << c.name << ": the pad stays silent";
        EXPECT_EQ (processor->surface.userSamples().loaded[VariantKit::pad], "") << c.name;
    }
}

TEST_F (ProcessorVariantsTest, ANewerUserSampleReplacesTheQueuedRequestOfItsPieceAtTheEndOfTheQueue)
{
    auto processor = playing();
    std::promise<void> open;
    // The gate is a shared_future because std::function needs a copyable callable, and because
    // each later job may wait on it again. `open` is declared after the processor and so destroyed
    // first; if an ASSERT returns early, the abandoned promise makes the future ready and frees
    // the held job.
    processor->surface.pieceJobSeam = [opened = open.get_future().share()] (const PieceJob&)
    { opened.wait(); };
    ASSERT_TRUE (processor->surface.chooseVariant ("kick", "std")); // holds the job slot
    // With the slot known to be taken, the requests that follow must queue, which the order
    // checked below relies on.
    ASSERT_NE (processor->surface.runningJob(), nullptr);

    const auto other = (folder / "other.wav").string();
    VariantKit::flat (other, 0.4f);
    processor->state_.userSamples.set (juce::String ("pad=" + userPath));
    ASSERT_TRUE (processor->surface.chooseVariant ("snare", "soft"));
    // A text that also names the kick (no user piece) queues nothing for it.
    processor->state_.userSamples.set (juce::String ("kick=" + userPath + "\npad=" + other));
    const auto& queued = processor->surface.queuedRequests();
    // The queue goes from [pad userPath] to [pad userPath, snare soft], and then the new pad
    // request drops the old one and joins the end: [snare soft, pad other].
    ASSERT_EQ (queued.size(), 2u);
    EXPECT_EQ (queued[0].piece, VariantKit::snare);
    EXPECT_FALSE (queued[0].user);
    EXPECT_EQ (queued[1].piece, VariantKit::pad);
    EXPECT_TRUE (queued[1].user);
    EXPECT_EQ (queued[1].path, other);
    EXPECT_TRUE (processor->isPieceBusy (VariantKit::pad));
    // With three pieces in the kit, kick + 3 is past the last one; asking about it must answer
    // false.
    EXPECT_FALSE (processor->isPieceBusy (VariantKit::kick + 3));

    open.set_value();
    ASSERT_TRUE (pieceJobsDone (*processor));
    EXPECT_EQ (processor->surface.userSamples().loaded[VariantKit::pad], other);
    EXPECT_EQ (processor->surface.currentVariantName ("snare"), "soft");
}

TEST_F (ProcessorVariantsTest, TheSameChoicesInAnotherFormAreRewrittenCanonicallyWithoutAnUndoStep)
{
    auto processor = playing();
    auto& state = processor->state_;
    const std::string canonical = "kick=std\nsnare=std\npad=\n";
    int before = state.undoCount();
    state.variants.set (juce::String (canonical));
    // Measures how many undo steps a plain write of this text makes, without assuming a number.
    // The rewrite below must make the same count, as one more would be a step of its own.
    const int userStep = state.undoCount() - before;

    // Another order, and no line for the pad, which has no variant.
    before = state.undoCount();
    state.variants.set ("snare=std\nkick=std");
    // Read with no tick in between, so the rewriting has to happen within set() itself.
    EXPECT_EQ (state.variants.get().toStdString(), canonical);
    EXPECT_EQ (state.undoCount() - before, userStep);

    // Other choices stay as written; the one the kit lists is loaded.
    state.variants.set ("snare=soft");
    EXPECT_EQ (state.variants.get(), "snare=soft");
    ASSERT_TRUE (pieceJobsDone (*processor));
    EXPECT_EQ (processor->surface.currentVariantName ("snare"), "soft");
    EXPECT_EQ (state.variants.get(), "kick=std\nsnare=soft\npad=\n")
        << "the loaded variant writes the canonical text";
}
TEST_F (ProcessorVariantsTest, VariantChoicesAndPiecePitchChangeWhileTheAudioThreadRenders)
{
    auto processor = playing();
    const auto pitch = mixer::parseParameterId ("piece:snare.pitch");
    ASSERT_TRUE (pitch.has_value());
    constexpr int rounds = 30;
    {
        AudioThread audio (*processor);
        for (int round = 0; round < rounds; ++round)
        {
            // Even rounds choose soft and odd ones std, so the last round, 29, leaves std.
            processor->surface.chooseVariant ("snare", round % 2 == 0 ? "soft" : "std");
            // The pitch cycles through 0, 0.5, 1, 1.5 and 2; round 29 gives 29 % 5 = 4, so 2.0 is
            // the value expected in the engine at the end.
            processor->mixer_.setValue (*pitch, "Pitch", 0.5f * (float)(round % 5));
            processor->tick();
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        ASSERT_TRUE (pieceJobsDone (*processor));
        // Twenty more blocks must be rendered after the last job is done, which shows that the
        // audio thread still runs with the final sound in place. The time limit keeps a stalled
        // thread from hanging the test.
        const int seen = audio.blocks.load();
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        while (audio.blocks.load() < seen + 20 && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        EXPECT_GE (audio.blocks.load(), seen + 20);
        EXPECT_EQ (audio.allocations.load(), 0);
    }
    // The last choice and the last pitch are what the engine holds; the pitch slot is at rest.
    EXPECT_EQ (processor->surface.currentVariantName ("snare"), "std");
    const auto& mix = processor->kitHost_.current()->engine->mixState;
    EXPECT_FLOAT_EQ (mix.piecePitch[VariantKit::snare].load(), 0.5f * (float)((rounds - 1) % 5));
    EXPECT_EQ (mix.piecePitchSetup[VariantKit::snare].sequence.load() % 2, 0u);
}
} // namespace
} // namespace halvek::drums::testing
