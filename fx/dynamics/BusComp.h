// The insert kind "bus_comp": a feedback bus compressor on the circuit model, made what it is by
// its table of fitted constants per ratio, attack and release choice.
#pragma once

#include "fx/dynamics/CircuitModule.h"

namespace halvek::fx
{
class BusComp : public CircuitModule<8>
{
public:
    // Parameter indices, named after the catalogue's ids.
    enum Param : int
    {
        threshold = 0,  // "threshold", dB before the per-ratio offset
        ratio = 1,      // "ratio", choice 0..5
        attack = 2,     // "attack", choice 0..5
        release = 3,    // "release", choice 0..4 (4 = "Auto")
        makeup = 4,     // "makeup", dB
        mix = 5,        // "mix", wet share
        voicing = 6,    // "voicing", 0 or 1
        release1600 = 7 // "release_1600", Off/On (with voicing 1 only)
    };

    BusComp();

protected:
    void computeSettings (const Params& p, CircuitSettings& s) const noexcept override;
};
} // namespace halvek::fx
