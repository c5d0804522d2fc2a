// Attack and two-state release of a detector-linked compressor's gain reduction (positive dB),
// with times that may depend on the previous sample's reduction. The exponentials are recomputed
// only when their exponents change. Audio thread only.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace halvek::fx
{
class GainBallistics
{
public:
    // Times in seconds; sampleTime = 1 / rate. Clears the coefficient caches, not the state.
    void configure (double attackTime, double releaseFastTime, double releaseSlowTime, double fastShareValue,
                    double attackByGrValue, double releaseByGrValue, double sampleTime) noexcept
    {
        attack = attackTime;
        releaseFast = releaseFastTime;
        releaseSlow = releaseSlowTime;
        fastShare = std::clamp (fastShareValue, 0.0, 1.0);
        attackByGr = attackByGrValue;
        releaseByGr = releaseByGrValue;
        T = sampleTime;
        cachedAttackExponent = cachedReleaseExponent = std::numeric_limits<double>::quiet_NaN();
    }

    void clear() noexcept { fast = slow = grPrevious = 0.0; }

    // One sample towards target reduction t (dB, >= 0); answers the reduction.
    double step (double t) noexcept
    {
        const double a = attackByGr * grPrevious * 0.1;
        if (!(a == cachedAttackExponent))
        {
            cachedAttackExponent = a;
            attackCoef = std::exp (-T / (attack * std::exp (a)));
        }
        double cFast = attackCoef, cSlow = attackCoef;
        if (!(t > fast + slow))
        {
            const double r = releaseByGr * grPrevious * 0.1;
            if (!(r == cachedReleaseExponent))
            {
                cachedReleaseExponent = r;
                const double scale = std::exp (r);
                releaseFastCoef = std::exp (-T / (releaseFast * scale));
                releaseSlowCoef = std::exp (-T / (releaseSlow * scale));
            }
            cFast = releaseFastCoef;
            cSlow = releaseSlowCoef;
        }
        const double tFast = t * fastShare, tSlow = t * (1.0 - fastShare);
        fast = tFast + (fast - tFast) * cFast;
        slow = tSlow + (slow - tSlow) * cSlow;
        grPrevious = fast + slow;
        return grPrevious;
    }

    double previousReduction() const noexcept { return grPrevious; }
    // Both release states within a millionth of a dB of no reduction.
    bool atRest() const noexcept { return std::abs (fast) < 1e-6 && std::abs (slow) < 1e-6; }

private:
    double attack = 0.001, releaseFast = 0.1, releaseSlow = 0.5, fastShare = 1.0;
    double attackByGr = 0.0, releaseByGr = 0.0, T = 1.0 / 48000.0;
    double fast = 0.0, slow = 0.0, grPrevious = 0.0;
    double cachedAttackExponent = std::numeric_limits<double>::quiet_NaN();
    double cachedReleaseExponent = std::numeric_limits<double>::quiet_NaN();
    double attackCoef = 0.0, releaseFastCoef = 0.0, releaseSlowCoef = 0.0;
};
} // namespace halvek::fx
