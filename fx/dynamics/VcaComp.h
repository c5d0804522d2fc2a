// The insert kind "vca_160": a feed-forward compressor with a squared-level detector, a
// continuous ratio, a switchable soft knee and an attack that quickens as the reduction grows.
#pragma once

#include "fx/dynamics/LinkedComp.h"

namespace halvek::fx
{
class VcaComp : public LinkedComp<5>
{
public:
    enum Param : int
    {
        threshold = 0, // "threshold", dB, -40..20 (0 is a detector level of -18 dB)
        ratio = 1,     // "ratio", 1..20
        output = 2,    // "output", dB, -20..20
        overeasy = 3,  // "overeasy", soft knee Off/On
        mix = 4        // "mix", wet share
    };

    VcaComp();

protected:
    void computeSettings (const Params& p, LinkedSettings& s) const noexcept override;
};
} // namespace halvek::fx
