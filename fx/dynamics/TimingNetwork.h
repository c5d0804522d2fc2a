// A switched RC network of up to three capacitor nodes that shapes the attack and release of the
// circuit-model compressors (and serves as their program-dependence memory). Ideal diodes pick,
// per node, the charge resistor while the node is below its input and the discharge resistor
// otherwise; each of the 2^n diode states is a linear system discretised exactly (zero-order hold)
// by a matrix exponential, so a sample costs one small matrix-vector product.
#pragma once

#include <array>
#include <cstdint>

namespace halvek::fx
{
// What the compressor settings carry. Resistances in ohm (0 or less: no connection),
// capacitances in farad (below 1e-30 taken as 1e-30).
struct TimingDescription
{
    std::int32_t nodes = 1; // used clamped to 1..3
    std::array<double, 3> capacitance{1e-6, 1e-6, 1e-6};
    std::array<double, 3> chargeResistance{};
    std::array<double, 3> dischargeResistance{};
    std::array<double, 3> groundResistance{};
    std::array<std::array<double, 3>, 3> couplingResistance{}; // only i < j is read
    std::array<double, 3> outputWeight{1.0, 0.0, 0.0};
};

class TimingNetwork
{
public:
    static constexpr int maxNodes = 3;
    static constexpr int maxStates = 8;

    // Rebuilds every discrete system and `dcGain` from `description` and `sampleTime`.
    void discretise() noexcept;

    // Advances the nodes one sample toward `target` and answers the weighted output. The scales
    // lengthen the release and shorten the attack of a single node; with more nodes only an attack
    // scale above 1 acts, as an extra move of node 0.
    double step (double target, double releaseScale, double attackScale) noexcept;

    void clear() noexcept { state = {}; }

    TimingDescription description;
    // Per switch state s (bit i set: node i charging): Ad row by row with stride 3, and Bd.
    std::array<std::array<double, 9>, maxStates> ad{};
    std::array<std::array<double, 3>, maxStates> bd{};
    std::array<double, 3> state{}; // node voltages
    double sampleTime = 0.0;       // 1 / rate, 0 before a rate is known
    double dcGain = 1.0;           // steady output per unit input with every node charging
    std::int32_t nodeCount = 1;
};
} // namespace halvek::fx
