// Writes sessions as schemas 4 and 5 saved them, and a preset state of schema 3, into the folder
// given as the only argument: seeds for the migration fuzzer.
#include <juce_data_structures/juce_data_structures.h>

#include "tests/support/ParamsTree.h"

#include <iostream>
#include <utility>
#include <vector>

namespace
{
using Params = std::vector<std::pair<const char*, juce::var>>;

// Puts GLOBAL first, then both SLOT_FIELDS, then both SLOT_PARAMS. Only the SLOT_PARAMS holders
// have a child of their own, which is what the fuzzer's walk over parameter trees looks for.
juce::ValueTree session (int version, bool bypassed, const Params& params)
{
    juce::ValueTree root ("KIRU_VAZEZ_SESSION");
    root.setProperty ("schemaVersion", version, nullptr);
    root.setProperty ("activeSlot", 0, nullptr);
    juce::ValueTree global ("GLOBAL");
    global.setProperty ("bypassed", bypassed, nullptr);
    root.appendChild (global, nullptr);
    for (int slot = 0; slot < 2; ++slot)
    {
        juce::ValueTree fields ("SLOT_FIELDS");
        // The tweaks are JSON kept as text in one string property, not as child nodes.
        fields.setProperty ("tweaks", R"({"trims": {"kick": 1.5}, "stage": {"a": [1, 2]}})", nullptr);
        root.appendChild (fields, nullptr);
    }
    for (int slot = 0; slot < 2; ++slot)
    {
        juce::ValueTree holder ("SLOT_PARAMS");
        // A ValueTree node can have only one parent, so each slot gets a freshly built parameter
        // tree with the same values.
        holder.appendChild (halvek::test::paramsTree (params), nullptr);
        root.appendChild (holder, nullptr);
    }
    return root;
}

// Uses JUCE's binary tree form, the one the fuzzer reads back with readFromStream. The file's old
// content is replaced, so a second run leaves no stale bytes.
void write (const juce::File& folder, const char* name, const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    folder.getChildFile (name).replaceWithData (out.getData(), out.getDataSize());
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: migration_seeds FOLDER\n";
        return 1;
    }
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();

    // Shared by the schema 4 session and the schema 3 preset. It mixes complete and partial
    // groups: curve07 comes with curve07On, while curve25On stands without a curve25.
    const Params legacy{{"trigger3Trim", -2.5}, {"curve07", 3.5},     {"curve07On", 1.0}, {"curve25On", 1.0},
                        {"return2Size", 0.0},   {"piece12Room", 1.5}, {"piece12Oh", 0.0}, {"bus3Vol", -6.0},
                        {"bus1Send2Pre", 0.5},  {"return1Mute", 1.0}, {"master", 0.8},    {"bus3Gain", 1.0}};
    write (folder, "session-4", session (4, false, legacy));
    write (folder, "session-5", session (5, true, {{"master", 0.8}}));

    juce::ValueTree preset ("KIRU_VAZEZ_PRESET");
    // 3 is the lowest version the fuzzer's loop migrates. Here the fields and the parameters hang
    // directly under the root, once, with no slot holders between.
    preset.setProperty ("schemaVersion", 3, nullptr);
    juce::ValueTree fields ("FIELDS");
    fields.setProperty ("tweaks", R"({"trims": {"snare": -1.0}})", nullptr);
    preset.appendChild (fields, nullptr);
    preset.appendChild (halvek::test::paramsTree (legacy), nullptr);
    write (folder, "preset-3", preset);
    return 0;
}
