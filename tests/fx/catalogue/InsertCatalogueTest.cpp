// The insert catalogue: lookups by exact key, versions, names, factories, values read from
// stored states, upgrades of stored states, and its single construction.
#include "fx/catalogue/InsertCatalogue.h"
#include "fx/catalogue/InsertFactories.h"
#include "fx/module/RunModule.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <thread>

namespace halvek::fx
{
namespace
{
// Pins what callers of the insert catalogue rely on: one shared list, lookups by exact key, and
// fallbacks for keys or values it does not know. The tests share the process-wide catalogue and
// only read it, so they need no order among themselves. Several expectations fix positions and
// counts (25 kinds, bus_comp second, magneto at index 15), so adding or moving a kind means
// changing them too. Stored states go through two paths: reading single values with a fallback,
// and upgrading a whole set in place.
TEST (InsertCatalogue, AFirstLookupFromTwoThreadsBuildsOnce)
{
    const std::vector<InsertKind>* seen[2] = {};
    std::thread first ([&] { seen[0] = &insertCatalogue(); });
    std::thread second ([&] { seen[1] = &insertCatalogue(); });
    // Both joins come before seen is read; without them the reads would race with the threads'
    // writes.
    first.join();
    second.join();
    EXPECT_EQ (seen[0], seen[1]);
    EXPECT_EQ (insertCatalogueBuilds(), 1);
    EXPECT_EQ (seen[0]->size(), 25u);
}

TEST (InsertCatalogue, FindsKindsByTheirExactKeyOnly)
{
    ASSERT_NE (findInsertKind ("bus_comp"), nullptr);
    EXPECT_EQ (findInsertKind ("bus_comp")->displayName, "Bus Comp");
    // Compares addresses: the lookup hands out the catalogue's own entry, not a copy.
    EXPECT_EQ (findInsertKind ("bus_comp"), &insertCatalogue()[1]);
    for (const char* key : {"Bus_comp", "BUS_COMP", "bus_comp ", " bus_comp", "bus_com", "", "missing"})
        EXPECT_EQ (findInsertKind (key), nullptr) << '"' << key << '"';
    // The view is ten characters long: the eight of the key, a null and an x. A comparison that
    // stopped at the null would wrongly find bus_comp.
    EXPECT_EQ (findInsertKind (std::string_view ("bus_comp\0x", 10)), nullptr);
}

TEST (InsertCatalogue, VersionsAndNames)
{
    EXPECT_EQ (insertKindVersion ("channel_eq"), 3);
    EXPECT_EQ (insertKindVersion ("bus_comp"), 2);
    EXPECT_EQ (insertKindVersion ("reverb"), 1);
    // An unknown key counts as version 1 rather than as an error.
    EXPECT_EQ (insertKindVersion ("no_such_kind"), 1);

    const auto names = insertKindNames();
    ASSERT_EQ (names.size(), 25u);
    EXPECT_EQ (names.front(), (std::pair<std::string, std::string>{"fet_comp", "FET Comp"}));
    EXPECT_EQ (names[15], (std::pair<std::string, std::string>{"magneto", "Zuravud IVU"}));
    EXPECT_EQ (names.back(), (std::pair<std::string, std::string>{"empty", "No insert"}));
}

TEST (InsertCatalogue, GainReductionDisplaysReadTheGrMeter)
{
    EXPECT_EQ (reductionMeterIndex ("bus_comp"), 0);
    EXPECT_EQ (reductionMeterIndex ("photo_comp"), 0);
    EXPECT_EQ (reductionMeterIndex ("magneto"), std::nullopt);
    EXPECT_EQ (reductionMeterIndex ("reverb"), std::nullopt);
    // An unknown kind gets index 0, unlike a known kind without the meter, which gets nullopt.
    EXPECT_EQ (reductionMeterIndex ("no_such_kind"), 0);
}

TEST (InsertCatalogue, OnlyKindsWhoseModuleIsBuiltCanBeCreated)
{
    for (const char* key :
         {"empty",      "fet_comp",       "bus_comp",  "dist_comp",   "tube_opto", "solid_opto",
          "vca_160",    "broadcast_comp", "dyna_430",  "thrust_comp", "vari_mu",   "diode_609",
          "photo_comp", "channel_eq",     "transient", "saturation",  "master_eq", "tape",
          "tube_drive", "fet_output",     "magneto",   "reverb",      "ir_reverb", "valve_eq",
          "line_amp"})
        EXPECT_NE (builtModuleFactory (key), nullptr) << key;
    for (const auto& entry : insertCatalogue())
    {
        // The create function must be set even for a kind with no built module; calling it then
        // throws instead of crashing on an empty function.
        ASSERT_NE (entry.create, nullptr) << entry.key;
        if (builtModuleFactory (entry.key) != nullptr)
        {
            EXPECT_NE (entry.create(), nullptr) << entry.key;
            continue;
        }
        EXPECT_THROW (
            {
                try
                {
                    // The inner catch checks the message and rethrows, so that EXPECT_THROW still
                    // sees the exception and checks its type.
                    entry.create();
                }
                catch (const std::runtime_error& error)
                {
                    EXPECT_EQ (std::string (error.what()), entry.key + ": insert kind not built yet");
                    throw;
                }
            },
            std::runtime_error);
    }
}

TEST (InsertCatalogue, TheEmptyKindPassesAudio)
{
    auto module = findInsertKind ("empty")->create();
    ASSERT_NE (module, nullptr);
    module->prepare (48000.0, 64);
    // 1e-40f is subnormal and 3.0f lies beyond full scale, so flushing to zero or clipping would
    // change the bits that memcmp compares.
    float left[] = {0.5f, -1.0f, 3.0f}, right[] = {1e-40f, 0.0f, -2.0f};
    const float leftIn[] = {0.5f, -1.0f, 3.0f}, rightIn[] = {1e-40f, 0.0f, -2.0f};
    runModule (*module, {}, left, right, 3);
    EXPECT_EQ (std::memcmp (left, leftIn, sizeof (left)), 0);
    EXPECT_EQ (std::memcmp (right, rightIn, sizeof (right)), 0);
    EXPECT_EQ (module->latencySamples(), 0);
}

TEST (InsertCatalogue, StoredValuesReadBackWithDefaultsForMissingAndNonFiniteValues)
{
    const StoredParameters stored{
        {"threshold", -4.0f}, {"makeup", (float)1e300}, {"ratio", 99.0f}, {"unknown", 2.0f}};
    EXPECT_EQ (storedParameterValue ("bus_comp", "threshold", stored), -4.0f);
    EXPECT_EQ (storedParameterValue ("bus_comp", "makeup", stored), 0.0f);  // 1e300 is no float
    EXPECT_EQ (storedParameterValue ("bus_comp", "ratio", stored), 99.0f);  // outside the range: as stored
    EXPECT_EQ (storedParameterValue ("bus_comp", "attack", stored), 3.0f);  // missing: the default
    EXPECT_EQ (storedParameterValue ("bus_comp", "unknown", stored), 2.0f); // not in the kind: as stored
    // Neither stored nor in the kind, so there is no default to fall back on and the result is 0.
    EXPECT_EQ (storedParameterValue ("bus_comp", "other", stored), 0.0f);
    EXPECT_EQ (storedParameterValue ("no_such_kind", "threshold", stored), -4.0f);
    EXPECT_EQ (storedParameterValue ("no_such_kind", "makeup", stored), 0.0f);

    const StoredParameters none;
    for (const auto& spec : findInsertKind ("reverb")->params)
        EXPECT_EQ (storedParameterValue ("reverb", spec.id, none), spec.defaultValue) << spec.id;

    // This parameter falls back to 21, so a non-finite value replaced by a plain 0 would be
    // noticed.
    const auto& trim = findInsertKind ("valve_eq")->params[10];
    EXPECT_EQ (effectiveValue (trim, 21.0f), 21.0f);
    EXPECT_EQ (effectiveValue (trim, std::numeric_limits<float>::quiet_NaN()), 21.0f);
    EXPECT_EQ (effectiveValue (trim, -std::numeric_limits<float>::infinity()), 21.0f);
}

TEST (InsertCatalogue, StoredStatesAreUpgradedToTheKindsVersion)
{
    struct Case
    {
        const char* key;
        std::int32_t savedVersion;
        StoredParameters stored;
        // In these rows it is the higher of the saved version and the kind's own, with an unknown
        // kind counting as 1: tape goes from 0 to 1 but stays at 5.
        std::int32_t expectedVersion;
        StoredParameters expected;
    };
    // The old bus_comp ratios behave as positions 0, 1 and 2 standing for 1, 3 and 5: 1.4 goes to
    // position 1 and gives 3, -3 is held at 0 and gives 1, 7 is held at 2 and gives 5. For
    // channel_eq at version 1, voicing 1 sets both Q values and then becomes 0, so it has to be
    // read before it is reset; with voicing 0 the stored lmf_q of 0.5 survives. From version 2
    // only the voicing changes.
    const Case cases[] = {
        {"bus_comp", 1, {{"ratio", 1.4f}}, 2, {{"ratio", 3.0f}}},
        {"bus_comp", 1, {{"ratio", -3.0f}}, 2, {{"ratio", 1.0f}}},
        {"bus_comp", 1, {{"ratio", 7.0f}}, 2, {{"ratio", 5.0f}}},
        {"bus_comp", 0, {{"ratio", 2.0f}}, 2, {{"ratio", 5.0f}}},
        {"bus_comp", 2, {{"ratio", 1.0f}}, 2, {{"ratio", 1.0f}}},
        {"channel_eq",
         1,
         {{"voicing", 1.0f}, {"lmf_q", 0.5f}},
         3,
         {{"voicing", 0.0f}, {"lmf_q", 2.5f}, {"hmf_q", 2.0f}}},
        {"channel_eq", 1, {{"voicing", 0.0f}, {"lmf_q", 0.5f}}, 3, {{"voicing", 0.0f}, {"lmf_q", 0.5f}}},
        {"channel_eq",
         2,
         {{"voicing", 1.0f}, {"lmf_q", 0.7f}, {"hmf_q", 2.2f}},
         3,
         {{"voicing", 0.0f}, {"lmf_q", 0.7f}, {"hmf_q", 2.2f}}},
        {"channel_eq", 3, {{"voicing", 1.0f}}, 3, {{"voicing", 1.0f}}},
        {"reverb", 1, {{"size", 0.2f}}, 1, {{"size", 0.2f}}},
        {"tape", 0, {{"drive", 3.0f}}, 1, {{"drive", 3.0f}}}, // no rule: only the version moves
        {"tape", 5, {{"drive", 3.0f}}, 5, {{"drive", 3.0f}}}, // newer than the catalogue: kept
        {"no_such_kind", 1, {{"ratio", 1.4f}}, 1, {{"ratio", 1.4f}}},
        {"no_such_kind", 7, {{"ratio", 1.4f}}, 7, {{"ratio", 1.4f}}},
    };
    for (const auto& c : cases)
    {
        // The upgrade edits its argument in place, so it works on a copy of the const case.
        auto parameters = c.stored;
        EXPECT_EQ (upgradeStoredParameters (c.key, c.savedVersion, parameters), c.expectedVersion)
            << c.key << " from " << c.savedVersion;
        // Compares the whole set, so a key wrongly added or dropped fails as well as a wrong
        // value.
        EXPECT_EQ (parameters, c.expected) << c.key << " from " << c.savedVersion;
    }
}
} // namespace
} // namespace halvek::fx
