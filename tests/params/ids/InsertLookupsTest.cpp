// Insert chain lookups: types in slots, parameter values with catalogue defaults, the stepped
// release, bypass, the kit's declared chain values, the legacy return size and labels.
#include "params/ids/InsertLookups.h"

#include "tests/params/ids/KitFixture.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using namespace halvek::drums;

// Checks the lookups that start from an insert id or a channel and slot and end at a type, value,
// label or other id. They read the hand-built chains first and ask the catalogue only for what the
// chain does not supply, so most tests build both afresh and share no state. A missing chain, slot
// or parameter gives an empty or zero result, or leaves the id unchanged. The kit's declared
// chains are a separate source, read by kitChainValue alone.
InsertState insert (const std::string& type, std::map<std::string, float> params = {}, bool bypass = false)
{
    InsertState state;
    state.type = type;
    state.params = std::move (params);
    state.bypass = bypass;
    return state;
}

// Knows only the bus_comp threshold and the reverb size. Anything else, such as "ratio", has
// neither default nor label, which lets the tests reach the final fallback to zero.
InsertCatalogueView testCatalogue()
{
    InsertCatalogueView view;
    view.parameterDefault = [] (const std::string& type, const std::string& parameter) -> std::optional<float>
    {
        if (type == "bus_comp" && parameter == "threshold")
            return -18.0f;
        if (type == "reverb" && parameter == "size")
            return 0.5f;
        return std::nullopt;
    };
    view.parameterLabel = [] (const std::string& type,
                              const std::string& parameter) -> std::optional<std::string>
    {
        if (type == "bus_comp" && parameter == "threshold")
            return "Threshold";
        if (type == "reverb" && parameter == "size")
            return "Size";
        return std::nullopt;
    };
    view.displayName = [] (const std::string& type) { return type == "bus_comp" ? "Compressor" : ""; };
    return view;
}

// Slot positions matter to the tests. On bus:vazez, slot 0 has a stored threshold, slot 1 is
// bypassed and stores nothing, and slot 2 stores values that cannot be used. On return:room an
// equaliser comes before two reverbs, so the first reverb is in slot 1.
InsertChains testChains()
{
    return {
        {"bus:vazez",
         {insert ("bus_comp", {{"threshold", -6.0f}}), insert ("bus_comp", {}, true),
          insert ("bus_comp", {{"threshold", (float) 1e300}, {"ratio", std::numeric_limits<float>::quiet_NaN()}})}},
        {"return:room", {insert ("channel_eq"), insert ("reverb", {{"size", 0.9f}}), insert ("reverb")}},
        {"return:plate", {insert ("channel_eq")}},
        {"master", {}},
    };
}

// The room chain has slots 0 to 2, so 3 is just past its end. A negative slot, an empty chain and
// null chains give the same empty text.
TEST (InsertLookups, TypeAtASlotIsEmptyWhenChainOrSlotIsMissing)
{
    const auto chains = testChains();
    EXPECT_EQ (insertTypeAt (&chains, "return:room", 1), "reverb");
    EXPECT_EQ (insertTypeAt (&chains, "return:room", 3), "");
    EXPECT_EQ (insertTypeAt (&chains, "return:room", -1), "");
    EXPECT_EQ (insertTypeAt (&chains, "bus:none", 0), "");
    EXPECT_EQ (insertTypeAt (&chains, "master", 0), "");
    EXPECT_EQ (insertTypeAt (nullptr, "return:room", 1), "");
}

TEST (InsertLookups, ParameterReadsStoredValueElseCatalogueDefaultElseZero)
{
    const auto chains = testChains();
    const auto catalogue = testCatalogue();
    struct Case
    {
        const char* id;
        float expected;
    };
    // The zeros need care, since a refused id and a true zero look alike. If slot 4294967296
    // wrapped to 0, the last case would read the stored -6, so its zero shows that the id was
    // refused.
    const Case cases[]{
        {"insert:bus:vazez.0.threshold", -6.0f},  // stored
        {"insert:bus:vazez.1.threshold", -18.0f}, // never stored: the catalogue's default
        {"insert:bus:vazez.1.ratio", 0.0f},       // unknown to the catalogue
        {"insert:bus:vazez.2.threshold", -18.0f}, // stored 1e300 is no float: the default
        {"insert:bus:vazez.2.ratio", 0.0f},       // stored NaN, unknown to the catalogue
        {"insert:bus:vazez.3.threshold", 0.0f},   // past the chain
        {"insert:bus:none.0.threshold", 0.0f},
        {"insert:return:room.1.size", 0.9f},
        {"insert:return:room.2.size", 0.5f},
        {"insert:bus:vazez.0.bypass", 0.0f},
        {"insert:bus:vazez.1.bypass", 1.0f},
        {"insert:bus:vazez.5.bypass", 0.0f},
        {"insert:bus:vazez.0", 0.0f},
        {"bus:vazez.0.threshold", 0.0f},
        {"insert:bus:vazez.4294967296.threshold", 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_EQ (insertParameterValue (&chains, c.id, catalogue), c.expected) << c.id;

    EXPECT_EQ (insertParameterValue (nullptr, "insert:bus:vazez.0.threshold", catalogue), 0.0f);
    // An empty view offers no default, so slot 1 reads 0 here instead of the -18 expected above.
    EXPECT_EQ (insertParameterValue (&chains, "insert:bus:vazez.1.threshold", InsertCatalogueView{}), 0.0f);
}

TEST (InsertLookups, SteppedReleaseReadsAutoAndTheLongStep)
{
    struct Case
    {
        float release, release1600, steps;
    };
    // The result is an index into the choices 0.1, 0.2, 0.4, 0.8, 1.6 and Auto. A release of 4
    // gives Auto (5), and 3.5 does too, even with release_1600 on. A release of 3 with
    // release_1600 at 1 gives the 1.6 step (4), while a release_1600 of 0.5 does not count as on
    // and leaves release 1 at step 1.
    const Case cases[]{{4.0f, 0.0f, 5.0f}, {3.5f, 1.0f, 5.0f}, {3.0f, 1.0f, 4.0f},
                       {2.0f, 0.0f, 2.0f}, {0.0f, 0.0f, 0.0f}, {1.0f, 0.5f, 1.0f}};

    for (const auto& c : cases)
    {
        const InsertChains chains{
            {"bus:x", {insert ("bus_comp", {{"release", c.release}, {"release_1600", c.release1600}})}}};
        // No catalogue is needed, as the step is worked out from the two stored parameters.
        EXPECT_EQ (insertParameterValue (&chains, "insert:bus:x.0.release_steps", {}), c.steps)
            << c.release << " " << c.release1600;
    }
}

TEST (InsertLookups, KitChainValueReadsTheFirstDeclaredChainOfTheNode)
{
    const auto kit = halvek::test::makeIdKit();
    EXPECT_EQ (kitChainValue (&kit, "return:room", 1, "size"), 0.7f);
    // The second declared chain for this return has a size of 0.7 in slot 0, so an empty result
    // also shows that it is not searched as a fallback.
    EXPECT_EQ (kitChainValue (&kit, "return:room", 0, "size"), std::nullopt); // channel_eq has no size
    EXPECT_EQ (kitChainValue (&kit, "return:room", 2, "size"), std::nullopt); // only the first chain counts
    EXPECT_EQ (kitChainValue (&kit, "return:room", -1, "size"), std::nullopt);
    EXPECT_EQ (kitChainValue (&kit, "return:plate", 0, "size"), std::nullopt);
    EXPECT_EQ (kitChainValue (nullptr, "return:room", 1, "size"), std::nullopt);
}

TEST (InsertLookups, LegacyReturnSizeNamesTheFirstReverbOfTheReturn)
{
    const auto chains = testChains();
    struct Case
    {
        const char* id;
        const char* expected;
    };
    // Only a return's size is rewritten, and any other id comes back unchanged, so the function
    // can be applied to ids of every form. For room the answer is slot 1: slot 0 is not a reverb,
    // and the reverb in slot 2 comes later.
    const Case cases[]{
        {"return:room.size", "insert:return:room.1.size"},
        {"return:plate.size", "return:plate.size"}, // no reverb in the chain
        {"return:none.size", "return:none.size"},   // no chain
        {"return:.size", "return:.size"},           // 12 characters
        {"return:room.volume", "return:room.volume"},
        {"bus:vazez.size", "bus:vazez.size"},
        {"insert:return:room.1.size", "insert:return:room.1.size"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ (resolveAlias (&chains, c.id), c.expected) << c.id;

    // Without chains there is no reverb to find, so even a matching id stays as it is.
    EXPECT_EQ (resolveAlias (nullptr, "return:room.size"), "return:room.size");
}

TEST (InsertLookups, LabelsAreFixedForLinkBypassAndSteppedRelease)
{
    const auto chains = testChains();
    const auto catalogue = testCatalogue();
    struct Case
    {
        const char* id;
        std::optional<std::string> expected;
    };
    // Bypass has a label on channel_eq, which the catalogue does not know, because that label is
    // fixed. The slot must still hold an insert: slot 7 is empty and gives no label. The stepped
    // release is also tied to the type, so the reverb has none.
    const Case cases[]{
        {"insert:bus:vazez.0.link", "Link"},
        {"insert:return:plate.0.bypass", "Bypass"},
        {"insert:bus:vazez.0.release_steps", "Release"},
        {"insert:return:room.1.release_steps", std::nullopt},
        {"insert:bus:vazez.0.threshold", "Threshold"},
        {"insert:bus:vazez.0.unknown", std::nullopt},
        {"insert:bus:vazez.7.bypass", std::nullopt}, // empty slot
        {"insert:bus:vazez.0", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ (insertParameterLabel (&chains, c.id, catalogue), c.expected) << c.id;
}

} // namespace
