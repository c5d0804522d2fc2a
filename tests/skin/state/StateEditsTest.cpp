// History steps of skin slider drags through the kit surface's gestures, over a processor playing the
// render kit: one named step per drag, none for a drag that ends where it began, nested begins that
// keep the first step, inverted sliders, and the visibility lookups of a page built for another kit.
#include "skin/state/StateEdits.h"
#include "skin/state/StateRange.h"
#include "skin/state/VisibleLookups.h"
#include "tests/processor/drum/DrumFixture.h"

namespace halvek::drums::testing
{
namespace
{
class StateEditsTest : public DrumProcessorTest
{
protected:
    void SetUp() override
    {
        DrumProcessorTest::SetUp();
        processor = makeProcessor (256);
        publish (*processor);
        auto chains = processor->inserts_.chains();
        chains["bus:close"] = {InsertState{1, "bus_comp", false, {}, 2, {}}};
        processor->inserts_.setStates (chains, "Add insert");
    }

    // A drag: the step opens, the values are written one by one, the step closes.
    void drag (const std::string& id, std::initializer_list<float> values)
    {
        auto& surface = processor->surface;
        surface.beginGesture (id);
        for (const float value : values)
            surface.setStateValue (id, value);
        surface.endGesture (id);
    }

    std::unique_ptr<TestDrumProcessor> processor;
};

TEST_F (StateEditsTest, ADragIsOneStepNamedForItsKindOfState)
{
    auto& state = processor->state_;
    struct Case
    {
        std::string id;
        juce::String label;
    };
    const Case cases[] = {
        {"bus:close.volume", juce::String (processor->surface.stateName ("bus:close.volume"))},
        {"insert:bus:close.0.makeup", "Insert parameter"},
        {"trigger:kick.trim", "Edit"},
    };
    for (const auto& c : cases)
    {
        const int before = state.undoCount();
        drag (c.id, {-1.0f, -2.5f, -4.0f, 3.0f});
        EXPECT_EQ (state.undoCount(), before + 1) << c.id;
        EXPECT_EQ (state.undoLabels()[state.undoLabels().size() - 1], c.label) << c.id;
        const float start = processor->surface.stateValue (c.id);
        state.undo();
        EXPECT_NE (processor->surface.stateValue (c.id), start) << "one undo takes the whole drag back: " << c.id;
    }
}

TEST_F (StateEditsTest, ADragThatEndsWhereItBeganRecordsNothing)
{
    auto& state = processor->state_;
    processor->surface.setStateValue ("bus:close.volume", -3.0f); // stored in the mix, not the kit's default
    const float start = processor->surface.stateValue ("bus:close.volume");
    const int before = state.undoCount();
    drag ("bus:close.volume", {-6.0f, start});
    EXPECT_EQ (state.undoCount(), before);
    processor->surface.endGesture ("bus:close.volume"); // an end without a start
    EXPECT_EQ (state.undoCount(), before);
}

TEST_F (StateEditsTest, ANestedBeginKeepsTheFirstStep)
{
    auto& state = processor->state_;
    auto& surface = processor->surface;
    const int before = state.undoCount();
    surface.beginGesture ("bus:close.volume");
    surface.setStateValue ("bus:close.volume", -3.0f);
    surface.beginGesture ("trigger:kick.trim"); // a linked control moves along
    surface.setStateValue ("trigger:kick.trim", 2.0f);
    surface.endGesture ("trigger:kick.trim");
    surface.endGesture ("bus:close.volume");
    ASSERT_EQ (state.undoCount(), before + 1);
    EXPECT_EQ (state.undoLabels()[before], juce::String (surface.stateName ("bus:close.volume")));
    state.undo();
    EXPECT_NE (surface.stateValue ("bus:close.volume"), -3.0f) << "the first change is part of the step";
    EXPECT_NE (surface.stateValue ("trigger:kick.trim"), 2.0f);
}

TEST_F (StateEditsTest, AnInvertedSliderWritesFromTheOtherEnd)
{
    const auto& surface = processor->surface;
    const auto range = skin::stateRange (surface, "bus:close.decay");
    EXPECT_EQ (skin::sliderStateValue (surface, "bus:close.decay", 1.0, true), range.start);
    EXPECT_EQ (skin::sliderStateValue (surface, "bus:close.decay", 0.0, true), range.end);
    EXPECT_EQ (skin::sliderStateValue (surface, "bus:close.decay", 0.25, false), 0.25);
    EXPECT_NEAR (skin::sliderStateValue (surface, "stem:kick.k_close.volume", 0.25, true), -60.0 + 0.75 * 72.0, 1e-9);
}

TEST_F (StateEditsTest, AStalePageHidesPieceTerms)
{
    const skin::TermText text = [] (const std::string& id) { return "text of " + id; };
    EXPECT_EQ (skin::visibleLookup (text, "piece:kick.variant"), "text of piece:kick.variant");
    EXPECT_EQ (skin::staleVisibleLookup (text, "piece:kick.variant"), "?");
    EXPECT_EQ (skin::staleVisibleLookup (text, "ui.page"), "text of ui.page");
}
} // namespace
} // namespace halvek::drums::testing
