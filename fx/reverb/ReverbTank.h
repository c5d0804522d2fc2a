// The long character of the algorithmic reverb: a stereo figure-eight plate tank (delay lengths
// given at 29761 Hz, scaled by the rate and a size factor) with an input low shelf, two-band
// damping, early-reflection taps, mid/side width, a parabolic LFO pair and a 50 ms crossfade when
// size, pre-delay or early spread change. prepare() allocates for the largest settings; update()
// and processing allocate nothing. One thread at a time (the audio thread once prepared).
#pragma once

#include <cstdint>
#include <vector>

namespace halvek::fx
{
class ReverbTank
{
public:
    struct Settings
    {
        float preDelayMs = 20.0f;
        float size = 1.0f;
        float lowDecay = 2.0f;  // s
        float highDecay = 1.2f; // s
        float crossoverHz = 1500.0f;
        float bandwidthHz = 12000.0f;
        float lowShelfHz = 250.0f;
        float lowShelfDb = 0.0f;
        float dampingHz = 9000.0f;
        float inputDiffusion1 = 0.75f;
        float inputDiffusion2 = 0.625f;
        float decayDiffusion1 = 0.7f;
        float decayDiffusion2 = 0.5f;
        float modRateHz = 0.9f;
        float modDepthMs = 0.4f;
        float earlyLevel = 0.0f;
        float earlySpreadMs = 30.0f;
        float width = 1.0f;
    };

    static constexpr double referenceRate = 29761.0;

    // Message thread (audio stopped): allocates every line for size 2, 250 ms pre-delay and 80 ms
    // early spread, and clears the signal.
    void prepare (double sampleRate);
    // Zeroes every line and filter state; lengths and LFO phases stay.
    void clear() noexcept;
    // Once per chunk before processing.
    void update (const Settings& settings) noexcept;
    // The next update applies its lengths at once instead of crossfading.
    void requestJump() noexcept;

    // In place over samples [from, to).
    void processPlain (float* left, float* right, int from, int to) noexcept;
    // In place from `from` until the crossfade ends (returns the index after that sample) or `to`.
    int processCrossfading (float* left, float* right, int from, int to) noexcept;
    // Runs the crossfading variant while a crossfade runs, then the plain one.
    void process (float* left, float* right, int n) noexcept;

    bool isCrossfading() const noexcept { return crossfading; }

    // Samples after the input falls silent until the tank's output is at least 150 dB below where
    // it was: its pre-delay, diffusers and early taps, one trip round the loop, and two and a half
    // times its slower 60 dB decay. Valid once update() has run.
    std::int64_t tailSamples() const noexcept;
    // Moves the modulation on by `frames` samples, as processing that many would: a tank that
    // rests keeps its oscillators in step.
    void advanceModulation (std::int64_t frames) noexcept;

    // Current lengths in samples, for tests and tools.
    enum class Line
    {
        preDelay,
        leftAllpass1,
        leftDelay1,
        leftAllpass2,
        leftDelay2,
        rightAllpass1,
        rightDelay1,
        rightAllpass2,
        rightDelay2,
    };
    int currentLength (Line line) const noexcept;

private:
    struct DelayLine
    {
        std::vector<float> buffer;
        int mask = 0;
        int write = 0; // index of this sample's write; every line advances once per sample

        void allocate (int minimumLength);
        float read (int delay) const noexcept { return buffer[(std::size_t) ((write - delay) & mask)]; }
        float readCubic (float delay) const noexcept;
        void put (float v) noexcept { buffer[(std::size_t)write] = v; }
        void advance() noexcept { write = (write + 1) & mask; }
    };

    struct Length
    {
        int current = 1;
        int target = 1;
    };

    // The lines a tank side reads: modulated allpass, delay 1, allpass 2, delay 2.
    struct Side
    {
        DelayLine allpass1, delay1, allpass2, delay2;
        Length allpass1Length, delay1Length, allpass2Length, delay2Length;
        float damp = 0.0f, cross = 0.0f; // damping and crossover filter states
        float lowGain = 0.0f, highGain = 0.0f;
    };

    template <bool crossfade> int run (float* left, float* right, int from, int to) noexcept;
    template <bool crossfade> float tap (const DelayLine& line, const Length& length) const noexcept;
    std::int64_t workOutTail() const noexcept;
    // side 0 left, 1 right; line 1 delay 1, 2 allpass 2, 3 delay 2.
    const DelayLine& lineOf (int side, int line) const noexcept;
    void computeLengths (float s, float p, float e) noexcept;

    float rate = 48000.0f;
    DelayLine preDelay, early;
    DelayLine diffusers[4];
    int diffuserLengths[4] = {2, 2, 2, 2};
    Length preDelayLength;
    Side sides[2];
    Length outputTaps[2][7];
    Length earlyTaps[2][6];

    float bandwidthState = 0.0f, shelfState = 0.0f;
    float kBandwidth = 1.0f, kShelf = 0.0f, shelfGain = 0.0f, kDamp = 1.0f, kCross = 0.0f;
    float inputDiffusion1 = 0.0f, inputDiffusion2 = 0.0f, decayDiffusion1 = 0.0f, decayDiffusion2 = 0.0f;
    float earlyLevel = 0.0f, depth = 0.0f, width = 1.0f;
    float lfo[2] = {0.0f, 0.0f};
    double lfoPhase[2] = {0.0, 0.25};
    double lfoIncrement[2] = {0.0, 0.0};
    float fadePosition = 0.0f, fadeStep = 0.0f;
    bool crossfading = false;
    float lastSize = -1.0f, lastPreDelay = -1.0f, lastSpread = -1.0f;
    float lastLowDecay = -1.0f, lastHighDecay = -1.0f;
    // tailSamples() as last worked out, or −1: a resting reverb asks every block, and the lengths
    // and decays it is worked out from change only in prepare, update and a crossfade's landing.
    mutable std::int64_t knownTail = -1;
};
} // namespace halvek::fx
