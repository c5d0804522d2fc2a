// Masking of natural voices through the engine. A kick of two layers of constant level (a quiet
// one and a loud one) on one close stem makes each slot's gain readable frame by frame: the older
// slot's own gain is (master - master of the later hits alone) / (the same with masking off - the
// later hits alone). Oracle: the masking rules applied here by hand: judged on the grid of 512
// engine frames once a later, not much quieter hit has played 50 ms; the masked slot's low and
// high parts fade linearly in dB to 90 dB over the kick's 0.1 s mask fade; it ends on the first
// grid frame after the fade's last 32-frame step. A tom (a decaying sine in its pitch band) shows
// the end rule waiting for two later hits' damps of that band.
#include "tests/sampler/render/NaturalKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace halvek::sampler::testing
{
namespace
{
constexpr double naturalMaskingRate = 48000.0;
constexpr int grid = 512;
constexpr int minAge = 2400;   // 50 ms
constexpr int kickFade = 4800; // 0.1 s
constexpr int tomFade = 14400; // 0.3 s
constexpr int quietVelocity = 20, loudVelocity = 127;

// A kick with a quiet layer (velocities 1..63) and a loud one (64..127), each one take of a
// constant level on a close stem; natural build on.
struct LevelKit
{
    static constexpr int kickNote = 36;
    static constexpr int sampleFrames = 24000; // 0.5 s

    explicit LevelKit (const halvek::test::TestEnvironment& env)
    {
        namespace fs = std::filesystem;
        const fs::path root = env.root().getFullPathName().toStdString();
        WavSpec spec;
        spec.bits = 32;
        spec.formatTag = 3;
        spec.rate = naturalMaskingRate;
        const auto piece = pieceJson ("kick", "kick", {{"k_close", "close"}}, {"std"}, 2, 1);
        const std::string kitPath = (root / "kit.json").string();
        writeTextFile (kitPath, KitJsonBuilder ("Level Kit")
                                    .bus (busJson ("close", false))
                                    .piece (piece)
                                    .trigger (triggerJson ("kick", "kick"))
                                    .mapping ("default", {{"kick", {kickNote}}})
                                    .text());
        const auto& layers = piece["variants"][0]["articulations"][0]["alterations"][0]["layers"];
        for (std::size_t l = 0; l < layers.size(); ++l)
            for (const auto& [stem, file] : layers[l]["robins"][0]["files"].items())
            {
                const fs::path path = root / "Samples" / file.get<std::string>();
                fs::create_directories (path.parent_path());
                writeWav (path.string(), {std::vector<float> (sampleFrames, l == 0 ? 0.02f : 0.5f)}, spec);
            }
        kit = readKit (kitPath, nullptr);
        SamplePool::Settings poolSettings;
        pool = std::make_unique<SamplePool> (poolSettings);
        engine = std::make_unique<Engine> (kit, *pool, NaturalKit::defaults());
        Engine::selectMapping (engine->triggerState, 0);
        engine->readMixSnapshot();
        engine->applyTargets (BlockInstruction{1, 0, false, 0, 0}, true);
        outputs.assign ((std::size_t)engine->outputChannelCount(), std::vector<float> (512, 0.0f));
    }

    SlotBank& bank() { return *engine->pieceSlots[0].load()->natural->bank; }

    // Renders `frames` frames in chunks of `chunk` with note-ons {frame, velocity} of the kick
    // (frames counted from the engine's first frame), appending the first output to `master`.
    void render (int frames, int chunk, const std::vector<std::pair<int, int>>& hits = {})
    {
        std::array<float*, 256> pointers{};
        for (std::size_t c = 0; c < outputs.size(); ++c)
            pointers[c] = outputs[c].data();
        for (int done = 0; done < frames;)
        {
            const int n = std::min (chunk, frames - done);
            const int at = rendered + done;
            std::array<MidiEvent, 8> events{};
            int count = 0;
            for (const auto& [frame, velocity] : hits)
                if (frame >= at && frame < at + n && count < (int)events.size())
                    events[(std::size_t)count++] =
                        MidiEvent{frame - at, 0x90, (std::uint8_t)kickNote, (std::uint8_t)velocity};
            engine->renderChunk (events.data(), count, pointers.data(), n);
            master.insert (master.end(), outputs[0].begin(), outputs[0].begin() + n);
            done += n;
        }
        rendered += frames;
    }

    KitDescription kit;
    std::unique_ptr<SamplePool> pool;
    std::unique_ptr<Engine> engine;
    std::vector<std::vector<float>> outputs;
    std::vector<float> master;
    int rendered = 0;
};

int gridAtOrAfter (int frame)
{
    return (frame + grid - 1) / grid * grid;
}

// The older slot's gain from the masking alone at frame f (from the engine's first frame).
double maskGain (int f, int masked, int fade)
{
    const double x = std::clamp ((double)(f - masked) / fade, 0.0, 1.0);
    return std::pow (10.0, -90.0 * x / 20.0);
}

struct NaturalMaskingTest : ::testing::Test
{
    halvek::test::TestEnvironment env;

    // The master of the kick hits rendered in chunks of `chunk`; `maskOff` sets the bank's
    // masking threshold to 0 (masking off) first.
    std::vector<float> play (const std::vector<std::pair<int, int>>& hits, int frames, int chunk,
                             bool maskOff = false)
    {
        LevelKit kit (env);
        EXPECT_EQ (kit.bank().maskMinAgeFrames, minAge);
        EXPECT_EQ (kit.bank().maskFadeFrames, kickFade);
        if (maskOff)
            kit.bank().maskRatio = 0.0f;
        kit.render (frames, chunk, hits);
        return kit.master;
    }
};

TEST_F (NaturalMaskingTest, ALouderLaterKickMasksTheOlderOnTheGridFadesItNinetyDecibelsAndEndsIt)
{
    constexpr int quiet = 700, frames = 19000;
    // A louder hit at any offset into the grid: it masks at the first grid frame where it has
    // played 50 ms.
    for (const int loud : {1300, 1536, 2047})
    {
        const std::vector<std::pair<int, int>> both{{quiet, quietVelocity}, {loud, loudVelocity}};
        const auto with = play (both, frames, grid);
        const auto without = play (both, frames, grid, true);
        const auto alone = play ({{loud, loudVelocity}}, frames, grid);
        const int masked = gridAtOrAfter (loud + minAge);
        const int end = gridAtOrAfter (masked + kickFade + 32);
        // Measured on the older slot's own 32-frame gain grid, where its gains are exact.
        for (int f = quiet + 64; f < frames; f += 32)
        {
            const double own = (double)without[(std::size_t)f] - alone[(std::size_t)f];
            const double gain = ((double)with[(std::size_t)f] - alone[(std::size_t)f]) / own;
            ASSERT_GT (own, 1e-3) << f; // the older slot sounds all along without masking
            if (f >= end)
                ASSERT_EQ (with[(std::size_t)f], alone[(std::size_t)f])
                    << "loud at " << loud << ", frame " << f;
            else if (f <= masked + kickFade / 2) // to -45 dB, where the float sum still resolves it
                ASSERT_NEAR (gain, maskGain (f, masked, kickFade), 2e-3)
                    << "loud at " << loud << ", frame " << f;
            else
                ASSERT_LT (std::abs (gain), 1e-2) << "loud at " << loud << ", frame " << f;
        }
    }
}

TEST_F (NaturalMaskingTest, AnEquallyLoudLaterKickDoesNotMask)
{
    constexpr int frames = 12000;
    const std::vector<std::pair<int, int>> both{{700, loudVelocity}, {1300, loudVelocity}};
    const auto with = play (both, frames, grid);
    const auto without = play (both, frames, grid, true);
    for (int f = 0; f < frames; ++f)
        ASSERT_EQ (with[(std::size_t)f], without[(std::size_t)f]) << f;
}

TEST_F (NaturalMaskingTest, EveryChunkSizeMasksOnTheSameFramesAndEndsTheSlotOnTheSameFrame)
{
    constexpr int frames = 16000;
    const std::vector<std::pair<int, int>> hits{
        {333, quietVelocity}, {1111, loudVelocity}, {4000, quietVelocity}, {4100, loudVelocity}};
    const auto reference = play (hits, frames, grid);
    for (const int chunk : {1, 7, 64, 300, 511})
    {
        const auto out = play (hits, frames, chunk);
        for (int f = 0; f < frames; ++f)
            ASSERT_EQ (out[(std::size_t)f], reference[(std::size_t)f]) << "chunk " << chunk << " frame " << f;
    }
}

// Slots started straight in the bank at chosen gains, `later` of them at once 512 frames after
// the older one, with the ducking of older slots by later hits off so that every slot keeps its
// power: is the older one masked on the first grid frame after they played 50 ms? Masking takes
// the later slots' summed power 3.01 dB above the older one's; a slot that started more than
// 6 dB (x 3.98) below it is left out of the sum.
TEST_F (NaturalMaskingTest, LaterHitsSumUnlessTheyStartedMoreThanSixDecibelsBelowTheOlder)
{
    struct Case
    {
        const char* what;
        int later;
        double laterDb; // power of each later slot against the older one's
        bool masks;
    };
    const Case cases[] = {
        {"one 4 dB louder", 1, 4.0, true},
        {"one 2 dB louder", 1, 2.0, false},
        {"eight 5.5 dB quieter, together 3.5 dB louder", 8, -5.5, true},
        {"six 5.5 dB quieter, together 2.3 dB louder", 6, -5.5, false},
        {"sixteen 6.5 dB quieter: each left out", 16, -6.5, false},
    };
    for (const auto& c : cases)
    {
        LevelKit kit (env);
        kit.render (grid, grid);
        auto& bank = kit.bank();
        bank.settings.dampLowDb = bank.settings.dampHighDb = 0.0f;
        auto& engine = *kit.engine;
        Slot* older = engine.startNaturalVoice (bank, 0, 1, 0, nullptr, LevelKit::kickNote, 0.5f, 1.0f, 0.0f,
                                                0.0, nullptr, 0, 0);
        ASSERT_NE (older, nullptr);
        kit.render (grid, grid);
        const auto gain = (float)(0.5 * std::pow (10.0, c.laterDb / 20.0));
        for (int k = 0; k < c.later; ++k)
            engine.startNaturalVoice (bank, 0, 1, 0, nullptr, LevelKit::kickNote, gain, 1.0f, 0.0f, 0.0,
                                      nullptr, 0, 0);
        const int judged = gridAtOrAfter (minAge); // frames after the later slots' start
        kit.render (judged, grid);
        EXPECT_EQ (older->masked, 0) << c.what;
        kit.render (grid, grid);
        EXPECT_EQ (older->masked, c.masks ? 1 : 0) << c.what;
        if (c.masks && older->duckCount > 0)
        {
            const auto& event = older->duckEvents[(std::size_t)older->duckCount - 1];
            EXPECT_EQ (event.time, grid + judged) << c.what;
            EXPECT_EQ (event.rampFrames, kickFade) << c.what;
            EXPECT_EQ (event.lowDb, 90.0f) << c.what;
            EXPECT_EQ (event.highDb, 90.0f) << c.what;
        }
    }
}

// A quiet tom hit, then two loud ones: the first masks it; its low and high parts are gone after
// the fade, but its pitch band, damped 40 dB by one later hit, sounds on until the second later
// hit's 15 ms damp and 20 ms duck have run.
TEST_F (NaturalMaskingTest, ASlotWithAPitchBandEndsOnlyAfterTheSecondLaterHitsDamp)
{
    NaturalKit kit (env);
    kit.render (grid); // the engine takes up its pieces
    auto& bank = *kit.engine->pieceSlots[(std::size_t)kit.pieceIndex ("tom")].load()->natural->bank;
    ASSERT_TRUE (bank.bandOn());
    ASSERT_EQ (bank.maskFadeFrames, tomFade);
    const int quiet = grid, firstLoud = quiet + 9600, secondLoud = quiet + 48000;
    const int masked = gridAtOrAfter (firstLoud + minAge);
    const int faded = gridAtOrAfter (masked + tomFade + 32);
    const int end = gridAtOrAfter (secondLoud + std::max (720, 960 + 32));
    const Slot* older = nullptr;
    for (int at = quiet; at < end + 2 * grid; at += grid)
    {
        std::vector<std::array<int, 3>> hits;
        for (const auto& [frame, velocity] : {std::pair{quiet, 30}, {firstLoud, 127}, {secondLoud, 127}})
            if (frame >= at && frame < at + grid)
                hits.push_back ({frame - at, NaturalKit::tomNote, velocity});
        kit.renderHits (grid, hits);
        if (older == nullptr)
            for (const auto& slot : bank.slots)
                if (slot.active != 0)
                    older = &slot;
        ASSERT_NE (older, nullptr);
        const int after = at + grid;
        ASSERT_EQ (older->masked != 0, after > masked) << "after frame " << after;
        if (after == faded)
        {
            EXPECT_GE (older->duckDb[0], 90.0f); // the fade has run: only the band part sounds
        }
        ASSERT_EQ (older->active != 0, after < end) << "after frame " << after;
    }
}
} // namespace
} // namespace halvek::sampler::testing
