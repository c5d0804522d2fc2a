// Checks a recorded output against the stop fade computed directly.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace halvek::test
{
// The recording of one output whose level was `level` until the fade began at a block boundary:
// from there, sample j is level x max(0, (L - j) / L), L = 20 ms of samples at the device rate.
inline void expectStopFade (const std::vector<float>& recorded, int frames, float level, double rate, int block)
{
    const int length = (int) std::lround (rate * 20.0 / 1000.0);
    // A device may run a few blocks of silence before the player is attached to it.
    int changed = 0;
    while (changed < frames && recorded[(size_t) changed] == 0.0f)
        ++changed;
    ASSERT_LT (changed, frames) << "the output stayed silent";
    while (changed < frames && recorded[(size_t) changed] == level)
        ++changed;
    ASSERT_LT (changed, frames) << "the level never changed";
    const int start = changed - 1; // sample 0 of the fade keeps the full level
    ASSERT_EQ (start % block, 0) << "the fade begins with a block";
    ASSERT_GE (frames, start + length) << "the recording ended before the fade did";
    for (int j = 0; j < std::min (length + block, frames - start); ++j)
        ASSERT_NEAR (recorded[(size_t) (start + j)], level * std::max (0.0f, (float) (length - j) / (float) length), 1e-5f)
            << "fade sample " << j;
}

} // namespace halvek::test
