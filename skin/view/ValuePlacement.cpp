// Placement of the skin's number and groove widgets: value boxes, the hi-hat controller box, the
// tempo box, the groove name with its favourite star, sample drop zones and the groove drag source.
#include "editor/look/KiruStyle.h"
#include "params/sets/ParamSet.h"
#include "skin/texts/ValueTexts.h"
#include "skin/view/ItemArt.h"
#include "skin/view/SkinView.h"
#include "skin/view/StateWiring.h"
#include "skin/widgets/DropZone.h"
#include "skin/widgets/GrooveName.h"
#include "skin/widgets/PointerWidgets.h"
#include "skin/widgets/TempoBox.h"
#include "skin/widgets/ValueBox.h"

#include <cmath>

namespace halvek::drums::skin
{
namespace
{
// Value boxes show one decimal; the controller number none.
constexpr int valueBoxDecimals = 1;
constexpr int controllerDecimals = 0;
constexpr int defaultHihatController = 4;
constexpr float defaultTempoSize = 18.0f;
constexpr float defaultGrooveNameSize = 14.0f;

juce::Rectangle<int> rectOf (const Element& e)
{
    return {e.rect.x, e.rect.y, e.rect.w, e.rect.h};
}
} // namespace

// Builds a number box whose value comes from one of two sources. A state-bound item is tested
// first, so it is never also attached as a slider to a host parameter. With neither source the box
// is placed but stays unattached.
std::unique_ptr<juce::Component> SkinView::makeValueBox (Item& item)
{
    const auto& e = item.element;
    const auto& style = skin().style;
    auto box = std::make_unique<ValueBox> (look.skinFont (style.valueFontSize),
                                           juce::Colour (style.valueText), valueBoxDecimals);
    box->setBounds (rectOf (e));
    box->typeable = true;
    const auto pid = settingParameterId (e.bind);
    if (item.bindsState)
    {
        markNoControlSurface (*box);
        wireState (*box, item);
        // Reads boundId each time the text is asked for, so a changed binding shows without
        // replacing this function. The item is captured by reference and must outlive the box.
        box->shownText = [this, &item] { return valueText (surface, item.boundId); };
    }
    else if (pid.isNotEmpty())
    {
        attachments.attachSlider (*box, pid);
        item.param = params.find (pid);
        // When no parameter has this id, shownText is left unset rather than calling through a
        // null pointer.
        if (auto* parameter = item.param)
            box->shownText = [parameter] { return parameter->getCurrentValueAsText(); };
    }
    return box;
}

// Picks a controller number by hand wiring: no parameter is attached, and changes go straight to
// the drum map callback.
std::unique_ptr<juce::Component> SkinView::makeHihatBox (Item& item)
{
    const auto& style = skin().style;
    auto box = std::make_unique<ValueBox> (look.skinFont (style.menuFontSize), juce::Colour (style.valueText),
                                           controllerDecimals);
    box->setBounds (rectOf (item.element));
    // Whole steps from 0 to 127, the range of MIDI controller numbers.
    box->setRange (0.0, 127.0, 1.0);
    // A double click, or a single click with Alt held, returns the box to controller 4.
    box->setDoubleClickReturnValue (true, defaultHihatController, juce::ModifierKeys::altModifier);
    markNoControlSurface (*box);
    // The reference binds to the component itself, not to the local unique_ptr, which is moved out
    // on return.
    box->onValueChange = [this, &box = *box]
    {
        // While pushing is set the change is not sent on, so a value written into the box by the
        // view does not echo back to the surface. The callback may be empty and is tested at each
        // change.
        if (!pushing && surface.drumMaps.setHihatCC)
            surface.drumMaps.setHihatCC (static_cast<int> (std::lround (box.getValue())));
    };
    return box;
}

// Works like the hi-hat box, with the same pushing guard, but sends the value as a float without
// rounding. An element font size of 0 or less falls back to 18.
std::unique_ptr<juce::Component> SkinView::makeTempoBox (Item& item)
{
    const auto& e = item.element;
    const auto& style = skin().style;
    const auto font = kiru::style::displayFont (2, e.fontSize > 0.0f ? e.fontSize : defaultTempoSize, 0.0f);
    auto box = std::make_unique<TempoBox> (font, juce::Colour (e.colourSet ? e.colour : style.valueText),
                                           juce::Colour (style.tempoBlink));
    box->setBounds (rectOf (e));
    markNoControlSurface (*box);
    box->onValueChange = [this, &box = *box]
    {
        if (!pushing && surface.setGrooveTempo)
            surface.setGrooveTempo (static_cast<float> (box.getValue()));
    };
    return box;
}

std::unique_ptr<juce::Component> SkinView::makeGrooveName (Item& item)
{
    const auto& e = item.element;
    const auto& style = skin().style;
    const auto colour = juce::Colour (e.colourSet ? e.colour : style.valueText);
    // dimColour counts only together with the element's own colour. Without one, both colours are
    // the style's value text, so dimmed and normal text look alike.
    const auto dim = juce::Colour (e.colourSet ? e.dimColour : style.valueText);
    auto name =
        std::make_unique<GrooveName> (colour, dim, e.fontSize > 0.0f ? e.fontSize : defaultGrooveNameSize);
    name->setBounds (rectOf (e));
    // With favourites disabled, the star keeps its default colours and gets no handlers.
    if (surface.favouritesEnabled())
    {
        // The star takes the groove browser's colour when the skin gives one.
        auto starColour = juce::Colour (style.accent);
        // The loops run on after a match, so with several coloured file browsers the last one in
        // page order decides.
        for (const auto& p : skin().pages)
            for (const auto& element : p.elements)
                if (element.type == "filebrowser" && element.colourSet)
                    starColour = juce::Colour (element.colour);
        name->star.baseColour = starColour;
        name->star.hoverColour = starColour;
        // The groove id is fetched on each call, so the star follows the current groove without
        // being wired again.
        name->star.isFavourite = [this] { return surface.isFavouriteGroove (surface.grooveId()); };
        name->star.toggle = [this]
        {
            surface.toggleFavouriteGroove (surface.grooveId());
            // Runs after the toggle so that the refreshed view sees the new favourite state.
            refresh();
        };
    }
    return name;
}

std::unique_ptr<juce::Component> SkinView::makeDragSource (Item& item)
{
    auto source = std::make_unique<DragSource>();
    source->setBounds (rectOf (item.element));
    source->onDragStart = [this] (juce::Component& from) { dragGrooveOut (surface.grooveId(), from); };
    // An element with its own set action performs that. One without switches ui.page to grooves,
    // so a click has an effect in both cases.
    source->onClick = [this, &item]
    {
        if (!item.element.set.empty())
            activate (item.element);
        else
            applySet ("ui.page", "grooves");
    };
    return source;
}
} // namespace halvek::drums::skin
