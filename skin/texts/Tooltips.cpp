// Tooltips and routing sentences of skin controls.
#include "skin/texts/Tooltips.h"

#include "params/ids/MixerIds.h"
#include "params/stateids/Rounding.h"
#include "skin/texts/ParameterDisplay.h"
#include "skin/texts/ValueTexts.h"

namespace halvek::drums::skin
{
namespace
{
// The text before the last occurrence of `end`, or the whole text when it has none.
juce::String cutBeforeLast (const juce::String& text, const juce::String& end)
{
    // Everything from the match onwards is dropped, not just the ending itself: "Kick Note" cut at
    // " Note" gives "Kick".
    const int at = text.lastIndexOf (end);
    return at >= 0 ? text.substring (0, at) : text;
}

// The value with its unit ("-6.0 dB", "12 ms"); a pan reads as its popup does (L30, C, R25).
juce::String tooltipValueText (const KitSurface& surface, const std::string& id)
{
    // The resolved id only decides which text is wanted. The id goes on as it came, since
    // hintValueText and valueText resolve aliases themselves.
    const auto address = surface.mixerAddress (surface.resolveAlias (id));
    if (address && address->what == mixer::What::pan)
        return hintValueText (surface, id);
    return valueText (surface, id);
}

// Builds the tooltip from left to right: the state's name, its value, then the automation slot. A
// value is added only when there is a name for it to follow.
juce::String boundTooltip (const KitSurface& surface, const std::string& id,
                           const SettingParameter& settingParameter)
{
    juce::String tip (surface.stateName (id));
    if (auto* parameter = settingParameter ? settingParameter (id) : nullptr)
    {
        // A host parameter supplies its own name, of at most 64 characters, when the surface has
        // none for the id.
        if (tip.isEmpty())
            tip = parameter->getName (64);
        if (tip.isNotEmpty())
            tip << ": " << parameter->getCurrentValueAsText();
    }
    if (isParameterId (surface, id) && tip.isNotEmpty())
        tip << ": " << tooltipValueText (surface, id);
    if (const auto& slotOf = surface.automationHooks.slotOf)
        if (const int slot = slotOf (id); slot >= 0 && slot < 32)
            tip << ", on Automation " << juce::String (slot + 1);
    return tip;
}

juce::String auditionTooltip (const KitSurface& surface, const std::string& action)
{
    std::string trigger;
    if (const auto at = action.find ("trigger="); at != std::string::npos)
    {
        // "trigger=" is 8 characters long. When no space follows the value, find returns npos and
        // the length stays so large that substr takes the rest of the text.
        const auto from = at + 8;
        trigger = action.substr (from, action.find (' ', from) - from);
    }
    // The trigger's name is taken from its first map slot: if "map:kick.0" is named "Kick Note",
    // the tooltip is "Play Kick".
    const juce::String name (surface.stateName ("map:" + trigger + ".0"));
    return name.isEmpty() ? juce::String() : "Play " + cutBeforeLast (name, " Note");
}
} // namespace

juce::String routingText (const KitSurface& surface, std::string_view id)
{
    if (!isParameterId (surface, id))
        return {};
    const int stereo = stereoOutputCount (surface);
    // The value is made whole before the comparisons, because it is an index into the output
    // choices: for a channel 0 is the master, and higher numbers are outputs of its own.
    const double value = wholeTiesToEven (surface.stateValue (id));
    if (id != "master.output")
    {
        const auto name = cutBeforeLast (juce::String (surface.stateName (id)), " Output");
        if (value <= 0.0)
            return name + " goes to the master";
        return name + " goes straight to " + valueText (surface, id) + ", skipping the master";
    }
    // The master has no entry for itself, so its outputs start at 0. With 16 stereo outputs, 0 to
    // 15 name one and 16 means off.
    if (value >= stereo)
        return "Master is off. You only hear channels sent to their own outputs.";
    return "Master goes to " + valueText (surface, "master.output");
}

juce::String elementTooltip (const KitSurface& surface, const Element& element, bool enabled,
                             const Expand& expand, const SettingParameter& settingParameter)
{
    const auto expanded = [&expand] (const std::string& text) { return expand ? expand (text) : text; };
    // The first match wins. The tempo and the missing groove come before the element's own tip, so
    // that tip cannot hide what the control does in its present state.
    if (element.type == "text" && element.source == "tempo")
        return enabled ? "Groove tempo: drag up or down, or double-click to type"
                       : "Grooves follow your DAW's tempo";
    if (element.type == "dragsource" && surface.grooveId().empty())
        return "No groove loaded yet. Click to choose one.";
    if (!element.tip.empty())
        return juce::String (expanded (element.tip));
    // Must come before the general bind case, which would show an output menu as a plain name and
    // value.
    if (element.list == "outputs")
        return routingText (surface, expanded (element.bind));
    if (const auto id = expanded (element.bind); !id.empty())
        return boundTooltip (surface, id, settingParameter);
    // Tests the bind as written, so an element whose bind merely expands to nothing gets no
    // audition text.
    if (element.bind.empty() && element.action.starts_with ("audition"))
        return auditionTooltip (surface, element.action);
    // The part after the last '.' is replaced: "piece:kick.variants" asks for the name of
    // "piece:kick.sound".
    if (element.type == "menu" && element.list.starts_with ("piece:"))
        return juce::String (
            surface.stateName (element.list.substr (0, element.list.rfind ('.')) + ".sound"));
    return {};
}

int automationParameterIndex (const KitSurface& surface, const std::string& expandedBind)
{
    const auto& hooks = surface.automationHooks;
    // Both hooks are needed, one to find the slot for the id and one to turn that slot into a host
    // index.
    if (!hooks.slotOf || !hooks.slotHostIndex)
        return -1;
    const int slot = hooks.slotOf (expandedBind);
    return slot < 0 ? -1 : hooks.slotHostIndex (slot);
}
} // namespace halvek::drums::skin
