// Checks shared by the detector-linked kinds' tests: settings tables, settling of a square wave
// onto the static curve (colouring included), and the colouring's harmonics against the analytic
// polynomial x + e x^2 - k x^3.
#pragma once

#include "fx/dynamics/LinkedSettings.h"
#include "tests/fx/support/Measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace halvek::fx::test
{
constexpr double kindRate = 48000.0;

using Edits = std::vector<std::pair<int, float>>;

template <typename Kind> void applyEdits (Kind& kind, const Edits& edits)
{
    for (const auto& [index, value] : edits)
        kind.setParam (index, value);
}

// One row: after these edits, this field of the kind's settings holds this value.
struct SettingRow
{
    std::string name;
    Edits edits;
    double LinkedSettings::*field;
    double expected;
};

template <typename Kind> void expectSettings (const std::vector<SettingRow>& rows)
{
    for (const auto& row : rows)
    {
        Kind kind;
        applyEdits (kind, row.edits);
        EXPECT_NEAR (kind.settingsNow().*row.field, row.expected,
                     1e-9 * std::max (1.0, std::abs (row.expected)))
            << row.name;
    }
}

// Runs `process` over a stereo square wave of period 8 and magnitude `amplitude` for a second and
// answers the odd part of the settled output (half the difference of the two half-periods' means).
template <typename Process> double settledSquareOddPart (Process&& process, double amplitude, int maxBlock)
{
    Signals x{Signal (48000), Signal (48000)};
    for (std::size_t i = 0; i < x[0].size(); ++i)
        x[0][i] = x[1][i] = (float)((i / 4) % 2 == 0 ? amplitude : -amplitude);
    runInBlocks (process, x, maxBlock);
    double plus = 0.0, minus = 0.0;
    for (std::size_t i = x[0].size() - 800; i < x[0].size(); ++i)
        ((i / 4) % 2 == 0 ? plus : minus) += x[0][i];
    return (plus - minus) / 800.0;
}

// Odd part of m(v) = level ((e v^2 + v) - k v^3), the colouring of a symmetric square of value v.
inline double oddPartOfColour (double v, double e, double k, double level = 1.0)
{
    (void)e;
    return level * (v - k * v * v * v);
}

// Feeds a 1 kHz sine of amplitude A through `process` (the kind at mix 0, so only the colouring
// acts) and compares its harmonics with those of x + e x^2 - k x^3: H1 = A - 3kA^3/4,
// H2 = eA^2/2, H3 = kA^3/4, and the DC offset eA^2/2 when no DC blocker follows.
template <typename Process>
void expectPolynomialHarmonics (Process&& process, double amplitude, double e, double k, bool dcBlocked,
                                const std::string& name)
{
    Signals x{sine (96000, 1000.0, kindRate, amplitude), sine (96000, 1000.0, kindRate, amplitude)};
    runInBlocks (process, x, 480);
    const double a = amplitude;
    const double h1 = a - 3.0 * k * a * a * a / 4.0, h2 = e * a * a / 2.0, h3 = k * a * a * a / 4.0;
    EXPECT_NEAR (toDb (toneAmplitude (x[0], 48000, 48000, 1000.0, kindRate)), toDb (std::abs (h1)), 0.02)
        << name << " H1";
    if (e != 0.0)
        EXPECT_NEAR (toDb (toneAmplitude (x[0], 48000, 48000, 2000.0, kindRate)), toDb (std::abs (h2)), 0.02)
            << name << " H2";
    else
        EXPECT_LT (toneAmplitude (x[0], 48000, 48000, 2000.0, kindRate), 1e-6 * a) << name << " H2";
    if (k != 0.0)
    {
        EXPECT_NEAR (toDb (toneAmplitude (x[0], 48000, 48000, 3000.0, kindRate)), toDb (std::abs (h3)), 0.02)
            << name << " H3";
    }
    double mean = 0.0;
    for (std::size_t i = 48000; i < 96000; ++i)
        mean += x[0][i];
    mean /= 48000.0;
    if (dcBlocked || e == 0.0)
        EXPECT_LT (std::abs (mean), 1e-4 * a) << name << " DC";
    else
        EXPECT_NEAR (toDb (std::abs (mean)), toDb (h2), 0.02) << name << " DC";
}
} // namespace halvek::fx::test

namespace halvek::fx::test
{
// A square wave of constant magnitude at several levels settles, within 0.1 dB, to the kind's
// static gain with its output gain, passed through `colour` (the odd part of its colouring).
template <typename Kind>
void expectSquaresSettleOnTheCurve (const Edits& edits, const std::function<double (double)>& colour,
                                    const std::string& name)
{
    for (const double levelDb : {-40.0, -25.0, -15.0, -6.0, 0.0})
    {
        Kind kind;
        applyEdits (kind, edits);
        kind.prepare (kindRate, 512);
        const double a = std::pow (10.0, levelDb / 20.0);
        const double wet =
            a * std::pow (10.0, kind.gainReductionDb ((float)levelDb) / 20.0) * kind.settingsNow().outputGain;
        const double odd =
            settledSquareOddPart ([&] (float* const* c, int n, int f) { kind.process (c, n, f); }, a, 512);
        EXPECT_NEAR (toDb (odd / a), toDb (colour (wet) / a), 0.1) << name << " at " << levelDb << " dB";
    }
}

inline double noColour (double v)
{
    return v;
}
} // namespace halvek::fx::test
