// Taper, frame choice and pointer routing of the filmstrip slider.
#include "skin/widgets/SheetSlider.h"

#include "skin/widgets/SheetFrame.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace halvek::drums::skin
{
namespace
{
// Turns the slider's value into a proportion of its travel and that proportion into a filmstrip
// frame, and keeps popup-menu presses out of the drag handling. The taper stored by setTaper
// steers both conversions, which have to stay inverse to each other or the drawn frame and the
// dragged value drift apart.
constexpr float disabledDim = 0.45f;
}

SheetSlider::SheetSlider (std::shared_ptr<ScaledSheet> s, int frameCount, SliderStyle style)
    : halvek::Slider (style, NoTextBox), sheet (std::move (s)), frames (frameCount < 2 ? 1 : frameCount)
{
}

void SheetSlider::setTaper (double newPower, double newUnity, double newFloor, double newSkew)
{
    power = newPower;
    unity = newUnity;
    // Staying below 1 keeps the divisor 1 - floor in valueToProportionOfLength above zero.
    floor = std::clamp (newFloor, 0.0, 0.99);
    skew = newSkew;
    const bool decibels = skew <= 0.0 && power > 0.0;
    stepSize = decibels ? 0.5 : 0.0;
    fineStepSize = decibels ? 0.1 : 0.0;
    repaint();
}

double SheetSlider::valueToProportionOfLength (double v)
{
    const double lo = getMinimum(), hi = getMaximum();
    // A positive skew wins over power. With skew 0.5, a value a quarter of the way up the range
    // sits at proportion 0.5.
    if (skew > 0.0)
        return std::pow (std::clamp ((v - lo) / (hi - lo), 0.0, 1.0), skew);
    if (power <= 0.0)
        return std::clamp (juce::Slider::valueToProportionOfLength (v), 0.0, 1.0);
    // The formula below gives a small positive gain even at the minimum, so the end of the travel
    // is set by hand.
    if (v <= lo && floor == 0.0)
        return 0.0;
    // With power 1, unity 1 and floor 0, a value of 0 gives 1 and -20 gives 0.1.
    const double g = std::pow (10.0, v / (20.0 * power)) * unity;
    return std::clamp ((g - floor) / (1.0 - floor), 0.0, 1.0);
}

double SheetSlider::proportionOfLengthToValue (double p)
{
    const double lo = getMinimum(), hi = getMaximum();
    if (skew > 0.0)
        return lo + (hi - lo) * std::pow (std::clamp (p, 0.0, 1.0), 1.0 / skew);
    if (power <= 0.0)
        return juce::Slider::proportionOfLengthToValue (p);
    const double d = p * (1.0 - floor) + floor;
    // The logarithm has no finite result for zero or less.
    if (d <= 0.0)
        return lo;
    return std::clamp (20.0 * power * std::log10 (d / unity), lo, hi);
}

int SheetSlider::currentFrame()
{
    double p = valueToProportionOfLength (getValue());
    if (inverted)
        p = 1.0 - p;
    // With 31 frames, proportion 0.5 shows frame 15; a single frame gives 0.
    return (int) std::lround ((frames - 1) * std::clamp (p, 0.0, 1.0));
}

void SheetSlider::paint (juce::Graphics& g)
{
    if (sheet != nullptr)
        drawSheetFrame (*sheet, g, *this, currentFrame(), getLocalBounds().toFloat(), 1.0f,
                        isEnabled() ? 0.0f : disabledDim);
}

void SheetSlider::mouseDown (const juce::MouseEvent& e)
{
    // Remembered until the release, so the base slider gets no drag or mouse-up for a press it
    // never saw.
    popupPressed = handPopupPressToParent (*this, e);
    if (! popupPressed)
        halvek::Slider::mouseDown (e);
}

void SheetSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! popupPressed)
        halvek::Slider::mouseDrag (e);
}

void SheetSlider::mouseUp (const juce::MouseEvent& e)
{
    if (! std::exchange (popupPressed, false))
        halvek::Slider::mouseUp (e);
}
} // namespace halvek::drums::skin
