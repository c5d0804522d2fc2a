// Pointer, wheel and key handling of the product slider; values always change through
// juce::Slider, so its listeners and callbacks fire as usual.
#include "editor/slider/Slider.h"

#include <cmath>

namespace halvek
{
namespace
{
// Where the command key is the control key (Linux), "command and control both down" never holds.
bool bothDown (const juce::ModifierKeys& mods)
{
    // With one flag for both keys, a single control press would pass both tests, and mouseDown
    // would swallow it instead of starting a fine drag.
    if constexpr (juce::ModifierKeys::commandModifier == juce::ModifierKeys::ctrlModifier)
        return false;
    else
        return mods.isCommandDown() && mods.isCtrlDown();
}

bool fineDown (const juce::ModifierKeys& mods)
{
    // Any one of the three keys is enough, but holding command and control together cancels fine
    // mode even with shift down.
    return (mods.isShiftDown() || mods.isCommandDown() || mods.isCtrlDown()) && !bothDown (mods);
}

bool resetClick (const juce::ModifierKeys& mods)
{
    return mods.isAltDown() && !mods.isShiftDown() && !mods.isCtrlDown() && !mods.isCommandDown();
}

// juce::Slider turns one wheel unit into this share of the travel.
constexpr double wheelShare = 0.15;
// One wheel notch in wheel units.
constexpr float notch = 0.0390625f;
} // namespace

Slider::Slider (SliderStyle style, TextEntryBoxPosition textBox) : juce::Slider (style, textBox)
{
    // The slider can take key focus, but a click does not move the focus to it.
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
    // Drags must stay relative, because mouseDrag passes on a virtual position that can lie far
    // from the real pointer.
    setSliderSnapsToMousePosition (false);
    // The `false` stops modifier keys from switching juce::Slider into velocity mode, which leaves
    // them free for fine drags and resets.
    setVelocityModeParameters (1.0, 1, 0.0, false,
                               (juce::ModifierKeys::Flags) (juce::ModifierKeys::ctrlModifier |
                                                            juce::ModifierKeys::altModifier |
                                                            juce::ModifierKeys::commandModifier));
    // 350 virtual pixels cover the whole travel; jumpToPointer and mouseDrag convert to this
    // scale.
    setMouseDragSensitivity (350);
}

bool Slider::isLinear() const
{
    switch (getSliderStyle())
    {
    case LinearHorizontal:
    case LinearVertical:
    case TwoValueHorizontal:
    case TwoValueVertical:
    case ThreeValueHorizontal:
    case ThreeValueVertical:
        return true;
    default:
        return false;
    }
}

bool Slider::isBar() const
{
    return getSliderStyle() == LinearBar || getSliderStyle() == LinearBarVertical;
}

juce::Rectangle<int> Slider::trackBounds() const
{
    return getLookAndFeel().getSliderLayout (const_cast<Slider&> (*this)).sliderBounds;
}

std::pair<float, float> Slider::trackSpan() const
{
    const auto r = trackBounds().toFloat();
    if (isHorizontal())
        return {r.getX(), r.getRight()};
    // The start is greater than the end here: a track from y 10 to 110 gives {110, 10}. Position
    // formulas then work with a negative length, and proportion 0 lies at the bottom.
    return {r.getBottom(), r.getY()};
}

void Slider::mouseDown (const juce::MouseEvent& e)
{
    if (bothDown (e.mods))
    {
        swallowedPress = true;
        return;
    }
    // The base class handles the reset as a double click and never sees a press, so `resetPress`
    // keeps the following drag and release from it too.
    if (resetClick (e.mods))
    {
        resetPress = true;
        juce::Slider::mouseDoubleClick (e);
        return;
    }
    virtualPosition = e.position;
    // Linear styles track local coordinates and the others screen coordinates. mouseDrag has to
    // make the same choice, or its first difference would be a leap.
    lastPointer = isLinear() ? e.position : e.getScreenPosition().toFloat();
    juce::Slider::mouseDown (e);
    // Comes last, as it needs the start position set above and a drag already begun in the base
    // class.
    jumpToPointer (e);
}

void Slider::jumpToPointer (const juce::MouseEvent& e)
{
    if (jumpThreshold <= 0.0f || !isLinear())
        return;
    const auto [s, end] = trackSpan();
    // A track without length would divide by zero below.
    if (s == end)
        return;
    const auto p = (float)valueToProportionOfLength (getValue());
    const float pos = isHorizontal() ? e.position.x : e.position.y;
    const float thumb = (inverted ? 1.0f - p : p) * (end - s) + s;
    if (std::abs (pos - thumb) <= jumpThreshold)
        return;
    float t = juce::jlimit (0.0f, 1.0f, (pos - s) / (end - s));
    if (inverted)
        t = 1.0f - t;
    // Turns the jump into drag pixels. On a track from 0 to 200 with the value at 0.25, a press at
    // 150 gives t 0.75 and a move of 350 * 0.5 = 175, which juce::Slider reads as half the travel.
    // The shift stays in `virtualPosition`, so further dragging continues from there.
    const float move = (float)getMouseDragSensitivity() * (t - p);
    if (isHorizontal())
        virtualPosition.x += move;
    else
        virtualPosition.y -= move;
    juce::Slider::mouseDrag (e.withNewPosition (virtualPosition));
}

void Slider::mouseDrag (const juce::MouseEvent& e)
{
    if (swallowedPress || resetPress)
        return;
    // The factor applies to each movement, not to the whole drag, so pressing or releasing a fine
    // key midway does not make the value leap.
    float factor = fineDown (e.mods) ? fineFactor : 1.0f;
    if (inverted)
        factor = -factor;
    float scale = 1.0f;
    if (isLinear())
    {
        const auto r = trackBounds();
        const float length = trackLength > 0.0f ? trackLength : (float)(isHorizontal() ? r.getWidth() : r.getHeight());
        // Makes the drag independent of the base class's 350 pixels. With a 210 pixel track and
        // sensitivity 0.6 the scale is 1, so 21 pixels move the value by 21 / 350 = 6% of the
        // travel, or 1.5% at the default fine factor.
        scale = (float)getMouseDragSensitivity() * dragSensitivity / std::max (length, 1.0f);
    }
    else if (isBar())
        scale = dragSensitivity;
    const auto current = isLinear() ? e.position : e.getScreenPosition().toFloat();
    virtualPosition += (current - lastPointer) * (factor * scale);
    lastPointer = current;
    juce::Slider::mouseDrag (e.withNewPosition (virtualPosition));
}

void Slider::mouseUp (const juce::MouseEvent& e)
{
    // The base class got no press for this gesture, so it gets no release; clearing the flag
    // readies the next one.
    if (resetPress)
    {
        resetPress = false;
        return;
    }
    if (swallowedPress)
    {
        swallowedPress = false;
        return;
    }
    juce::Slider::mouseUp (e);
}

void Slider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto style = getSliderStyle();
    const bool endless = isRotary() && !getRotaryParameters().stopAtEnd;
    // Styles with several thumbs or buttons, endless rotaries and wheel moves during a press keep
    // the standard behaviour.
    if (!isScrollWheelEnabled() || style == TwoValueHorizontal || style == TwoValueVertical ||
        style == ThreeValueHorizontal || style == ThreeValueVertical || style == IncDecButtons || endless ||
        e.mods.isAnyMouseButtonDown())
    {
        juce::Slider::mouseWheelMove (e, wheel);
        return;
    }
    float d = 0.0f;
    // With shift held, a wheel move may arrive on the x axis alone; it is then taken with its sign
    // unchanged, while other sideways moves are negated.
    if (e.mods.isShiftDown() && wheel.deltaY == 0.0f)
        d = wheel.deltaX;
    else
        d = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY;
    if (wheel.isReversed)
        d = -d;
    if (d == 0.0f)
        return;
    // A change of direction discards the partial notch, so the new direction does not first have
    // to work off the old one.
    if ((d > 0.0f) != (wheelRemainder > 0.0f))
        wheelRemainder = 0.0f;
    // Small moves add up: two of 0.02 make 0.512 and then 1.024 notches, so the second gives one
    // step and leaves 0.024. The cast truncates toward zero, which works the same in both
    // directions.
    wheelRemainder += d / notch;
    const int n = (int)wheelRemainder;
    if (n == 0)
        return;
    wheelRemainder -= (float)n;
    const double current = getValue();
    const double target = stepValue (n, fineDown (e.mods), current);
    if (target == current)
        return;
    juce::MouseWheelDetails replacement;
    replacement.deltaX = 0.0f;
    // Inverts the base class's own scaling: a target 3% of the travel away becomes 0.03 / 0.15 =
    // 0.2 wheel units. The reversal is already in the sign, so `isReversed` has to be false.
    replacement.deltaY =
        (float)((valueToProportionOfLength (target) - valueToProportionOfLength (current)) / wheelShare);
    replacement.isReversed = false;
    replacement.isSmooth = wheel.isSmooth;
    replacement.isInertial = wheel.isInertial;
    juce::Slider::mouseWheelMove (e, replacement);
}

double Slider::snapped (double value) const
{
    // JUCE 7.0.5 does not hand out the range's own snap function: the interval is the snap.
    value = juce::jlimit (getMinimum(), getMaximum(), value);
    if (const double interval = getInterval(); interval > 0.0)
    {
        // Rounds to the nearest interval counted from the minimum. With range 0 to 1 and interval
        // 0.6, value 1 rounds to 1.2, hence the second limit.
        value = getMinimum() + interval * std::floor ((value - getMinimum()) / interval + 0.5);
        return juce::jlimit (getMinimum(), getMaximum(), value);
    }
    return value;
}

double Slider::stepValue (int steps, bool fine, double from) const
{
    double candidate = 0.0;
    // A set step is in value units. Otherwise the step is 1% of the travel, or 0.1% in fine mode,
    // taken as a proportion so that a skewed range moves evenly along the track.
    if (stepSize > 0.0)
        candidate = from + steps * (fine ? fineStepSize : stepSize);
    else
    {
        auto& self = const_cast<Slider&> (*this); // juce::Slider's conversions are not const
        const double q =
            juce::jlimit (0.0, 1.0, self.valueToProportionOfLength (from) + steps * 0.01 * (fine ? 0.1 : 1.0));
        candidate = self.proportionOfLengthToValue (q);
    }
    candidate = snapped (candidate);
    const double interval = getInterval();
    // A step below half an interval would snap back to where it began. From 10 with step 0.25 and
    // interval 1, 10.25 snaps to 10, so the value goes to 11 instead. At the end of the range the
    // limit still holds it.
    if (candidate == from && steps != 0 && interval > 0.0)
        candidate = snapped (from + (steps > 0 ? interval : -interval));
    return candidate;
}

bool Slider::keyPressed (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    int steps = 0;
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        steps = 1;
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        steps = -1;
    // The arrow counts as handled even when the value is already at its end. Up and right raise
    // the value whatever `inverted` says.
    if (steps != 0 && isEnabled())
    {
        setValue (stepValue (steps, fineDown (key.getModifiers()), getValue()), juce::sendNotificationSync);
        return true;
    }
    return handleRangeKey (key);
}

bool Slider::handleRangeKey (const juce::KeyPress& key)
{
    // Returning false leaves the key unhandled, so a disabled slider passes on arrow keys as well
    // as home and end.
    if (!isEnabled())
        return false;
    if (key.getKeyCode() == juce::KeyPress::homeKey)
    {
        setValue (getMinimum(), juce::sendNotificationSync);
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::endKey)
    {
        setValue (getMaximum(), juce::sendNotificationSync);
        return true;
    }
    return false;
}
} // namespace halvek
