// Image buttons: bound to a state id (a value, an alt value or a toggle), to a host setting (a
// value, or the button's own toggle), or running the element's activation.
#include "params/ids/MixerIds.h"
#include "skin/model/Visibility.h"
#include "params/sets/ParamSet.h"
#include "skin/texts/ParameterDisplay.h"
#include "skin/view/ItemArt.h"
#include "skin/view/SkinView.h"
#include "skin/view/StateWiring.h"
#include "skin/widgets/PointerWidgets.h"
#include "skin/widgets/SheetButton.h"
#include "skin/widgets/TextToggle.h"

namespace halvek::drums::skin
{
namespace
{
// Decides what a button's click does when the button is bound, then carries the click out.
// bindButton tests in order for a parameter id, another bind with a value, another bind without
// one, and no bind, and the first match wins. Parameter clicks write through the surface, setting
// clicks reach a host parameter, and unbound buttons run their element's activation. Alt and shift
// come from the last press a SheetButton recorded; other button types report no modifiers, so
// their clicks count as plain ones.
juce::ModifierKeys lastPress (const juce::Button& button)
{
    if (const auto* sheet = dynamic_cast<const SheetButton*> (&button))
        return sheet->lastModifiers;
    return {};
}
} // namespace

// The click lambdas keep references to the button and the item, so the item must stay alive and at
// the same address for as long as the button can be clicked.
void SkinView::bindButton (juce::Button& button, Item& item)
{
    const auto& e = item.element;
    if (isInsertSlotButton (e))
        button.addMouseListener (this, false);
    if (isParameterId (surface, e.bind))
    {
        markNoControlSurface (button);
        button.onClick = [this, &button, &item] { stateClick (button, item); };
    }
    else if (! e.bind.empty() && e.valueSet)
    {
        // Tested before the plain bind below: a button with a value writes that value at each
        // click and does not toggle.
        markNoControlSurface (button);
        button.onClick = [this, &item] { settingValueClick (item); };
    }
    else if (! e.bind.empty())
    {
        // JUCE flips the toggle state on the click and the attachment carries it to the parameter,
        // so this branch sets no onClick.
        button.setClickingTogglesState (true);
        if (const auto pid = settingParameterId (e.bind); pid.isNotEmpty())
            attachments.attachButton (button, pid);
        else
            markNoControlSurface (button);
    }
    else
        button.onClick = [this, &button, &item] { buttonClicked (button, item); };
}

void SkinView::bindClicks (juce::Component& widget, const Item& item)
{
    if (auto* toggle = dynamic_cast<TextToggle*> (&widget))
        toggle->onClick = [this, &item] { activate (item.element); };
    else if (auto* hitbox = dynamic_cast<Hitbox*> (&widget))
        hitbox->onClick = [this, &item] { activate (item.element); };
}

void SkinView::buttonClicked (juce::Button& button, const Item& item)
{
    // Drops a single click of the named button: the mark is cleared as it is used, so the next
    // click activates again. Clicks of other buttons leave the mark in place.
    if (swallowedClick == &button)
    {
        swallowedClick = nullptr;
        return;
    }
    activate (item.element);
}

void SkinView::menuClicked (juce::Component& clicked, const Element& clickedElement)
{
    // A page switch below may destroy the button and the element it holds.
    const Element element = clickedElement;
    // Tells after setVar whether the button still exists; the reference must not be used from then
    // on.
    juce::Component::SafePointer<juce::Component> button (&clicked);
    std::string name, value;
    if (element.list != "effects" && ! element.set.empty() && parseUiAssignment (element.set, name, value))
        setVar (name, value);
    if (! openMenu)
        return;
    // The menu can open right away only if the button survived, no rebuild is waiting and the
    // built page is still the one ui.page names.
    if (button != nullptr && ! rebuildPending() && builtPage() == var ("ui.page"))
    {
        openMenu (*button, element);
        return;
    }
    // The set changed the page: open the menu of the same element on the page built next.
    juce::MessageManager::callAsync ([view = juce::Component::SafePointer<SkinView> (this), id = element.id]
                                     {
                                         // The old button and item may be gone by now, so the id
                                         // is what finds the element again. An element without an
                                         // id gets no menu here.
                                         if (view == nullptr || id.empty())
                                             return;
                                         // The new page may not be built yet when this message
                                         // arrives; it has to be before its items are searched.
                                         if (view->builtPage() != view->var ("ui.page"))
                                             view->showPage (view->var ("ui.page"));
                                         for (const auto& item : view->placed())
                                             if (item->element.id == id && view->openMenu)
                                             {
                                                 view->openMenu (*item->component, item->element);
                                                 return;
                                             }
                                     });
}

void SkinView::stateClick (juce::Button& button, const Item& item)
{
    const auto& e = item.element;
    const auto id = expandVars (e.bind);
    const auto mods = lastPress (button);
    float value = 0.0f;
    // With value 0.5 and alt value 0, a plain click writes 0.5 and an alt-click 0. Without an alt
    // value, alt changes nothing and 0.5 is written.
    if (e.altValueSet && mods.isAltDown())
        value = e.altValue;
    else if (e.valueSet)
        value = e.value;
    else
    {
        const auto address = surface.mixerAddress (surface.resolveAlias (id));
        // A bus solo depends on the modifiers, so the hook gets them and decides. The return keeps
        // the plain toggle and the alsoBind entries below from running as well.
        if (address && address->scope == mixer::scopeBus && address->what == mixer::What::solo)
        {
            if (surface.busSoloClick)
                surface.busSoloClick (address->channel, mods.isAltDown(), mods.isShiftDown());
            return;
        }
        // Above 0.5 counts as on: 0.7 turns to 0, while exactly 0.5 turns to 1.
        value = surface.stateValue (id) > 0.5f ? 0.0f : 1.0f;
    }
    surface.setStateValue (id, value);
    // The linked ids get the value read back from the surface, so they follow what the main id now
    // holds, not what was asked for.
    for (const auto& entry : e.alsoBind)
        if (isParameterId (surface, entry))
            surface.setStateValue (expandVars (entry), surface.stateValue (id));
}

void SkinView::settingValueClick (const Item& item)
{
    auto* parameter = params.find (settingParameterId (item.element.bind));
    if (parameter == nullptr)
        return;
    // Lives for this one call, so its change callback has nothing to do. The complete gesture
    // gives the host begin, change and end together, as one edit.
    juce::ParameterAttachment attachment (*parameter, [] (float) {});
    // Going to the normalised range and back keeps the value legal: 12 for a parameter from 0 to
    // 10 ends as 10.
    attachment.setValueAsCompleteGesture (
        parameter->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->convertTo0to1 (item.element.value))));
}
} // namespace halvek::drums::skin
