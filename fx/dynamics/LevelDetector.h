// The side chain of a detector-linked compressor: a one-pole high-pass, a low shelf, a rectifier
// or power law and a one-pole smoother; it answers the detector level in dB per sample. Audio
// thread only.
#pragma once

#include <cmath>

namespace halvek::fx
{
class LevelDetector
{
public:
    // Corners in Hz, shelf gain in dB, smoother time in seconds; sampleTime = 1 / rate.
    void configure (double highPassHz, double shelfHz, double shelfDb, double power, double smoothTime,
                    double sampleTime) noexcept
    {
        constexpr double twoPi = 6.283185307179586;
        hpCoef = 1.0 - std::exp (-twoPi * highPassHz * sampleTime);
        shelfCoef = 1.0 - std::exp (-twoPi * shelfHz * sampleTime);
        shelfGain = std::pow (10.0, shelfDb / 20.0);
        smoothCoef = 1.0 - std::exp (-sampleTime / smoothTime);
        detectorPower = power;
    }

    void clear() noexcept { lp1 = lp2 = level = 0.0; }

    // The smoothed level of detector input d, in dB.
    double levelDb (double d) noexcept
    {
        lp1 += (d - lp1) * hpCoef;
        const double h = d - lp1;
        lp2 += (h - lp2) * shelfCoef;
        const double f = h + (shelfGain - 1.0) * lp2;
        const double e = detectorPower == 1.0   ? std::abs (f)
                         : detectorPower == 2.0 ? f * f
                                                : std::pow (std::abs (f), detectorPower);
        level += (e - level) * smoothCoef;
        return (20.0 / detectorPower) * std::log10 (level + 1e-12);
    }

    double smoothedLevel() const noexcept { return level; }
    // The filters and the smoothed level below −140 dBFS.
    bool atRest() const noexcept
    {
        return std::abs (lp1) < 1e-7 && std::abs (lp2) < 1e-7 && level < std::pow (1e-7, detectorPower);
    }

private:
    double hpCoef = 0.0, shelfCoef = 0.0, shelfGain = 1.0, smoothCoef = 1.0, detectorPower = 2.0;
    double lp1 = 0.0, lp2 = 0.0, level = 0.0;
};
} // namespace halvek::fx
