// A detector-linked compressor for tests: one dummy parameter and whatever settings record the
// test hands it, plus the standard soft-knee curve computed the textbook way as the oracle.
#pragma once

#include "fx/dynamics/LinkedComp.h"

#include <cmath>

namespace halvek::fx::test
{
class FixedLinked : public LinkedComp<1>
{
public:
    explicit FixedLinked (const LinkedSettings& s) : LinkedComp<1> ({0.0f}), fixed (s) {}

    LinkedSettings fixed;

protected:
    void computeSettings (const Params&, LinkedSettings& s) const noexcept override { s = fixed; }
};

// A side chain that hands the detector its input unchanged: no high-pass, a flat shelf and an
// instantaneous smoother.
inline LinkedSettings transparentSideChain (LinkedSettings s = {})
{
    s.scHighPassHz = 0.0;
    s.scShelfDb = 0.0;
    s.detectorTime = 1e-9;
    return s;
}

// Gain (dB, <= 0) of the standard soft-knee compressor curve (Giannoulis, Massberg and Reiss) at
// input level x for threshold t, ratio r and knee width w, written from its textbook form.
inline double standardKneeGainDb (double x, double t, double r, double w)
{
    double y;
    if (2.0 * (x - t) < -w)
        y = x;
    else if (2.0 * std::abs (x - t) <= w && w > 0.0)
        y = x + (1.0 / r - 1.0) * (x - t + w / 2.0) * (x - t + w / 2.0) / (2.0 * w);
    else
        y = t + (x - t) / r;
    return std::min (0.0, y - x);
}
} // namespace halvek::fx::test
