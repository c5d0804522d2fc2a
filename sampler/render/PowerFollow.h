// The one-pole power follower of the band trackers and decay shapers, p += (x x - p) alpha, taken
// over a run of frames at once. The frame-by-frame form is a chain of some seven cycles a frame
// (each frame waits on the one before); over a run the follower is a weighted sum, p decayed by
// (1 - alpha)^n plus each square weighed by alpha (1 - alpha)^age, which sixteen frames at a time
// in SSE registers take with one decay of the partial sums per step. Both forms round: they meet
// within a few units in the last place of the power (about 1e-6 of it). Audio thread.
#pragma once

#include <array>

namespace halvek::sampler
{
struct PowerFollow
{
    static constexpr int step = 16; // frames one step of the weighted sum takes

    explicit PowerFollow (float alpha) noexcept;

    // The power after following x[0, n) from `power`: the weighted sum over whole steps, the
    // frames past the last whole step frame by frame.
    float over (float power, const float* x, int n) const noexcept;

    float alpha = 0.0f;
    float stepDecay = 1.0f, stepDecayRest = 0.0f; // (1 - alpha)^step, and what its float misses
    alignas (16) std::array<float, step> weights{}; // weights[j] = alpha (1 - alpha)^(step - 1 - j)
};

// The plain recursion, frame by frame: the follower the render took before, kept to compare with.
float followPowerFrameByFrame (float power, const float* x, int n, float alpha) noexcept;
} // namespace halvek::sampler
