// Measures the attack and release time constants of a timing network by stepping it: the time
// (interpolated between samples) at which a step response covers 1 - 1/e of its way.
#pragma once

#include "fx/dynamics/TimingNetwork.h"

#include <cmath>

namespace halvek::fx::test
{
struct StepTimes
{
    double attack = 0.0, release = 0.0; // seconds
};

inline StepTimes measureStepTimes (const TimingDescription& d, double rate)
{
    TimingNetwork n;
    n.description = d;
    n.sampleTime = 1.0 / rate;
    n.discretise();
    StepTimes t;
    const double target = 10.0;
    const double settled = target * n.dcGain;
    const auto timeTo = [&] (double from, double to, double input)
    {
        const double goal = from + (to - from) * (1.0 - std::exp (-1.0));
        double previous = from;
        for (int i = 1; i < (int)(rate * 100); ++i)
        {
            const double v = n.step (input, 1.0, 1.0);
            if ((to > from && v >= goal) || (to < from && v <= goal))
                return ((i - 1) + (goal - previous) / (v - previous)) / rate;
            previous = v;
        }
        return -1.0;
    };
    t.attack = timeTo (0.0, settled, target);
    for (int i = 0; i < (int)(rate * 20); ++i)
        n.step (target, 1.0, 1.0);
    t.release = timeTo (n.state[0] * n.description.outputWeight[0], 0.0, 0.0);
    return t;
}
} // namespace halvek::fx::test
