// How the routing commands share out the outputs, and which routing preset files are listed.
#include "skin/menus/OutputRouting.h"
#include "skin/menus/RoutingPresetFiles.h"

#include <gtest/gtest.h>

namespace halvek::drums::skin
{
namespace
{
// The order matters: each expected list below gives the output of the channel at the same
// position. The hi-hats are the 12th and 13th entries, the two returns the 17th and 18th.
const std::vector<std::string> productChannels{"kick_in",
                                               "kick_sub",
                                               "kick_trig",
                                               "snare_top",
                                               "snare_bottom",
                                               "snare_trig",
                                               "tom_1",
                                               "tom_2",
                                               "tom_3",
                                               "tom_4",
                                               "tom_5",
                                               "hihat",
                                               "xhat",
                                               "ride",
                                               "oh",
                                               "room",
                                               "return:reverb_short",
                                               "return:reverb_long"};
// Each inner list names channels that may share one output. Both groups are neighbours in the
// channel order, so sharing leaves no gap in the numbering.
const std::vector<std::vector<std::string>> productGroups{{"hihat", "xhat"},
                                                          {"return:reverb_short", "return:reverb_long"}};

TEST (RoutingRules, LinkGroupsShareAnOutputOnlyWhenTheOutputsRunShort)
{
    struct Case
    {
        const char* what;
        int outputs;
        std::vector<std::vector<std::string>> groups;
        std::vector<int> expected; // one-based, as the routing sets them
    };
    // Eighteen channels on sixteen outputs are two too many, and each of the two groups saves one,
    // so everything fits exactly. Without groups the first fifteen channels keep their own output
    // and the last three meet on 16.
    const Case cases[] = {
        {"sixteen outputs for eighteen channels",
         16,
         productGroups,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 12, 13, 14, 15, 16, 16}},
        {"one output each",
         18,
         productGroups,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
        {"no groups: the last output takes the overflow",
         16,
         {},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 16, 16}},
        {"one output: everything on the main pair",
         1,
         productGroups,
         {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const auto& c : cases)
    {
        const auto idx = assignOutputIndices (productChannels, c.outputs, c.groups);
        std::vector<int> values;
        // The function returns zero-based indices, while the table is written one-based.
        for (const int i : idx)
            values.push_back (i + 1);
        EXPECT_EQ (values, c.expected) << c.what;
    }
}

TEST (RoutingRules, TheAudioUnitHostRoutesEveryChannelOnlyWhenEnoughLeadingOutputsAreUsable)
{
    KitSurface surface; // no mixer host: sixteen stereo outputs
    surface.channelOrder = productChannels;
    EXPECT_TRUE (canRouteAll (surface, 16)) << "outside the Audio Unit host nothing limits it";
    surface.hostIsAudioUnit = true;
    // Takes a zero-based index, so outputs 0 to 7 are usable. Asking for 16 fails at index 8, and
    // asking for 8 stays within the usable ones.
    surface.outputAvailable = [] (int output) { return output < 8; };
    EXPECT_FALSE (canRouteAll (surface, 16));
    EXPECT_TRUE (canRouteAll (surface, 8));
    // The row is still built when the command is not possible: it is marked off and keeps its full
    // label.
    EXPECT_EQ (routeAllRow (surface, "routeAll16", 16).attrs.at ("off"), "1");
    EXPECT_EQ (routeAllRow (surface, "routeAll16", 16).label, "Multi-Out (16 x Stereo)");
    // A refused command does nothing, whatever the menu showed.
    EXPECT_TRUE (chooseOutput (surface, "master.output", "routeAll16"));
    // The command was reported as handled, yet the master's output keeps its value of 0.
    EXPECT_EQ (surface.stateValue ("master.output"), 0.0f);
}

TEST (RoutingRules, PresetsAreTheRoutingFilesDirectlyInTheFolderInNaturalOrder)
{
    // createTempFile only makes up an unused name, so the folder has to be created separately.
    const auto folder = juce::File::createTempFile ("routing");
    ASSERT_TRUE (folder.createDirectory());
    // Written out of order on purpose. Natural order compares numbers by value, which puts 2
    // before 10, and ignores case, which puts A before b.
    for (const auto* name : {"b", "A", "10 Kits", "2 Kits"})
        ASSERT_TRUE (folder.getChildFile (juce::String (name) + ".routing").replaceWithText ("x"));
    // Also creates the folder Sub. The file has the right extension but lies one level too deep to
    // be listed.
    ASSERT_TRUE (folder.getChildFile ("Sub").getChildFile ("Deep.routing").create());
    // A folder whose name ends in the extension must not pass for a preset.
    ASSERT_TRUE (folder.getChildFile ("x.routing").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("notes.txt").create());
    const std::vector<juce::String> expected{"2 Kits", "10 Kits", "A", "b"};
    EXPECT_EQ (routingPresetNames (folder), expected);
    // A folder that does not exist gives an empty list and no error.
    EXPECT_TRUE (routingPresetNames (folder.getChildFile ("missing")).empty());

    RoutingPresets routing;
    routing.folder = folder;
    EXPECT_FALSE (routingPresetIsCurrent (routing, "A")) << "no current-text hook";
    routing.currentText = [] { return juce::String ("bus:close.output=out:2"); };
    // The same text as the current routing, but with leading spaces and mixed line ends, as an
    // editor might leave it.
    ASSERT_TRUE (folder.getChildFile ("A.routing").replaceWithText ("  bus:close.output=out:2\r\n\n"));
    EXPECT_TRUE (routingPresetIsCurrent (routing, "A")) << "white space at either end does not count";
    // This preset still holds the text x from the loop above.
    EXPECT_FALSE (routingPresetIsCurrent (routing, "b"));
    // Another extension is replaced and a missing one is added, so what gets saved is found again
    // by the listing.
    EXPECT_EQ (routingSaveTarget (folder.getChildFile ("Live.txt")).getFileName(), "Live.routing");
    EXPECT_EQ (routingSaveTarget (folder.getChildFile ("Live")).getFileName(), "Live.routing");

    // The starting text tells a callback that never ran from one that ran with an empty string.
    juce::String applied = "untouched";
    routing.apply = [&] (const juce::String& text) { applied = text; };
    // The file cannot be read, so apply must not be called; an empty text passed on here would
    // show up as a change.
    loadRoutingPreset (routing, "missing");
    EXPECT_EQ (applied, "untouched");
    loadRoutingPreset (routing, "A");
    // The text arrives trimmed, without the spaces and line ends that the file holds.
    EXPECT_EQ (applied, "bus:close.output=out:2");

    juce::String defaultText = "untouched";
    // Replaces the earlier hook, so the command below has an empty text to hand on.
    routing.currentText = [] { return juce::String(); };
    routing.makeDefault = [&] (const juce::String& text) { defaultText = text; };
    EXPECT_TRUE (runRoutingPresetCommand (routing, "routingDefault"));
    EXPECT_EQ (defaultText, "") << "an empty routing is a default like any other";
    folder.deleteRecursively();
}
} // namespace
} // namespace halvek::drums::skin
