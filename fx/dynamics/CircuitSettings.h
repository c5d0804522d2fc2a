// The record that a circuit-model compressor kind fills from its parameters: everything that makes
// the kinds sound different (side chain, detector law, timing networks, static curve, gain element,
// program dependence). Levels, thresholds and knees in dB; gains linear; times in seconds.
#pragma once

#include "fx/dynamics/TimingNetwork.h"

#include <cstdint>

namespace halvek::fx
{
// The FET gain element (type 1): soft bend, curvature and level-dependent harmonics.
struct GainElementSettings
{
    double curvature = 0.0;      // control v becomes (1 + curvature v / 24) v dB
    double harmonicRiseDb = 0.0; // 0 or less: no harmonic generator
    double drive = 1.0;
    double h2 = 0.0, h3 = 0.0, h4 = 0.0, h5 = 0.0; // Chebyshev weights
    double oddShelfDb = 0.0;
    double oddShelfHz = 200.0;
    double evenShelfDb = 0.0; // added to oddShelfDb for the even shaper
    double bendDb = 0.0;
    double evenDrive = 0.0;   // 0: same as drive
    double evenShelfHz = 0.0; // 0: same as oddShelfHz
    double bendWidthDb = 0.0; // 0: hard bend
    double harmonics = 1.0;
};

struct CircuitSettings
{
    double feedback = 0.0; // share of the previous output sample in the detector input
    double scHighPassHz = 20.0;
    double scHighPassQ = 0.0; // 0 or less: one pole; else two poles with this Q (at least 0.05)
    double scLowShelfHz = 200.0;
    double scLowShelfDb = 0.0;
    double scHighShelfHz = 3000.0;
    double scHighShelfDb = 0.0;
    std::int32_t detectorMode = 2; // 1: magnitude; 2: magnitude to detectorPower
    double detectorPower = 2.0;
    double detectorAttack = 0.002;
    double detectorRelease = 0.002;
    TimingDescription timing;
    double thresholdDb = -20.0;
    double ratio = 4.0;
    double kneeDb = 6.0;
    std::int32_t outputReferred = 0; // nonzero: slope ratio - 1 against the output level
    std::int32_t topology = 0;       // 0: static curve then timing network; 2: photocell
    std::int32_t elementType = 0;    // 0: dB; 1: FET; 2: photocell law
    GainElementSettings element;
    double colourLinear = 0.0;
    double colourSquare = 0.0;
    double colourQuartic = 0.0;
    double colourPower = 1.0;
    TimingDescription memory;
    double memoryRelease = 0.0;
    double attackBoost = 0.0;
    double attackBoostFromDb = 0.0;
    double memoryThresholdDb = 0.0;
    double memoryFullScaleDb = 1.0;
    double envelopeThreshold = 0.0;
    double envelopeRise = 0.5;
    double envelopeFall = 1.0;
    double envelopeRelease = 0.0;
    double cellExponent = 1.0;
    double cellFloor = 0.0;
    double cellSmoothing = 0.0;
    double cellPower = 0.0;
    bool cellRiccati = false; // reserved
    bool cellTwoStage = false;
    double cellSecondWeight = 0.0;
    bool cellTrackFloor = false;
    double cellFloorDb = -40.0;
    double inputGain = 1.0;
    double outputGain = 1.0;
    double mix = 1.0;
};
} // namespace halvek::fx
