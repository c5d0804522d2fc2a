// Band splitter of fourth-order Linkwitz-Riley sections with all-pass phase matching: n split
// points give n + 1 bands, lowest first. Used by band-damping sets and take band analysis.
#pragma once

#include <array>
#include <vector>

namespace halvek::sampler
{
struct Crossover
{
    // Butterworth damping of every state-variable stage.
    static constexpr float damping = 1.4142135f;

    struct Section
    {
        float rate = 48000.0f;
        float frequency = 1000.0f;
        float g = 0.0f, a1 = 1.0f, a2 = 0.0f, a3 = 0.0f;
        // First stage, low-pass stage: two states each. The high band needs no stage of its own:
        // the two fourth-order bands add up to the second-order all-pass of the first stage
        // (input less twice the damped band-pass), so the high band is that all-pass less the low.
        std::array<float, 4> state{};
    };

    struct AllPass
    {
        float rate = 48000.0f;
        float frequency = 1000.0f;
        float g = 0.0f, a1 = 1.0f, a2 = 0.0f, a3 = 0.0f;
        std::array<float, 2> state{};
    };

    std::vector<Section> splits;
    std::vector<std::vector<AllPass>> allpasses; // per split, one per later split point

    // Rebuilds the crossover for `count` split frequencies (Hz) at `rate`, all state zero.
    void prepare (const float* frequencies, int count, double rate);

    // Splits one sample into splits.size() + 1 bands written to `bands`, lowest first.
    void process (float x, float* bands) noexcept;

    // Runs n samples through the splitter in place, each replaced by
    // x + b0 x offsets[0] + b1 x offsets[1] + b2 x offsets[2] + b3 x offsets[3] of its bands b
    // (summed in that order), as `process` and that sum per sample would give. Bands beyond the
    // splitter's count weigh 0. Audio thread: no allocation.
    void addBandOffsets (float* x, int n, const std::array<float, 4>& offsets) noexcept;

    // Whether the splitter has the three split points (four bands) that the run loops unroll.
    bool hasThreeSplits() const noexcept;

    // Frequencies below 10 Hz are designed at 10 Hz, above 0.45 x rate at 0.45 x rate.
    static float designFrequency (float frequency, float rate);
};
} // namespace halvek::sampler
