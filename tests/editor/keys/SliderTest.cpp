// The product slider: relative drags scaled to the track, fine mode mid-drag, the reset click,
// jumps, wheel notches and arrow-key steps.
#include "editor/slider/Slider.h"

#include <gtest/gtest.h>

namespace halvek
{
namespace
{
// Calls the slider's mouse handlers directly with made-up events, so no window or peer is needed.
// Each event carries `start` as its mouse-down position, so pressAt has to come before dragTo and
// releaseAt.
struct Fixture
{
    explicit Fixture (int width, juce::Slider::SliderStyle style = juce::Slider::LinearHorizontal)
        : slider (style, juce::Slider::NoTextBox)
    {
        slider.setRange (0.0, 100.0);
        slider.setBounds (0, 0, width, 20);
    }

    juce::MouseEvent event (juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods, 0.0f, 0.0f, 0.0f, 0.0f,
                                 0.0f, &slider, &slider, now, start, now, 1, false);
    }
    void pressAt (juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
    {
        // Must be set before the event is built, since event() reads it. Drags leave it alone, so
        // they still report the point of the press.
        start = p;
        slider.mouseDown (event (p, mods));
    }
    void dragTo (juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
    {
        slider.mouseDrag (event (p, mods));
    }
    void releaseAt (juce::Point<float> p) { slider.mouseUp (event (p, {})); }
    void wheel (float dy)
    {
        juce::MouseWheelDetails w{0.0f, dy, false, false, false};
        slider.mouseWheelMove (event ({5.0f, 5.0f}, {}), w);
    }

    Slider slider;
    juce::Point<float> start;
};

const auto shift = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);

TEST (ProductSlider, ADragAlongTheWholeTrackCoversSixtyPercentWhateverItsLength)
{
    // The two widths give tracks of different length. Both must end at 60, which a fixed change
    // per pixel could not do.
    for (const int width : {100 + 20, 400 + 20})
    {
        Fixture f (width);
        const auto [s, e] = f.slider.trackSpan();
        f.pressAt ({s, 10.0f});
        f.dragTo ({e, 10.0f});
        EXPECT_NEAR (f.slider.getValue(), 60.0, 0.5) << width;
        f.releaseAt ({e, 10.0f});
    }
}

TEST (ProductSlider, FineModeMidDragSlowsTheRestToAQuarter)
{
    Fixture f (220);
    const auto [s, e] = f.slider.trackSpan();
    const float half = (s + e) / 2.0f;
    f.pressAt ({s, 10.0f});
    f.dragTo ({half, 10.0f});
    EXPECT_NEAR (f.slider.getValue(), 30.0, 0.5);
    // The first half at full speed gives 60 / 2 = 30. The second half would add another 30, and
    // Shift cuts it to 30 / 4 = 7.5, so 37.5 in all. Slowing the whole drag from its press would
    // give 15 instead.
    f.dragTo ({e, 10.0f}, shift);
    EXPECT_NEAR (f.slider.getValue(), 30.0 + 7.5, 0.5);
}

TEST (ProductSlider, AnOptionClickResetsAndItsDragMovesNothing)
{
    Fixture f (220);
    f.slider.setDoubleClickReturnValue (true, 25.0);
    f.slider.setValue (80.0);
    const auto alt = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
    f.pressAt ({50.0f, 10.0f}, alt);
    // Read before any drag, so the press alone has to do the reset.
    EXPECT_EQ (f.slider.getValue(), 25.0);
    f.dragTo ({150.0f, 10.0f}, alt);
    f.releaseAt ({150.0f, 10.0f});
    EXPECT_EQ (f.slider.getValue(), 25.0);
    // The release event carries no modifiers, so the flag has to be down afterwards without Alt
    // being seen again.
    EXPECT_FALSE (f.slider.resetPress);
}

TEST (ProductSlider, APressFarFromTheThumbJumpsToThePointer)
{
    for (const bool inverted : {false, true})
    {
        Fixture f (220);
        f.slider.jumpThreshold = 6.0f;
        f.slider.inverted = inverted;
        const auto [s, e] = f.slider.trackSpan();
        // The value is 0 here, which lies at the start of the track, or at its end when inverted.
        const float thumb = inverted ? e : s;
        // 4 pixels towards the middle of the track, inside the threshold of 6, so the value must
        // stay.
        f.pressAt ({thumb + (inverted ? -4.0f : 4.0f), 10.0f});
        EXPECT_EQ (f.slider.getValue(), 0.0) << "a press near the thumb grabs it";
        f.releaseAt ({thumb, 10.0f});
        f.pressAt ({s + 0.75f * (e - s), 10.0f});
        // Three quarters along the track is 75, or 100 - 75 = 25 when inverted.
        EXPECT_NEAR (f.slider.getValue(), inverted ? 25.0 : 75.0, 0.01);
    }
}

TEST (ProductSlider, WheelNotchesAndArrowKeysStepThroughTheRange)
{
    Fixture f (220);
    f.slider.setValue (50.0);
    f.wheel (0.02f);
    EXPECT_EQ (f.slider.getValue(), 50.0) << "half a notch";
    // The two halves add up to one notch of 0.04, which moves the value by 1, a hundredth of the
    // range.
    f.wheel (0.02f);
    EXPECT_NEAR (f.slider.getValue(), 51.0, 1e-6);
    f.wheel (0.02f);
    // Half a notch up and half a notch down: neither makes a whole notch.
    f.wheel (-0.02f);
    EXPECT_NEAR (f.slider.getValue(), 51.0, 1e-6) << "a change of direction starts the count again";

    EXPECT_TRUE (f.slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_NEAR (f.slider.getValue(), 52.0, 1e-6);
    // Shift makes the step a tenth of the plain one: 52 - 0.1 = 51.9.
    EXPECT_TRUE (f.slider.keyPressed (juce::KeyPress (juce::KeyPress::leftKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_NEAR (f.slider.getValue(), 51.9, 1e-6);
    // With an interval of 5, the plain step of 1 would snap back to 50.
    f.slider.setRange (0.0, 100.0, 5.0);
    f.slider.setValue (50.0);
    EXPECT_TRUE (f.slider.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_EQ (f.slider.getValue(), 55.0) << "a step below the interval still moves one interval";
    EXPECT_TRUE (f.slider.keyPressed (juce::KeyPress (juce::KeyPress::endKey)));
    EXPECT_EQ (f.slider.getValue(), 100.0);
    EXPECT_TRUE (f.slider.keyPressed (juce::KeyPress (juce::KeyPress::homeKey)));
    EXPECT_EQ (f.slider.getValue(), 0.0);
    // False leaves the key for other components to handle.
    EXPECT_FALSE (f.slider.keyPressed (juce::KeyPress (juce::KeyPress::pageUpKey)));
    f.slider.setEnabled (false);
    EXPECT_FALSE (f.slider.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
}
} // namespace
} // namespace halvek
