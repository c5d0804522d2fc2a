// The per-sample detector of the detector-linked compressors: optional feedback from the previous
// output, the level detector, the static soft-knee curve and the gain ballistics. It turns the
// linked side-chain sample into a gain reduction in positive dB. Audio thread only, except the
// static curve, which is a pure function.
#pragma once

#include "fx/dynamics/GainBallistics.h"
#include "fx/dynamics/LevelDetector.h"
#include "fx/dynamics/LinkedSettings.h"

#include <cmath>

namespace halvek::fx
{
class LinkedDetector
{
public:
    // The static curve's gain (dB, <= 0 for a non-negative slope) at o dB over the threshold,
    // knee curvature applied.
    static double curveGainDb (double o, double slope, double kneeDb, double kneeCurve) noexcept;

    // Takes the detector fields of `s`; with a known rate the coefficients are derived anew.
    void configure (const LinkedSettings& s) noexcept;
    // Stores the rate, derives the coefficients and clears the state.
    void setSampleRate (double rate) noexcept;
    // Clears filter memories, ballistics and the feedback sample; coefficients stay.
    void clear() noexcept;

    // One linked side-chain sample x; answers the reduction GR in positive dB.
    double process (double x) noexcept;

    // Silence has brought the level, the reduction and the feedback sample to nothing: more
    // silence would leave them there.
    bool atRest() const noexcept { return level.atRest() && ballistics.atRest() && std::abs (yPrevious) < 1e-7; }

private:
    void derive() noexcept;

    LinkedSettings settings;
    double rate = 0.0;
    LevelDetector level;
    GainBallistics ballistics;
    double yPrevious = 0.0;
};
} // namespace halvek::fx
