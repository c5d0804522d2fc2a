// State wiring: filmstrips and value boxes bound to a state id of the kit surface or to a host
// setting, their gestures as undo steps, and the targets that follow them.
#include "skin/view/StateWiring.h"
#include "skin/view/WidgetRefresh.h"

#include "editor/slider/Slider.h"
#include "params/ids/MixerIds.h"
#include "params/sets/ParamSet.h"
#include "skin/state/StateEdits.h"
#include "skin/state/StateRange.h"
#include "skin/texts/ParameterDisplay.h"
#include "skin/view/ItemArt.h"
#include "skin/view/SkinView.h"

#include <cmath>

namespace halvek::drums::skin
{
namespace
{
// Ties a slider to a kit surface state or a host parameter and carries further targets along with
// it. bindFilmstrip chooses the route; for a state, wireState resolves the bind and installs the
// callbacks for drag start, value change and drag end. Start and end bracket the changes with
// gestures on the surface and on the linked host parameters. The item holds what the callbacks
// share, such as the gesture's id and whether a drag is on, so it has to outlive them.
bool isPanId (const std::string& id)
{
    const auto address = mixer::parseParameterId (id);
    return address && address->what == mixer::What::pan;
}

void setInverted (juce::Slider& slider)
{
    if (auto* own = dynamic_cast<halvek::Slider*> (&slider))
        own->inverted = true;
}

std::unique_ptr<SkinView::LinkedParameter> linkTo (juce::RangedAudioParameter& parameter)
{
    auto link = std::make_unique<SkinView::LinkedParameter>();
    link->parameter = &parameter;
    // The callback is empty because the link just writes to the parameter; changes coming from it
    // do not move the slider.
    link->attachment = std::make_unique<juce::ParameterAttachment> (parameter, [] (float) {});
    return link;
}

void beginLinked (SkinView::Item& item)
{
    for (auto& link : item.linkedParameters)
        link->attachment->beginGesture();
}

void endLinked (SkinView::Item& item)
{
    for (auto& link : item.linkedParameters)
        link->attachment->endGesture();
}
} // namespace

// Tries the bind as a surface state first, then as a host setting; a bind that is neither leaves
// the slider unattached.
void SkinView::bindFilmstrip (juce::Slider& slider, Item& item)
{
    const auto& e = item.element;
    if (isParameterId (surface, e.bind))
    {
        markNoControlSurface (slider);
        wireState (slider, item);
        if (isPanId (e.bind))
            setInverted (slider);
        return;
    }
    const auto pid = settingParameterId (e.bind);
    if (pid.isEmpty())
    {
        markNoControlSurface (slider);
        return;
    }
    attachments.attachSlider (slider, pid);
    item.param = params.find (pid);
    // The default is stored as a normalised position, while the slider wants the plain value.
    // Alt-click resets as well as a double click.
    if (item.param != nullptr)
        slider.setDoubleClickReturnValue (true, item.param->convertFrom0to1 (item.param->getDefaultValue()),
                                          juce::ModifierKeys::altModifier);
    for (const auto& entry : e.alsoBind)
    {
        const auto other = settingParameterId (entry);
        auto* p = other.isEmpty() ? nullptr : params.find (other);
        // The slider's own parameter is left out, as its attachment already writes it.
        if (p != nullptr && p != item.param)
            item.linkedParameters.push_back (linkTo (*p));
    }
    slider.onDragStart = [&item]
    {
        item.dragging = true;
        beginLinked (item);
    };
    slider.onDragEnd = [&item]
    {
        item.dragging = false;
        endLinked (item);
    };
    if (!item.linkedParameters.empty() && item.param != nullptr)
        slider.onValueChange = [&item]
        {
            // A normalised position is passed on, so linked parameters with other ranges move to
            // the same proportion, not the same value.
            const float v = item.param->getValue();
            for (auto& link : item.linkedParameters)
                driveParameter (*link->attachment, *link->parameter, v, item.dragging);
        };
}

// Caches what is derived from the id. These fields belong together, so a bind whose variables now
// give another id needs all of them resolved again.
void SkinView::resolveBoundState (Item& item, const std::string& id)
{
    item.boundId = id;
    item.boundKind = insertSlotKind (surface, id);
    item.boundSpec = parameterSpec (surface, id);
    item.boundRange = stateRange (surface, id);
    const auto address = mixer::parseParameterId (id);
    item.boundBusPan = address && address->scope == mixer::scopeBus && address->what == mixer::What::pan;
    item.boundSourceFound = false;
}

void SkinView::wireState (juce::Slider& slider, Item& item)
{
    resolveBoundState (item, expandVars (item.element.bind));
    for (const auto& entry : item.element.alsoBind)
    {
        // The entry is kept unexpanded and expanded at each write, so it follows its variables.
        // Entries that name neither a state nor a known setting are dropped.
        if (isParameterId (surface, entry))
            item.linkedStates.push_back (entry);
        else if (const auto pid = settingParameterId (entry); pid.isNotEmpty())
            if (auto* p = params.find (pid))
                item.linkedParameters.push_back (linkTo (*p));
    }

    slider.onValueChange = [this, &slider, &item] { stateValueChanged (slider, item); };
    slider.onDragStart = [this, &item] { stateDragStarted (item); };
    slider.onDragEnd = [this, &item] { stateDragEnded (item); };
}

void SkinView::stateDragStarted (Item& item)
{
    item.dragging = true;
    // The id is fixed for the whole drag: should a variable in the bind change meanwhile, the
    // gesture still ends on the state it began on.
    item.gestureId = expandVars (item.element.bind);
    surface.beginGesture (item.gestureId);
    beginLinked (item);
    // Remembered so that the drag's end withdraws the moving marks even if the moveWhen state has
    // switched off by then.
    item.moving = moveActive (item);
    if (item.moving)
        for (const auto& entry : item.element.move)
            surface.noteMoving (expandVars (entry), true);
}

void SkinView::stateValueChanged (juce::Slider& slider, Item& item)
{
    if (pushing)
        return;
    const auto& e = item.element;
    const double value = sliderStateValue (surface, expandVars (e.bind), slider.getValue(), e.invert);
    const auto id = item.dragging ? item.gestureId : expandVars (e.bind);
    const bool active = moveActive (item);
    // A change outside a drag has no open gesture, so one is put around the state and the targets
    // it moves, making them a single step.
    const bool started = active && !item.dragging;
    if (started)
        surface.beginGesture (id);
    const float old = surface.stateValue (id);
    surface.setStateValue (id, static_cast<float> (value));
    // The difference is taken from the value read back, so the targets move by what the surface
    // stored, not by what was asked for.
    if (active)
        moveLinked (item, surface.stateValue (id) - old);
    if (started)
        surface.endGesture (id);
    // Linked states and parameters get the value itself, not the difference. For a parameter it is
    // first normalised: 5 in a linear range of 0 to 10 becomes 0.5.
    for (const auto& entry : item.linkedStates)
        surface.setStateValue (expandVars (entry), static_cast<float> (value));
    for (auto& link : item.linkedParameters)
        driveParameter (*link->attachment, *link->parameter,
                        link->parameter->convertTo0to1 (static_cast<float> (value)), item.dragging);
}

void SkinView::stateDragEnded (Item& item)
{
    item.dragging = false;
    endLinked (item);
    if (item.moving)
        for (const auto& entry : item.element.move)
            surface.noteMoving (expandVars (entry), false);
    item.moving = false;
    surface.endGesture (item.gestureId);
}

bool SkinView::moveActive (const Item& item) const
{
    const auto& e = item.element;
    if (e.move.empty())
        return false;
    return e.moveWhen.empty() || surface.stateValue (expandVars (e.moveWhen)) > 0.5f;
}

void SkinView::moveLinked (const Item& item, float delta)
{
    if (delta == 0.0f)
        return;
    const auto& e = item.element;
    const auto id = expandVars (e.bind);
    for (const auto& entry : e.move)
    {
        const auto target = expandVars (entry);
        // The bound state may be in its own move list; it has already changed and must not move
        // twice.
        if (target == id)
            continue;
        const auto range = stateRange (surface, target);
        const float current = surface.stateValue (target);
        // With the bound state going from 2 to 5 and a target at 1, moveSame gives 5, moveInvert
        // -2 and a plain move 4. moveSame wins if both are set.
        float next = e.moveSame ? surface.stateValue (id) : e.moveInvert ? current - delta : current + delta;
        // Each target is limited by itself, so distances can shrink at the ends: with a top of 6,
        // a target at 5 moved by +3 and then -3 ends at 3.
        next = juce::jlimit (static_cast<float> (range.start), static_cast<float> (range.end), next);
        if (next != current)
            surface.setStateValue (target, next);
    }
}

int SkinView::parameterIndexOf (juce::Component& component) const
{
    return attachments.parameterIndexFor (component);
}
} // namespace halvek::drums::skin
