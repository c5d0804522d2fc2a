// The gains of a natural slot through the engine, against oracles computed here: the band part
// raised by its masking (the band part filtered in double from the takes), and the stem
// envelope's attack, hold, decay and key release (the curve evaluated per frame).
#include "tests/sampler/render/NaturalKit.h"

#include "sampler/engine/NaturalDrum.h"
#include "tests/support/alloc/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace halvek::sampler::testing
{
namespace
{
constexpr double naturalSlotGainsRate = NaturalKit::rate;
constexpr int warmUp = 512;

// Runs sections in transposed direct form II in double over the whole signal.
std::vector<double> runSections (const Biquad* sections, int count, const std::vector<double>& x)
{
    std::vector<double> y = x;
    for (int s = 0; s < count; ++s)
    {
        const auto& k = sections[s];
        double z1 = 0.0, z2 = 0.0;
        for (auto& v : y)
        {
            const double in = v;
            const double out = k[0] * in + z1;
            z1 = k[1] * in - k[3] * out + z2;
            z2 = k[2] * in - k[4] * out;
            v = out;
        }
    }
    return y;
}

// The tom's takes on close, overhead and room at their stem levels, in double.
std::vector<std::vector<double>> tomChannels()
{
    std::vector<std::vector<double>> channels;
    for (const auto& [stem, level] : NaturalKit::stems)
    {
        const auto take = NaturalKit::take (NaturalKit::drums[0], level);
        channels.emplace_back (take.begin(), take.end());
    }
    return channels;
}

struct Played
{
    std::vector<float> master; // from the hit on
    bool activeAtEnd = false;  // the slot still sounded after the render
};

// One tom slot started directly in the bank after the engine took up its pieces; `before` may
// change the slot before the render.
template <typename Before>
Played playTom (const halvek::test::TestEnvironment& env, int frames, const VoiceEnvelope* envelopes,
                Before&& before, std::vector<std::pair<int, int>> releases = {})
{
    NaturalKit kit (env);
    kit.render (warmUp);
    auto& engine = *kit.engine;
    auto& bank = *engine.pieceSlots[(std::size_t)kit.pieceIndex ("tom")].load()->natural->bank;
    Played played;
    Slot* slot = engine.startNaturalVoice (bank, 0, 0, 0, envelopes, NaturalKit::tomNote, 1.0f, 1.0f, 0.0f,
                                           0.0, nullptr, 0, kit.pieceIndex ("tom"));
    EXPECT_NE (slot, nullptr);
    if (slot == nullptr)
        return played;
    before (*slot, bank);
    // Key releases land between blocks of 512 frames.
    for (int done = 0; done < frames; done += 512)
    {
        for (const auto& [at, note] : releases)
            if (at == done)
                Engine::releaseNaturalNote (bank, note);
        kit.render (std::min (512, frames - done));
    }
    played.master.assign (kit.master.begin() + warmUp, kit.master.end());
    played.activeAtEnd = slot->active != 0;
    return played;
}

double peakOf (const std::vector<float>& x)
{
    double peak = 0.0;
    for (const float v : x)
        peak = std::max (peak, (double)std::abs (v));
    return peak;
}

struct NaturalSlotGainsTest : ::testing::Test
{
    halvek::test::TestEnvironment env;
};

TEST_F (NaturalSlotGainsTest, BandMaskingRaisesTheBandPartByItsDecibelsPerHop)
{
    const int frames = 24000;
    const auto plain = playTom (env, frames, nullptr, [] (Slot&, SlotBank&) {});
    // The unmasked slot plays the recording itself; the kit's first output carries the close stem
    // (the overhead and room buses have outputs of their own).
    const auto channels = tomChannels();
    const double peak = peakOf (plain.master);
    for (int i = 0; i < frames; ++i)
        ASSERT_NEAR (plain.master[(std::size_t)i], channels[0][(std::size_t)i], 1e-5 * peak) << i;

    // A mask rising from 0 to 12 dB over the first 200 hops, then held.
    std::vector<float> maskDb;
    Bandpass band{};
    SplitLowpass split{};
    int hop = 1;
    const auto masked = playTom (env, frames, nullptr,
                                 [&] (Slot& slot, SlotBank& bank)
                                 {
                                     ASSERT_FALSE (slot.bandMaskDb.empty());
                                     for (std::size_t i = 0; i < slot.bandMaskDb.size(); ++i)
                                         slot.bandMaskDb[i] = std::min (12.0f, 0.06f * (float)i);
                                     slot.maskHops = (std::int32_t)slot.bandMaskDb.size();
                                     maskDb = slot.bandMaskDb;
                                     band = slot.band;
                                     split = bank.splitFilter;
                                     hop = bank.hopFrames;
                                 });
    // Oracle: the band part of each stem (split low-pass, then the slot's band-pass, in double)
    // raised by w x mask(t) dB, w the stem's weight (1 for a close stem).
    const double weights[1] = {1.0};
    std::vector<double> expected (channels[0].size(), 0.0);
    for (std::size_t c = 0; c < 1; ++c)
    {
        const auto low = runSections (split.data(), 2, channels[c]);
        const auto part = runSections (band.data(), 4, low);
        for (int i = 0; i < frames; ++i)
        {
            const double h = (double)i / hop;
            const auto k = std::min ((std::size_t)h, maskDb.size() - 2);
            const double m = maskDb[k] + (maskDb[k + 1] - maskDb[k]) * (h - (double)k);
            expected[(std::size_t)i] += channels[c][(std::size_t)i] +
                                        (std::pow (10.0, weights[c] * m / 20.0) - 1.0) * part[(std::size_t)i];
        }
    }
    double largest = 0.0, raised = 0.0;
    for (int i = 0; i < frames; ++i)
    {
        largest = std::max (largest, std::abs (masked.master[(std::size_t)i] - expected[(std::size_t)i]));
        raised = std::max (raised,
                           (double)std::abs (masked.master[(std::size_t)i] - plain.master[(std::size_t)i]));
    }
    EXPECT_LT (largest, 2e-4 * peak);
    EXPECT_GT (raised, 0.1 * peak); // the mask made a real difference
}

TEST_F (NaturalSlotGainsTest, StemEnvelopeAttackHoldDecayAndKeyReleaseShapeEveryStem)
{
    const int frames = 36000;
    const auto plain = playTom (env, frames, nullptr, [] (Slot&, SlotBank&) {});
    const double peak = peakOf (plain.master);

    struct Case
    {
        VoiceEnvelope envelope;
        int releaseAt; // frame of the key release (-1: held)
    };
    VoiceEnvelope shaped;
    shaped.attackMs = 10.0f;
    shaped.holdMs = 20.0f;
    shaped.decayMs = 100.0f;
    shaped.sustain = 0.25f;
    VoiceEnvelope released = shaped;
    released.sustainLevel = 0.5f;
    released.releaseMs = 150.0f;
    released.releaseOverridden = 1;
    VoiceEnvelope off = released;
    off.on = 0;
    for (const auto& testCase : {Case{shaped, -1}, Case{released, 9216}, Case{off, 9216}})
    {
        const VoiceEnvelope& envelope = testCase.envelope;
        const int releaseAt = testCase.releaseAt;
        std::array<VoiceEnvelope, Slot::maxChannels> envelopes{};
        envelopes.fill (envelope);
        std::vector<std::pair<int, int>> releases;
        if (releaseAt >= 0)
            releases.emplace_back (releaseAt, NaturalKit::tomNote);
        const auto played = playTom (
            env, frames, envelopes.data(), [] (Slot&, SlotBank&) {}, releases);
        // Oracle, per frame: linear attack, hold, cubic decay to the sustain, scaled by the
        // level, and from the release on the exponential release from the level reached.
        const auto curve = [&] (double ms)
        {
            if (envelope.on == 0)
                return 1.0;
            if (ms < envelope.attackMs)
                return ms / envelope.attackMs;
            if (ms < envelope.attackMs + envelope.holdMs)
                return 1.0;
            const double x = (ms - envelope.attackMs - envelope.holdMs) / envelope.decayMs;
            return x >= 1.0 ? (double)envelope.sustain
                            : (1.0 - envelope.sustain) * std::pow (1.0 - x, 3.0) + envelope.sustain;
        };
        double largest = 0.0;
        for (int i = 0; i < frames; ++i)
        {
            const double ms = i * 1000.0 / naturalSlotGainsRate;
            double g = envelope.sustainLevel * curve (ms);
            if (releaseAt >= 0 && i >= releaseAt)
            {
                const double x = (i - releaseAt) * 1000.0 / naturalSlotGainsRate / envelope.releaseMs;
                const double r =
                    x >= 1.0 ? 0.0 : (std::exp (-2.66 * x) - std::exp (-2.66)) / (1.0 - std::exp (-2.66));
                g = envelope.sustainLevel * curve (releaseAt * 1000.0 / naturalSlotGainsRate) * r;
            }
            largest = std::max (largest,
                                std::abs (played.master[(std::size_t)i] - g * plain.master[(std::size_t)i]));
        }
        EXPECT_LT (largest, 1e-3 * peak) << envelope.on << " " << releaseAt;
        if (releaseAt >= 0)
        {
            EXPECT_FALSE (played.activeAtEnd) << "the slot ends once its release has run out";
        }
    }
}
} // namespace
} // namespace halvek::sampler::testing
