// Parameter cells of a kind: catalogue defaults, ignored indexes, the safe form of values that are
// not finite, and when the audio thread rebuilds (changes, jumps, ramps, frozen blocks).
#include "fx/kinds/KindParameters.h"
#include "fx/module/EmptySlot.h"
#include "fx/module/RunModule.h"
#include "tests/support/alloc/AllocationCounter.h"

#include <gtest/gtest.h>

#include <limits>

namespace halvek::fx
{
namespace
{
// A stand-in kind that rebuilds the way every kind's process() does.
struct CountingKind : EmptySlot
{
    void process (float*, float*, std::int32_t) noexcept override
    {
        if (parameters.takeChanges (*this))
        {
            ++rebuilds;
            built = parameters[0];
        }
    }
    KindParameters parameters{"fet_output"};
    int rebuilds = 0;
    float built = 0.0f;
};

TEST (KindParameters, CellsStartAtTheCatalogueDefaults)
{
    const KindParameters reverb ("ir_reverb");
    ASSERT_EQ (reverb.size(), 5u);
    const float expected[] = {1.0f, 0.0f, 20.0f, 20000.0f, 0.0f};
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ (reverb[i], expected[i]) << i;
    EXPECT_EQ (reverb[5], 0.0f);
    EXPECT_EQ (KindParameters ("no_such_kind").size(), 0u);
    EXPECT_EQ (KindParameters ("empty").size(), 0u);
}

TEST (KindParameters, IndexesOutsideTheListChangeNothingAndNonFiniteValuesStoreTheDefault)
{
    KindParameters tape ("tape");
    tape.set (5, 3.0f);
    tape.set (-1, 3.0f);
    for (std::size_t i = 0; i < tape.size(); ++i)
        EXPECT_EQ (tape[i], KindParameters ("tape")[i]);
    tape.set (1, 0.25f);
    EXPECT_EQ (tape[1], 0.25f);
    tape.set (1, (float)1e300);
    EXPECT_EQ (tape[1], 0.5f);
    tape.set (4, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (tape[4], 20000.0f);
}

TEST (KindParameters, RebuildsOnChangesJumpsAndRampsButNotInAFrozenBlock)
{
    CountingKind kind;
    float left[4]{}, right[4]{};
    const auto block = [&] (BlockContext context) { runModule (kind, context, left, right, 4); };

    block ({}); // the first block jumps
    EXPECT_EQ (kind.rebuilds, 1);
    block ({});
    EXPECT_EQ (kind.rebuilds, 1); // nothing changed, own smoothing

    kind.parameters.set (0, 6.0f);
    block ({0, 0, true, {}}); // frozen: the change waits
    EXPECT_EQ (kind.rebuilds, 1);
    EXPECT_EQ (kind.built, 0.0f);
    block ({});
    EXPECT_EQ (kind.rebuilds, 2);
    EXPECT_EQ (kind.built, 6.0f);

    block ({2, 64, false, {}}); // a ramp rebuilds even without a change
    EXPECT_EQ (kind.rebuilds, 3);
    kind.parameters.set (7, 1.0f); // ignored index: no change raised
    block ({});
    EXPECT_EQ (kind.rebuilds, 3);
}

TEST (KindParameters, TakingChangesAllocatesNothing)
{
    CountingKind kind;
    float left[4]{}, right[4]{};
    const auto counted = test::countAllocations (
        [&]
        {
            kind.parameters.set (0, 1.0f);
            runModule (kind, {}, left, right, 4);
        });
    EXPECT_EQ (counted.total(), 0);
}
} // namespace
} // namespace halvek::fx
