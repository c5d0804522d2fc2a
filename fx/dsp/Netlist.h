// A small analogue circuit described for the circuit simulator: resistors, capacitors, mutually
// coupled inductors, one ideal input voltage source, one output node and up to four anti-parallel
// diode pairs. Fixed capacity, no heap: a caller fills one on the audio thread before a rebuild.
// Node 0 is ground; the caller keeps within the limits (nothing here checks them).
#pragma once

#include <array>
#include <cstdint>

namespace halvek::fx
{
struct Netlist
{
    static constexpr int maxResistors = 48;
    static constexpr int maxCapacitors = 16;
    static constexpr int maxInductors = 16;
    static constexpr int maxPorts = 4;
    static constexpr int maxNodes = 41; // node numbers 0..40; the nodal matrix is at most 41 x 41

    struct Element
    {
        std::int32_t a = 0, b = 0;
        double value = 0.0; // ohms, farads or henries
    };

    // An anti-parallel pair of identical diodes between a and b.
    struct Port
    {
        std::int32_t a = 0, b = 0;
        double is = 0.0;  // saturation current, A
        double nVt = 0.0; // emission coefficient times thermal voltage, V
    };

    std::array<Element, maxResistors> resistors{};
    std::array<Element, maxCapacitors> capacitors{};
    std::array<Element, maxInductors> inductors{};
    // Coupling coefficients k(i, j) between inductors i and j, filled symmetrically; 0 = not
    // coupled; the diagonal is not read.
    std::array<std::array<double, maxInductors>, maxInductors> coupling{};
    std::array<Port, maxPorts> ports{};

    std::int32_t resistorCount = 0, capacitorCount = 0, inductorCount = 0, portCount = 0;
    std::int32_t nodeCount = 1; // the next free node number
    std::int32_t inputNode = 0, outputNode = 0;

    // Empties the netlist (ground only) and the coupling table.
    void clear() noexcept
    {
        resistorCount = capacitorCount = inductorCount = portCount = 0;
        nodeCount = 1;
        inputNode = outputNode = 0;
        for (auto& row : coupling)
            row.fill (0.0);
    }

    std::int32_t addNode() noexcept { return nodeCount++; }
    void addResistor (std::int32_t a, std::int32_t b, double ohms) noexcept
    {
        resistors[(std::size_t)resistorCount++] = {a, b, ohms};
    }
    void addCapacitor (std::int32_t a, std::int32_t b, double farads) noexcept
    {
        capacitors[(std::size_t)capacitorCount++] = {a, b, farads};
    }
    // Returns the inductor's index, for couple().
    std::int32_t addInductor (std::int32_t a, std::int32_t b, double henries) noexcept
    {
        inductors[(std::size_t)inductorCount] = {a, b, henries};
        return inductorCount++;
    }
    void couple (std::int32_t i, std::int32_t j, double k) noexcept
    {
        coupling[(std::size_t)i][(std::size_t)j] = k;
        coupling[(std::size_t)j][(std::size_t)i] = k;
    }
    void addPort (std::int32_t a, std::int32_t b, double is, double nVt) noexcept
    {
        ports[(std::size_t)portCount++] = {a, b, is, nVt};
    }
};
} // namespace halvek::fx
