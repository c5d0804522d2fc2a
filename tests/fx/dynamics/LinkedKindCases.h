// The detector-linked compressor kinds as table cases: each kind in its modes and switches, with
// the catalogue defaults of its parameters.
#pragma once

#include "fx/dynamics/BroadcastComp.h"
#include "fx/dynamics/DiodeComp.h"
#include "fx/dynamics/DistComp.h"
#include "fx/dynamics/DynaComp.h"
#include "fx/dynamics/PhotoComp.h"
#include "fx/dynamics/SolidOpto.h"
#include "fx/dynamics/ThrustComp.h"
#include "fx/dynamics/VariMu.h"
#include "fx/dynamics/VcaComp.h"
#include "tests/fx/dynamics/KindAdapter.h"

namespace halvek::fx::test
{
// Builds a table in which each row pairs a printable name and a factory with a full vector of
// parameter defaults and the edits that select a mode or bring the kind into action. Parameterised
// tests draw on it: the thread test builds a kind from the factory, edits it around the defaults
// and derives its test name from the row's name. Those derived names have to stay unique, because
// GoogleTest rejects duplicates within a suite.
inline std::vector<KindCase> linkedKindCases()
{
    // The values are positional, one per parameter in index order, so a kind that gains or
    // reorders parameters needs its vector changed to match.
    const std::vector<float> vca{0.0f, 4.0f, 0.0f, 0.0f, 1.0f};
    const std::vector<float> solid{50.0f, 40.0f, 0.0f, 1.0f};
    // Shared by three rows that differ only in their edits; the clean row leaves the audio mode
    // and ratio at these defaults.
    const std::vector<float> dist{20.0f, 5.0f, 5.0f, 0.0f, 3.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    const std::vector<float> broadcast{8.0f, 2.0f, 2.0f, 0.0f, 0.0f, 1.0f, -30.0f};
    // The comp row relies on the mode defaulting to 0 here; the limit, expand and gate rows set it
    // to 1, 2 and 3.
    const std::vector<float> dyna{0.0f, 0.0f, 4.0f, 4.0f, -40.0f, 0.0f, 1.0f};
    const std::vector<float> thrust{-6.0f, 3.0f, 3.0f, 2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    const std::vector<float> variMu{0.0f, 4.0f, 1.0f, 0.0f, 1.0f};
    const std::vector<float> photo{4.0f, 4.0f, 3.0f, 4.0f, 0.0f, 1.0f};
    const std::vector<float> diode{-6.0f, 2.0f, 1.0f, 16.0f, 1.0f, 0.0f, 1.0f};
    // Edits name parameters through each kind's own constants, so unlike the vectors above they
    // follow a reordering. A row lists only what departs from the defaults.
    return {
        {"vca_160", makeKind<VcaComp>, vca, {{VcaComp::threshold, -10.0f}, {VcaComp::overeasy, 1.0f}}},
        {"solid_opto limit",
         makeKind<SolidOpto>,
         solid,
         {{SolidOpto::peak, 70.0f}, {SolidOpto::limit, 1.0f}}},
        {"dist_comp clean", makeKind<DistComp>, dist, {{DistComp::mix, 0.8f}}},
        {"dist_comp dist 2",
         makeKind<DistComp>,
         dist,
         {{DistComp::audio, 1.0f}, {DistComp::hp, 1.0f}, {DistComp::band, 1.0f}}},
        {"dist_comp nuke dist 3",
         makeKind<DistComp>,
         dist,
         {{DistComp::audio, 2.0f}, {DistComp::ratio, 7.0f}}},
        {"broadcast_comp", makeKind<BroadcastComp>, broadcast, {{BroadcastComp::threshold, 0.0f}}},
        {"broadcast_comp gate",
         makeKind<BroadcastComp>,
         broadcast,
         {{BroadcastComp::threshold, 0.0f}, {BroadcastComp::gate, 9.0f}}},
        {"dyna_430 comp", makeKind<DynaComp>, dyna, {{DynaComp::threshold, -10.0f}}},
        {"dyna_430 limit", makeKind<DynaComp>, dyna, {{DynaComp::mode, 1.0f}, {DynaComp::threshold, -10.0f}}},
        {"dyna_430 expand",
         makeKind<DynaComp>,
         dyna,
         {{DynaComp::mode, 2.0f}, {DynaComp::threshold, -10.0f}}},
        {"dyna_430 gate", makeKind<DynaComp>, dyna, {{DynaComp::mode, 3.0f}, {DynaComp::threshold, -10.0f}}},
        {"thrust_comp new", makeKind<ThrustComp>, thrust, {{ThrustComp::knee, 1.0f}}},
        {"thrust_comp old loud",
         makeKind<ThrustComp>,
         thrust,
         {{ThrustComp::type, 1.0f}, {ThrustComp::thrust, 2.0f}, {ThrustComp::mix, 0.6f}}},
        {"vari_mu", makeKind<VariMu>, variMu, {{VariMu::input, 6.0f}}},
        {"vari_mu time 5", makeKind<VariMu>, variMu, {{VariMu::time, 5.0f}, {VariMu::output, 6.0f}}},
        {"photo_comp", makeKind<PhotoComp>, photo, {{PhotoComp::compression, 7.0f}}},
        // The colouring amount follows each block's reading, so the partition case keeps the
        // stages below their knees (see the kind's own tests for the reading).
        {"diode_609",
         makeKind<DiodeComp>,
         diode,
         {{DiodeComp::compThreshold, 10.0f}, {DiodeComp::limitThreshold, 15.0f}, {DiodeComp::gain, 12.0f}},
         0.1f},
    };
}
} // namespace halvek::fx::test
