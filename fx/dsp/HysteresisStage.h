// Tape magnetisation: the Jiles-Atherton equation (saturation magnetisation 1) integrated with
// one fourth-order Runge-Kutta step per sample, then a 10 Hz DC blocker. Runs at four times the
// host rate between the two halves of an Oversampler4x. Plain data; one per channel.
#pragma once

namespace halvek::fx
{
class HysteresisStage
{
public:
    // host rate r: the stage runs at 4 r; zeroes the state.
    void prepare (double hostRate) noexcept;
    void reset() noexcept;
    // One oversampled sample in, one out.
    double tick (double x) noexcept;

    double inputScale = 1.0;
    double pinning = 0.15;      // k
    double shape = 0.2;         // a: the Langevin function is taken of (H + alpha M) / a
    double reversibility = 0.5; // c
    double rate = 48000.0;      // the stage's own rate (4x the host's once prepared)
    double timeStep = 1.0 / 48000.0;
    double dcCoef = 0.9987;
    double magnetisation = 0.0;
    double lastInput = 0.0;
    double lastMagnetisation = 0.0;
    double output = 0.0;
};
} // namespace halvek::fx
