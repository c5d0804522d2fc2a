// Defaults of the piece record.
#include "kit/record/DrumRecord.h"

namespace halvek::sampler
{
// Gives each new piece its starting equaliser: the constructor makes one set, filled from these
// bands, so set 0 exists before any reading.
EqBands defaultEqBands()
{
    EqBands bands;
    bands[0] = { EqBandType::lowCut, 40.0f, 0.0f, 1.0f, false };
    bands[1] = { EqBandType::bell, 250.0f, 0.0f, 1.0f, false };
    bands[2] = { EqBandType::bell, 2500.0f, 0.0f, 1.0f, false };
    bands[3] = { EqBandType::highShelf, 8000.0f, 0.0f, 1.0f, false };
    return bands;
}

Piece::Piece() : eq (1) {}
} // namespace halvek::sampler
