// How long a prepared natural cell plays and how its loudness decays: the tail cut, the eleven
// level bytes per band at duration-dependent time points, and the per-hop energy envelopes
// expanded from them. The record is the one the kit's stored natural facts hold per cell.
#pragma once

#include "kit/facts/DrumFacts.h"

#include <array>
#include <cstdint>
#include <vector>

namespace halvek::sampler
{
// durationSeconds = `duration`, hasBand = `thirdUsed`, and `profiles` low, high, band.
using NaturalLevels = CellFacts;
using BandLevels = LevelProfile;

inline constexpr int lowBand = 0, highBand = 1, pitchBand = 2;

// Running energy sum of n frames: n + 1 entries, E[0] = 0.
using EnergySum = std::vector<double>;

// A running energy sum of n frames kept only at the entries measureLevels reads of it
// (measuredEnergyEntries): the same values as the whole EnergySum at those entries.
struct SparseEnergySum
{
    std::size_t count = 0;             // n + 1, as the whole sum's size
    std::vector<std::int64_t> entries; // ascending
    std::vector<double> values;        // one per entry

    std::size_t size() const noexcept { return count; }
    // The sum at an entry it keeps (NaN at any other: never read).
    double operator[] (std::size_t entry) const noexcept;
};

using TimePoints = std::array<double, 10>;

// t0 ... t9 of a duration in seconds (the float widened).
TimePoints naturalTimePoints (float durationSeconds);

// Frames up to the last one above peak - floorDb, plus the margin, within the length of channel 0.
int playableLength (const std::vector<std::vector<float>>& channels, float lengthFloorDb, int margin);

NaturalLevels measureLevels (int frames, bool hasBand, const EnergySum& low, const EnergySum& high,
                             const EnergySum& band, double rate);

NaturalLevels measureLevels (int frames, bool hasBand, const SparseEnergySum& low,
                             const SparseEnergySum& high, const SparseEnergySum& band, double rate);

// The entries of a running sum of `frames` frames that measureLevels reads, ascending, each once.
std::vector<std::int64_t> measuredEnergyEntries (int frames, double rate);

BandLevels measureBandLevels (const EnergySum& energy, const TimePoints& times, double rate);

struct Envelopes
{
    int frames = 0;
    std::vector<float> low, high, band; // band: empty without one
};

Envelopes buildEnvelopes (const NaturalLevels& levels, int hopFrames, double rate);

// Energy of the band per hop (all 0 when the band has no peak).
std::vector<float> expandEnvelope (const BandLevels& band, const TimePoints& times, int hopFrames, int hops,
                                   double rate);

// Mean power per frame over about smoothFrames centred on each hop; one entry more than hops.
std::vector<double> smoothBandPower (const std::vector<float>& envelope, int smoothFrames, int hopFrames);
} // namespace halvek::sampler
