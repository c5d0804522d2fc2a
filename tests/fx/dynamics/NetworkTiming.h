// Measures the attack and release time constants of a timing network by stepping it.
#pragma once

#include "fx/dynamics/TimingNetwork.h"
#include "tests/fx/support/Measure.h"

#include <vector>

namespace halvek::fx::test
{
struct StepTimes
{
    double attack = 0.0, release = 0.0; // seconds
};

// A step from 0 to 10 (held until settled), then back to 0, with both scales 1.
inline StepTimes measureStepTimes (const TimingDescription& d, double rate)
{
    TimingNetwork n;
    n.description = d;
    n.sampleTime = 1.0 / rate;
    n.discretise();
    const double target = 10.0;
    const auto respond = [&] (double input, int samples)
    {
        std::vector<double> r ((std::size_t)samples);
        for (auto& v : r)
            v = n.step (input, 1.0, 1.0);
        return r;
    };
    const int samples = (int)(rate * 30.0);
    StepTimes t;
    const auto rise = respond (target, samples);
    t.attack = stepTimeConstant (rise, 0.0, target * n.dcGain, rate);
    t.release = stepTimeConstant (respond (0.0, samples), rise.back(), 0.0, rate);
    return t;
}
} // namespace halvek::fx::test
