// The output amplifier and transformer of a FET stage: a drive gain, a first-order low shelf, a
// resonant subsonic high-pass and a transformer whose magnetising current follows a saturating
// curve, then the drive divided out again. Shared by the FET output and line amplifier inserts,
// each with its own block of values.
//
// The fitted curve is a sum of bounded tanh terms, so its bend is strongest at low flux and a
// louder signal through it is relatively cleaner: a gain divided out again makes loud low tones
// cleaner, not dirtier. The colour amount instead scales the curve's departure from its
// small-signal slope, which keeps the small-signal response and makes low-frequency peaks (the
// largest flux) bend earlier and further as it rises.
//
// Threads: setUp allocates and runs while processing is stopped; everything else on the audio
// thread.
#pragma once

#include "fx/dsp/BlockRamp.h"

#include <array>
#include <cstdint>
#include <vector>

namespace halvek::fx
{
class TransformerStage
{
public:
    // Values 1..20 of the stage, in order: low-shelf DC gain (dB) and corner (Hz), high-pass
    // corner (Hz) and Q, magnetising base (Hz), output-smoother pole (Hz), current feedback into
    // the curve argument, square and cube weights, the eight tanh weights, the level dependence's
    // depth and level scale, the peak follower's release (s).
    using Block = std::array<double, 20>;

    static constexpr int tablePoints = 2049; // arguments m = 4 (i / 2048)^2
    static constexpr double fluxRate = 314.1592653589793;

    // Copies the block, makes the coefficients and the curve table (allocates), settles the gain
    // ramp on its target and clears both channels.
    void setUp (const Block& block, double sampleRate);
    void clear() noexcept;

    // Replaces values 1..5 (input shelf gain in dB and corner, high-pass corner and Q, magnetising
    // base in Hz) and re-derives their coefficients at the set-up rate; the table, the gain and the
    // states stay. Audio thread (no allocation).
    void setFilters (double shelfDb, double shelfHz, double highPassHz, double highPassQ,
                     double baseHz) noexcept;

    // Both channels in place, or the left one alone when `right` is null.
    void process (float* left, float* right, std::int32_t frames) noexcept;

    // The drive gain (linear), ramped per block.
    BlockRamp& gain() noexcept { return gainRamp; }
    // The colour amount (linear, 1 = the fitted curve), ramped per block like the gain.
    BlockRamp& colour() noexcept { return colourRamp; }

    // The magnetising curve's value at argument z, from the table (odd in z; |z| beyond 4 reads 4;
    // NaN reads 0).
    double magnetising (double z) const noexcept;
    // The curve's slope at 0: the sum of the eight tanh weights.
    double curveSlope() const noexcept { return slope; }
    const std::vector<double>& curveTable() const noexcept { return table; }
    double smootherWeight() const noexcept { return r; }

private:
    struct Channel
    {
        double xPrev = 0, y1Prev = 0, y1Prev2 = 0, hPrev = 0, hPrev2 = 0, flux = 0, current = 0, peak = 0;
    };

    void run (Channel& c, float* x, std::int32_t frames) noexcept;

    Block b{};
    double fs = 48000.0, T = 1.0 / 48000.0;
    double lsB0 = 1, lsB1 = 0, lsA1 = 0;
    double hpB0 = 1, hpB1 = 0, hpB2 = 0, hpA1 = 0, hpA2 = 0;
    double w0 = 0, wSquare = 0, wCube = 0, fluxStep = 0, peakDecay = 0, r = 0, slope = 0;
    std::vector<double> table;
    std::array<Channel, 2> channels{};
    BlockRamp gainRamp, colourRamp;
};
} // namespace halvek::fx
