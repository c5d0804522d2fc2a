// The one-pole power follower of the band trackers and decay shapers, p += (x x - p) alpha, taken
// over a run of frames at once. Frame by frame it is a chain of some seven cycles a frame (each
// frame waits on the one before); over a run it is a weighted sum: the power before the run
// decayed by (1 - alpha)^n plus each square weighed by alpha (1 - alpha)^age, which SSE registers
// take sixteen frames at a time from a table of the weights, in pieces of up to 64 frames chained
// in double precision. Both forms round: they meet within a few parts in a million of the power
// (the frame-by-frame one is the further from the exact recursion). Audio thread.
#pragma once

#include <array>

namespace halvek::sampler
{
struct PowerFollow
{
    static constexpr int piece = 64; // frames one weighted sum takes

    PowerFollow() = default;
    explicit PowerFollow (float alpha) noexcept;

    // The power after following x[0, n) from `power`.
    float over (float power, const float* x, int n) const noexcept;

    float alpha = 0.0f;
    // weights[j] = alpha (1 - alpha)^(piece - 1 - j): a piece of m frames takes the last m.
    std::array<float, piece> weights{};
    std::array<double, piece + 1> decay{}; // decay[m] = (1 - alpha)^m
};

// The plain recursion, frame by frame: the follower the render took before, kept to compare with.
float followPowerFrameByFrame (float power, const float* x, int n, float alpha) noexcept;
} // namespace halvek::sampler
