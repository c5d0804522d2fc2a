// A circuit-model compressor kind for tests: one dummy parameter, and whatever settings record
// the test hands it. Also the flat side chain and simple networks that tests start from.
#pragma once

#include "fx/dynamics/CircuitModule.h"

namespace halvek::fx::test
{
class FixedCircuit : public CircuitModule<1>
{
public:
    explicit FixedCircuit (const CircuitSettings& s) : CircuitModule<1> ({0.0f}), fixed (s) {}

    CircuitSettings fixed;

protected:
    void computeSettings (const Params&, CircuitSettings& s) const noexcept override { s = fixed; }
};

// A side chain that passes the detector input unchanged, an instantaneous magnitude detector and
// a one-node network of 1 ms attack and 50 ms release.
inline CircuitSettings flatSettings()
{
    CircuitSettings s;
    s.scHighPassHz = 0.0;
    s.detectorMode = 1;
    s.detectorAttack = 0.0;
    s.detectorRelease = 0.0;
    s.timing.chargeResistance[0] = 1e-3 / 1e-6;
    s.timing.dischargeResistance[0] = 50e-3 / 1e-6;
    s.kneeDb = 0.0;
    return s;
}
} // namespace halvek::fx::test
