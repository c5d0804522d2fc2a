// One interface over the circuit compressor kinds, so that tables of cases can run them alike.
#pragma once

#include "fx/dynamics/BusComp.h"
#include "fx/dynamics/FetComp.h"
#include "fx/dynamics/OptoCompCircuit.h"

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace halvek::fx::test
{
// Hides compressor classes that share no base class behind one virtual interface, so that a table
// of cases can build and run them by the same code. A template adapter owns one compressor and
// forwards every call, and a case record holds a factory plus the parameter values to set.
// Building a case makes a new instance and applies its settings; the caller must then prepare it
// before processing, which works in place on the channel buffers.
struct AnyKind
{
    virtual ~AnyKind() = default;
    virtual int paramCount() const = 0;
    virtual void setParam (int index, float value) = 0;
    virtual void prepare (double rate, int maximumBlock) = 0;
    virtual void reset() = 0;
    virtual void process (float* const* channels, int numChannels, int numFrames) = 0;
    virtual float meterValue (int index) const = 0;
    virtual float gainReductionDb (float levelDb) const = 0;
    virtual int latencySamples() const = 0;
};

// Any class with these member functions and a static paramCount fits without deriving from
// anything; a missing one is a compile error when the adapter is instantiated.
template <typename Kind> struct KindAdapter final : AnyKind
{
    Kind kind;
    int paramCount() const override { return Kind::paramCount; }
    void setParam (int index, float value) override { kind.setParam (index, value); }
    void prepare (double rate, int maximumBlock) override { kind.prepare (rate, maximumBlock); }
    void reset() override { kind.reset(); }
    void process (float* const* c, int n, int f) override { kind.process (c, n, f); }
    float meterValue (int index) const override { return kind.meterValue (index); }
    float gainReductionDb (float levelDb) const override { return kind.gainReductionDb (levelDb); }
    int latencySamples() const override { return kind.latencySamples(); }
};

// A kind with some settings applied, and the catalogue defaults of its parameters.
struct KindCase
{
    std::string name;
    // A factory rather than an instance, because the test framework copies cases and every render
    // needs a compressor with no history.
    std::function<std::unique_ptr<AnyKind>()> make;
    // Ordered by parameter index; the table test requires the length to equal the kind's parameter
    // count.
    std::vector<float> defaults;
    std::vector<std::pair<int, float>> settings;
    float inputScale = 1.0f; // level of the table's programme for this case

    // Settings go in list order and before prepare, so the kind starts its first block with them
    // in place. Parameters that are not listed keep whatever the kind was constructed with.
    std::unique_ptr<AnyKind> build() const
    {
        auto k = make();
        for (const auto& [index, value] : settings)
            k->setParam (index, value);
        return k;
    }
};

// The test framework finds this by argument-dependent lookup, so it must stay in the namespace of
// KindCase; otherwise failures would print the raw bytes of the struct.
inline void PrintTo (const KindCase& c, std::ostream* os)
{
    *os << c.name;
}

template <typename Kind> std::unique_ptr<AnyKind> makeKind()
{
    return std::make_unique<KindAdapter<Kind>>();
}

inline std::vector<KindCase> kindCases()
{
    // Written out by hand instead of being read from the kinds, so that a changed default in a
    // kind fails the table test.
    const std::vector<float> fetDefaults{10.0f, -10.0f, 4.0f, 7.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    const std::vector<float> busDefaults{13.0f, 3.0f, 3.0f, 4.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    const std::vector<float> optoDefaults{50.0f, 40.0f, 1.0f, 0.0f};
    return {
        {"fet_comp voicing 0", makeKind<FetComp>, fetDefaults, {{FetComp::input, 24.0f}}},
        {"fet_comp voicing 1",
         makeKind<FetComp>,
         fetDefaults,
         {{FetComp::voicing, 1.0f},
          {FetComp::input, 24.0f},
          {FetComp::harmonics, 6.0f},
          {FetComp::mix, 0.7f}}},
        {"bus_comp fixed",
         makeKind<BusComp>,
         busDefaults,
         {{BusComp::threshold, -15.0f}, {BusComp::release, 1.0f}, {BusComp::attack, 0.0f}}},
        {"bus_comp auto", makeKind<BusComp>, busDefaults, {{BusComp::threshold, -15.0f}}},
        {"tube_opto",
         makeKind<OptoCompCircuit>,
         optoDefaults,
         {{OptoCompCircuit::peak, 80.0f}, {OptoCompCircuit::emphasis, 30.0f}}},
    };
}
} // namespace halvek::fx::test
