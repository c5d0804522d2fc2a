// The record that a detector-linked compressor kind fills from its parameters: side-chain filter,
// detector law, static curve, ballistics, program dependence, gains and mix. Levels, thresholds
// and knees in dB; gains linear; times in seconds. Each field starts at the family's default, so
// a kind writes only what it changes.
#pragma once

namespace halvek::fx
{
struct LinkedSettings
{
    double feedback = 0.0; // detector input = (1 - feedback) x + feedback y_prev
    double scHighPassHz = 20.0;
    double scShelfHz = 200.0;
    double scShelfDb = 0.0;      // negative: the detector hears less below scShelfHz
    double detectorPower = 2.0;  // 1 rectifies, 2 squares, else |x|^p
    double detectorTime = 0.002; // smoother, rise and fall alike
    double thresholdDb = -20.0;
    double slope = 0.75;    // 1 - 1/ratio
    double kneeDb = 6.0;    // 0: hard knee
    double kneeCurve = 0.0; // the curve's output g (dB) becomes g + kneeCurve g^2 / 24
    double attack = 0.001;
    double releaseFast = 0.1;
    double releaseSlow = 0.5;
    double fastShare = 1.0;   // share of the target carried by the fast release state (0..1)
    double attackByGr = 0.0;  // attack time x exp(attackByGr GR_prev 0.1)
    double releaseByGr = 0.0; // both release times x exp(releaseByGr GR_prev 0.1)
    double inputGain = 1.0;   // on the side chain and the wet signal
    double outputGain = 1.0;  // on the wet signal
    float mix = 1.0f;         // wet share
};
} // namespace halvek::fx
