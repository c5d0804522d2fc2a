// Measurements on rendered signals, computed in double: tone amplitude by Goertzel, level in dB,
// the delay of an impulse response and of a signal against a reference.
#pragma once

#include "tests/fx/support/BlockRunner.h"

#include <vector>

namespace halvek::fx::test
{
// Test signals.
Signal sine (int frames, double hz, double rate, double amplitude, double phase = 0.0);

// Amplitude of the component at `hz` in samples [from, from + count); count should hold a whole
// number of periods of hz.
double toneAmplitude (const std::vector<double>& x, int from, int count, double hz, double rate);
double toneAmplitude (const Signal& x, int from, int count, double hz, double rate);

double toDb (double amplitude);

// Centre of symmetry of an impulse response: the index about which x[c - k] == x[c + k] best
// holds (within tolerance), or -1 when there is none.
int symmetryCentre (const std::vector<double>& x, double tolerance);

// The lag (0..maxLag) at which `output` best matches `reference` by cross-correlation.
int correlationDelay (const Signal& reference, const Signal& output, int maxLag);

// Root-mean-square of samples [from, from + count).
double rms (const Signal& x, int from, int count);

// Gain (dB) from input to output over samples [from, from + count), by their RMS.
double settledGainDb (const Signal& input, const Signal& output, int from, int count);

// Time (s) at which a step response moving from `from` toward `to` first covers 1 - 1/e of the
// way, interpolated between samples (response[0] is one sample after the step); -1 if never.
double stepTimeConstant (const std::vector<double>& response, double from, double to, double rate);
} // namespace halvek::fx::test
