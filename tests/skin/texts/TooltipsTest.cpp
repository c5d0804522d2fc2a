// Tooltips and routing sentences of skin elements over a processor playing the render kit on two
// stereo and two mono outputs, with its automation slots and host parameters.
#include "skin/texts/Tooltips.h"
#include "skin/texts/ValueTexts.h"
#include "tests/processor/drum/DrumFixture.h"

namespace halvek::drums::testing
{
namespace
{
// Checks the sentences an element shows on hover, the routing texts they reuse and the link from a
// state to its automation slot. SetUp publishes the render kit on two stereo and two mono outputs.
// Tests build bare elements, set state on the surface and pass both through tooltip, which
// supplies the variable expansion and the setting lookup. Expected texts are largely put together
// from the surface's own names, so they follow the kit's wording. State set early in a test lasts
// to its end, so the order of the checks matters.
class TooltipsTest : public DrumProcessorTest
{
protected:
    void SetUp() override
    {
        DrumProcessorTest::SetUp();
        processor = makeProcessor (256, RenderKit::rate, 2, 2);
        publish (*processor);
    }

    // Expands only ${ui.bus}, to "close", and knows a single setting, humanize. Any other setting
    // id gets a null parameter.
    juce::String tooltip (const skin::Element& element, bool enabled = true)
    {
        const skin::Expand expand = [] (const std::string& text)
        { return juce::String (text).replace ("${ui.bus}", "close").toStdString(); };
        const skin::SettingParameter setting = [this] (const std::string& id) -> juce::RangedAudioParameter*
        { return id == "setting:humanize" ? processor->parameters.humanize : nullptr; };
        return skin::elementTooltip (processor->surface, element, enabled, expand, setting);
    }

    static skin::Element element (std::string type, std::string bind = {})
    {
        skin::Element e;
        e.type = std::move (type);
        e.bind = std::move (bind);
        return e;
    }

    std::unique_ptr<TestDrumProcessor> processor;
};

TEST_F (TooltipsTest, RoutingSentencesSayWhereAChannelGoes)
{
    auto& surface = processor->surface;
    surface.setStateValue ("bus:close.output", 0.0f);
    // The sentence uses the channel's name alone, so the suffix is cut from the state's name: "X
    // Output" becomes "X".
    const auto name = juce::String (surface.stateName ("bus:close.output")).upToLastOccurrenceOf (" Output", false, false);
    // An empty name would let the comparisons below pass on sentences that name no channel.
    ASSERT_TRUE (name.isNotEmpty());
    EXPECT_EQ (skin::routingText (surface, "bus:close.output"), name + " goes to the master");
    surface.setStateValue ("bus:close.output", 2.0f);
    EXPECT_EQ (skin::routingText (surface, "bus:close.output"),
               name + " goes straight to " + skin::valueText (surface, "bus:close.output") + ", skipping the master");

    // The same 2.0 means something else here than for a bus. The master's stereo outputs are
    // entries 0 and 1, so 2 is off, while a bus has the master as entry 0 and its second stereo
    // output at 2.
    surface.setStateValue ("master.output", 2.0f); // S: the entry after the stereo outputs
    EXPECT_EQ (skin::routingText (surface, "master.output"),
               "Master is off. You only hear channels sent to their own outputs.");
    surface.setStateValue ("master.output", 1.0f);
    EXPECT_EQ (skin::routingText (surface, "master.output"), "Master goes to " + skin::valueText (surface, "master.output"));
    EXPECT_EQ (skin::routingText (surface, "bus:gone.output"), "");
}

TEST_F (TooltipsTest, ElementsTellTheirTipStateValueAndSlot)
{
    auto& surface = processor->surface;
    surface.setStateValue ("bus:close.volume", -6.0f);
    const juce::String levelName (surface.stateName ("bus:close.volume"));
    const auto levelTip = levelName + ": -6.0 dB";
    ASSERT_TRUE (levelName.isNotEmpty());

    auto tempo = element ("text");
    tempo.source = "tempo";
    EXPECT_EQ (tooltip (tempo, true), "Groove tempo: drag up or down, or double-click to type");
    EXPECT_EQ (tooltip (tempo, false), "Grooves follow your DAW's tempo");

    EXPECT_EQ (tooltip (element ("dragsource", "bus:close.volume")), "No groove loaded yet. Click to choose one.");

    // The element is bound to a level as well, so this shows that a written tip wins over the name
    // and value.
    auto tipped = element ("button", "bus:close.volume");
    tipped.tip = "Level of ${ui.bus}";
    EXPECT_EQ (tooltip (tipped), "Level of close");

    auto outputs = element ("menu", "bus:${ui.bus}.output");
    outputs.list = "outputs";
    EXPECT_EQ (tooltip (outputs), skin::routingText (surface, "bus:close.output"));

    EXPECT_EQ (tooltip (element ("knob", "bus:${ui.bus}.volume")), levelTip);
    // Slots count from 0 in code and from 1 in the text. The slot stays assigned, so later
    // tooltips for this volume end with it too.
    surface.automationHooks.assign ("bus:close.volume", 0);
    EXPECT_EQ (tooltip (element ("knob", "bus:close.volume")), levelTip + ", on Automation 1");

    // Values with their units; a pan as its popup shows it.
    surface.setStateValue ("bus:close.pan", 0.3f);
    // The pan is shown as a side and a percentage without a sign: 0.3 * 100 = 30, and a positive
    // value reads as L.
    EXPECT_EQ (tooltip (element ("knob", "bus:close.pan")),
               juce::String (surface.stateName ("bus:close.pan")) + ": L30");
    // At the floor of -60 the text is -inf and loses its "dB".
    surface.setStateValue ("bus:close.volume", -60.0f);
    EXPECT_EQ (tooltip (element ("knob", "bus:close.volume")), levelName + ": -inf, on Automation 1");

    auto* humanize = processor->parameters.humanize;
    // A setting without a name on the surface falls back to the host parameter's own name, cut to
    // 64 characters. The value text comes from the parameter in both cases.
    EXPECT_EQ (tooltip (element ("knob", "setting:humanize")),
               (surface.stateName ("setting:humanize").empty() ? humanize->getName (64)
                                                               : juce::String (surface.stateName ("setting:humanize")))
                   + ": " + humanize->getCurrentValueAsText());

    auto audition = element ("button");
    // The trigger is read out of the action string and named through its first map note, without
    // the " Note" suffix. A trigger the map lacks gives no tooltip.
    audition.action = "audition trigger=kick velocity=100";
    const juce::String kickNote (surface.stateName ("map:kick.0"));
    ASSERT_TRUE (kickNote.isNotEmpty());
    EXPECT_EQ (tooltip (audition), "Play " + kickNote.upToLastOccurrenceOf (" Note", false, false));
    audition.action = "audition trigger=nothing";
    EXPECT_EQ (tooltip (audition), "");

    auto pieceMenu = element ("menu");
    // The menu has no binding, so the piece is found through the list name, and the tooltip is the
    // name of its sound without a value.
    pieceMenu.list = "piece:kick.variants";
    EXPECT_EQ (tooltip (pieceMenu), juce::String (surface.stateName ("piece:kick.sound")));

    EXPECT_EQ (tooltip (element ("picture")), "");
}

TEST_F (TooltipsTest, AnAutomatedTargetAnswersItsSlotsHostParameter)
{
    auto& surface = processor->surface;
    // An unassigned target answers -1, which is not a valid parameter index, so callers have to
    // test for it.
    EXPECT_EQ (skin::automationParameterIndex (surface, "bus:close.pan"), -1);
    surface.automationHooks.assign ("bus:close.pan", 3);
    // The answer is the host's index of the slot's parameter, not the slot number 3.
    EXPECT_EQ (skin::automationParameterIndex (surface, "bus:close.pan"),
               processor->parameters.automation[3]->getParameterIndex());
}
} // namespace
} // namespace halvek::drums::testing
