// The sound of plain voices held to an oracle computed apart from the engine: a kit of two pieces
// whose close and overhead takes are decaying noise (the overhead's later and quieter), played by
// overlapping notes of both pieces, must give in the master the double-precision sum of the WAV
// files' frames placed at the note frames, within 1e-6 per sample, whether the takes play whole
// from their heads or their tails stream, and without an allocation in the render; pitched, the
// master must be the double-precision windowed-sinc interpolation of the same takes at every
// resampling quality.
#include "kit/reader/KitReader.h"
#include "kit/testing/KitJson.h"
#include "sampler/engine/Engine.h"
#include "sampler/engine/MidiEvent.h"
#include "sampler/engine/SincTable.h"
#include "sampler/samples/SamplePool.h"
#include "sampler/samples/testing/WavWriter.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/alloc/AllocationCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <random>

namespace halvek::sampler::testing
{
namespace
{
constexpr double mixOracleRate = 48000.0;
constexpr int sampleFrames = 20000;
constexpr int layerCount = 2, takeCount = 2;

struct PieceNote
{
    const char* id;
    const char* type;
    int note;
};
constexpr std::array<PieceNote, 2> pieces{{{"kick", "kick", 36}, {"tom", "tom", 45}}};
const std::array<std::pair<std::string, std::string>, 2> stems{{{"close", "close"}, {"oh", "oh"}}};

// One take of one microphone as 24-bit integers: noise under an exponential decay, the overhead
// 40 frames later and at half the level; the last frame is loud enough that no tail is trimmed.
std::vector<std::int32_t> makeTakeFrames (int piece, int layer, int take, int stem)
{
    std::mt19937 random ((unsigned)(1000 * piece + 100 * layer + 10 * take + stem));
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    const double level = (0.3 + 0.3 * layer) * (stem == 0 ? 1.0 : 0.5);
    const int delay = stem == 0 ? 0 : 40;
    std::vector<std::int32_t> frames ((std::size_t)sampleFrames, 0);
    for (int i = delay; i < sampleFrames; ++i)
        frames[(std::size_t)i] =
            (std::int32_t)std::lround (8388607.0 * level * noise (random) * std::exp (-(i - delay) / 6000.0));
    frames.back() = 400000;
    return frames;
}

// The same, made once per program: a test builds its kit again for every case.
const std::vector<std::int32_t>& takeFrames (int piece, int layer, int take, int stem)
{
    static std::map<std::array<int, 4>, std::vector<std::int32_t>> made;
    auto& frames = made[{piece, layer, take, stem}];
    if (frames.empty())
        frames = makeTakeFrames (piece, layer, take, stem);
    return frames;
}

struct OracleKit
{
    // Takes keyed by {piece, layer, take, stem}, as the integers written to the files.
    std::map<std::array<int, 4>, std::vector<std::int32_t>> takes;
    KitDescription kit;
    std::unique_ptr<SamplePool> pool;
    std::unique_ptr<Engine> engine;

    OracleKit (const halvek::test::TestEnvironment& env, int preloadFrames)
    {
        namespace fs = std::filesystem;
        const fs::path root = env.root().getFullPathName().toStdString();
        KitJsonBuilder builder ("Oracle Kit");
        builder.bus (busJson ("close", false)).bus (busJson ("oh", true));
        Json notes = Json::object();
        WavSpec spec;
        spec.bits = 24;
        spec.rate = mixOracleRate;
        for (int p = 0; p < (int)pieces.size(); ++p)
        {
            auto piece = pieceJson (pieces[(std::size_t)p].id, pieces[(std::size_t)p].type,
                                    {stems.begin(), stems.end()}, {"std"}, layerCount, takeCount);
            const auto& layers = piece["variants"][0]["articulations"][0]["alterations"][0]["layers"];
            for (int l = 0; l < layerCount; ++l)
                for (int t = 0; t < takeCount; ++t)
                    for (int s = 0; s < (int)stems.size(); ++s)
                    {
                        const auto file = layers[(std::size_t)l]["robins"][(std::size_t)t]["files"]
                                                [stems[(std::size_t)s].first];
                        const fs::path path = root / "Samples" / file.get<std::string>();
                        fs::create_directories (path.parent_path());
                        auto& frames = takes[{p, l, t, s}] = takeFrames (p, l, t, s);
                        std::vector<float> values (frames.size());
                        for (std::size_t i = 0; i < frames.size(); ++i)
                            values[i] =
                                (float)frames[i] / 8388608.0f; // exact: written back as the same integer
                        writeWav (path.string(), {values}, spec);
                    }
            builder.piece (piece).trigger (
                triggerJson (pieces[(std::size_t)p].id, pieces[(std::size_t)p].id));
            notes[pieces[(std::size_t)p].id] = {pieces[(std::size_t)p].note};
        }
        builder.mapping ("default", notes);
        writeTextFile ((root / "kit.json").string(), builder.text());

        kit = readKit ((root / "kit.json").string(), nullptr);
        SamplePool::Settings poolSettings;
        poolSettings.preloadFrames = preloadFrames;
        pool = std::make_unique<SamplePool> (poolSettings);
        Engine::Settings settings;
        settings.sampleRate = mixOracleRate;
        settings.deferTakeLoads = false;
        settings.streamSlots = 32;
        settings.streamWaits = true; // rendered faster than real time: the tail is waited for
        engine = std::make_unique<Engine> (kit, *pool, settings);
        Engine::selectMapping (engine->triggerState, 0);
        engine->readMixSnapshot();
        engine->applyTargets (BlockInstruction{1, 0, false, 0, 0}, true);
    }
};

struct Note
{
    int frame;
    int piece;
    int velocity;
};

// Hits of both pieces that overlap each other, each piece's own hits apart by more than a take,
// and events at chunk edges and inside chunks.
const std::vector<Note> score{{0, 0, 100},     {511, 1, 30},   {20600, 0, 90},
                              {21000, 1, 110}, {41000, 0, 20}, {41003, 1, 64}};

// The master's left channel: the sum of every stem's frames from its note on, each note taking
// its layer by velocity and the next take in turn of its piece's round robin (one count for all
// the layers).
std::vector<double> oracle (const OracleKit& kit, int length)
{
    std::vector<double> out ((std::size_t)length, 0.0);
    std::map<int, int> nextTake;
    for (const auto& note : score)
    {
        const int layer = note.velocity <= 63 ? 0 : 1;
        const int take = nextTake[note.piece]++ % takeCount;
        for (int s = 0; s < (int)stems.size(); ++s)
        {
            const auto& frames = kit.takes.at ({note.piece, layer, take, s});
            for (int i = 0; i < sampleFrames && note.frame + i < length; ++i)
                out[(std::size_t) (note.frame + i)] += (double)frames[(std::size_t)i] / 8388608.0;
        }
    }
    return out;
}

// The sum of the notes' takes read at `speeds[piece]` input frames per output frame through the
// interpolation of a quality, computed here in double precision: the kernel at a fractional
// position is the straight line between the 512-phase rows around it, each row a normalised
// Kaiser-windowed sinc of the cutoff (or the Catmull-Rom weights at quality 0), and frames outside
// a take read as zero; a note sounds until its read position passes the take's last frame.
struct Interpolation
{
    int halfWidth = 2; // 2 with `cubic`
    bool cubic = true;
    std::array<double, 2> cutoffs{}; // per piece
    std::array<double, 2> speeds{};  // per piece
};

std::vector<double> phaseRow (const Interpolation& q, double cutoff, double f)
{
    const int h = q.halfWidth;
    std::vector<double> row ((std::size_t) (2 * h));
    if (q.cubic)
    {
        const double x2 = f * f, x3 = x2 * f;
        row = {-0.5 * f + x2 - 0.5 * x3, 1.0 - 2.5 * x2 + 1.5 * x3, 0.5 * f + 2.0 * x2 - 1.5 * x3,
               -0.5 * x2 + 0.5 * x3};
        return row;
    }
    const double beta = 8.6, i0 = std::cyl_bessel_i (0.0, beta), pi = 3.141592653589793;
    double sum = 0.0;
    for (int k = 0; k < 2 * h; ++k)
    {
        const double t = f - (k - h + 1), r = t / h;
        const double window =
            std::abs (r) < 1.0 ? std::cyl_bessel_i (0.0, beta * std::sqrt (1.0 - r * r)) / i0 : 0.0;
        const double x = pi * cutoff * t;
        row[(std::size_t)k] = window * (t == 0.0 ? 1.0 : std::sin (x) / x) * cutoff;
        sum += row[(std::size_t)k];
    }
    for (auto& tap : row)
        tap /= sum;
    return row;
}

std::vector<double> pitchedOracle (const OracleKit& kit, const Interpolation& q, int length)
{
    std::vector<double> out ((std::size_t)length, 0.0);
    std::map<int, int> nextTake;
    const int h = q.halfWidth;
    std::array<std::vector<std::vector<double>>, 2> tables;
    for (std::size_t p = 0; p < tables.size(); ++p)
        for (int m = 0; m <= 512; ++m)
            tables[p].push_back (phaseRow (q, q.cutoffs[p], m / 512.0));
    for (const auto& note : score)
    {
        const int layer = note.velocity <= 63 ? 0 : 1;
        const int take = nextTake[note.piece]++ % takeCount;
        const double speed = q.speeds[(std::size_t)note.piece];
        const auto& rows = tables[(std::size_t)note.piece];
        std::array<const std::vector<std::int32_t>*, stems.size()> stemFrames{};
        for (std::size_t s = 0; s < stems.size(); ++s)
            stemFrames[s] = &kit.takes.at ({note.piece, layer, take, (int)s});
        for (int g = 0; note.frame + g < length; ++g)
        {
            const double j = g * speed;
            if (j >= sampleFrames)
                break;
            const auto whole = (int)std::floor (j);
            const double phase = (j - whole) * 512.0;
            const int m = std::min ((int)phase, 511);
            const double w = phase - m;
            const auto& a = rows[(std::size_t)m];
            const auto& b = rows[(std::size_t)m + 1];
            for (const auto* frames : stemFrames)
            {
                double sum = 0.0;
                for (int k = 0; k < 2 * h; ++k)
                {
                    const int i = whole - h + 1 + k;
                    if (i >= 0 && i < sampleFrames)
                        sum += (a[(std::size_t)k] + (b[(std::size_t)k] - a[(std::size_t)k]) * w) *
                               ((double)(*frames)[(std::size_t)i] / 8388608.0);
                }
                out[(std::size_t) (note.frame + g)] += sum;
            }
        }
    }
    return out;
}

class MixOracleTest : public halvek::test::IsolatedTest
{
protected:
    // Plays the score in chunks of uneven length, so that notes fall at every position of a chunk,
    // asserting that no render allocates; returns the master's left and right channels.
    static std::array<std::vector<float>, 2> renderScore (OracleKit& kit, int length)
    {
        auto& engine = *kit.engine;
        std::vector<std::vector<float>> outputs ((std::size_t)engine.outputChannelCount(),
                                                 std::vector<float> (512));
        std::array<float*, 256> pointers{};
        for (std::size_t c = 0; c < outputs.size(); ++c)
            pointers[c] = outputs[c].data();
        const auto master = (std::size_t) (2 * kit.kit.buses.size());
        std::vector<MidiEvent> chunk;
        chunk.reserve (score.size());
        std::array<std::vector<float>, 2> rendered;
        for (auto& side : rendered)
            side.reserve (length);
        for (int done = 0; done < length;)
        {
            const int n = std::min ({512, 97 + (done / 97) % 400, length - done});
            chunk.clear();
            for (const auto& note : score)
                if (note.frame >= done && note.frame < done + n)
                    chunk.push_back ({note.frame - done, 0x90,
                                      (std::uint8_t)pieces[(std::size_t)note.piece].note,
                                      (std::uint8_t)note.velocity});
            const auto counted = halvek::test::countAllocations (
                [&] { engine.renderChunk (chunk.data(), (int)chunk.size(), pointers.data(), n); });
            EXPECT_EQ (counted.total(), 0) << "render allocated at frame " << done;
            for (std::size_t side = 0; side < 2; ++side)
                rendered[side].insert (rendered[side].end(), outputs[master + side].begin(),
                                       outputs[master + side].begin() + n);
            done += n;
        }
        return rendered;
    }

    // The largest difference from the oracle, with the frame of the first over 1e-6 and the worst.
    static std::string compare (const std::vector<float>& rendered, const std::vector<double>& expected,
                                double& worst)
    {
        worst = 0.0;
        int worstFrame = 0, firstWrong = -1;
        for (std::size_t f = 0; f < expected.size(); ++f)
            if (const double error = std::abs ((double)rendered[f] - expected[f]); error > worst)
            {
                if (firstWrong < 0 && error > 1e-6)
                    firstWrong = (int)f;
                worst = error;
                worstFrame = (int)f;
            }
        return "first wrong at " + std::to_string (firstWrong) + ", worst at frame " +
               std::to_string (worstFrame) + " renders " +
               std::to_string (rendered[(std::size_t)worstFrame]) + " for " +
               std::to_string (expected[(std::size_t)worstFrame]);
    }
};

TEST_F (MixOracleTest, MasterIsTheSumOfTheTakesAtTheirNoteFramesFromHeadsAndStreams)
{
    constexpr int length = 64000;
    for (const int preload : {0, 4096})
    {
        OracleKit kit (env, preload);
        const auto expected = oracle (kit, length);
        const auto rendered = renderScore (kit, length);
        double worst = 0.0;
        const auto where = compare (rendered[0], expected, worst);
        EXPECT_LE (worst, 1e-6) << "preload " << preload << ": " << where;
        // Mono samples on a centred mono bus and on a stereo bus sound alike on both sides.
        EXPECT_EQ (rendered[0], rendered[1]) << "preload " << preload;
        EXPECT_GT (std::abs (expected[30000]), 1e-4); // the tails are still sounding there
        if (kit.engine->streamer != nullptr)          // whole samples in memory need no streamer
        {
            EXPECT_EQ (kit.engine->streamer->shortfalls.load(), 0);
        }
    }
}

// Pitched voices at every resampling quality, from heads and from streams: the kick 3 semitones up
// (a lowered cutoff), the tom 2 semitones down (the full-band table), each frame within 1e-6 of the
// double-precision interpolation of the same takes.
TEST_F (MixOracleTest, PitchedVoicesAreTheWindowedSincInterpolationOfTheirTakesAtEveryQuality)
{
    constexpr int length = 64000;
    const std::array<float, 2> pitches{3.0f, -2.0f};
    for (const int quality : {0, 1, 2, 3})
        for (const int preload : {0, 4096})
        {
            OracleKit kit (env, preload);
            auto& engine = *kit.engine;
            (void)sincTableSet (quality); // an engine is given only qualities whose tables are built
            engine.qualities[0].store (quality);
            engine.qualities[1].store (quality);
            Interpolation q;
            q.cubic = quality == 0;
            q.halfWidth = std::array<int, 4>{2, 8, 16, 32}[(std::size_t)quality];
            for (std::size_t p = 0; p < 2; ++p)
            {
                engine.mixState.piecePitch[p].store (pitches[p]);
                q.speeds[p] = std::pow (2.0, (double)pitches[p] / 12.0);
                // The quality's cutoff for the speed: 0.97 of the source's Nyquist frequency at
                // or below speed 1, lowered by the speed's quarter semitones up to three.
                q.cutoffs[p] = pitches[p] <= 0.0f ? 0.97 : 0.97 * std::pow (2.0, -4.0 * pitches[p] / 48.0);
            }
            const auto expected = pitchedOracle (kit, q, length);
            const auto rendered = renderScore (kit, length);
            double worst = 0.0;
            const auto where = compare (rendered[0], expected, worst);
            EXPECT_LE (worst, 1e-6) << "quality " << quality << ", preload " << preload << ": " << where;
            EXPECT_EQ (rendered[0], rendered[1]) << "quality " << quality << ", preload " << preload;
            EXPECT_GT (std::abs (expected[30000]), 1e-4);
            if (engine.streamer != nullptr)
            {
                EXPECT_EQ (engine.streamer->shortfalls.load(), 0);
            }
        }
}
} // namespace
} // namespace halvek::sampler::testing
