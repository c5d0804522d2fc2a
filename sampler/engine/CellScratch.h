// Storage reused from one take's cell to the next: the decoded cell, its band split, the energy sums
// and the filter's buffer. Kept across takes so that the big buffers are faulted in once instead of
// once per take; leased from CellScratchPool, which bounds how many are held and frees them when no
// analysis runs. Preparation threads only.
#pragma once

#include "sampler/engine/Cell.h"
#include "sampler/engine/NaturalLevels.h"
#include "sampler/engine/NaturalSignal.h"
#include "sampler/samples/WavReader.h"

#include <vector>

namespace halvek::sampler
{
struct CellScratch
{
    Cell cell;
    SplitBands split;
    EnergySum low, high, band;
    std::vector<double> filter;
    WavReader::FileBytes fileBytes; // a take's file read whole, when its head does not cover it
    std::vector<float> spare;       // sample channels no stem channel picks
};

// The take's cell, equal to Cell::make's, into scratch.cell: each file is decoded once, straight
// into the cell's channels (its head when the head covers it, else the file read whole into
// scratch.fileBytes), with no intermediate vectors.
void makeCell (CellScratch& scratch, const StemChannels& stemChannels, const PreparedPiece::Take& take);
} // namespace halvek::sampler
