// The value popups of skin controls: the record placement attaches to a bound filmstrip, drawn on
// the skin's popup image or, when the skin has a "valuePopup" style, as a pill with an arrow.
#include "skin/texts/ParameterDisplay.h"
#include "skin/texts/ValueTexts.h"
#include "skin/view/SkinView.h"
#include "skin/widgets/HintLooks.h"
#include "skin/widgets/InkBounds.h"
#include "skin/widgets/SheetSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace halvek::drums::skin
{
namespace
{
// Builds the value popup of a bound slider and stores it as a property on the component.
// attachPopup is the entry: it skips unbound sliders, then takes pillHint when the skin has a
// popup style and valueHint otherwise. Both fill a record with a kind, a look, preferred sides and
// two functions, one for the text and one for the anchor rectangle. Those functions run later, so
// they read the slider and the item as they are at that time, and the view and item must outlive
// them.
constexpr std::string_view settingPrefix = "setting:";

// False for rotary styles, which then take the anchors that do not follow the value.
bool isLinear (const juce::Slider& slider)
{
    return slider.isHorizontal() || slider.isVertical();
}

// The element's own sides, which replace a builder's defaults when given.
std::vector<int> sideCodes (const std::vector<std::string>& names)
{
    std::vector<int> codes;
    for (const auto& name : names)
        codes.push_back (name == "left" ? left : name == "over" ? over : name == "above" ? above : name == "right" ? right : below);
    return codes;
}

// A control on a host setting shows a popup only when it names its own popup image.
bool settingWithoutImage (const Element& e)
{
    return e.bind.starts_with (settingPrefix) && e.popup.image.empty();
}

// The popup's text: a state id's short value text (the id the drag started on while dragging),
// else the host setting's value text.
std::function<juce::String()> valueTextOf (SkinView& view, const SkinView::Item& item)
{
    // Both arguments are captured by reference. Variables in the binding are expanded again on
    // each call, so the text follows a change of what the binding points to.
    return [&view, &item]() -> juce::String
    {
        const auto& e = item.element;
        // During a drag the text stays with gestureId, even if the expanded binding changes before
        // the drag ends.
        if (const auto id = view.expandVars (e.bind); isParameterId (view.kitSurface(), id))
            return hintValueText (view.kitSurface(), item.dragging ? item.gestureId : view.expandVars (e.bind));
        return item.param != nullptr ? item.param->getCurrentValueAsText() : juce::String();
    };
}
} // namespace

// The property holds a reference-counted object, so the hint is freed when the property is
// replaced or the component is destroyed.
void attachValueHint (juce::Component& component, ValueHint hint)
{
    component.getProperties().set (valueHintProperty, new detail::ValueHintHolder (std::move (hint)));
}

// Builds the hint drawn on a popup image. The anchor is in the slider's own coordinates, and its
// form depends on the case: a fixed box, a band around the thumb, or none set here for a rotary
// slider.
ValueHint SkinView::valueHint (const Element& e, Item& item, juce::Slider& slider)
{
    ValueHint hint;
    hint.sides = { below, above };
    hint.valueText = valueTextOf (*this, item);

    // A parameter with a list of named choices gets no popup in this variant; pillHint makes no
    // such test.
    bool choices = false;
    if (isParameterId (surface, expandVars (e.bind)))
    {
        const auto spec = parameterSpec (surface, expandVars (e.bind));
        choices = spec.has_value() && ! spec->choices.empty();
    }
    else if (item.param != nullptr)
        choices = ! item.param->getAllValueStrings().isEmpty();
    const auto& popupImage = e.popup.image.empty() ? skin().style.popupImage : e.popup.image;
    // This early return leaves look and anchor at their defaults, so only the kind, sides and text
    // are meaningful.
    if (e.hint.kind == "none" || choices || popupImage.empty() || settingWithoutImage (e))
    {
        hint.kind = noHint;
        return hint;
    }
    if (e.hint.kind == "pointer")
        hint.kind = pointerHint;

    const auto frame = artFrameSize (popupImage, {});
    const float fontSize = skin().style.valueFontSize;
    hint.look = sheetHintLook (sheetFor (popupImage), { frame.getWidth(), frame.getHeight() }, look.skinFont (fontSize),
                               juce::Colour (skin().style.valueText));

    // The anchor may be called after the slider is gone. The safe pointer then reads as null and
    // an empty rectangle is returned.
    juce::Component::SafePointer<juce::Slider> weak (&slider);
    if (e.hint.sides == std::vector<std::string> { "at" })
    {
        // The position is given in the parent's coordinates, so the slider's origin is subtracted.
        // With the popup at (100, 40) and the slider at (90, 60), the anchor starts at (10, -20).
        const juce::Rectangle<int> box (e.popup.at.x, e.popup.at.y, frame.getWidth(), frame.getHeight());
        hint.anchor = [weak, box]
        {
            return weak == nullptr ? juce::Rectangle<float>() : box.translated (-weak->getX(), -weak->getY()).toFloat();
        };
        hint.sides = { over };
        return hint;
    }
    if (isLinear (slider))
    {
        const bool vertical = slider.isVertical();
        hint.anchor = [weak, vertical]
        {
            if (weak == nullptr)
                return juce::Rectangle<float>();
            // Centres a 16 pixel band on the thumb: a value drawn at position 50 gives a band from
            // 42 to 58.
            const float at = std::round (weak->getPositionOfValue (weak->getValue())) - 8.0f;
            return vertical ? juce::Rectangle<float> (0.0f, at, (float) weak->getWidth(), 16.0f)
                            : juce::Rectangle<float> (at, 0.0f, 16.0f, (float) weak->getHeight());
        };
        // The popup goes beside the line of travel, so it does not cover the track the thumb moves
        // along.
        hint.sides = vertical ? std::vector<int> { left, right } : std::vector<int> { above, below };
    }
    if (! e.hint.sides.empty())
        hint.sides = sideCodes (e.hint.sides);
    return hint;
}

ValueHint SkinView::pillHint (const Element& e, Item& item, SheetSlider& slider)
{
    ValueHint hint;
    hint.sides = { below, above };
    hint.valueText = valueTextOf (*this, item);
    if (e.hint.kind == "none" || settingWithoutImage (e))
    {
        hint.kind = noHint;
        return hint;
    }
    if (e.hint.kind == "pointer")
        hint.kind = pointerHint;
    const bool linear = isLinear (slider);
    if (const auto& style = skin().style.valuePopup; style.present)
        hint.look = pillHintLook (style, look.popupTypeface(), linear);
    // Replaces the default set above: horizontal sliders try below first, vertical and rotary ones
    // above first.
    hint.sides = slider.isHorizontal() ? std::vector<int> { below, above } : std::vector<int> { above, below };

    const int frames = framesOf (e.image);
    if (linear)
    {
        juce::Component::SafePointer<SheetSlider> weak (&slider);
        // The image name is copied into the function, and the frame is worked out on each call so
        // the pill follows the drawn thumb.
        hint.anchor = [this, weak, name = e.image, frames]
        {
            if (weak == nullptr)
                return juce::Rectangle<float>();
            double p = weak->valueToProportionOfLength (weak->getValue());
            if (weak->inverted)
                p = 1.0 - p;
            // Maps the proportion to the frame on show. With 101 frames, 0.25 gives frame 25, or
            // 75 when inverted. Clamping keeps the index between 0 and frames - 1.
            const int frame = (int) std::lround (std::clamp (p, 0.0, 1.0) * (frames - 1));
            return frameInkBounds (imageFor (name), frames, frame, densityOf (name));
        };
    }
    else
    {
        // For a rotary control the anchor is computed once from the first, middle and last frames
        // (0, 50 and 100 of 101), so the pill stays still while the knob turns. Empty frames are
        // skipped, as they would stretch the union.
        juce::Rectangle<float> ink;
        for (const int frame : { 0, (frames - 1) / 2, frames - 1 })
            if (const auto bounds = frameInkBounds (imageFor (e.image), frames, frame, densityOf (e.image));
                ! bounds.isEmpty())
                ink = ink.isEmpty() ? bounds : ink.getUnion (bounds);
        hint.anchor = [ink] { return ink; };
    }
    if (! e.hint.sides.empty())
        hint.sides = sideCodes (e.hint.sides);
    return hint;
}

// Needs item.param to be set beforehand for a host setting; without it and without a state id,
// nothing is attached.
void SkinView::attachPopup (SheetSlider& slider, Item& item)
{
    const auto& e = item.element;
    if (! isParameterId (surface, expandVars (e.bind)) && item.param == nullptr)
        return;
    attachValueHint (slider, skin().style.valuePopup.present ? pillHint (e, item, slider) : valueHint (e, item, slider));
}
} // namespace halvek::drums::skin
