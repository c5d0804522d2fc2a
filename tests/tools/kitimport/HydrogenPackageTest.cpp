// Every drum kit of Debian's hydrogen-drumkits through the converter: it converts, and the kit
// loads through the drum processor and every trigger of it sounds on its bus at its note; or it
// fails with the problem and the file that has it.
#include "tests/support/TestEnvironment.h"
#include "tests/tools/kitimport/KitPlayer.h"
#include "tools/kitimport/KitImport.h"

#include <gtest/gtest.h>

namespace halvek::test
{
namespace
{
const std::filesystem::path drumkits = "/usr/share/hydrogen/data/drumkits";

struct PackageKit
{
    const char* folder;
    const char* error; // after the kit folder and "/"; null when it converts
};

class HydrogenPackage : public IsolatedTest, public ::testing::WithParamInterface<PackageKit>
{
};

TEST_P (HydrogenPackage, EveryKitConvertsAndPlaysOrFailsWithItsProblem)
{
    const auto& c = GetParam();
    tools::kitimport::ImportOptions options;
    options.kitFolder = drumkits / c.folder;
    options.outFolder = env.root().getChildFile ("out").getFullPathName().toStdString();
    ASSERT_TRUE (std::filesystem::exists (options.kitFolder / "drumkit.xml"))
        << options.kitFolder << " is missing: scripts/install-deps installs hydrogen-drumkits";
    if (c.error != nullptr)
    {
        try
        {
            tools::kitimport::importKit (options);
            ADD_FAILURE() << c.folder << " converted";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ (std::string (e.what()), (options.kitFolder / c.error).string());
        }
        return;
    }
    const auto report = tools::kitimport::importKit (options);
    auto processor = makeGenericProcessor();
    KitPlayer player (*processor, report.kitFile.string(), 48000.0);
    const auto& kit = player.kit();
    ASSERT_EQ ((int)kit.pieces.size(), report.pieces);

    // Each note of the kit's own map alone, from silence: its trigger sounds, starting at the note
    // (a shaken or scraped sound, such as a tambourine's, may take a few milliseconds to rise).
    // The map holds every General MIDI note the kit plays, so a kit with one crash still sounds
    // on both crash notes.
    int played = 0;
    const auto at = (std::int64_t) (0.005 * player.rate);
    for (const auto& trigger : kit.triggers)
    {
        if (trigger.kind != sampler::TriggerKind::hit)
            continue;
        for (const int note : player.notesOf (trigger.id))
        {
            ++played;
            player.silence();
            const auto buses = player.render ((std::int64_t) (0.1 * player.rate), {noteAt (at, note, 110)});
            const auto onsets = findOnsets (busNamed (buses, player.busOf (trigger.id)), player.rate);
            ASSERT_FALSE (onsets.empty()) << c.folder << ": " << trigger.id << " is not heard at note "
                                          << note << " on " << player.busOf (trigger.id);
            EXPECT_GE (onsets[0].frame, at - (std::int64_t) (0.003 * player.rate))
                << c.folder << ": " << trigger.id << " at note " << note;
            EXPECT_LE (onsets[0].frame, at + (std::int64_t) (0.012 * player.rate))
                << c.folder << ": " << trigger.id << " at note " << note;
        }
    }
    EXPECT_GT (played, 0);
}

INSTANTIATE_TEST_SUITE_P (
    Debian, HydrogenPackage,
    ::testing::Values (PackageKit{"Audiophob", nullptr}, PackageKit{"BJA_Pacific", nullptr},
                       PackageKit{"ColomboAcousticDrumkit", nullptr},
                       PackageKit{"ElectricEmpireKit", nullptr}, PackageKit{"ForzeeStereo", nullptr},
                       PackageKit{"Gimme A Hand 1.0", nullptr}, PackageKit{"HardElectro1", nullptr},
                       PackageKit{"Millo-Drums_v.1", nullptr},
                       // It names a sample file it does not hold.
                       PackageKit{"Millo_MultiLayered2", "misc_Cowbell.flac: cannot open"},
                       PackageKit{"Millo_MultiLayered3", nullptr}, PackageKit{"The Black Pearl 1.0", nullptr},
                       PackageKit{"VariBreaks", nullptr}, PackageKit{"circAfrique v4", nullptr},
                       PackageKit{"rumpf_kit_z01_h2", nullptr}),
    [] (const auto& info)
    {
        std::string name;
        for (const char c : std::string (info.param.folder))
            name += std::isalnum ((unsigned char)c) != 0 ? c : '_';
        return name;
    });
} // namespace
} // namespace halvek::test
