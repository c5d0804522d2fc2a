// Feedback mix, level, static curve and ballistics of one side-chain sample.
#include "fx/dynamics/LinkedDetector.h"

#include <algorithm>
#include <cmath>

namespace halvek::fx
{
double LinkedDetector::curveGainDb (double o, double slope, double kneeDb, double kneeCurve) noexcept
{
    double g = 0.0;
    // The hard line and the quadratic knee meet at the knee's upper edge: with slope 0.75 and a 6
    // dB knee, o = 3 gives -2.25 dB from both. A knee of 0 never reaches the quadratic branch, so
    // its division is safe from zero.
    if (2.0 * o >= kneeDb)
        g = -slope * o;
    else if (2.0 * o > -kneeDb)
        g = -slope * (o + kneeDb / 2.0) * (o + kneeDb / 2.0) / (2.0 * kneeDb);
    return kneeCurve * g * g / 24.0 + g;
}

void LinkedDetector::configure (const LinkedSettings& s) noexcept
{
    settings = s;
    // Settings that arrive before the rate are only stored, as derive divides by it; setSampleRate
    // derives from them later.
    if (rate > 0.0)
        derive();
}

void LinkedDetector::setSampleRate (double sampleRate) noexcept
{
    rate = sampleRate;
    derive();
    clear();
}

void LinkedDetector::clear() noexcept
{
    level.clear();
    ballistics.clear();
    yPrevious = 0.0;
}

void LinkedDetector::derive() noexcept
{
    const double T = 1.0 / rate;
    const auto& s = settings;
    level.configure (s.scHighPassHz, s.scShelfHz, s.scShelfDb, s.detectorPower, s.detectorTime, T);
    ballistics.configure (s.attack, s.releaseFast, s.releaseSlow, s.fastShare, s.attackByGr, s.releaseByGr,
                          T);
}

double LinkedDetector::process (double x) noexcept
{
    const auto& s = settings;
    // The loop is closed through the previous sample's output, because the current one depends on
    // the gain still being computed.
    const double d = (1.0 - s.feedback) * x + s.feedback * yPrevious;
    const double o = level.levelDb (d) - s.thresholdDb;
    // A positive kneeCurve can turn a deep reduction into a boost (kneeCurve 1 makes g = -30 into
    // +7.5), which the limit to 0 turns into no reduction.
    const double target = -std::min (0.0, curveGainDb (o, s.slope, s.kneeDb, s.kneeCurve));
    const double gr = ballistics.step (target);
    if (s.feedback != 0.0)
        yPrevious = x * std::exp (-gr * 0.11512925464970229); // 10^(-gr/20)
    return gr;
}
} // namespace halvek::fx
