// Which kit a listed preset belongs to, which stored reference still names a preset of the kit,
// the kit's start preset, and the variants a preset carries, on rows made by hand.
#include "presets/KitPresetChoice.h"
#include "tests/presets/support/PresetFixtures.h"

#include <gtest/gtest.h>

namespace halvek::drums
{
namespace
{
// The id path is the folder and the name joined, and factory folders start with "Factory". An
// empty folderBelow puts the row at the top level, so "Init" gets the path "Factory/Init".
PresetInfo factoryRow (const juce::String& folderBelow, const juce::String& name)
{
    const auto folder = folderBelow.isEmpty() ? juce::String ("Factory") : "Factory/" + folderBelow;
    return {{PresetId::factory, folder + "/" + name}, name, folder, {}};
}

// User paths carry no source folder in front, so a top-level preset's path is just its name,
// without a leading slash.
PresetInfo userRow (const juce::String& folder, const juce::String& name)
{
    return {{PresetId::user, folder.isEmpty() ? name : folder + "/" + name}, name, folder, {}};
}

TEST (KitPresetChoiceTest, KitFolderNamesReplaceTheNineCharactersFileSystemsRefuse)
{
    // Each refused character becomes one underscore, so the length stays the same. The second name
    // shows that spaces, brackets, dashes and "#" pass through.
    EXPECT_EQ (kitFolderName ("A?B*C\"D<E>F|G:H/I\\J"), "A_B_C_D_E_F_G_H_I_J");
    EXPECT_EQ (kitFolderName ("Kit - Brushed (Vintage) #2"), "Kit - Brushed (Vintage) #2");
    EXPECT_EQ (kitPresetFolder ("Kit: A", {}), "Kit_ A");
    PresetAccess access;
    // The subfolder is joined on after the kit name has been made a folder name, so its slash
    // separates folders and is not replaced.
    access.kitSubfolder = "Own";
    EXPECT_EQ (kitPresetFolder ("Kit: A", access), "Kit_ A/Own");
}

TEST (KitPresetChoiceTest, AReferenceNamesAPresetOnlyWhileListedAndOfTheKit)
{
    // The second row is in the folder "Kit_ B", the folder name of a kit called "Kit: B". The rows
    // also cover both top levels and a folder nested below a kit's folder.
    const std::vector<PresetInfo> rows{factoryRow ("Kit A", "Warm"),   factoryRow ("Kit_ B", "Dry"),
                                       factoryRow ("", "Init"),        userRow ("", "Top"),
                                       userRow ("Kit A/Deep", "Mine"), userRow ("Kit C", "Theirs")};
    struct Case
    {
        const char* kit;
        const char* reference;
        bool kept;
    };
    // A reference has to match a listed row exactly, including case, so "warm" does not find
    // "Warm". The row must then be at its source's top level or anywhere below the kit's folder,
    // as "Kit A/Deep" is. An empty kit name does not open up the presets of other kits.
    const Case cases[]{
        {"Kit A", "factory:Factory/Kit A/Warm", true},
        {"Kit A", "factory:Factory/Kit_ B/Dry", false}, // another kit's
        {"Kit: B", "factory:Factory/Kit_ B/Dry", true}, // compared by folder name
        {"Kit A", "factory:Factory/Init", true},        // at the source's top level: every kit's
        {"Kit A", "user:Top", true},
        {"Kit A", "user:Kit A/Deep/Mine", true},
        {"Kit A", "user:Kit C/Theirs", false},
        {"Kit A", "user:Kit A/Gone", false}, // not listed
        {"Kit A", "factory:Factory/Kit A/warm", false},
        {"Kit A", "user:", false},
        {"Kit A", "", false},
        {"", "user:Kit C/Theirs", false},
    };
    for (const auto& c : cases)
    {
        const auto id = kitPresetIdIn (rows, c.kit, c.reference);
        // A refused reference comes back as an empty user id, whatever source it named:
        // "factory:Factory/Kit_ B/Dry" asked for "Kit A" gives the user source with an empty path.
        EXPECT_EQ (!id.isEmpty(), c.kept) << c.kit << " / " << c.reference;
        if (c.kept)
            EXPECT_EQ (id.toText(), c.reference);
        else
            EXPECT_EQ (id, (PresetId{PresetId::user, {}}));
    }
}

TEST (KitPresetChoiceTest, TheStartPresetIsTheFirstFactoryRowOfTheKitFolderNamedByIt)
{
    // The order of the rows matters. The user row comes first and has a fitting name, but its
    // source rules it out. "Kit A - Start" stands before the plain "Start", and since both forms
    // count, the earlier one is chosen.
    const std::vector<PresetInfo> rows{userRow ("Kit A", "Start"),
                                       factoryRow ("Kit B", "Start"),
                                       factoryRow ("Kit A", "Restart"),
                                       factoryRow ("Kit A/More", "Start"),
                                       factoryRow ("Kit A", "Kit A - Start"),
                                       factoryRow ("Kit A", "Start")};
    EXPECT_EQ (startPresetIdIn (rows, {}, "Kit A", "Start").path, "Factory/Kit A/Kit A - Start")
        << "\"Restart\" does not end in \" - Start\"; list order decides";
    EXPECT_EQ (startPresetIdIn (rows, {}, "Kit B", "Start").path, "Factory/Kit B/Start");
    // An empty start name means the kit has no start preset; it does not match just any row. A kit
    // without rows gives an empty id too.
    EXPECT_TRUE (startPresetIdIn (rows, {}, "Kit A", "").isEmpty());
    EXPECT_TRUE (startPresetIdIn (rows, {}, "Kit C", "Start").isEmpty());
    PresetAccess access;
    // The subfolder moves the search to "Kit A/More", whose "Start" row was passed over above
    // because it is not directly in the kit's folder.
    access.kitSubfolder = "More";
    EXPECT_EQ (startPresetIdIn (rows, access, "Kit A", "Start").path, "Factory/Kit A/More/Start");
}

TEST (KitPresetChoiceTest, TheFactoryScanKeepsThePresetsThatReadWithTheirVariantsPerKit)
{
    const auto spec = test::fixtureSpec (juce::File::getSpecialLocation (juce::File::tempDirectory));
    const auto good = test::presetDocument (test::fixtureTag, {{"variants", "kick=std"}});
    const auto plain = test::presetDocument (test::fixtureTag, {{"mix", "{}"}});
    const auto other = test::presetDocument ("OTHER_DRUMS", {{"variants", "kick=x"}});
    // Half of a valid document stands for a file that was cut off, so it must fail to read
    // although its beginning is right.
    const std::string broken = good.substr (0, good.size() / 2);
    // The entries are given pointers and sizes into the strings above, so those strings must stay
    // alive and unchanged until the scan has run.
    const std::vector<FactoryScanEntry> entries{{"Kit A", "One", good.data(), good.size()},
                                                {"Kit A", "Two", plain.data(), plain.size()},
                                                {"Kit A", "Three", other.data(), other.size()},
                                                {"Kit B", "Four", broken.data(), broken.size()},
                                                {"", "Five", good.data(), good.size()}};
    // "Two" reads but names no variants, so it is kept with an empty text. "Three" has another tag
    // and "Four" is cut off, so both are dropped, and "Kit B" gets no entry at all. An empty kit
    // name is a key like the others.
    const FactoryVariantMap expected{{"", {{"Five", "kick=std"}}},
                                     {"Kit A", {{"One", "kick=std"}, {"Two", ""}}}};
    EXPECT_EQ (scanFactoryVariants (spec, entries), expected);

    PresetReadResult failed;
    failed.status = PresetReadResult::missing;
    // A failed read gives no value, which differs from the empty text of a preset that reads but
    // carries no variants.
    EXPECT_FALSE (variantsIn (failed).has_value());
}
} // namespace
} // namespace halvek::drums
